// End to end through real parts: a private PulseAudio server with a 1 kHz sine source feeds the
// quelmora program on a private Xvfb display; two seconds after its window shows, the window is
// read back from the X server and the spectrum curve's highest point must lie at the x of
// 1 kHz, as high as the same tone (the sine source plays at half of full scale) drawn by the
// headless probe.

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plugin/spectrum_analyzer.h"
#include "render/spectrum_module.h"
#include "tests/common/program_run.h"
#include "tests/common/pulse_server.h"
#include "tests/common/temp_home.h"
#include "tests/common/xvfb_server.h"
#include "tests/view/x_window_grab.h"
#include "ui/model.h"
#include "ui/parameters.h"
#include "ui/window_layout.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kSine = "Sine source at 1000 Hz";
constexpr int kWidth = 1100;
constexpr int kHeight = 640;

struct Rgb8 {
  int r = 0, g = 0, b = 0;
};

// The pixels of a window or image, RGB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<Rgb8> pixels;
  const Rgb8& At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)]; }
};

// The highest coloured (not grey) pixel row inside `r` and the mean x of its coloured pixels.
struct CurveTop {
  int y = -1;
  double x = -1;
};

CurveTop HighestCurvePoint(const Picture& p, const spectrum_ui::Rect& r) {
  CurveTop top;
  for (int y = static_cast<int>(r.y) + 1; y < static_cast<int>(r.bottom()) - 1 && top.y < 0; ++y) {
    double sum = 0;
    int count = 0;
    for (int x = static_cast<int>(r.x) + 1; x < static_cast<int>(r.right()) - 1; ++x) {
      const Rgb8& c = p.At(x, y);
      const int hi = std::max({c.r, c.g, c.b});
      const int lo = std::min({c.r, c.g, c.b});
      if (hi > 110 && hi - lo > 60) {
        sum += x;
        ++count;
      }
    }
    if (count > 0) {
      top.y = y;
      top.x = sum / count;
    }
  }
  return top;
}

// The default window's model, with the parameters at their defaults.
spectrum_ui::Model DefaultModel() {
  spectrum_ui::Model model;
  model.width = kWidth;
  model.height = kHeight;
  model.params = spectrum_plugin::DefaultParamValues();
  return model;
}

std::optional<Picture> ReadPng(const std::string& path) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(image);
    return std::nullopt;
  }
  Picture p;
  p.width = cairo_image_surface_get_width(image);
  p.height = cairo_image_surface_get_height(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const std::uint32_t v = *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
      p.pixels.push_back({static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                          static_cast<int>(v & 0xff)});
    }
  }
  cairo_surface_destroy(image);
  return p;
}

std::optional<Picture> GrabWindow(const std::string& display, int width, int height) {
  const auto pixels = view_test::GrabWindow(display, width, height);
  if (!pixels) return std::nullopt;
  Picture p;
  p.width = width;
  p.height = height;
  for (std::uint32_t v : *pixels) {
    p.pixels.push_back({static_cast<int>((v >> 16) & 0xff), static_cast<int>((v >> 8) & 0xff),
                        static_cast<int>(v & 0xff)});
  }
  return p;
}

TEST(LiveWindow, ASineSourceShowsItsPeakAt1kHzAtTheLevelTheProbeDraws) {
  test_support::TempHome home;
  test_support::PulseServer server;
  if (server.missing()) GTEST_SKIP() << server.problem();
  ASSERT_TRUE(server.running()) << server.problem();
  test_support::XvfbServer xvfb;
  if (xvfb.missing()) GTEST_SKIP() << xvfb.problem();
  ASSERT_TRUE(xvfb.running()) << xvfb.problem();

  std::filesystem::create_directories(home.dataFolder());
  std::ofstream(home.dataFolder() + "/settings.ini", std::ios::binary)
      << "[audio]\ndriver=0\nindev=" << kSine
      << "\nbuffer=512\nsr=48000\n[midi]\nindev=off\noutdev=off\n";

  // Without the peak hold the highest point is the live curve, which has settled two seconds
  // in; a held peak would still show the onset of the stream.
  {
    SpectrumAnalyzer plug({});
    plug.GetParam(kPeakHold)->Set(0);
    plug.SaveSession();
  }

  // The same tone (the sine source plays at half of full scale, mono) drawn by the probe.
  const std::string probePng = home.path() + "/probe.png";
  const std::string command =
      std::string(ANALYZER_PROBE_PATH) +
      " --signal tone --tone 1000 --level -6.02 --channels 1 --frames 120 --set 7=0"
      " --png '" +
      probePng + "' > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::optional<Picture> probe = ReadPng(probePng);
  ASSERT_TRUE(probe);

  const spectrum_ui::Model model = DefaultModel();
  const spectrum_ui::Layout layout = spectrum_ui::ComputeLayout(model);
  const spectrum_ui::Axis axis = spectrum_ui::SpectrumAxis(model, layout);
  const float x1k = spectrum_ui::FrequencyX(axis, 1000);
  const CurveTop drawn = HighestCurvePoint(*probe, layout.spectrumPlot);
  ASSERT_GE(drawn.y, 0);
  EXPECT_NEAR(drawn.x, x1k, 3.0);
  // Pixels to dB on this plot's scale.
  const double pixelsPerDb = (spectrum_ui::LevelY(axis, -60) - spectrum_ui::LevelY(axis, 0)) / 60.0;
  const auto settled = [&](const CurveTop& top) {
    return top.y >= 0 && std::abs(top.x - x1k) <= 3.0 &&
           std::abs((drawn.y - top.y) / pixelsPerDb) <= 1.5;
  };

  int output = -1;
  const pid_t pid = test_support::StartProgram(QUELMORA_PATH, xvfb.display(), output);
  ASSERT_GT(pid, 0);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!GrabWindow(xvfb.display(), kWidth, kHeight) &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  // Two seconds in the curve has settled; on a busy machine the sound server may deliver the
  // first seconds late, so the picture is looked at again for a while before it counts.
  std::this_thread::sleep_for(2s);
  std::optional<Picture> shot = GrabWindow(xvfb.display(), kWidth, kHeight);
  CurveTop live = shot ? HighestCurvePoint(*shot, layout.spectrumPlot) : CurveTop{};
  const auto settleBy = std::chrono::steady_clock::now() + 15s;
  while (shot && !settled(live) && std::chrono::steady_clock::now() < settleBy) {
    std::this_thread::sleep_for(250ms);
    if (auto again = GrabWindow(xvfb.display(), kWidth, kHeight)) {
      shot = std::move(again);
      live = HighestCurvePoint(*shot, layout.spectrumPlot);
    }
  }
  const std::string programOutput = test_support::StopProgram(pid, output);
  ASSERT_TRUE(shot) << "no window of 1100x640 appeared\n" << programOutput;
  ASSERT_GE(live.y, 0) << "no curve in the live window\n" << programOutput;
  EXPECT_NEAR(live.x, x1k, 3.0) << "the peak lies at 1 kHz";
  EXPECT_NEAR((drawn.y - live.y) / pixelsPerDb, 0.0, 1.5)
      << "live top at y " << live.y << ", the probe's at y " << drawn.y;
}

}  // namespace
