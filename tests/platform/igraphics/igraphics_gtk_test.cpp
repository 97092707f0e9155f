// The GTK window on a real X server: each test starts its own Xvfb (and stops it by pid), runs
// the demo program or opens the GTK backend in this process, and checks what was drawn and asked.

#include "platform/igraphics/igraphics_gtk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/iplug/iplug_base.h"
#include "platform/window/framework_timers.h"
#include "tests/platform/igraphics/test_controls.h"

namespace igraphics_test {
namespace {

// Returns the first executable with this name found along PATH, or an empty string, and searches
// /usr/bin and /bin when PATH is unset. An empty entry means the current directory, so "/a::/b" is
// tried as /a, . and /b.
std::string FindProgram(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    const size_t end = dirs.find(':', start);
    // When no colon remains, npos as the length takes the rest of the string, and the <= in the
    // loop lets a trailing colon yield one last empty entry.
    const std::string dir = dirs.substr(start, end == std::string::npos ? end : end - start);
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return {};
}

// Reads until EOF (or the first line end when asked) or the deadline; the text read so far.
std::string ReadAll(int fd, std::chrono::steady_clock::time_point deadline,
                    bool untilLineEnd = false) {
  std::string out;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // The 100 ms poll timeout keeps the deadline checked even when nothing arrives.
    if (poll(&p, 1, 100) <= 0) continue;
    const ssize_t n = read(fd, buffer, sizeof buffer);
    // A read of zero means end of file, which comes once every writer has closed the pipe; a
    // negative read is an error, and both end the loop.
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
    if (untilLineEnd && out.find('\n') != std::string::npos) break;
  }
  return out;
}

// An Xvfb server on a free display number, stopped by pid when this goes away.
class XvfbServer {
 public:
  // Starts Xvfb with -displayfd, so the server picks a free display and writes its number to the
  // pipe. On failure it returns false, sets error (except when pipe itself fails) and sets missing
  // only when Xvfb is not on PATH.
  bool Start(std::string& error) {
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty()) {
      error = "Xvfb is not installed";
      missing = true;
      return false;
    }
    int fds[2];
    if (pipe(fds) != 0) return false;
    pid = fork();
    // In the child, the write end stays open for Xvfb and its stderr is silenced; exit code 127
    // marks a failed exec.
    if (pid == 0) {
      close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      const int devnull = open("/dev/null", O_WRONLY);
      dup2(devnull, STDERR_FILENO);
      execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24",
            "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    // The parent must close its own write end, or the pipe never reaches end of file if Xvfb dies,
    // and the read would wait the full 15 s.
    close(fds[1]);
    const std::string number =
        ReadAll(fds[0], std::chrono::steady_clock::now() + std::chrono::seconds(15), true);
    close(fds[0]);
    if (number.empty() || number[0] < '0' || number[0] > '9') {
      error = "Xvfb did not report a display";
      return false;
    }
    // atoi takes the leading digits, so 99 followed by a newline becomes display ":99".
    display = ":" + std::to_string(std::atoi(number.c_str()));
    return true;
  }
  ~XvfbServer() {
    // pid stays -1 when Start never forked, so nothing is signalled; waitpid reaps the stopped
    // server.
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
  }
  const std::string& Display() const { return display; }
  bool missing = false;  // only a missing server skips a test; any other failure fails it

