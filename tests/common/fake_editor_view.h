#pragma once
// An open editor window stand-in: it records the resizes the plug-in asks of it.

#include "platform/iplug/ieditor_delegate.h"

namespace test_support {

class FakeEditorView : public iplug::IEditorView {
 public:
  int Width() const override { return width; }
  int Height() const override { return height; }
  float GetDrawScale() const override { return scale; }
  void Resize(int w, int h, float s, bool) override {
    width = w, height = h, scale = s;
    ++resizes;
  }

  int width = 1100;
  int height = 640;
  float scale = 1.0f;
  int resizes = 0;
};

}  // namespace test_support
