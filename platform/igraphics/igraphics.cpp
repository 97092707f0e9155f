/*
 * Implements the platform-independent part of the window: it owns the attached controls and the
 * corner grip, routes mouse and wheel input to them with capture and hover tracking, and keeps one
 * text entry at a time. Resizing clamps to the size constraints and keeps the delegate's stored
 * size, the host window and the layout in step. Draw renders into a Cairo image buffer through
 * NanoVG, redrawing only the pixel boxes that controls report as damaged unless a full redraw was
 * requested. Platform work such as windows, text fields, cursors and URLs goes through the
 * Platform* calls of the backend.
 */
#include "platform/igraphics/igraphics.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/url_policy.h"
#include "platform/iplug/resource_paths.h"
#include "platform/nanovg/nanovg_cairo.h"

namespace iplug::igraphics {
namespace {

// Every draw scale and screen scale passes through SaneScale, which clamps it to this range.
constexpr float kMinScale = 0.1f;
constexpr float kMaxScale = 10.f;

// Valid UTF-8 of at most maxChars characters: text typed or pasted by the user must never put
// invalid bytes into the controls, the renderer or the settings files.
std::string CleanEntryText(const std::string& text, int maxChars) {
  // Invalid byte sequences are replaced, so the result is always valid UTF-8; GLib allocates the
  // copy, which is freed once copied.
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  // A negative maxChars means no limit. The cut is made at a character boundary, so maxChars 2
  // turns "héllo" into "hé", three bytes.
  if (maxChars >= 0 && g_utf8_strlen(out.c_str(), -1) > maxChars) {
    const gchar* end = g_utf8_offset_to_pointer(out.c_str(), maxChars);
    out.resize(static_cast<std::size_t>(end - out.c_str()));
  }
  return out;
}

float SaneScale(float scale, float fallback) {
  // NaN or infinity gives the fallback; Resize passes the current scale, so a bad value leaves the
  // scale unchanged.
  if (!std::isfinite(scale)) return fallback;
  return std::clamp(scale, kMinScale, kMaxScale);
}

}  // namespace

// Width and height are at least 1 and the frame rate defaults to 60; the size constraints start as
// the delegate's limits.
IGraphics::IGraphics(iplug::IEditorDelegate& dlg, int w, int h, int fps, float scale)
    : delegate(dlg),
      width(std::max(1, w)),
      height(std::max(1, h)),
      frameRate(fps > 0 ? fps : 60),
      drawScale(SaneScale(scale, 1.f)),
      constraints{dlg.GetMinWidth(), dlg.GetMaxWidth(), dlg.GetMinHeight(), dlg.GetMaxHeight()} {
  vg = nvgCreateCairo(0);
  drawArea = GetBounds();
}

// Text entry and controls go before the NanoVG context they draw with is deleted; the back buffer
// is destroyed last.
IGraphics::~IGraphics() {
  textEntry.reset();
  controls.clear();
  cornerResizer.reset();
  if (vg) nvgDeleteCairo(vg);
  if (backBuffer) cairo_surface_destroy(backBuffer);
}

int IGraphics::WindowPixelWidth() const {
  // The small subtraction keeps float error from adding a pixel. For example, 333 points at scale
  // 1.5 give 499.5, which rounds up to 500, while 100 times 1.1 gives 110 and not 111.
  return std::max(1, static_cast<int>(std::ceil(width * drawScale * screenScale - 1e-3f)));
}

int IGraphics::WindowPixelHeight() const {
  return std::max(1, static_cast<int>(std::ceil(height * drawScale * screenScale - 1e-3f)));
}

void IGraphics::SetScreenScale(float scale) {
  const float sane = SaneScale(scale, 1.f);
  // An unchanged scale causes no redraw.
  if (sane == screenScale) return;
  screenScale = sane;
  SetAllControlsDirty();
}

bool IGraphics::LoadFont(const char* fontID, const char* fileNameOrPath) {
  if (!vg || !fontID || !fileNameOrPath) return false;
  // FindResourceFile resolves the name; an empty result means no file was found. A negative id
  // from nvgCreateFont means the font failed to load.
  const std::string path = FindResourceFile(fileNameOrPath);
  if (path.empty()) return false;
  if (nvgCreateFont(vg, fontID, path.c_str()) < 0) return false;
  OnFontLoaded(path);
  return true;
}

void IGraphics::AttachPanelBackground(const IPattern& pattern) {
  auto panel = std::make_unique<IPanelControl>(GetBounds(), pattern);
  panel->SetGraphics(this);
  // Placed first, the panel is drawn under every other control and tried last by ControlAt.
  controls.insert(controls.begin(), std::move(panel));
  SetAllControlsDirty();
}

IControl* IGraphics::AttachControl(IControl* control, int ctrlTag, const char* group) {
  if (!control) return nullptr;
  control->SetGraphics(this);
  control->SetTag(ctrlTag);
  control->SetGroup(group);
  // The window takes ownership; controls are drawn in attach order, so the newest is on top and is
  // the first that ControlAt tries.
  controls.emplace_back(control);
  SetAllControlsDirty();
  return control;
}

void IGraphics::AttachCornerResizer(ICornerResizerControl* control, EUIResizerMode sizeMode,
                                    bool relayout) {
  if (!control) return;
  // The old grip is forgotten before reset destroys it, so no capture, hover or text-entry pointer
  // keeps referring to it.
  if (cornerResizer) ForgetControl(cornerResizer.get());
  control->SetGraphics(this);
  // The gaps are measured against the current size, so the grip must already be placed for this
  // size.
  control->AnchorToCorner(width, height);
  cornerResizer.reset(control);
  resizerMode = sizeMode;
  layoutOnResize = relayout;
  SetAllControlsDirty();
}

IControl* IGraphics::GetControl(int index) const {
  if (index < 0 || index >= NControls()) return nullptr;
  return controls[static_cast<std::size_t>(index)].get();
}

// Clears every raw pointer to a control that is about to go. Its text entry is cancelled, so no
// completion reaches it.
void IGraphics::ForgetControl(IControl* control) {
  if (capturedControl == control) capturedControl = nullptr;
  if (mouseOverControl == control) mouseOverControl = nullptr;
  if (textEntry && textEntry->control == control) CancelTextEntry();
}

void IGraphics::RemoveAllControls() {
  // Forgetting before clearing means no capture or hover pointer outlives the controls.
  for (auto& control : controls) ForgetControl(control.get());
  if (cornerResizer) ForgetControl(cornerResizer.get());
  controls.clear();
  cornerResizer.reset();
  SetAllControlsDirty();
}

// The grip is tried first, then controls from the last attached to the first; hidden controls and
// those that ignore the mouse never take input.
IControl* IGraphics::ControlAt(float x, float y) const {
  auto takes = [x, y](const IControl* c) {
    return c && !c->IsHidden() && !c->GetIgnoreMouse() && c->GetRECT().Contains(x, y);
  };
  if (takes(cornerResizer.get())) return cornerResizer.get();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    if (takes(it->get())) return it->get();
  }
  return nullptr;
}

