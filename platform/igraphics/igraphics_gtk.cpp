#include "platform/igraphics/igraphics_gtk.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "platform/igraphics/editor_delegate.h"
#include "platform/window/dialogs.h"
#include "platform/window/open_uri.h"

namespace iplug::igraphics {
namespace {

IMouseMod ModFromState(guint state, guint button) {
  IMouseMod mod;
  mod.L = button == 1 || (button == 0 && (state & GDK_BUTTON1_MASK));
  mod.R = button == 3 || (button == 0 && (state & GDK_BUTTON3_MASK));
  mod.S = (state & GDK_SHIFT_MASK) != 0;
  mod.C = (state & GDK_CONTROL_MASK) != 0;
  mod.A = (state & GDK_MOD1_MASK) != 0;
  return mod;
}

// Whether the left or right button is down now: GTK then holds the pointer for the widget that
// took the press, and every move and the release come to it.
bool ButtonHeld(GtkWidget* widget) {
  GdkWindow* window = gtk_widget_get_window(widget);
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!window || !pointer) return false;
  GdkModifierType state{};
  gdk_window_get_device_position(window, pointer, nullptr, nullptr, &state);
  return (state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK)) != 0;
}

std::string CssColour(const IColor& c) {
  char text[64];
  std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", std::clamp(c.R, 0, 255),
                std::clamp(c.G, 0, 255), std::clamp(c.B, 0, 255), std::clamp(c.A, 0, 255) / 255.0);
  return text;
}

// CSS for the text field; the font name is quoted with anything that could end the string
// removed, so a name can never inject other rules.
std::string EntryCss(const IText& text, float drawScale) {
  std::string family;
  for (char c : text.mFont) {
    if (c != '"' && c != '\\' && c != '\n' && c != ';' && c != '}' && c != '{') family += c;
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", std::max(1.f, text.mSize * drawScale));
  const std::string face = family.empty() ? "" : "font-family: \"" + family + "\"; ";
  return "entry { " + face + "font-size: " + size +
         "px; color: " + CssColour(text.mTextEntryFGColor) +
         "; background: " + CssColour(text.mTextEntryBGColor) +
         "; caret-color: " + CssColour(text.mTextEntryFGColor) +
         "; border: none; border-radius: 0; box-shadow: none; outline: none;"
         " min-height: 0; padding: 0 2px; margin: 0; }";
}

}  // namespace

IGraphicsGtk::IGraphicsGtk(iplug::IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphics(dlg, w, h, fps, scale), mThrottle(MakeFrameThrottle(fps)) {}

IGraphicsGtk::~IGraphicsGtk() { CloseWindow(); }

void IGraphicsGtk::ReadDesktopClickSettings() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return;
  gint time = 400;
  gint distance = 5;
  g_object_get(settings, "gtk-double-click-time", &time, "gtk-double-click-distance", &distance,
               nullptr);
  GetClickSeries().doubleClickMs = time;
  GetClickSeries().doubleClickDistance = static_cast<float>(distance) / GetDrawScale();
}

