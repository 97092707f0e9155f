#pragma once
// Window screenshots: a widget drawn offscreen into an image and encoded as PNG, and the path a
// screenshot is saved under. Writing the file is the program's own business.

#include <gtk/gtk.h>

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace window {

// Longest path a screenshot may have; a longer one is refused, never cut.
inline constexpr std::size_t kMaxScreenshotPath = 4095;

// Main thread. The widget as it is drawn now, at its allocated size in device pixels (its
// scale factor applied), as PNG bytes; nothing when it has no size or the image fails.
std::optional<std::string> RenderWidgetPng(GtkWidget* widget);

// Main thread. Draws a widget that is in no window yet (it is taken over) at width x height
// points into cr, at cr's origin: the widget is laid out and drawn inside an offscreen window of
// its own, so the picture does not depend on whether or when the display server shows anything.
// False when nothing could be drawn.
bool DrawDetachedWidget(GtkWidget* widget, int width, int height, cairo_t* cr);

// PNG bytes of an image surface; nothing when encoding fails.
std::optional<std::string> EncodePng(cairo_surface_t* surface);

// "<folder>/<name>_screenshot_<YYYYmmdd_HHMMSS>.png", with the separator after the folder added
// when the folder does not end in one. Nothing when the result would be longer than
// kMaxScreenshotPath.
std::optional<std::string> ScreenshotPathIn(std::string_view folder, std::string_view name,
                                            const std::tm& localTime);

// The temporary folder (g_get_tmp_dir: TMPDIR, else /tmp).
std::string TemporaryFolder();

}  // namespace window
