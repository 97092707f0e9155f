// The quelmora program on a private Xvfb display: screenshot mode, the orderly close on SIGTERM
// and the menu accelerators.

#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "host/main_window.h"
#include "host/message_box.h"
#include "platform/window/app_life_cycle.h"
#include "platform/window/dialogs.h"
#include "platform/window/menus.h"
#include "plugin/spectrum_analyzer.h"
#include "support/manual_file.h"
#include "tests/common/program_run.h"
#include "tests/common/temp_home.h"
#include "tests/common/xvfb_server.h"
#include "tests/plugin/analyzer_fixture.h"
#include "ui/app_paths.h"

namespace {

using namespace std::chrono_literals;

struct Child {
  pid_t pid = -1;
  int output = -1;  // standard output and error
};

Child Start(const std::string& display, const std::vector<std::string>& args) {
  Child child;
  child.pid = test_support::StartProgram(QUELMORA_PATH, display, child.output, args);
  return child;
}

// Waits for the child to end (killing it after the limit); its exit status and its output.
int Finish(Child& child, std::string& output, std::chrono::seconds limit = 30s) {
  return test_support::AwaitProgram(child.pid, child.output, output, limit);
}

std::uint32_t PixelAt(cairo_surface_t* image, int x, int y) {
  const unsigned char* data = cairo_image_surface_get_data(image);
  return *reinterpret_cast<const std::uint32_t*>(data + y * cairo_image_surface_get_stride(image) +
                                                 x * 4) &
         0xffffffu;
}

class Quelmora : public ::testing::Test {
 protected:
  void SetUp() override {
    if (xvfb.missing()) GTEST_SKIP() << xvfb.problem();
    ASSERT_TRUE(xvfb.running()) << xvfb.problem();
  }
  // Runs the program in screenshot mode and loads the image it wrote; null (with a failure
  // recorded) when it did not end well or wrote no PNG. The caller destroys the image.
  cairo_surface_t* Screenshot() {
    const std::string shot = home.path() + "/shot.png";
    Child child = Start(xvfb.display(), {"--screenshot", shot});
    std::string output;
    const int status = Finish(child, output);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) return image;
    ADD_FAILURE() << "no screenshot: " << output;
    cairo_surface_destroy(image);
    return nullptr;
  }
  test_support::TempHome home;
  test_support::XvfbServer xvfb;
};

TEST_F(Quelmora, ScreenshotWritesAPngOfTheMenuBarAboveTheAnalyserWindow) {
  cairo_surface_t* image = Screenshot();
  ASSERT_NE(image, nullptr);
  const int w = cairo_image_surface_get_width(image);
  const int h = cairo_image_surface_get_height(image);
  EXPECT_EQ(w, 1100);
  // The menu bar stands above the editor's 640 rows.
  const int menu = h - 640;
  EXPECT_GT(menu, 10);
  EXPECT_LT(menu, 100);
  // The analyser view draws the window frame over the whole editor: its black border lies in
  // the corners, and the maker word stands bright in the header.
  for (auto [x, y] : {std::pair{0, menu}, {w - 1, menu}, {0, h - 1}, {w - 1, h - 1}})
    EXPECT_EQ(PixelAt(image, x, y), 0u) << "corner " << x << "," << y;
  int bright = 0;
  for (int y = menu + 12; y < menu + 36; ++y) {
    for (int x = 56; x < 190; ++x) bright += (PixelAt(image, x, y) & 0xff) > 200 ? 1 : 0;
  }
  EXPECT_GT(bright, 50) << "the maker word in the header";
  // The menu bar is drawn (the theme's light bar with dark text), not left empty.
  int dark = 0, light = 0;
  for (int y = 0; y < menu; ++y) {
    for (int x = 0; x < 200; ++x) {
      const std::uint32_t p = PixelAt(image, x, y);
      const int grey = static_cast<int>(((p >> 16) & 0xff) + ((p >> 8) & 0xff) + (p & 0xff)) / 3;
      dark += grey < 100;
      light += grey > 180;
    }
  }
  EXPECT_GT(light, 200 * menu / 2);
  EXPECT_GT(dark, 20);
  cairo_surface_destroy(image);
  // Screenshot mode opens no devices, but the settings and the session are still kept.
  EXPECT_TRUE(std::filesystem::exists(home.dataFolder() + "/settings.ini"));
}