 private:
  pid_t pid = -1;
  std::string display;
};

struct RunResult {
  int status = -1;
  std::string out;
};

// Runs the demo on the given display with its output and errors merged into one pipe and reads the
// pipe for up to 40 s. It then polls 100 times at 50 ms for the demo to exit before killing it;
// status stays -1 if the pipe cannot be made.
RunResult RunDemo(const std::string& display, const std::vector<std::string>& args) {
  RunResult result;
  int fds[2];
  if (pipe(fds) != 0) return result;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    dup2(fds[1], STDERR_FILENO);
    close(fds[0]);
    close(fds[1]);
    // The backend is forced to X11 and WAYLAND_DISPLAY is removed, so GTK connects to the given X
    // display only.
    setenv("DISPLAY", display.c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    std::vector<char*> argv{const_cast<char*>(IGRAPHICS_DEMO_PATH)};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(IGRAPHICS_DEMO_PATH, argv.data());
    _exit(127);
  }
  close(fds[1]);
  // End of file arrives only once the demo and anything that inherited the pipe have closed it.
  result.out = ReadAll(fds[0], std::chrono::steady_clock::now() + std::chrono::seconds(40));
  close(fds[0]);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(pid, &result.status, WNOHANG) == pid) return result;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, &result.status, 0);
  return result;
}

// Reads one ARGB32 pixel and masks off the alpha byte, leaving 0xRRGGBB.
std::uint32_t PixelOf(cairo_surface_t* png, int x, int y) {
  const auto* data = cairo_image_surface_get_data(png);
  return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(png) +
                                                 x * 4) &
         0xFFFFFFu;
}