void IGraphics::CreateTextEntry(IControl& control, const IText& text, const IRECT& bounds,
                                const char* str, int valIdx) {
  // An entry that is already open is confirmed with its current text before the new one replaces
  // it.
  if (textEntry) CommitTextEntry(PlatformTextEntryText());
  TextEntryRequest request;
  request.control = &control;
  request.text = text;
  request.bounds = bounds;
  request.maxLength = control.GetTextEntryLength();
  request.initialText = CleanEntryText(str ? str : "", request.maxLength);
  request.valIdx = valIdx;
  textEntry = request;
  CreatePlatformTextEntry(*textEntry);
}

void IGraphics::CommitTextEntry(const std::string& text) {
  if (!textEntry) return;
  // The request is copied and cleared before the control is called, so its completion handler can
  // open a new entry that stays open.
  const TextEntryRequest request = *textEntry;
  textEntry.reset();
  RemovePlatformTextEntry();
  const std::string clean = CleanEntryText(text, request.maxLength);
  request.control->OnTextEntryCompletion(clean.c_str(), request.valIdx);
}

void IGraphics::CancelTextEntry() {
  if (!textEntry) return;
  // The control is not told; cancelling discards the text.
  textEntry.reset();
  RemovePlatformTextEntry();
}

void IGraphics::SetMouseCursor(ECursor cursor) {
  mouseCursor = cursor;
  SetPlatformCursor(cursor);
}

