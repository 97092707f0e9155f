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
  for (char c : text.font) {
    if (c != '"' && c != '\\' && c != '\n' && c != ';' && c != '}' && c != '{') family += c;
  }
  char size[32];
  std::snprintf(size, sizeof size, "%.1f", std::max(1.f, text.size * drawScale));
  const std::string face = family.empty() ? "" : "font-family: \"" + family + "\"; ";
  return "entry { " + face + "font-size: " + size +
         "px; color: " + CssColour(text.textEntryFGColor) +
         "; background: " + CssColour(text.textEntryBGColor) +
         "; caret-color: " + CssColour(text.textEntryFGColor) +
         "; border: none; border-radius: 0; box-shadow: none; outline: none;"
         " min-height: 0; padding: 0 2px; margin: 0; }";
}

}  // namespace

IGraphicsGtk::IGraphicsGtk(iplug::IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : IGraphics(dlg, w, h, fps, scale), throttle(MakeFrameThrottle(fps)) {}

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
  if (overlay) return overlay;
  if (!gdk_display_get_default()) {
    std::fprintf(stderr, "Quelmora: no display; the window cannot open\n");
    return nullptr;
  }
  if (parent && !GTK_IS_CONTAINER(parent)) return nullptr;
  ReadDesktopClickSettings();

  MakeView();
  ConnectViewSignals();
  PlaceView(parent);
  LimitOwnWindowSize();
  gtk_widget_show_all(overlay);
  if (ownWindow) gtk_widget_show(ownWindow);

  SetScreenScale(static_cast<float>(gtk_widget_get_scale_factor(area)));
  throttle = MakeFrameThrottle(FPS());
  ResumeFrames();
  SetAllControlsDirty();
  return overlay;
}

void IGraphicsGtk::MakeView() {
  overlay = gtk_overlay_new();
  area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area, TRUE);
  gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                  GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                  GDK_SMOOTH_SCROLL_MASK | GDK_ENTER_NOTIFY_MASK |
                                  GDK_LEAVE_NOTIFY_MASK | GDK_FOCUS_CHANGE_MASK);
  // The view asks for its full size until it is first shown; afterwards only for the smallest
  // size, so the user and the host can make the window smaller again.
  gtk_widget_set_size_request(area, static_cast<int>(std::lround(Width() * GetDrawScale())),
                              static_cast<int>(std::lround(Height() * GetDrawScale())));
  gtk_container_add(GTK_CONTAINER(overlay), area);
}

void IGraphicsGtk::ConnectViewSignals() {
  g_signal_connect(area, "event", G_CALLBACK(OnAnyEvent), this);
  g_signal_connect(area, "draw", G_CALLBACK(OnDrawSignal), this);
  g_signal_connect(area, "button-press-event", G_CALLBACK(OnButtonPress), this);
  g_signal_connect(area, "button-release-event", G_CALLBACK(OnButtonRelease), this);
  g_signal_connect(area, "motion-notify-event", G_CALLBACK(OnMotion), this);
  g_signal_connect(area, "enter-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area, "leave-notify-event", G_CALLBACK(OnLeave), this);
  g_signal_connect(area, "scroll-event", G_CALLBACK(OnScroll), this);
  g_signal_connect(area, "grab-broken-event", G_CALLBACK(OnGrabBroken), this);
  g_signal_connect(area, "focus-out-event", G_CALLBACK(OnAreaFocusOut), this);
  g_signal_connect(area, "size-allocate", G_CALLBACK(OnSizeAllocate), this);
  g_signal_connect(area, "notify::scale-factor", G_CALLBACK(OnScaleFactor), this);
  g_signal_connect(overlay, "destroy", G_CALLBACK(OnOverlayDestroyed), this);
}

void IGraphicsGtk::PlaceView(void* parent) {
  if (parent) {
    gtk_container_add(GTK_CONTAINER(parent), overlay);
    return;
  }
  ownWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(ownWindow), GetSharedResourcesSubPath().empty()
                                                  ? "Interface"
                                                  : GetSharedResourcesSubPath().c_str());
  gtk_container_add(GTK_CONTAINER(ownWindow), overlay);
}