TEST(GtkWindow, DemoWindowOpensDrawsAndClosesCleanly) {
  XvfbServer server;
  std::string error;
  if (!server.Start(error)) {
    if (server.missing) GTEST_SKIP() << error;
    FAIL() << error;
  }
  const std::filesystem::path png = std::filesystem::temp_directory_path() /
                                    ("igraphics_window_" + std::to_string(getpid()) + ".png");
  // The demo's output must report a frame count other than 0 and contain no CRITICAL or WARNING
  // lines. The PNG named by --window-png must hold the 480 by 300 window.
  const RunResult run =
      RunDemo(server.Display(), {"--quit-after", "1500", "--window-png", png.string()});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
  EXPECT_NE(run.out.find("frames drawn: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("frames drawn: 0\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("CRITICAL"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("WARNING"), std::string::npos) << run.out;

  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << run.out;
  EXPECT_EQ(cairo_image_surface_get_width(image), 480);
  EXPECT_EQ(cairo_image_surface_get_height(image), 300);
  // 0x101113 is red 16, green 17 and blue 19.
  EXPECT_EQ(PixelOf(image, 5, 5), 0x101113u) << "panel background";
  EXPECT_EQ(PixelOf(image, 60, 60), 0x2896A0u) << "the test control";
  cairo_surface_destroy(image);
  std::filesystem::remove(png);
}

TEST(GtkWindow, DemoScreenshotWritesAPngWithoutADisplay) {
  const std::filesystem::path png = std::filesystem::temp_directory_path() /
                                    ("igraphics_shot_" + std::to_string(getpid()) + ".png");
  // An empty DISPLAY leaves no X server to connect to, so this checks that the screenshot option
  // works without one.
  const RunResult run = RunDemo("", {"--screenshot", png.string()});
  ASSERT_TRUE(WIFEXITED(run.status)) << run.out;
  EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.out;
  EXPECT_NE(run.out.find("(480 x 300)"), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::exists(png));
  std::filesystem::remove(png);
}

// GTK connects to one display per process, so the in-process tests share one server, started
// by the first of them and stopped when the test program ends.
XvfbServer* gSharedServer = nullptr;
// A non-empty error means a start already failed; SharedServer then returns null without trying
// again.
std::string gSharedError;
bool gSharedMissing = false;

class SharedServerEnvironment : public ::testing::Environment {
 public:
  // Runs once after all tests and deletes the shared server, whose destructor terminates Xvfb.
  void TearDown() override {
    delete gSharedServer;
    gSharedServer = nullptr;
  }
};
// This is registered during static initialisation, and gtest owns the environment and calls its
// TearDown when the test program ends.
[[maybe_unused]] ::testing::Environment* const gSharedServerEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment);

// On the first call it starts the shared server and keeps it. After a failure it records why,
// using a default message when Start gave none, and whether Xvfb was missing; later calls then
// return null at once.
const XvfbServer* SharedServer() {
  if (!gSharedServer && gSharedError.empty()) {
    auto* server = new XvfbServer;
    if (server->Start(gSharedError)) {
      gSharedServer = server;
    } else {
      gSharedMissing = server->missing;
      delete server;
      if (gSharedError.empty()) gSharedError = "Xvfb could not be started";
    }
  }
  return gSharedServer;
}

// A plug-in that counts its idle calls and the ticks of its framework timer.
class IdleCountingPlug : public iplug::IPlugAPIBase {
 public:
  IdleCountingPlug() : IPlugAPIBase(iplug::Config{}, iplug::kAPIAPP) {}
  void OnIdle() override { ++idles; }
  int idles = 0;
};

// In-process: the backend's text field, cursor and frames on the real toolkit.
class GtkBackend : public ::testing::Test {
 protected:
  // The environment is set before gtk_init_check because GTK reads DISPLAY and GDK_BACKEND when it
  // opens its display; later tests reuse the same shared server.
  void SetUp() override {
    const XvfbServer* server = SharedServer();
    if (!server && gSharedMissing) GTEST_SKIP() << gSharedError;
    ASSERT_NE(server, nullptr) << gSharedError;
    setenv("DISPLAY", server->Display().c_str(), 1);
    setenv("GDK_BACKEND", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    // Gtk() casts the UI to IGraphicsGtk, so the GTK backend is chosen before the window is
    // opened.
    SetGraphicsBackend(GraphicsBackend::Gtk);
    editor = std::make_unique<IdleCountingPlug>();
    editor->SetEditorSize(300, 200);
    editor->makeGraphicsFunc = [this] { return MakeGraphics(*editor, 300, 200, 60, 1.f); };
    // Control 0 is the panel and control 1 is the recording control over the whole 300 by 200
    // area; the tests reach it as GetControl(1), and it writes into log.
    editor->layoutFunc = [this](IGraphics* g) {
      g->EnableMouseOver(true);
      g->AttachPanelBackground(IColor(255, 16, 17, 19));
      g->AttachControl(new RecordingControl(IRECT(0, 0, 300, 200), "c", log));
    };
    hostWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    ASSERT_NE(OpenWindow(*editor, hostWindow), nullptr);
    gtk_widget_show_all(hostWindow);
    // Waits for the first frame so every test starts from a drawn window.
    Pump([this] { return Gtk().FrameCount() > 0; });
  }
  void TearDown() override {
    // Closes the editor, then destroys its host window, then runs pending events so none carry
    // into the next test.
    if (editor) CloseWindow(*editor);
    if (hostWindow) gtk_widget_destroy(hostWindow);
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }
  IGraphicsGtk& Gtk() { return *static_cast<IGraphicsGtk*>(editor->GetUI()); }
  // Turns the GTK main loop without blocking, 2 ms apart, until done holds or 10 s pass. It
  // returns done once more so the caller sees the final state.
  template <class Done>
  bool Pump(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      gtk_main_iteration_do(FALSE);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

  std::unique_ptr<IdleCountingPlug> editor;
  GtkWidget* hostWindow = nullptr;
  std::vector<std::string> log;
};

TEST_F(GtkBackend, EachTickOfTheFrameworkTimerReachesOnIdleOnceWhileTheWindowIsOpen) {
  int ticks = 0;
  // The factory wraps the main-loop timer so each tick is counted before the editor's callback
  // runs. It is cleared after CreateTimer so later timers use the default.
  iplug::Timer::SetFactory([&ticks](iplug::Timer::Callback callback, int intervalMs) {
    return window::MakeMainLoopTimer(
        [&ticks, callback = std::move(callback)] {
          ++ticks;
          callback();
        },
        intervalMs);
  });
  editor->CreateTimer();
  iplug::Timer::SetFactory(nullptr);
  const auto frames = Gtk().FrameCount();
  // Dirty controls keep frames coming while ticks accumulate, giving the window every chance to
  // add idle calls of its own.
  Gtk().SetAllControlsDirty();
  EXPECT_TRUE(Pump([&] { return ticks >= 10 && Gtk().FrameCount() > frames; }));
  editor->StopTimer();
  EXPECT_GE(ticks, 10);
  EXPECT_EQ(editor->idles, ticks) << "the window adds no idle calls of its own";
}

TEST_F(GtkBackend, WindowDrawsFramesAndRedrawsWhenAControlIsDirty) {
  const auto before = Gtk().FrameCount();
  EXPECT_GE(before, 1);
  Gtk().GetControl(1)->SetDirty(false);
  EXPECT_TRUE(Pump([&] { return Gtk().FrameCount() > before; }));
}

// A window with nothing to draw stops its frame clock. A control made dirty starts it again at
// once; news that a control tells only when asked starts it at the next idle call; so does
// input. Once drawn, the clock stops again.
TEST_F(GtkBackend, TheFrameClockStopsWhileNothingIsToBeDrawnAndStartsAgainOnNews) {
  auto* control = static_cast<RecordingControl*>(Gtk().GetControl(1));
  ASSERT_TRUE(Pump([&] { return !Gtk().FramesRunning(); })) << "a still window asks for frames";
  // Waits until the control has drawn past the given count and the frame clock has stopped again.
  const auto stopsAfterDrawing = [&](int draws) {
    return Pump([&] { return control->draws > draws && !Gtk().FramesRunning(); });
  };

  int draws = control->draws;
  control->SetDirty(false);
  EXPECT_TRUE(Gtk().FramesRunning());
  EXPECT_TRUE(stopsAfterDrawing(draws));

  draws = control->draws;
  // Only IsDirty reports news, and nothing asks yet, so the clock stays stopped until the idle
  // call in OnTimer.
  control->news = true;
  EXPECT_FALSE(Gtk().FramesRunning());
  editor->OnTimer();
  EXPECT_TRUE(Gtk().FramesRunning()) << "the idle call found the news";
  // Draw clears news, so after that frame the control is clean and the clock can stop.
  EXPECT_TRUE(stopsAfterDrawing(draws));
  editor->OnTimer();
  EXPECT_FALSE(Gtk().FramesRunning()) << "an idle call with nothing new asks for no frame";

  GtkWidget* area = Gtk().GetDrawingArea();
  GdkEvent* motion = gdk_event_new(GDK_MOTION_NOTIFY);
  // gdk_event_free releases the event's window, so a reference is taken here first.
  motion->motion.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(area)));
  motion->motion.x = 40;
  motion->motion.y = 50;
  gtk_widget_event(area, motion);
  gdk_event_free(motion);
  EXPECT_TRUE(Gtk().FramesRunning()) << "input";
  EXPECT_TRUE(Pump([&] { return !Gtk().FramesRunning(); }));
}

// A timer that only writes down the pace it is asked for; the test makes the idle calls.
class PaceTimer : public iplug::Timer {
 public:
  // Keeps a reference to the test's vector, which must outlive the timer.
  explicit PaceTimer(std::vector<int>& record) : paces(record) {}
  void Stop() override {}
  void SetInterval(int intervalMs) override { paces.push_back(intervalMs); }

 private:
  std::vector<int>& paces;
};

// While the window rests (no frames asked for, nothing that can change without input) the idle
// calls come at the slower pace; news found by an idle call brings the usual pace back.
TEST_F(GtkBackend, IdleCallsComeLessOftenWhileTheWindowRests) {
  std::vector<int> paces;
  iplug::Timer::SetFactory(
      [&paces](iplug::Timer::Callback, int) { return std::make_unique<PaceTimer>(paces); });
  editor->CreateTimer();
  iplug::Timer::SetFactory(nullptr);
  auto* control = static_cast<RecordingControl*>(Gtk().GetControl(1));
  ASSERT_TRUE(Pump([&] { return !Gtk().FramesRunning(); }));
  // Frames have stopped and nothing is news, so this idle call must switch to the resting pace.
  editor->OnTimer();
  EXPECT_EQ(paces, std::vector<int>{iplug::IPlugAPIBase::kRestingIdleTimerMs});
  editor->OnTimer();
  EXPECT_EQ(paces.size(), 1u) << "asked once";
  control->news = true;
  editor->OnTimer();
  EXPECT_EQ(paces, (std::vector<int>{iplug::IPlugAPIBase::kRestingIdleTimerMs,
                                     iplug::IPlugAPIBase::kIdleTimerMs}));
  editor->StopTimer();
}

TEST_F(GtkBackend, TextFieldTakesStyleAndLengthAndEnterConfirms) {
  const IText style(14.f, COLOR_WHITE, "Rajdhani", EAlign::Center, EVAlign::Middle, 0.f,
                    IColor(255, 14, 15, 18), IColor(255, 240, 241, 243));
  // Opens a text field for control 1 over (20,30)-(120,54) holding "-18", with value index 0.
  Gtk().CreateTextEntry(*Gtk().GetControl(1), style, IRECT(20, 30, 120, 54), "-18", 0);
  GtkWidget* entry = Gtk().GetTextEntryWidget();
  ASSERT_NE(entry, nullptr);
  // 32 is the maximum length the backend sets, and centred text maps to GTK alignment 0.5.
  EXPECT_EQ(gtk_entry_get_max_length(GTK_ENTRY(entry)), 32);
  EXPECT_FLOAT_EQ(gtk_entry_get_alignment(GTK_ENTRY(entry)), 0.5f);
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "-18");
  gtk_entry_set_text(GTK_ENTRY(entry), "-12");
  // activate is the signal Enter sends; it must hand "-12" and index 0 to the control and close
  // the field.
  g_signal_emit_by_name(entry, "activate");
  EXPECT_EQ(log, (std::vector<std::string>{"c text '-12' 0"}));
  EXPECT_EQ(Gtk().GetTextEntryWidget(), nullptr);
  EXPECT_FALSE(Gtk().IsTextEntryOpen());
}

