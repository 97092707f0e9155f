#pragma once
// The GTK 3 backend: a drawing area (inside an overlay that can hold a one-line text field) that
// shows the frames drawn by the core, fed by GTK's pointer events. Frames are paced by the
// widget's frame clock, limited to the interface's frame rate; a tick with nothing to draw stops
// the clock, and input or an idle call that finds a change starts it again. The plug-in's idle
// calls come from the framework's own timer, not from the window. Main thread; gtk_init must have
// run.

#include <gtk/gtk.h>

#include <string>

#include "platform/igraphics/frame_throttle.h"
#include "platform/igraphics/igraphics.h"

namespace iplug::igraphics {

class IGraphicsGtk : public IGraphics {
 public:
  IGraphicsGtk(iplug::IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsGtk() override;

  // parent: a GtkContainer that takes the view; null makes a top-level window of our own.
  // Returns the view (a GtkWidget), or null without a display.
  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  void* GetWindow() const override { return overlay; }
  GtkWidget* GetDrawingArea() const { return area; }
  GtkWidget* GetTextEntryWidget() const { return entry; }
  void LookForFrames() override;
  bool Resting() override;
  // The frame clock ticks again: the next frame comes at the display's next refresh.
  void ResumeFrames() override;
  // Whether the frame clock ticks for the view (it stops while nothing is to be drawn).
  bool FramesRunning() const { return tickId != 0; }

 protected:
  void CreatePlatformTextEntry(const TextEntryRequest& request) override;
  void RemovePlatformTextEntry() override;
  std::string PlatformTextEntryText() const override;
  void SetPlatformCursor(ECursor cursor) override;
  bool OpenPlatformURL(const std::string& uri) override;
  void ShowPlatformMessageBox(const std::string& text, const std::string& title) override;
  void PlatformResize(const ResizeRequest& request) override;
  void OnFontLoaded(const std::string& path) override;
  DrawTarget PlatformDrawTarget() const override;

 private:
  static gboolean OnAnyEvent(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnDrawSignal(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self);
  static gboolean OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnButtonRelease(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static gboolean OnMotion(GtkWidget* widget, GdkEventMotion* event, gpointer self);
  static gboolean OnScroll(GtkWidget* widget, GdkEventScroll* event, gpointer self);
  static gboolean OnLeave(GtkWidget* widget, GdkEventCrossing* event, gpointer self);
  static gboolean OnGrabBroken(GtkWidget* widget, GdkEvent* event, gpointer self);
  static gboolean OnAreaFocusOut(GtkWidget* widget, GdkEventFocus* event, gpointer self);
  static void OnSizeAllocate(GtkWidget* widget, GdkRectangle* allocation, gpointer self);
  static void OnScaleFactor(GObject* object, GParamSpec* spec, gpointer self);
  static void OnOverlayDestroyed(GtkWidget* widget, gpointer self);
  static void OnEntryActivate(GtkEntry* field, gpointer self);
  static gboolean OnEntryKey(GtkWidget* widget, GdkEventKey* event, gpointer self);
  static gboolean OnEntryFocusOut(GtkWidget* widget, GdkEventFocus* event, gpointer self);

  void ReadDesktopClickSettings();
  // The steps of opening: the drawing area inside an overlay that can later hold the text field,
  // its input, its place in the host's container or in a window of our own, and the limits of
  // that window's size.
  void MakeView();
  void ConnectViewSignals();
  void PlaceView(void* parent);
  void LimitOwnWindowSize();

  void ForgetWidgets();
  // The window the view lies in; null before it opens or when the host's container is no window.
  GtkWindow* TopWindow() const;

  GtkWidget* ownWindow = nullptr;
  GtkWidget* overlay = nullptr;
  GtkWidget* area = nullptr;
  GtkWidget* entry = nullptr;
  GtkCssProvider* entryStyle = nullptr;
  // The frame clock's tick callback; 0 while the clock is stopped.
  guint tickId = 0;
  bool minSizeApplied = false;
  FrameThrottle throttle;
  ECursor shownCursor = ECursor::ARROW;
};

}  // namespace iplug::igraphics
