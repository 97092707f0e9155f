/*
 * Loads each listed face into IPlug graphics, trying all; false if any failed.
 */
#include "ui/fonts.h"

namespace spectrum_ui {

bool LoadFonts(iplug::igraphics::IGraphics& g) {
  bool loaded = true;
  for (const FontFile& font : kFontFiles) loaded = g.LoadFont(font.face, font.file) && loaded;
  return loaded;
}

}  // namespace spectrum_ui