bool IGraphics::OpenURL(const char* url) {
  // UriForOpenURL returns nothing for an address it refuses, and then no platform call is made.
  const std::optional<std::string> uri = UriForOpenURL(url ? url : "");
  if (!uri) {
    std::fprintf(stderr, "Quelmora: refused to open an address that is not web, mail or file\n");
    return false;
  }
  return OpenPlatformURL(*uri);
}

void IGraphics::ShowMessageBox(const std::string& text, const std::string& title) {
  ShowPlatformMessageBox(text, title);
}

// Order matters. The grip is re-anchored and the delegate stores the new size before the host is
// asked. The host gets the view size in scaled points: 400 by 300 at scale 1.5 asks for 600 by
// 450. The backend resizes its own window only when a platform resize was asked for and the host
// did not take it. The layout then runs, and the full redraw is requested again because the layout
// may have changed controls.
void IGraphics::Resize(int w, int h, float scale, bool needsPlatformResize) {
  const float newScale = SaneScale(scale, drawScale);
  const int newW = std::clamp(w, constraints.minWidth, constraints.maxWidth);
  const int newH = std::clamp(h, constraints.minHeight, constraints.maxHeight);
  // A request that clamps to the current size and scale changes nothing and notifies no one.
  if (newW == width && newH == height && newScale == drawScale) return;
  width = newW;
  height = newH;
  drawScale = newScale;
  SetAllControlsDirty();
  if (cornerResizer) cornerResizer->OnWindowResize(width, height);
  delegate.EditorSizeChangedFromUI(width, height, drawScale);
  const int viewW = static_cast<int>(std::lround(width * drawScale));
  const int viewH = static_cast<int>(std::lround(height * drawScale));
  const bool hostResized =
      needsPlatformResize && delegate.EditorResizeFromUI(viewW, viewH, needsPlatformResize);
  PlatformResize(ResizeRequest{width, height, drawScale, needsPlatformResize && !hostResized});
  if (layoutOnResize) delegate.LayoutUI(this);
  SetAllControlsDirty();
}

void IGraphics::OnParentWindowResize(int viewWidth, int viewHeight) {
  // Host pixels become points at the current scale: 600 by 450 at 1.5 gives 400 by 300. No
  // platform resize is requested because the parent already has that size.
  const int w = static_cast<int>(std::lround(viewWidth / drawScale));
  const int h = static_cast<int>(std::lround(viewHeight / drawScale));
  Resize(w, h, drawScale, false);
}

void IGraphics::StartDragResize() {
  // The grip reads this flag through GetResizingInProcess to pick its held colour.
  resizingInProcess = true;
  SetAllControlsDirty();
}

void IGraphics::OnDragResize(int newWidth, int newHeight, float newScale) {
  // The drag, not the host, changed the size, so the host or backend must resize the window.
  Resize(newWidth, newHeight, newScale, true);
}

void IGraphics::EndDragResize() {
  resizingInProcess = false;
  SetAllControlsDirty();
}

