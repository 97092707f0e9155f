/*
 * Headless backend: opening only sets a flag, and while open the object itself serves as the
 * window handle. Frames go through the core's Draw into its back buffer, which WritePng and
 * PixelAt read back. The platform hooks record each request in the public vectors instead of
 * acting. The text field is just the string in typed: CreatePlatformTextEntry seeds it, TypeText
 * replaces it, and PressEnter or FocusOut commit it through the core.
 */
#include "platform/igraphics/igraphics_headless.h"

namespace iplug::igraphics {

IGraphicsHeadless::IGraphicsHeadless(iplug::IEditorDelegate& dlg, int w, int h, int fps,
                                     float scale)
    : IGraphics(dlg, w, h, fps, scale) {}

IGraphicsHeadless::~IGraphicsHeadless() = default;

void* IGraphicsHeadless::OpenWindow(void*) {
  windowOpen = true;
  return this;
}

void IGraphicsHeadless::CloseWindow() {
  CancelTextEntry();
  windowOpen = false;
}

void* IGraphicsHeadless::GetWindow() const {
  // The handle is non-null only between OpenWindow and CloseWindow.
  return windowOpen ? const_cast<IGraphicsHeadless*>(this) : nullptr;
}

bool IGraphicsHeadless::DrawIfDirty() {
  if (!IsDirty()) return false;
  Draw();
  return true;
}

bool IGraphicsHeadless::WritePng(const std::string& path) {
  // With no frame yet, one is drawn first; if there is still no back buffer afterwards, the result
  // is false.
  if (!GetBackBuffer()) Draw();
  cairo_surface_t* surface = GetBackBuffer();
  if (!surface) return false;
  return cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

IColor IGraphicsHeadless::PixelAt(int x, int y) const {
  cairo_surface_t* surface = GetBackBuffer();
  if (!surface || x < 0 || y < 0 || x >= cairo_image_surface_get_width(surface) ||
      y >= cairo_image_surface_get_height(surface)) {
    return COLOR_BLACK;
  }
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // Reads the pixel as one 32-bit word: alpha in the top byte, then red, green and blue, stored
  // premultiplied.
  const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
  const int a = static_cast<int>(pixel >> 24);
  auto unpremultiply = [a](std::uint32_t channel) {
    const int c = static_cast<int>(channel & 0xff);
    // Rounds to the nearest value: a=128 and c=64 give (16320+64)/128 = 128. A fully transparent
    // pixel gives 0.
    return a == 0 ? 0 : (c * 255 + a / 2) / a;
  };
  return IColor(a, unpremultiply(pixel >> 16), unpremultiply(pixel >> 8), unpremultiply(pixel));
}

void IGraphicsHeadless::TypeText(const std::string& text) {
  // The core cuts the text to the field's length and cleans it when the field is confirmed.
  if (IsTextEntryOpen()) typed = text;
}

void IGraphicsHeadless::PressEnter() { CommitTextEntry(typed); }
void IGraphicsHeadless::PressEscape() { CancelTextEntry(); }
void IGraphicsHeadless::FocusOut() { CommitTextEntry(typed); }

void IGraphicsHeadless::CreatePlatformTextEntry(const TextEntryRequest& request) {
  textEntryRequests.push_back(request);
  // Pressing Enter without TypeText commits the initial text unchanged.
  typed = request.initialText;
}

// Only counts removals; typed keeps the last field's text.
void IGraphicsHeadless::RemovePlatformTextEntry() { ++textEntryRemovals; }

void IGraphicsHeadless::SetPlatformCursor(ECursor cursor) { cursorRequests.push_back(cursor); }

bool IGraphicsHeadless::OpenPlatformURL(const std::string& uri) {
  urlRequests.push_back(uri);
  return urlsOpen;
}

void IGraphicsHeadless::ShowPlatformMessageBox(const std::string& text, const std::string& title) {
  messageBoxRequests.push_back({text, title});
}

void IGraphicsHeadless::PlatformResize(const ResizeRequest& request) {
  resizeRequests.push_back(request);
}

}  // namespace iplug::igraphics
