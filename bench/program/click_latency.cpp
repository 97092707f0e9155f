// How long a click takes to show: presses the pointer on a spot of a window through the X test
// extension and watches a region of the window until its picture changes as the click changes
// it. A benchmark for program_bench.sh, never a test: the figures depend on the machine.
//
//   click_latency WINDOW X Y LEFT TOP WIDTH HEIGHT [CLICKS]
//
// X, Y: the spot to click; LEFT TOP WIDTH HEIGHT: the region the click changes (window
// coordinates). The first click opens what the spot opens and the picture it shows is taken as
// the open one; each later pair of clicks closes it and opens it again, and the time from a
// press to the first picture of the region that is nearly the open one (or, after a closing
// click, no longer is) is one figure. Prints each figure, then the median and the largest, in
// milliseconds.
//
// The open picture is recognised with a few levels of slack in each pixel: a menu drawn nearly
// opaque over a moving picture shows a trace of it (a fill at 250 of 255 passes up to 5 levels
// of what lies below), so the open menu is never twice exactly the same picture while music
// plays. A closed one is told by most pixels differing from the open picture at all.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Area {
  int left = 0, top = 0, width = 0, height = 0;
};

std::vector<unsigned> Grab(Display* display, Window window, const Area& r) {
  std::vector<unsigned> pixels;
  XImage* image = XGetImage(display, window, r.left, r.top, static_cast<unsigned>(r.width),
                            static_cast<unsigned>(r.height), AllPlanes, ZPixmap);
  if (image == nullptr) return pixels;
  pixels.reserve(static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height));
  for (int y = 0; y < r.height; ++y)
    for (int x = 0; x < r.width; ++x)
      pixels.push_back(static_cast<unsigned>(XGetPixel(image, x, y) & 0xffffff));
  XDestroyImage(image);
  return pixels;
}

// How far apart two pixels may be in each of red, green and blue and still count as the same
// when the open picture is looked for.
constexpr int kOpenSlack = 6;

bool Near(unsigned a, unsigned b, int slack) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 0xff) - static_cast<int>((b >> shift) & 0xff);
    if (d > slack || d < -slack) return false;
  }
  return true;
}

// The share of pixels the same in the two pictures, within `slack` levels.
double Same(const std::vector<unsigned>& a, const std::vector<unsigned>& b, int slack) {
  if (a.empty() || a.size() != b.size()) return 0;
  std::size_t same = 0;
  for (std::size_t i = 0; i < a.size(); ++i) same += Near(a[i], b[i], slack) ? 1 : 0;
  return static_cast<double>(same) / static_cast<double>(a.size());
}

void Click(Display* display, Window window, int x, int y) {
  int rootX = 0, rootY = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child);
  XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
  XTestFakeButtonEvent(display, 1, True, CurrentTime);
  XTestFakeButtonEvent(display, 1, False, CurrentTime);
  XSync(display, False);
}

// Milliseconds from a click until `done` holds for the region's picture; negative after 3 s.
template <class Done>
double TimeClick(Display* display, Window window, int x, int y, const Area& r, Done done) {
  const Clock::time_point start = Clock::now();
  Click(display, window, x, y);
  while (Clock::now() - start < std::chrono::seconds(3)) {
    if (done(Grab(display, window, r)))
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 8) {
    std::fprintf(stderr, "usage: click_latency WINDOW X Y LEFT TOP WIDTH HEIGHT [CLICKS]\n");
    return 2;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
  const Area region{std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7])};
  const int clicks = argc > 8 ? std::max(1, std::atoi(argv[8])) : 10;
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "click_latency: no display\n");
    return 1;
  }
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(700)); };
  const std::vector<unsigned> closed = Grab(display, window, region);
  Click(display, window, x, y);
  settle();
  const std::vector<unsigned> open = Grab(display, window, region);
  if (open.empty() || Same(open, closed, 0) > 0.5) {
    std::fprintf(stderr, "click_latency: the click changed nothing in the region\n");
    return 1;
  }
  std::vector<double> times;
  for (int i = 0; i < clicks; ++i) {
    const double closing = TimeClick(display, window, x, y, region,
                                     [&](const auto& now) { return Same(now, open, 0) < 0.5; });
    settle();
    const double opening = TimeClick(display, window, x, y, region, [&](const auto& now) {
      return Same(now, open, kOpenSlack) > 0.98;
    });
    settle();
    for (const double t : {closing, opening}) {
      if (t < 0) {
        std::fprintf(stderr, "click_latency: a click did not show within 3 s\n");
        return 1;
      }
      times.push_back(t);
    }
  }
  std::printf("clicks (ms):");
  for (const double t : times) std::printf(" %.0f", t);
  std::printf("\n");
  std::sort(times.begin(), times.end());
  std::printf("click to change: median %.1f ms, largest %.1f ms over %zu clicks\n",
              times[times.size() / 2], times.back(), times.size());
  XCloseDisplay(display);
  return 0;
}