void IGraphicsGtk::LimitOwnWindowSize() {
  // A host's window is the host's to limit.
  if (!ownWindow) return;
  const SizeConstraints& c = GetSizeConstraints();
  GdkGeometry hints{};
  hints.min_width = static_cast<int>(std::lround(c.minWidth * GetDrawScale()));
  hints.min_height = static_cast<int>(std::lround(c.minHeight * GetDrawScale()));
  hints.max_width = static_cast<int>(std::lround(c.maxWidth * GetDrawScale()));
  hints.max_height = static_cast<int>(std::lround(c.maxHeight * GetDrawScale()));
  gtk_window_set_geometry_hints(GTK_WINDOW(ownWindow), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void IGraphicsGtk::ResumeFrames() {
  if (tickId == 0 && area) tickId = gtk_widget_add_tick_callback(area, OnTick, this, nullptr);
}

void IGraphicsGtk::LookForFrames() {
  if (tickId == 0 && area && IsDirty()) ResumeFrames();
}

bool IGraphicsGtk::Resting() {
  if (tickId != 0 || !area || FullRedrawPending()) return false;
  for (int i = 0; i < NControls(); ++i) {
    IControl* control = GetControl(i);
    if (!control->IsHidden() && !control->WaitsForInput()) return false;
  }
  return true;
}

void IGraphicsGtk::ForgetWidgets() {
  if (tickId && area) gtk_widget_remove_tick_callback(area, tickId);
  tickId = 0;
  if (entry) g_signal_handlers_disconnect_by_data(entry, this);
  if (area) g_signal_handlers_disconnect_by_data(area, this);
  if (overlay) g_signal_handlers_disconnect_by_data(overlay, this);
  entry = nullptr;
  area = nullptr;
  overlay = nullptr;
}

void IGraphicsGtk::CloseWindow() {
  CancelTextEntry();
  GtkWidget* view = overlay;
  GtkWidget* own = ownWindow;
  ForgetWidgets();
  ownWindow = nullptr;
  if (own) {
    gtk_widget_destroy(own);
  } else if (view) {
    gtk_widget_destroy(view);
  }
  if (entryStyle) g_object_unref(entryStyle);
  entryStyle = nullptr;
}

void IGraphicsGtk::OnOverlayDestroyed(GtkWidget*, gpointer self) {
  // The host destroyed its window with the view inside: stop touching the widgets.
  auto* g = static_cast<IGraphicsGtk*>(self);
  g->ForgetWidgets();
  g->ownWindow = nullptr;
}

DrawTarget IGraphicsGtk::PlatformDrawTarget() const {
  if (!area || !gtk_widget_get_realized(area)) return DrawTarget::Undrawable;
  if (gtk_widget_get_allocated_width(area) <= 0 || gtk_widget_get_allocated_height(area) <= 0)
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
  if (!g->minSizeApplied && g->area) {
    g->minSizeApplied = true;
    const SizeConstraints& c = g->GetSizeConstraints();
    gtk_widget_set_size_request(g->area,
                                static_cast<int>(std::lround(c.minWidth * g->GetDrawScale())),
                                static_cast<int>(std::lround(c.minHeight * g->GetDrawScale())));
  }
  return TRUE;
}

gboolean IGraphicsGtk::OnTick(GtkWidget* widget, GdkFrameClock* clock, gpointer self) {
  auto* g = static_cast<IGraphicsGtk*>(self);
  const bool dirty = g->IsDirty();
  if (dirty && FrameDue(g->throttle, gdk_frame_clock_get_frame_time(clock))) {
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
    g->tickId = 0;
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
  if (!g->IsTextEntryOpen() && g->area == widget) gtk_widget_grab_focus(widget);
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
  if (g->area) g->SetScreenScale(static_cast<float>(gtk_widget_get_scale_factor(g->area)));
}

void IGraphicsGtk::CreatePlatformTextEntry(const TextEntryRequest& request) {
  if (!overlay) return;
  ResumeFrames();
  const float s = GetDrawScale();
  entry = gtk_entry_new();
  gtk_entry_set_has_frame(GTK_ENTRY(entry), FALSE);
  gtk_entry_set_max_length(GTK_ENTRY(entry), std::max(1, request.maxLength));
  gtk_entry_set_text(GTK_ENTRY(entry), request.initialText.c_str());
  const float xalign = request.text.align == EAlign::Near     ? 0.f
                       : request.text.align == EAlign::Center ? 0.5f
                                                              : 1.f;
  gtk_entry_set_alignment(GTK_ENTRY(entry), xalign);
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);

  if (!entryStyle) entryStyle = gtk_css_provider_new();
  const std::string css = EntryCss(request.text, s);
  gtk_css_provider_load_from_data(entryStyle, css.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(entry),
                                 GTK_STYLE_PROVIDER(entryStyle),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  const int left = static_cast<int>(std::lround(request.bounds.L * s));
  const int top = static_cast<int>(std::lround(request.bounds.T * s));
  gtk_widget_set_halign(entry, GTK_ALIGN_START);
  gtk_widget_set_valign(entry, GTK_ALIGN_START);
  gtk_widget_set_margin_start(entry, std::max(0, left));
  gtk_widget_set_margin_top(entry, std::max(0, top));
  gtk_widget_set_size_request(entry,
                              std::max(1, static_cast<int>(std::lround(request.bounds.W() * s))),
                              std::max(1, static_cast<int>(std::lround(request.bounds.H() * s))));

  g_signal_connect(entry, "activate", G_CALLBACK(OnEntryActivate), this);
  g_signal_connect(entry, "key-press-event", G_CALLBACK(OnEntryKey), this);
  g_signal_connect(entry, "focus-out-event", G_CALLBACK(OnEntryFocusOut), this);
  gtk_overlay_add_overlay(GTK_OVERLAY(overlay), entry);
  gtk_widget_show(entry);
  gtk_widget_grab_focus(entry);
}

void IGraphicsGtk::RemovePlatformTextEntry() {
  GtkWidget* field = entry;
  if (!field) return;
  entry = nullptr;
  ResumeFrames();
  // Our handlers go first, so the focus change of the destruction cannot confirm it again.
  g_signal_handlers_disconnect_by_data(field, this);
  if (area) gtk_widget_grab_focus(area);
  gtk_widget_destroy(field);
}

std::string IGraphicsGtk::PlatformTextEntryText() const {
  return entry ? std::string(gtk_entry_get_text(GTK_ENTRY(entry))) : std::string();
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
  if (!area || cursor == shownCursor) return;
  GdkWindow* window = gtk_widget_get_window(area);
  if (!window) return;
  GdkCursor* shape = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(cursor));
  gdk_window_set_cursor(window, shape);
  if (shape) g_object_unref(shape);
  shownCursor = cursor;
}

GtkWindow* IGraphicsGtk::TopWindow() const {
  if (!overlay) return nullptr;
  GtkWidget* top = gtk_widget_get_toplevel(overlay);
  return GTK_IS_WINDOW(top) ? GTK_WINDOW(top) : nullptr;
}

void IGraphicsGtk::ShowPlatformMessageBox(const std::string& text, const std::string& title) {
  window::ShowMessageBox(TopWindow(), text, title, window::MessageButtons::Ok, nullptr);
}

bool IGraphicsGtk::OpenPlatformURL(const std::string& uri) {
  return window::OpenUri(TopWindow(), uri);
}

void IGraphicsGtk::PlatformResize(const ResizeRequest& request) {
  if (!area) return;
  if (request.needsPlatformResize) {
    GtkWidget* top = gtk_widget_get_toplevel(area);
    if (GTK_IS_WINDOW(top)) {
      // The window may hold more than the view (a menu bar): keep that extra.
      int windowW = 0;
      int windowH = 0;
      gtk_window_get_size(GTK_WINDOW(top), &windowW, &windowH);
      const int viewW = gtk_widget_get_allocated_width(area);
      const int viewH = gtk_widget_get_allocated_height(area);
      const int wantW = static_cast<int>(std::lround(request.width * request.scale));
      const int wantH = static_cast<int>(std::lround(request.height * request.scale));
      gtk_window_resize(GTK_WINDOW(top), std::max(1, windowW - viewW + wantW),
                        std::max(1, windowH - viewH + wantH));
    }
  }
  gtk_widget_queue_draw(area);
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
