/*
 * Draws GTK widgets into cairo surfaces, encodes the images as PNG in memory and builds
 * timestamped file paths. RenderWidgetPng paints a realized widget at device resolution and hands
 * the surface to EncodePng, which collects cairo's PNG stream into a string through AppendBytes.
 * DrawDetachedWidget puts a loose widget into a throwaway offscreen window so that it gets laid
 * out before drawing.
 */
#include "platform/window/screenshot.h"

#include <algorithm>

namespace window {
namespace {

// Each chunk is appended, and success is always reported, so cairo never stops the stream early.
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

bool DrawDetachedWidget(GtkWidget* widget, int width, int height, cairo_t* cr) {
  if (widget == nullptr) return false;
  // Sinking takes ownership of a floating reference, so the widget outlives the offscreen window's
  // destruction until the unref below.
  g_object_ref_sink(widget);
  bool drawn = false;
  if (width > 0 && height > 0 && cr != nullptr && cairo_status(cr) == CAIRO_STATUS_SUCCESS) {
    GtkWidget* offscreen = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(offscreen), widget);
    gtk_widget_set_size_request(widget, width, height);
    gtk_widget_show_all(offscreen);
    // Laid out here and now rather than on the next frame of the main loop.
    GtkAllocation allocation{0, 0, width, height};
    gtk_widget_size_allocate(offscreen, &allocation);
    if (gtk_widget_is_drawable(widget)) {
      cairo_save(cr);
      cairo_rectangle(cr, 0, 0, width, height);
      cairo_clip(cr);
      gtk_widget_draw(offscreen, cr);
      cairo_restore(cr);
      // The result is true only when cr is still free of errors after drawing.
      drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    }
    gtk_widget_destroy(offscreen);
  }
  g_object_unref(widget);
  return drawn;
}

std::optional<std::string> RenderWidgetPng(GtkWidget* widget) {
  if (widget == nullptr || !gtk_widget_get_realized(widget)) return std::nullopt;
  const int width = gtk_widget_get_allocated_width(widget);
  const int height = gtk_widget_get_allocated_height(widget);
  // The scale is at least 1. A 200 x 100 widget at scale 2 gets a 400 x 200 surface, and the
  // device scale lets drawing stay in points.
  const int scale = std::max(1, gtk_widget_get_scale_factor(widget));
  if (width <= 0 || height <= 0) return std::nullopt;
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width * scale, height * scale);
  cairo_surface_set_device_scale(image, scale, scale);
  cairo_t* cr = cairo_create(image);
  gtk_widget_draw(widget, cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  // When creating the surface failed, its error status makes EncodePng return nothing.
  std::optional<std::string> png = EncodePng(image);
  cairo_surface_destroy(image);
  return png;
}

std::optional<std::string> ScreenshotPathIn(std::string_view folder, std::string_view name,
                                            const std::tm& localTime) {
  char stamp[64];
  // strftime returns 0 when the stamp does not fit the buffer; the pattern needs 15 characters.
  if (std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &localTime) == 0) return std::nullopt;
  std::string path(folder);
  // An empty folder becomes "/", so folder "" and name "x" give "/x_screenshot_<stamp>.png".
  if (path.empty() || path.back() != '/') path += '/';
  path.append(name).append("_screenshot_").append(stamp).append(".png");
  if (path.size() > kMaxScreenshotPath) return std::nullopt;
  return path;
}

std::string TemporaryFolder() { return g_get_tmp_dir(); }

}  // namespace window