void IGraphics::OnMouseDown(float x, float y, const IMouseMod& mod, std::int64_t timeMs) {
  // Clicking beside an open field takes its focus away, which confirms it.
  if (textEntry) CommitTextEntry(PlatformTextEntryText());
  // Every press is classified, even one on no control, so the series follows the actual presses.
  const ClickKind kind = ClassifyPress(clicks, timeMs, x, y);
  IControl* control = ControlAt(x, y);
  // The pressed control receives the later drags and the release even outside its rectangle; a
  // press on nothing clears the capture.
  capturedControl = control;
  lastX = x;
  lastY = y;
  if (!control) return;
  if (kind == ClickKind::Double) {
    control->OnMouseDblClick(x, y, mod);
  } else {
    control->OnMouseDown(x, y, mod);
  }
}

void IGraphics::OnMouseUp(float x, float y, const IMouseMod& mod) {
  IControl* control = capturedControl;
  // Capture ends before the handler runs. Hover was not tracked during the drag, so it is updated
  // here only when the pointer ended over a different control.
  capturedControl = nullptr;
  lastX = x;
  lastY = y;
  if (control) control->OnMouseUp(x, y, mod);
  if (enableMouseOver && ControlAt(x, y) != mouseOverControl) UpdateMouseOver(x, y, mod);
}

void IGraphics::OnMouseMove(float x, float y, const IMouseMod& mod) {
  if (capturedControl) {
    // For example, a last position of 10 and a move to 13 give dX 3. Hover stays frozen while a
    // control holds the capture.
    const float dX = x - lastX;
    const float dY = y - lastY;
    lastX = x;
    lastY = y;
    capturedControl->OnMouseDrag(x, y, dX, dY, mod);
    return;
  }
  lastX = x;
  lastY = y;
  if (enableMouseOver) UpdateMouseOver(x, y, mod);
}

void IGraphics::UpdateMouseOver(float x, float y, const IMouseMod& mod) {
  IControl* control = ControlAt(x, y);
  if (control != mouseOverControl) {
    IControl* old = mouseOverControl;
    mouseOverControl = control;
    if (old) old->OnMouseOut();
  }
  // The handler of OnMouseOut may have changed the controls; look again.
  if (control && control == mouseOverControl) control->OnMouseOver(x, y, mod);
}

void IGraphics::OnMouseWheel(float x, float y, const IMouseMod& mod, float delta) {
  // A non-finite or zero delta is dropped; the wheel goes to the control under the pointer, not to
  // the captured one.
  if (!std::isfinite(delta) || delta == 0.f) return;
  if (IControl* control = ControlAt(x, y)) control->OnMouseWheel(x, y, mod, delta);
}

void IGraphics::OnMouseGrabBroken() {
  IControl* control = capturedControl;
  capturedControl = nullptr;
  // When the grab is lost, the captured control receives a release at the last known position with
  // no modifiers, so a drag resize still ends.
  if (control) control->OnMouseUp(lastX, lastY, IMouseMod{});
}

void IGraphics::OnMouseLeave() {
  // While a control holds the capture its hover state is kept, because the drag continues outside
  // the window.
  if (capturedControl || !mouseOverControl) return;
  IControl* old = mouseOverControl;
  mouseOverControl = nullptr;
  old->OnMouseOut();
}

bool IGraphics::IsDirty() {
  // A requested full redraw counts as dirty; dirty hidden controls do not.
  if (fullRedraw) return true;
  for (auto& control : controls) {
    if (!control->IsHidden() && control->IsDirty()) return true;
  }
  return cornerResizer && !cornerResizer->IsHidden() && cornerResizer->IsDirty();
}

void IGraphics::SetAllControlsDirty() {
  // The next Draw repaints the whole window, and ResumeFrames restarts a paused frame loop so that
  // Draw happens.
  fullRedraw = true;
  ResumeFrames();
}

void IGraphics::SetPlainDrawing(bool plain) {
  plainDrawing = plain;
  // Plain drawing also makes every later frame a full one, since Draw treats plainDrawing like
  // fullRedraw.
  if (vg) nvgCairoSetPlain(vg, plain ? 1 : 0);
  SetAllControlsDirty();
}

