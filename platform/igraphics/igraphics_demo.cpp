// A small window on the graphics layer: one test control over a panel background with a corner
// resizer. Without options it opens a GTK window; with --screenshot FILE it draws one frame
// offscreen and writes it as PNG. --quit-after MS closes the window after MS milliseconds and
// --window-png FILE then writes the window's last frame (used by the tests under Xvfb).

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"

namespace {

using namespace iplug::igraphics;

constexpr int kDemoWidth = 480;
constexpr int kDemoHeight = 300;

// A rounded box that lights up under the pointer, counts clicks and takes a new label from a
// text entry opened by a double click.
class DemoControl : public IControl {
 public:
  explicit DemoControl(const IRECT& bounds) : IControl(bounds) {}

  void Draw(IGraphics& g) override {
    NVGcontext* vg = g.GetDrawContext();
    // The box is inset 40 points on every side of the control. For a 480 x 300 control at the
    // origin it runs from (40, 40) to (440, 260), which is 400 x 220 points.
    const IRECT box(rect.L + 40.f, rect.T + 40.f, rect.R - 40.f, rect.B - 40.f);
    nvgBeginPath(vg);
    nvgRoundedRect(vg, box.L, box.T, box.W(), box.H(), 8.f);
    nvgFillColor(vg, mouseIsOver ? nvgRGB(62, 232, 242) : nvgRGB(40, 150, 160));
    nvgFill(vg);
    nvgFontFace(vg, "Saira");
    nvgFontSize(vg, 18.f);
    nvgTextAlign(vg, NVG_ALIGN_CENTER | NVG_ALIGN_MIDDLE);
    nvgFillColor(vg, nvgRGB(14, 15, 18));
    // The click count follows the label. After two clicks the text reads the label, two spaces and
    // "(2)".
    const std::string text = label + "  (" + std::to_string(clicks) + ")";
    nvgText(vg, box.MW(), box.MH(), text.c_str(), nullptr);
  }

  void OnMouseDown(float, float, const IMouseMod&) override {
    ++clicks;
    // Marks the control for redrawing so the next frame shows the new count.
    SetDirty(false);
  }

  void OnMouseDblClick(float x, float y, const IMouseMod&) override {
    // GetUI can return null, and then no field opens.
    if (IGraphics* ui = GetUI()) {
      const IText style(16.f, COLOR_WHITE, "Rajdhani", EAlign::Center, EVAlign::Middle, 0.f,
                        IColor(255, 14, 15, 18), IColor(255, 240, 241, 243));
      // The field is 160 x 24 points, centred on the double click. A double click at (200, 150)
      // gives (120, 138) to (280, 162). The field starts with the current label. The valIdx of 0
      // is ignored by OnTextEntryCompletion.
      ui->CreateTextEntry(*this, style, IRECT(x - 80.f, y - 12.f, x + 80.f, y + 12.f),
                          label.c_str(), 0);
    }
  }

  void OnMouseOver(float x, float y, const IMouseMod& mod) override {
    // The I-beam cursor shows while the pointer is over the control, and OnMouseOut puts the arrow
    // back. The base call keeps IControl's own hover handling.
    if (IGraphics* ui = GetUI()) ui->SetMouseCursor(ECursor::IBEAM);
    IControl::OnMouseOver(x, y, mod);
  }

  void OnMouseOut() override {
    if (IGraphics* ui = GetUI()) ui->SetMouseCursor(ECursor::ARROW);
    IControl::OnMouseOut();
  }

  void OnTextEntryCompletion(const char* str, int) override {
    // A null string becomes an empty label.
    label = str ? str : "";
    SetDirty(false);
  }

 private:
  std::string label = "Quelmora graphics";
  int clicks = 0;
};

class DemoEditor : public iplug::IEditorDelegate {
 public:
  DemoEditor() : IEditorDelegate(0) {
    SetEditorSize(kDemoWidth, kDemoHeight);
    SetEditorSizeLimits(240, 1600, 160, 1000);
    // The factory and the layout function both use the same 480 x 300 size that SetEditorSize
    // gives.
    makeGraphicsFunc = [this] { return MakeGraphics(*this, kDemoWidth, kDemoHeight, 60, 1.f); };
    layoutFunc = [](IGraphics* g) { Layout(*g); };
  }

