#include "platform/window/screenshot.h"

#include <sys/stat.h>

#include <algorithm>

#include "support/app_files.h"

namespace window {
namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::optional<std::string> EncodePng(cairo_surface_t* surface) {
  if (surface == nullptr || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  std::string bytes;
  if (cairo_surface_write_to_png_stream(surface, AppendBytes, &bytes) != CAIRO_STATUS_SUCCESS)
    return std::nullopt;
  return bytes;
}

std::optional<std::string> RenderWidgetPng(GtkWidget* widget) {
  if (widget == nullptr || !gtk_widget_get_realized(widget)) return std::nullopt;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  if (width <= 0 || height <= 0) return std::nullopt;
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  std::optional<std::string> png = EncodePng(image);
  cairo_surface_destroy(image);
  return png;
}

ScreenshotResult WritePngFile(const std::string& path, std::string_view png) {
  if (path.empty()) return {false, "no screenshot path was given"};
  if (path.size() > kMaxScreenshotPath) return {false, "the screenshot path is too long"};
  if (path.back() == '/') return {false, "the screenshot path names a folder: " + path};
  const std::string parent = kelsarn_files::FolderOf(path);
  const std::string folder = !parent.empty() ? parent : std::string(path.front() == '/' ? "/" : ".");
  struct stat st{};
  if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    return {false, "the folder does not exist: " + folder};
  if (!kelsarn_files::WriteFileAtomically(path, png, kelsarn_files::FileAccess::kFollowUmask))
    return {false, "the file could not be written: " + path};
  return {true, {}};
}

ScreenshotResult SaveWidgetScreenshot(GtkWidget* widget, const std::string& path) {
  const std::optional<std::string> png = RenderWidgetPng(widget);
  if (!png) return {false, "the window could not be drawn"};
  return WritePngFile(path, *png);
}

std::optional<std::string> ScreenshotPathIn(std::string_view folder, std::string_view name,
                                            const std::tm& localTime) {
  char stamp[64];
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &localTime) == 0) return std::nullopt;
  std::string path(folder);
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name).append("_screenshot_").append(stamp).append(".png");
  if (path.size() > kMaxScreenshotPath) return std::nullopt;
  return path;
}

std::string TemporaryFolder() { return g_get_tmp_dir(); }

}  // namespace window