void* IGraphicsGtk::OpenWindow(void* parent) {
  if (mOverlay) return mOverlay;
  if (!gdk_display_get_default()) {
    std::fprintf(stderr, "Quelmora: no display; the window cannot open\n");
    return nullptr;
  }
  if (parent && !GTK_IS_CONTAINER(parent)) return nullptr;
  ReadDesktopClickSettings();

  mOverlay = gtk_overlay_new();
  mArea = gtk_drawing_area_new();
  gtk_widget_set_can_focus(mArea, TRUE);
  gtk_widget_add_events(mArea, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                   GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                   GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                   GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
  // The view asks for its full size until it is first shown; afterwards only for the smallest
  // size, so the user and the host can make the window smaller again.
  gtk_widget_set_size_request(mArea, static_cast<int>(std::lround(Width() * GetDrawScale())),
                              static_cast<int>(std::lround(Height() * GetDrawScale())));
  gtk_container_add(GTK_CONTAINER(mOverlay), mArea);

  g_signal_connect(mArea, "event", G_CALLBACK(OnAnyEvent), this);
  g_signal_connect(mArea, "draw", G_CALLBACK(OnDrawSignal), this);
  g_signal_connect(mArea, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(mArea, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(mArea, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(mArea, "enter-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(mArea, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(mArea, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(mArea, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
  g_signal_connect(mArea, "focus-out-event", G_CALLBACK(OnAreaFocusOut), this);
  g_signal_connect(mArea, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  g_signal_connect(mArea, "notify::scale-factor", G_CALLBACK(OnScaleFactor), this);
  g_signal_connect(mOverlay, "destroy", G_CALLBACK(OnOverlayDestroyed), this);

  if (parent) {
    gtk_container_add(GTK_CONTAINER(parent), mOverlay);
  } else {
    mOwnWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(mOwnWindow), GetSharedResourcesSubPath().empty()
                                                     ? "Interface"
                                                     : GetSharedResourcesSubPath().c_str());
    gtk_container_add(GTK_CONTAINER(mOwnWindow), mOverlay);
  }
  GtkWidget* top = gtk_widget_get_toplevel(mOverlay);
  if (GTK_IS_WINDOW(top)) {
    const SizeConstraints& c = GetSizeConstraints();
    GdkGeometry hints{};
    hints.min_width = static_cast<int>(std::lround(c.minWidth * GetDrawScale()));
    hints.min_height = static_cast<int>(std::lround(c.minHeight * GetDrawScale()));
    hints.max_width = static_cast<int>(std::lround(c.maxWidth * GetDrawScale()));
    hints.max_height = static_cast<int>(std::lround(c.maxHeight * GetDrawScale()));
    if (top == mOwnWindow) {
      gtk_window_set_geometry_hints(
          GTK_WINDOW(top), nullptr, &hints,
          static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
  }
  gtk_widget_show_all(mOverlay);
  if (mOwnWindow) gtk_widget_show(mOwnWindow);

  SetScreenScale(static_cast<float>(gtk_widget_get_scale_factor(mArea)));
  mThrottle = MakeFrameThrottle(FPS());
  ResumeFrames();
  SetAllControlsDirty();
  return mOverlay;
}

void IGraphicsGtk::ResumeFrames() {
  if (mTickId == 0 && mArea) mTickId = gtk_widget_add_tick_callback(mArea, OnTick, this, nullptr);
}

void IGraphicsGtk::LookForFrames() {
  if (mTickId == 0 && mArea && IsDirty()) ResumeFrames();
}

void IGraphicsGtk::ForgetWidgets() {
  if (mTickId && mArea) gtk_widget_remove_tick_callback(mArea, mTickId);
  mTickId = 0;
  if (mEntry) g_signal_handlers_disconnect_by_data(mEntry, this);
  if (mArea) g_signal_handlers_disconnect_by_data(mArea, this);
  if (mOverlay) g_signal_handlers_disconnect_by_data(mOverlay, this);
  mEntry = nullptr;
  mArea = nullptr;
  mOverlay = nullptr;
}

void IGraphicsGtk::CloseWindow() {
  CancelTextEntry();
  GtkWidget* overlay = mOverlay;
  GtkWidget* own = mOwnWindow;
  ForgetWidgets();
  mOwnWindow = nullptr;
  if (own) {
    gtk_widget_destroy(own);
  } else if (overlay) {
    gtk_widget_destroy(overlay);
  }
  if (mEntryStyle) g_object_unref(mEntryStyle);
  mEntryStyle = nullptr;
}

void IGraphicsGtk::OnOverlayDestroyed(GtkWidget*, gpointer self) {
  // The host destroyed its window with the view inside: stop touching the widgets.
  auto* g = static_cast<IGraphicsGtk*>(self);
  g->ForgetWidgets();
  g->mOwnWindow = nullptr;
}

DrawTarget IGraphicsGtk::PlatformDrawTarget() const {
  if (!mArea || !gtk_widget_get_realized(mArea)) return DrawTarget::Undrawable;
  if (gtk_widget_get_allocated_width(mArea) <= 0 || gtk_widget_get_allocated_height(mArea) <= 0)
    return DrawTarget::Empty;
  return DrawTarget::Ready;
}

gboolean IGraphicsGtk::OnDrawSignal(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  // Frames are drawn at the ticks; here only a picture that is missing or of an old size.
  if (g->FullRedrawPending() || !g->GetBackBuffer() ||
      cairo_image_surface_get_width(g->GetBackBuffer()) != g->WindowPixelWidth() ||
      cairo_image_surface_get_height(g->GetBackBuffer()) != g->WindowPixelHeight()) {
    g->Draw();
  }
  if (cairo_surface_t* frame = g->GetBackBuffer()) {
    const double inverse = 1.0 / g->GetScreenScale();
    cairo_save(cr);
    cairo_scale(cr, inverse, inverse);
    cairo_set_source_surface(cr, frame, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  if (!g->mMinSizeApplied && g->mArea) {
    g->mMinSizeApplied = true;
    const SizeConstraints& c = g->GetSizeConstraints();
    gtk_widget_set_size_request(g->mArea,
                                static_cast<int>(std::lround(c.minWidth * g->GetDrawScale())),
                                static_cast<int>(std::lround(c.minHeight * g->GetDrawScale())));
  }
  return TRUE;
}

gboolean IGraphicsGtk::OnTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  const bool dirty = g->IsDirty();
  if (dirty && FrameDue(g->mThrottle, gdk_frame_clock_get_frame_time(clock))) {
    if (g->FullRedrawPending() || !gtk_widget_get_realized(widget)) {
      gtk_widget_queue_draw(widget);
      return G_SOURCE_CONTINUE;
    }
    // Drawn here, so that only what changed is copied to the screen; a frame with nothing
    // changed copies nothing.
    g->Draw();
    const double inverse = 1.0 / g->GetScreenScale();
    for (const PixelBox& box : g->LastDamage()) {
      const int x0 = static_cast<int>(std::floor(box.x * inverse));
      const int y0 = static_cast<int>(std::floor(box.y * inverse));
      const int x1 = static_cast<int>(std::ceil((box.x + box.w) * inverse));
      const int y1 = static_cast<int>(std::ceil((box.y + box.h) * inverse));
      gtk_widget_queue_draw_area(widget, x0, y0, x1 - x0, y1 - y0);
    }
  }
  // Nothing to draw: the clock stops, so that a still window costs no frames, until input comes
  // or an idle call finds a change (LookForFrames).
  gboolean keep = G_SOURCE_CONTINUE;
  if (!dirty) {
    g->mTickId = 0;
    keep = G_SOURCE_REMOVE;
  }
  // Last: the idle call may close this window.
  g->GetDelegate().OnFrameTick();
  return keep;
}

gboolean IGraphicsGtk::OnAnyEvent(GtkWidget*, GdkEvent*, gpointer self) {
  // Whatever the view hears may change it: its next frame is drawn at the next refresh.
  static_cast<IGraphicsGtk*>(self)->ResumeFrames();
  return FALSE;
}

gboolean IGraphicsGtk::OnButtonPress(GtkWidget* widget, GdkEventButton* event, gpointer self) {
  // GTK also reports 2- and 3-button presses after the plain ones; our click series decides.
  if (event->type != GDK_BUTTON_PRESS) return TRUE;
  auto* g = static_cast<IGraphicsGtk*>(self);
  // Only the left and right buttons reach the controls; the middle button does nothing here
  // (its press could not be told apart from a left one by the controls).
  if (event->button != 1 && event->button != 3) return TRUE;
  const float s = g->GetDrawScale();
  g->OnMouseDown(static_cast<float>(event->x) / s, static_cast<float>(event->y) / s,
                 ModFromState(event->state, event->button), static_cast<std::int64_t>(event->time));
  if (!g->IsTextEntryOpen() && g->mArea == widget) gtk_widget_grab_focus(widget);
  return TRUE;
}

gboolean IGraphicsGtk::OnButtonRelease(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  if (event->button != 1 && event->button != 3) return TRUE;
  const float s = g->GetDrawScale();
  g->OnMouseUp(static_cast<float>(event->x) / s, static_cast<float>(event->y) / s,
               ModFromState(event->state, event->button));
  return TRUE;
}

gboolean IGraphicsGtk::OnMotion(GtkWidget*, GdkEventMotion* event, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  const float s = g->GetDrawScale();
  const float x = static_cast<float>(event->x) / s;
  const float y = static_cast<float>(event->y) / s;
  // A drag whose release never reached us (taken by another program's grab) ends at the first
  // move made without the button.
  if (g->GetCapturedControl() && !(event->state & (GDK_BUTTON1_MASK | GDK_BUTTON3_MASK))) {
    g->OnMouseUp(x, y, ModFromState(event->state, 0));
    return TRUE;
  }
  g->OnMouseMove(x, y, ModFromState(event->state, 0));
  return TRUE;
}

gboolean IGraphicsGtk::OnLeave(GtkWidget*, GdkEventCrossing* event, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  if (event->type == GDK_LEAVE_NOTIFY) {
    g->OnMouseLeave();
  } else {
    const float s = g->GetDrawScale();
    g->OnMouseMove(static_cast<float>(event->x) / s, static_cast<float>(event->y) / s,
                   ModFromState(event->state, 0));
  }
  return FALSE;
}

gboolean IGraphicsGtk::OnGrabBroken(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<IGraphicsGtk*>(self)->OnMouseGrabBroken();
  return FALSE;
}

gboolean IGraphicsGtk::OnAreaFocusOut(GtkWidget* widget, GdkEventFocus*, gpointer self) {
  // While a button is held GTK keeps the pointer for this view, so the release reaches us
  // wherever it happens, even after the keyboard focus went elsewhere (a focus that follows the
  // pointer leaves with it as a drag crosses the window's edge). Only a drag whose button is
  // no longer down ends here; a grab another window takes ends it through grab-broken.
  if (!ButtonHeld(widget)) static_cast<IGraphicsGtk*>(self)->OnMouseGrabBroken();
  return FALSE;
}

gboolean IGraphicsGtk::OnScroll(GtkWidget*, GdkEventScroll* event, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  ScrollDirection direction = ScrollDirection::Smooth;
  double dy = 0.0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      direction = ScrollDirection::Up;
      break;
    case GDK_SCROLL_DOWN:
      direction = ScrollDirection::Down;
      break;
    case GDK_SCROLL_LEFT:
      direction = ScrollDirection::Left;
      break;
    case GDK_SCROLL_RIGHT:
      direction = ScrollDirection::Right;
      break;
    default: {
      double dx = 0.0;
      gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
      break;
    }
  }
  const float s = g->GetDrawScale();
  g->OnMouseWheel(static_cast<float>(event->x) / s, static_cast<float>(event->y) / s,
                  ModFromState(event->state, 0), WheelDeltaFromScroll(direction, dy));
  return TRUE;
}

void IGraphicsGtk::OnSizeAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  g->ResumeFrames();
  // While the corner is dragged the window follows our own requests; allocations still in flight
  // from earlier steps of the drag must not pull the interface back.
  if (g->GetResizingInProcess()) return;
  const int viewW = static_cast<int>(std::lround(g->Width() * g->GetDrawScale()));
  const int viewH = static_cast<int>(std::lround(g->Height() * g->GetDrawScale()));
  if (allocation->width == viewW && allocation->height == viewH) return;
  if (allocation->width <= 1 || allocation->height <= 1) return;
  g->OnParentWindowResize(allocation->width, allocation->height);
}

void IGraphicsGtk::OnScaleFactor(GObject*, GParamSpec*, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  g->ResumeFrames();
  if (g->mArea) g->SetScreenScale(static_cast<float>(gtk_widget_get_scale_factor(g->mArea)));
}

void IGraphicsGtk::CreatePlatformTextEntry(const TextEntryRequest& request) {
  if (!mOverlay) return;
  ResumeFrames();
  const float s = GetDrawScale();
  mEntry = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(mEntry), FALSE);
  gtk_entry_set_max_length(GTK_ENTRY(mEntry), std::max(1, request.maxLength));
  gtk_entry_set_text(GTK_ENTRY(mEntry), request.initialText.c_str());
  const float xalign = request.text.mAlign == EAlign::Near     ? 0.f
                       : request.text.mAlign == EAlign::Center ? 0.5f
                                                               : 1.f;
  gtk_entry_set_alignment(GTK_ENTRY(mEntry), xalign);
  gtk_entry_set_width_chars(GTK_ENTRY(mEntry), 1);

  if (!mEntryStyle) mEntryStyle = gtk_css_provider_new();
  const std::string css = EntryCss(request.text, s);
  gtk_css_provider_load_from_data(mEntryStyle, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(mEntry),
                                 GTK_STYLE_PROVIDER(mEntryStyle),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  const int left = static_cast<int>(std::lround(request.bounds.L * s));
  const int top = static_cast<int>(std::lround(request.bounds.T * s));
  gtk_widget_set_halign(mEntry, GTK_ALIGN_START);
  gtk_widget_set_valign(mEntry, GTK_ALIGN_START);
  gtk_widget_set_margin_start(mEntry, std::max(0, left));
  gtk_widget_set_margin_top(mEntry, std::max(0, top));
  gtk_widget_set_size_request(mEntry,
                              std::max(1, static_cast<int>(std::lround(request.bounds.W() * s))),
                              std::max(1, static_cast<int>(std::lround(request.bounds.H() * s))));

  g_signal_connect(mEntry, "activate", G_CALLBACK(OnEntryActivate), this);
  g_signal_connect(mEntry, "key-press-event", G_CALLBACK(OnEntryKey), this);
  g_signal_connect(mEntry, "focus-out-event", G_CALLBACK(OnEntryFocusOut), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(mOverlay), mEntry);
  gtk_widget_show(mEntry);
  gtk_widget_grab_focus(mEntry);
}

void IGraphicsGtk::RemovePlatformTextEntry() {
  GtkWidget* entry = mEntry;
  if (!entry) return;
  mEntry = nullptr;
  ResumeFrames();
  // Our handlers go first, so the focus change of the destruction cannot confirm it again.
  g_signal_handlers_disconnect_by_data(entry, this);
  if (mArea) gtk_widget_grab_focus(mArea);
  gtk_widget_destroy(entry);
}

std::string IGraphicsGtk::PlatformTextEntryText() const {
  return mEntry ? std::string(gtk_entry_get_text(GTK_ENTRY(mEntry))) : std::string();
}

void IGraphicsGtk::OnEntryActivate(GtkEntry*, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  g->CommitTextEntry(g->PlatformTextEntryText());
}

gboolean IGraphicsGtk::OnEntryKey(GtkWidget*, GdkEventKey* event, gpointer self) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  static_cast<IGraphicsGtk*>(self)->CancelTextEntry();
  return TRUE;
}

gboolean IGraphicsGtk::OnEntryFocusOut(GtkWidget*, GdkEventFocus*, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  g->CommitTextEntry(g->PlatformTextEntryText());
  return FALSE;
}

void IGraphicsGtk::SetPlatformCursor(ECursor cursor) {
  if (!mArea || cursor == mShownCursor) return;
  GdkWindow* window = gtk_widget_get_window(mArea);
  if (!window) return;
  GdkCursor* shape = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(cursor));
  gdk_window_set_cursor(window, shape);
  if (shape) g_object_unref(shape);
  mShownCursor = cursor;
}

GtkWindow* IGraphicsGtk::TopWindow() const {
  if (!mOverlay) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(mOverlay);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void IGraphicsGtk::ShowPlatformMessageBox(const std::string& text, const std::string& title) {
  window::ShowMessageBox(TopWindow(), text, title, window::MessageButtons::Ok, nullptr);
}

bool IGraphicsGtk::OpenPlatformURL(const std::string& uri) {
  return window::OpenUri(TopWindow(), uri);
}

void IGraphicsGtk::PlatformResize(const ResizeRequest& request) {
  if (!mArea) return;
  if (request.needsPlatformResize) {
    GtkWidget* top = gtk_widget_get_toplevel(mArea);
    if (GTK_IS_WINDOW(top)) {
      // The window may hold more than the view (a menu bar): keep that extra.
      int windowW = 0;
      int windowH = 0;
      gtk_window_get_size(GTK_WINDOW(top), &windowW, &windowH);
      const int viewW = gtk_widget_get_allocated_width(mArea);
      const int viewH = gtk_widget_get_allocated_height(mArea);
      const int wantW = static_cast<int>(std::lround(request.width * request.scale));
      const int wantH = static_cast<int>(std::lround(request.height * request.scale));
      gtk_window_resize(GTK_WINDOW(top), std::max(1, windowW - viewW + wantW),
                        std::max(1, windowH - viewH + wantH));
    }
  }
  gtk_widget_queue_draw(mArea);
}

void IGraphicsGtk::OnFontLoaded(const std::string& path) {
  // The text field draws with Pango, which finds fonts through fontconfig: make the program's
  // own font files known there too.
  if (FcConfigAppFontAddFile(FcConfigGetCurrent(),
                             reinterpret_cast<const FcChar8*>(path.c_str()))) {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    if (PANGO_IS_FC_FONT_MAP(map)) pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
  }
}

}  // namespace iplug::igraphics