  static void Layout(IGraphics& g) {
    const IRECT bounds = g.GetBounds();
    // When controls already exist, this is a later layout after a resize. At most the first two
    // controls get the new bounds and OnResize. Set-up is skipped, so fonts and controls are not
    // attached twice.
    if (g.NControls() > 0) {
      for (int i = 0; i < g.NControls() && i < 2; ++i) {
        g.GetControl(i)->SetTargetAndDrawRECTs(bounds);
        g.GetControl(i)->OnResize();
      }
      return;
    }
    // The second font is only tried if the first one loads. A failure only prints a warning.
    if (!g.LoadFont("Saira", "Saira-Medium.ttf") ||
        !g.LoadFont("Rajdhani", "Rajdhani-SemiBold.ttf")) {
      std::fputs("igraphics_demo: a font failed to load; labels may be missing\n", stderr);
    }
    g.EnableMouseOver(true);
    g.AttachPanelBackground(IColor(255, 16, 17, 19));
    g.AttachControl(new DemoControl(bounds));
    const float w = bounds.W();
    const float h = bounds.H();
    // The resizer is a 20 x 20 square one point in from the bottom-right corner. At 480 x 300 it
    // spans (459, 279) to (479, 299). The final true asks for a relayout on resize.
    g.AttachCornerResizer(
        new ICornerResizerControl(IRECT(w - 21.f, h - 21.f, w - 1.f, h - 1.f), 22.f),
        EUIResizerMode::Size, true);
  }
};

// The delete signal and the quit timer share this state.
struct GtkRun {
  DemoEditor* editor = nullptr;
  GtkWidget* window = nullptr;
  std::string pngPath;
  bool closed = false;
};

void CloseDemo(GtkRun& run) {
  // Both the delete signal and the quit timer can reach here. The flag makes the second call do
  // nothing.
  if (run.closed) return;
  run.closed = true;
  if (IGraphics* ui = run.editor->GetUI()) {
    std::printf("frames drawn: %lld\n", static_cast<long long>(ui->FrameCount()));
    if (!run.pngPath.empty()) {
      // The back buffer is null before the first frame, so a window closed that early reports
      // "could not write".
      cairo_surface_t* frame = ui->GetBackBuffer();
      const bool ok =
          frame && cairo_surface_write_to_png(frame, run.pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
      std::printf("%s %s\n", ok ? "wrote" : "could not write", run.pngPath.c_str());
    }
  }
  CloseWindow(*run.editor);
  std::fflush(stdout);
  // Ends the gtk_main loop in RunWindow.
  gtk_main_quit();
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  CloseDemo(*static_cast<GtkRun*>(data));
  // Returning FALSE lets GTK go on and destroy the window.
  return FALSE;
}

gboolean OnQuitTimer(gpointer data) {
  auto* run = static_cast<GtkRun*>(data);
  CloseDemo(*run);
  // No delete event came on this path, so the timer destroys the window itself.
  if (run->window) gtk_widget_destroy(run->window);
  run->window = nullptr;
  // The timer fires only once.
  return G_SOURCE_REMOVE;
}

int RunScreenshot(const std::string& path) {
  // The backend must be chosen before OpenWindow. The headless cast below relies on it.
  SetGraphicsBackend(GraphicsBackend::Headless);
  DemoEditor editor;
  if (!OpenWindow(editor, nullptr)) return 1;
  auto* ui = static_cast<IGraphicsHeadless*>(editor.GetUI());
  ui->Draw();
  if (!ui->WritePng(path)) {
    std::fprintf(stderr, "igraphics_demo: could not write %s\n", path.c_str());
    return 1;
  }
  std::printf("wrote %s (%d x %d)\n", path.c_str(), ui->WindowPixelWidth(),
              ui->WindowPixelHeight());
  CloseWindow(editor);
  return 0;
}

int RunWindow(int quitAfterMs, const std::string& pngPath) {
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("igraphics_demo: cannot open the display\n", stderr);
    return 1;
  }
  DemoEditor editor;
  GtkRun run;
  run.editor = &editor;
  run.pngPath = pngPath;
  run.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(run.window), "igraphics demo");
  // run lives on RunWindow's stack. RunWindow stays inside gtk_main until CloseDemo quits, so the
  // callbacks' pointer stays valid.
  g_signal_connect(run.window, "delete-event", G_CALLBACK(OnDelete), &run);
  if (!OpenWindow(editor, run.window)) {
    std::fputs("igraphics_demo: the view could not be made\n", stderr);
    return 1;
  }
  gtk_widget_show_all(run.window);
  // A quitAfterMs of 0 means no timer, so the window stays open until the user closes it.
  if (quitAfterMs > 0) g_timeout_add(static_cast<guint>(quitAfterMs), OnQuitTimer, &run);
  gtk_main();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string screenshot;
  std::string windowPng;
  int quitAfterMs = 0;
  constexpr const char* kUsage =
      "usage: igraphics_demo [--screenshot FILE] [--quit-after MS] [--window-png FILE]\n"
      "  opens the graphics layer's demonstration window; --screenshot draws it headless into\n"
      "  FILE and quits, --quit-after closes the window after MS milliseconds, --window-png\n"
      "  saves the real window's picture before it closes\n";
  for (int i = 1; i < argc; ++i) {
    // An option with no value after it falls through to the usage message and exit code 2.
    const bool hasValue = i + 1 < argc;
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--screenshot") == 0 && hasValue) {
      screenshot = argv[++i];
    } else if (std::strcmp(argv[i], "--window-png") == 0 && hasValue) {
      windowPng = argv[++i];
    } else if (std::strcmp(argv[i], "--quit-after") == 0 && hasValue) {
      char* end = nullptr;
      const long ms = std::strtol(argv[++i], &end, 10);
      // Checking end rejects trailing characters, so "10ms" is refused. Values must lie from 1 to
      // 600000 milliseconds.
      if (!end || *end != '\0' || ms <= 0 || ms > 600000) {
        std::fputs("igraphics_demo: --quit-after wants milliseconds (1..600000)\n", stderr);
        return 2;
      }
      quitAfterMs = static_cast<int>(ms);
    } else {
      std::fputs(kUsage, stderr);
      return 2;
    }
  }
  // A screenshot run ignores --quit-after and --window-png.
  if (!screenshot.empty()) return RunScreenshot(screenshot);
  return RunWindow(quitAfterMs, windowPng);
}