TEST_F(Quelmora, AScreenshotRunLeavesTheSavedWindowFrameAlone) {
  const std::string defaults = home.dataFolder() + "/user-defaults.ini";
  cairo_surface_t* image = Screenshot();
  ASSERT_NE(image, nullptr);
  cairo_surface_destroy(image);
  EXPECT_FALSE(std::filesystem::exists(defaults));

  std::filesystem::create_directories(home.dataFolder());
  const std::string saved =
      "[UserDefaults]\ncom.kelsarnaudio.QuelmoraFree.mainWindow=40;30;1200;700;\n";
  { std::ofstream(defaults, std::ios::binary) << saved; }
  image = Screenshot();
  ASSERT_NE(image, nullptr);
  cairo_surface_destroy(image);
  std::ifstream in(defaults, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), saved);
}

TEST_F(Quelmora, EditorSizeFromTheSessionSizesTheWindow) {
  {
    SpectrumAnalyzer plug({});
    plug.SetEditorSize(1400, 800);
    plug.SaveSession();
  }
  cairo_surface_t* image = Screenshot();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(image), 1400);
  EXPECT_GT(cairo_image_surface_get_height(image), 800);  // the editor below the menu bar
  cairo_surface_destroy(image);
}

// A stored scale the program never sets (8 would draw hundreds of megabytes a frame) opens the
// window at once at the stored size and the default scale, said once in the health log.
TEST_F(Quelmora, StoredScaleTheProgramNeverSetsOpensAUsableWindowAtOnce) {
  const float scales[] = {8.0f, 1e30f, 0.0f, std::numeric_limits<float>::quiet_NaN()};
  for (const float scale : scales) {
    SCOPED_TRACE(scale);
    const std::string bytes = plugin_test::SessionWithScale(1400, 800, scale);
    const std::string session = home.dataFolder() + "/standalone-session-free.dat";
    { std::ofstream(session, std::ios::binary) << bytes; }
    const std::string log = home.dataFolder() + "/Crash Reports/Quelmora.log";
    std::filesystem::remove(log);
    cairo_surface_t* image = Screenshot();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(cairo_image_surface_get_width(image), 1400);
    EXPECT_GT(cairo_image_surface_get_height(image), 800);
    EXPECT_LT(cairo_image_surface_get_height(image), 900);
    cairo_surface_destroy(image);
    std::ifstream in(log, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    const auto said = text.find("stored window scale");
    EXPECT_NE(said, std::string::npos) << text;
    EXPECT_EQ(text.find("stored window scale", said + 1), std::string::npos) << text;
  }
}

// A FIFO where one of the program's files belongs would hold start-up in open() for good: the
// program starts, and the FIFO is left exactly as it was (never opened for writing, never
// replaced).
TEST_F(Quelmora, AFifoAsAnyOfItsFilesNeitherHoldsStartUpNorIsTouched) {
  const char* files[] = {"settings.ini",      "standalone-session-free.dat",
                         "colours.cfg",       "presets.cfg",
                         "my-colours.cfg",    "remote.cfg",
                         "user-defaults.ini", "Crash Reports/Quelmora.log"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(home.path() + "/.local");
    std::filesystem::create_directories(home.dataFolder() + "/Crash Reports");
    const std::string fifo = home.dataFolder() + "/" + name;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct stat before {};
    ASSERT_EQ(::stat(fifo.c_str(), &before), 0);
    const std::string shot = home.path() + "/shot.png";
    Child child = Start(xvfb.display(), {"--screenshot", shot});
    std::string output;
    const int status = Finish(child, output, 20s);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_TRUE(std::filesystem::exists(shot)) << output;
    struct stat after {};
    ASSERT_EQ(::stat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    if (std::string(name) == "settings.ini") {
      EXPECT_NE(output.find("settings.ini could not be read (it is not a regular file)"),
                std::string::npos)
          << output;
    }
  }
}

TEST_F(Quelmora, ScreenshotIntoAMissingFolderEndsWithAMessageAndAFailureStatus) {
  const std::string shot = home.path() + "/no such folder/shot.png";
  Child child = Start(xvfb.display(), {"--no-io", "--screenshot", shot});
  std::string output;
  const int status = Finish(child, output);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_NE(WEXITSTATUS(status), 0);
  EXPECT_NE(output.find("could not be saved"), std::string::npos) << output;
  EXPECT_FALSE(std::filesystem::exists(home.path() + "/no such folder"));
}

TEST_F(Quelmora, ScreenshotReplacesASymbolicLinkInsteadOfWritingThroughIt) {
  const std::string victim = home.path() + "/victim.txt";
  {
    std::FILE* f = std::fopen(victim.c_str(), "w");
    std::fputs("keep", f);
    std::fclose(f);
  }
  const std::string shot = home.path() + "/link.png";
  std::filesystem::create_symlink(victim, shot);
  Child child = Start(xvfb.display(), {"--screenshot", shot});
  std::string output;
  const int status = Finish(child, output);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_FALSE(std::filesystem::is_symlink(shot));
  EXPECT_EQ(std::filesystem::file_size(victim), 4u);
}

TEST_F(Quelmora, NoIoThenSigtermClosesTheWindowAndSavesTheSession) {
  const std::string session = home.dataFolder() + "/standalone-session-free.dat";
  const std::string defaults = home.dataFolder() + "/user-defaults.ini";
  Child child = Start(xvfb.display(), {"--no-io", "--ignored"});
  // The window has opened once its frame has been saved.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!std::filesystem::exists(defaults) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(50ms);
  ASSERT_TRUE(std::filesystem::exists(defaults));
  std::filesystem::remove(session);
  ::kill(child.pid, SIGTERM);
  std::string output;
  const int status = Finish(child, output);
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_TRUE(std::filesystem::exists(session)) << output;
}

// The visible message boxes, oldest first.
std::vector<GtkWidget*> OpenBoxes() {
  std::vector<GtkWidget*> boxes;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w != nullptr; w = w->next) {
    GtkWidget* widget = GTK_WIDGET(w->data);
    if (GTK_IS_MESSAGE_DIALOG(widget) && gtk_widget_get_visible(widget)) boxes.push_back(widget);
  }
  g_list_free(windows);
  return boxes;
}

// Runs the main loop until exactly one box is open (bounded); that box, or null.
GtkWidget* AwaitOneBox() {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    const std::vector<GtkWidget*> boxes = OpenBoxes();
    if (boxes.size() == 1) return boxes.front();
    if (boxes.size() > 1) return nullptr;
    std::this_thread::sleep_for(10ms);
  }
  return nullptr;
}