bool IGraphics::EnsureBackBuffer() {
  const int pw = WindowPixelWidth();
  const int ph = WindowPixelHeight();
  // A buffer of the right pixel size is reused with its picture, so partial frames only redraw
  // damaged boxes.
  if (backBuffer && cairo_image_surface_get_width(backBuffer) == pw &&
      cairo_image_surface_get_height(backBuffer) == ph) {
    return true;
  }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pw, ph);
  // On failure the old buffer, if any, is kept and Draw skips the frame.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return false;
  }
  if (backBuffer) cairo_surface_destroy(backBuffer);
  backBuffer = surface;
  // A new buffer holds no picture to keep.
  SetAllControlsDirty();
  return true;
}

namespace {

bool Overlap(const PixelBox& a, const PixelBox& b) {
  // Boxes are half-open: one at x 0 with width 10 and one at x 10 share no pixel and do not
  // overlap.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

PixelBox Union(const PixelBox& a, const PixelBox& b) {
  // The union is the bounding box, which may include pixels that were in neither box.
  const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
  const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
  return {x0, y0, x1 - x0, y1 - y0};
}

// The areas in whole device pixels within the buffer, overlapping ones joined, so that no pixel
// is drawn twice in one frame.
void DamageBoxes(const std::vector<IRECT>& areas, float scale, int pw, int ph,
                 std::vector<PixelBox>& boxes) {
  boxes.clear();
  for (const IRECT& r : areas) {
    // The negated tests also drop rectangles with NaN edges, since every comparison with NaN is
    // false.
    if (!(r.R > r.L) || !(r.B > r.T)) continue;
    // Edges round outward to whole pixels: L 10.3 and R 20.2 at scale 2 give pixels 20 to 41,
    // width 21.
    const float x0 = std::clamp(std::floor(r.L * scale), 0.f, static_cast<float>(pw));
    const float y0 = std::clamp(std::floor(r.T * scale), 0.f, static_cast<float>(ph));
    const float x1 = std::clamp(std::ceil(r.R * scale), 0.f, static_cast<float>(pw));
    const float y1 = std::clamp(std::ceil(r.B * scale), 0.f, static_cast<float>(ph));
    if (!(x1 > x0) || !(y1 > y0)) continue;
    boxes.push_back({static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0)});
  }
  // A union can grow to overlap a box already checked, so the scan restarts after each join and
  // ends only after a pass joins nothing.
  for (bool joined = true; joined;) {
    joined = false;
    for (std::size_t i = 0; i < boxes.size() && !joined; ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        if (!Overlap(boxes[i], boxes[j])) continue;
        boxes[i] = Union(boxes[i], boxes[j]);
        boxes.erase(boxes.begin() + static_cast<std::ptrdiff_t>(j));
        joined = true;
        break;
      }
    }
  }
}

}  // namespace

void IGraphics::DrawBox(const PixelBox& box, bool whole) {
  const float scale = drawScale * screenScale;
  // drawArea holds the box in points, so controls drawing this pass can read which part of the
  // window is being redrawn.
  drawArea =
      whole ? GetBounds()
            : IRECT(box.x / scale, box.y / scale, (box.x + box.w) / scale, (box.y + box.h) / scale);
  const auto reaches = [this](const IControl& c) {
    const IRECT& r = c.GetRECT();
    return r.L < drawArea.R && drawArea.L < r.R && r.T < drawArea.B && drawArea.T < r.B;
  };
  nvgCairoSetTarget(vg, backBuffer);
  // NanoVG works in points; the combined scale maps them to buffer pixels.
  nvgBeginFrame(vg, static_cast<float>(width), static_cast<float>(height), scale);
  // The clip keeps controls that reach into the box from painting pixels outside it.
  if (!whole) nvgCairoSetClip(vg, box.x, box.y, box.w, box.h);
  // Black under everything; where the static layer is copied in, never written at all.
  nvgCairoClear(vg, box.x, box.y, box.w, box.h);
  for (std::size_t i = 0; i < controls.size(); ++i) {
    IControl* control = controls[i].get();
    if (!control->IsHidden() && (whole || reaches(*control))) control->Draw(*this);
  }
  if (cornerResizer && !cornerResizer->IsHidden() && (whole || reaches(*cornerResizer)))
    cornerResizer->Draw(*this);
  nvgEndFrame(vg);
}