TEST_F(GtkBackend, EscapeInTheTextFieldCancels) {
  Gtk().CreateTextEntry(*Gtk().GetControl(1), IText(), IRECT(20, 30, 120, 54), "x", 0);
  GtkWidget* entry = Gtk().GetTextEntryWidget();
  ASSERT_NE(entry, nullptr);
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(entry)));
  key->key.keyval = GDK_KEY_Escape;
  gboolean handled = FALSE;
  // handled receives the signal's return value, and TRUE means the field consumed Escape.
  g_signal_emit_by_name(entry, "key-press-event", key, &handled);
  gdk_event_free(key);
  EXPECT_TRUE(handled);
  EXPECT_FALSE(Gtk().IsTextEntryOpen());
  EXPECT_TRUE(log.empty());
}

TEST_F(GtkBackend, CursorAndResizeReachTheWindow) {
  Gtk().SetMouseCursor(ECursor::SIZEWE);
  GdkCursor* cursor = gdk_window_get_cursor(gtk_widget_get_window(Gtk().GetDrawingArea()));
  ASSERT_NE(cursor, nullptr);
  // A platform resize goes through GTK, so the allocation changes only after the main loop runs,
  // and Pump waits for it.
  Gtk().Resize(400, 250, 1.f, true);
  EXPECT_TRUE(Pump([&] {
    return gtk_widget_get_allocated_width(Gtk().GetDrawingArea()) == 400 &&
           gtk_widget_get_allocated_height(Gtk().GetDrawingArea()) == 250;
  }));
  EXPECT_EQ(Gtk().Width(), 400);
}

}  // namespace
}  // namespace igraphics_test
