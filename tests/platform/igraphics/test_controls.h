#pragma once
// Small fixtures for the graphics-layer tests: a control that writes down what it hears, and an
// editor whose window is the headless backend.

#include <functional>
#include <string>
#include <vector>

#include "platform/igraphics/editor_delegate.h"
#include "platform/igraphics/igraphics_headless.h"

namespace igraphics_test {

using namespace iplug::igraphics;

class RecordingControl : public IControl {
 public:
  RecordingControl(const IRECT& bounds, std::string label, std::vector<std::string>& sink)
      : IControl(bounds), name(std::move(label)), log(sink) {}

  void Draw(IGraphics&) override {
    ++draws;
    news = false;
  }
  // Dirty also while `news` holds: something the control tells only when asked, as readings
  // that another thread publishes.
  bool IsDirty() override { return IControl::IsDirty() || news; }
  void OnMouseDown(float, float, const IMouseMod&) override { log.push_back(name + " down"); }
  void OnMouseUp(float, float, const IMouseMod&) override { log.push_back(name + " up"); }
  void OnMouseDblClick(float, float, const IMouseMod&) override {
    log.push_back(name + " dblclick");
  }
  void OnMouseDrag(float x, float y, float dX, float dY, const IMouseMod&) override {
    log.push_back(name + " drag " + Num(x) + "," + Num(y) + " by " + Num(dX) + "," + Num(dY));
  }
  void OnMouseWheel(float, float, const IMouseMod&, float delta) override {
    log.push_back(name + " wheel " + Num(delta));
  }
  void OnMouseOver(float x, float y, const IMouseMod& mod) override {
    log.push_back(name + " over");
    IControl::OnMouseOver(x, y, mod);
  }
  void OnMouseOut() override {
    log.push_back(name + " out");
    IControl::OnMouseOut();
  }
  void OnTextEntryCompletion(const char* str, int valIdx) override {
    log.push_back(name + " text '" + std::string(str) + "' " + std::to_string(valIdx));
  }

  int draws = 0;
  bool news = false;

 private:
  static std::string Num(float v) {
    std::string s = std::to_string(v);
    s.erase(s.find_last_not_of('0') + 1);
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
  }
  std::string name;
  std::vector<std::string>& log;
};

// An editor that builds the headless backend and runs the given layout.
class HeadlessEditor : public iplug::IEditorDelegate {
 public:
  HeadlessEditor(int w, int h, std::function<void(IGraphics*)> layout) : IEditorDelegate(0) {
    SetEditorSize(w, h);
    makeGraphicsFunc = [this, w, h] { return new IGraphicsHeadless(*this, w, h, 60, 1.f); };
    layoutFunc = std::move(layout);
  }
  void* OpenWindow(void* parent) { return iplug::igraphics::OpenWindow(*this, parent); }
  void CloseWindow() { iplug::igraphics::CloseWindow(*this); }
  IGraphicsHeadless& UI() { return *static_cast<IGraphicsHeadless*>(GetUI()); }
  void OnUIClose() override { ++uiCloses; }
  int uiCloses = 0;
};

}  // namespace igraphics_test
