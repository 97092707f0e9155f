/*
 * Reads the content area of an application's window back from an X server. Both functions open and
 * close their own display connection and walk the root window's children in XQueryTree's
 * bottom-to-top stacking order. They take the first viewable child whose width matches exactly and
 * whose height is at least the one asked for. The area used is the bottom part of that window, so
 * a bar above it is passed over. GrabWindow copies that area's pixels, and ContentOrigin gives its
 * top-left corner in screen coordinates.
 */
#include "tests/view/x_window_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace view_test {

std::optional<std::vector<std::uint32_t>> GrabWindow(const std::string& display, int width,
                                                     int height) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return std::nullopt;
  std::optional<std::vector<std::uint32_t>> picture;
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !picture; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable ||
          a.width != width || a.height < height)
        continue;
      // A menu bar, when the window shows one, lies above the content.
      XImage* image =
          XGetImage(dpy, children[i], 0, a.height - height, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), AllPlanes, ZPixmap);
      // A window whose image cannot be read is passed over, and the next candidate is tried.
      if (!image) continue;
      std::vector<std::uint32_t> pixels;
      pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          // Only the low 24 bits of each pixel are kept, giving the 0xRRGGBB values the header
          // promises.
          pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffff));
        }
      }
      XDestroyImage(image);
      picture = std::move(pixels);
    }
    if (children) XFree(children);
  }
  XCloseDisplay(dpy);
  return picture;
}

std::optional<ScreenPoint> ContentOrigin(const std::string& display, int width, int height) {
  Display* dpy = XOpenDisplay(display.c_str());
  if (!dpy) return std::nullopt;
  std::optional<ScreenPoint> origin;
  Window root = DefaultRootWindow(dpy), parent = 0, *children = nullptr;
  unsigned int n = 0;
  if (XQueryTree(dpy, root, &root, &parent, &children, &n)) {
    for (unsigned int i = 0; i < n && !origin; ++i) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(dpy, children[i], &a) || a.map_state != IsViewable ||
          a.width != width || a.height < height)
        continue;
      int x = 0, y = 0;
      Window child = 0;
      // Example: a 1100x668 window, asked for 1100x640, has its content start at window y 28, and
      // that point is translated to root coordinates.
      if (XTranslateCoordinates(dpy, children[i], root, 0, a.height - height, &x, &y, &child)) {
        origin = ScreenPoint{x, y};
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(dpy);
  return origin;
}

}  // namespace view_test