std::string BoxText(GtkWidget* box) {
  gchar* text = nullptr;
  g_object_get(box, "text", &text, nullptr);
  std::string result = text != nullptr ? text : "";
  g_free(text);
  return std::string(gtk_window_get_title(GTK_WINDOW(box))) + ": " + result;
}

TEST_F(Quelmora, SaveScreenshotWritesTheWholeContentAndItsBoxesComeOneAfterAnother) {
  xvfb.UseInThisProcess();
  // No desktop applications at all, so nothing can open the manual: its box says where it is.
  const char* dataDirs = ::getenv("XDG_DATA_DIRS");
  const bool hadDataDirs = dataDirs != nullptr;
  const std::string oldDataDirs = hadDataDirs ? dataDirs : "";
  ::setenv("XDG_DATA_DIRS", home.path().c_str(), 1);
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  iplug::MainWindowEditor editor;
  editor.width = 300;
  editor.height = 200;
  editor.capture = [] {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 200);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgb(cr, 0, 1, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    return image;
  };
  bool destroyed = false;
  auto window = std::make_unique<iplug::MainWindow>(nullptr, nullptr, std::move(editor), "",
                                                    [&destroyed] { destroyed = true; });
  iplug::InstallHostMessageBoxes([&window] { return window->Window(); });

  // About is open when the screenshot is saved: the question waits for it instead of vanishing.
  window->Command(iplug::kCommandAbout);
  GtkWidget* box = AwaitOneBox();
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(BoxText(box).rfind("KN Quelmora Free: Kelsarn Audio\nBuilt on ", 0), 0u);
  window->Command(iplug::kCommandSaveScreenshot);
  window->Command(iplug::kCommandReadManual);
  EXPECT_EQ(AwaitOneBox(), box);
  window::AnswerMessageBox(box, window::MessageAnswer::Ok);

  box = AwaitOneBox();
  ASSERT_NE(box, nullptr);
  const std::string question = BoxText(box);
  const std::string prefix = "Screenshot Saved: Screenshot saved to:\n";
  const std::string suffix = "\n\nOpen it?";
  ASSERT_EQ(question.rfind(prefix, 0), 0u) << question;
  ASSERT_GT(question.size(), prefix.size() + suffix.size());
  const std::string shot =
      question.substr(prefix.size(), question.size() - prefix.size() - suffix.size());
  window::AnswerMessageBox(box, window::MessageAnswer::No);
  box = AwaitOneBox();
  ASSERT_NE(box, nullptr);
  ASSERT_FALSE(kelsarn_files::ManualFile().empty());
  EXPECT_EQ(BoxText(box),
            "KN Quelmora Free: Nothing on this computer could open the manual. It is here:\n" +
                kelsarn_files::ManualFile());
  window::AnswerMessageBox(box, window::MessageAnswer::Ok);

  // The picture: the menu bar, then the editor's own 300 by 200 below it.
  cairo_surface_t* image = cairo_image_surface_create_from_png(shot.c_str());
  ASSERT_EQ(cairo_surface_status(image), CAIRO_STATUS_SUCCESS) << shot;
  const int h = cairo_image_surface_get_height(image);
  EXPECT_EQ(cairo_image_surface_get_width(image), 300);
  EXPECT_EQ(h - 200, window->FrameHeight());
  EXPECT_EQ(PixelAt(image, 0, h - 200), 0x00ff00u);
  EXPECT_EQ(PixelAt(image, 299, h - 1), 0x00ff00u);
  EXPECT_NE(PixelAt(image, 299, 0), 0x00ff00u);
  cairo_surface_destroy(image);
  std::filesystem::remove(shot);

  iplug::SetMessageBoxPoster({});
  window->Close();
  EXPECT_TRUE(destroyed);
  window.reset();
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
  if (hadDataDirs) {
    ::setenv("XDG_DATA_DIRS", oldDataDirs.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_DIRS");
  }
}

// The manual and the fonts lie among the program's resources in the build folder, so the
// program finds them wherever the source tree is.
TEST(QuelmoraFiles, TheBuildPlacesTheManualBesideTheProgramsFonts) {
  const std::filesystem::path resources =
      std::filesystem::path(QUELMORA_PATH).parent_path() / "resources";
  const auto text = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_TRUE(std::filesystem::is_regular_file(resources / "README.md"));
  // A program of the build tree outside host/ reads the source tree's.
  EXPECT_EQ(text(resources / "README.md"), text(kelsarn_files::ManualFile()));
  EXPECT_TRUE(std::filesystem::is_regular_file(resources / "Rajdhani-SemiBold.ttf"));
}

TEST_F(Quelmora, MenuAcceleratorsAreRegistered) {
  xvfb.UseInThisProcess();
  std::vector<std::pair<int, std::vector<std::string>>> seen;
  int menus = 0;
  window::AppCallbacks callbacks;
  callbacks.onLaunched = [&] {
    GtkApplication* app = window::TheApplication();
    window::InstallMenuCommands(app, iplug::HostMenuTemplate(), [](int) {});
    for (int command : {iplug::kCommandAudioSettings, iplug::kCommandSaveScreenshot,
                        iplug::kCommandQuit, iplug::kCommandReadManual})
      seen.emplace_back(command, window::CommandAccels(app, command));
    GMenuModel* model = window::BuildMenuModel(iplug::HostMenuTemplate());
    menus = g_menu_model_get_n_items(model);
    g_object_unref(model);
    window::QuitApplication();
  };
  EXPECT_EQ(window::RunApplication("com.kelsarnaudio.QuelmoraFreeTest", "quelmora_test",
                                   std::move(callbacks)),
            0);
  EXPECT_EQ(menus, 2);
  const std::vector<std::pair<int, std::vector<std::string>>> expected = {
      {iplug::kCommandAudioSettings, {"<Primary>comma"}},
      {iplug::kCommandSaveScreenshot, {"<Primary><Shift>s"}},
      {iplug::kCommandQuit, {"<Primary>q"}},
      {iplug::kCommandReadManual, {"F1"}}};
  EXPECT_EQ(seen, expected);
}

}  // namespace