void IGraphics::Draw() {
  // Cleared first, so an early return reports no damage and is not counted as a frame.
  damage.clear();
  if (!vg) return;
  const DrawTarget target = PlatformDrawTarget();
  // A zero-sized target returns before a surface is taken or any event is reported.
  if (target == DrawTarget::Empty) return;
  const SurfaceRing::Taken taken = surfaces.Take();
  if (taken.late && frameEvents.noFreeSurface) frameEvents.noFreeSurface();
  if (target == DrawTarget::Undrawable || !EnsureBackBuffer()) {
    if (frameEvents.frameSkipped) frameEvents.frameSkipped();
    // The slot goes back at once, since nothing will be shown from it.
    surfaces.Give(taken.slot);
    return;
  }
  const int pw = WindowPixelWidth();
  const int ph = WindowPixelHeight();
  const bool full = fullRedraw || plainDrawing;
  damagedAreas.clear();
  // drawingFrame is true only while the controls are asked for damage and drawn.
  drawingFrame = true;
  for (auto& control : controls) {
    if (!control->IsHidden()) control->AddDamage(full, damagedAreas);
  }
  if (cornerResizer && !cornerResizer->IsHidden()) cornerResizer->AddDamage(full, damagedAreas);

  bool whole = full;
  if (!whole) {
    // The combined draw scale and screen scale map point rectangles to buffer pixels.
    DamageBoxes(damagedAreas, drawScale * screenScale, pw, ph, damage);
    // Most of the window: one pass costs less than several.
    long long area = 0;
    for (const PixelBox& b : damage) area += static_cast<long long>(b.w) * b.h;
    // Above 70 percent of the pixels the frame is redrawn whole: in a 1000 by 1000 buffer, damage
    // of 710000 pixels gives 7100000 against 7000000.
    whole = area * 10 > static_cast<long long>(pw) * ph * 7;
  }
  // A whole frame becomes one box covering the buffer.
  if (whole) damage.assign(1, PixelBox{0, 0, pw, ph});
  for (const PixelBox& box : damage) DrawBox(box, whole);
  drawArea = GetBounds();
  drawingFrame = false;
  cairo_surface_flush(backBuffer);
  // Both backends show (or hand out) the picture from the back buffer synchronously.
  surfaces.Give(taken.slot);

  // Every control is cleaned, hidden ones included, so a control hidden while dirty needs another
  // SetDirty after it is shown.
  for (auto& control : controls) control->SetClean();
  if (cornerResizer) cornerResizer->SetClean();
  fullRedraw = false;
  // Only frames that drew at least one box are counted.
  if (!damage.empty()) ++frameCount;
}

// Up is +1 and down is −1. A smooth delta has its sign flipped, so a positive delta (scrolling
// down) gives a negative value, as OnMouseWheel expects. A non-finite delta gives 0, which
// OnMouseWheel ignores.
float WheelDeltaFromScroll(ScrollDirection direction, double smoothDeltaY) {
  switch (direction) {
    case ScrollDirection::Up:
      return 1.f;
    case ScrollDirection::Down:
      return -1.f;
    case ScrollDirection::Smooth:
      return std::isfinite(smoothDeltaY) ? static_cast<float>(-smoothDeltaY) : 0.f;
    default:
      return 0.f;
  }
}

// Maps a cursor to its cursor name; any cursor not listed gets "default".
const char* CursorName(ECursor cursor) {
  switch (cursor) {
    case ECursor::IBEAM:
      return "text";
    case ECursor::SIZEWE:
      return "ew-resize";
    case ECursor::SIZENS:
      return "ns-resize";
    case ECursor::SIZEALL:
      return "move";
    case ECursor::ARROW:
    default:
      return "default";
  }
}

}  // namespace iplug::igraphics
