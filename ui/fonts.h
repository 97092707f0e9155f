#pragma once
// The interface's font faces and the files they are loaded from: the plug-in's editor, the
// probes and the tests load the same four, so a face drawn by name is always one that was loaded.

namespace spectrum_ui {

inline constexpr const char* kSaira = "Saira";        // labels, titles, buttons, status
inline constexpr const char* kRajdhani = "Rajdhani";  // numbers and readouts in modules
inline constexpr const char* kMichroma = "Michroma";  // maker word, product name, caption
inline constexpr const char* kPermanentMarker = "PermanentMarker";  // loaded, drawn by nothing

struct FontFile {
  const char* face;
  const char* file;  // found among the program's resources
};
inline constexpr FontFile kFontFiles[] = {{kMichroma, "Michroma-Regular.ttf"},
                                          {kSaira, "Saira-Medium.ttf"},
                                          {kRajdhani, "Rajdhani-SemiBold.ttf"},
                                          {kPermanentMarker, "PermanentMarker-Regular.ttf"}};

// Loads every face into the graphics (anything that loads a face from a resource file: the
// interface model knows no graphics layer); false when any of them was not found (each is tried,
// so one missing file costs only its own texts). Main thread.
template <class Graphics>
bool LoadFonts(Graphics& g) {
  bool loaded = true;
  for (const FontFile& font : kFontFiles) loaded = g.LoadFont(font.face, font.file) && loaded;
  return loaded;
}

}  // namespace spectrum_ui
