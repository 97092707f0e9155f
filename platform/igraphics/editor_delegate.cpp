#include "platform/igraphics/editor_delegate.h"

#include <algorithm>

namespace iplug::igraphics {

IGEditorDelegate::IGEditorDelegate(int editorWidth, int editorHeight)
    : mEditorWidth(std::max(1, editorWidth)), mEditorHeight(std::max(1, editorHeight)) {}

IGEditorDelegate::~IGEditorDelegate() {
  // The graphics object calls back into the delegate while it closes, so it goes first; a
  // derived class's OnUIClose no longer exists here and is not called.
  if (mGraphics) {
    mGraphics->CloseWindow();
    mGraphics.reset();
  }
}

void* IGEditorDelegate::OpenWindow(void* parent) {
  if (!mGraphics) {
    if (!mMakeGraphicsFunc) return nullptr;
    IGraphics* graphics = mMakeGraphicsFunc();
    if (!graphics) return nullptr;
    mGraphics.reset(graphics);
    graphics->SetSizeConstraints(mLimits);
    // A size restored from the state while no window was open takes effect now, before the
    // layout sees the bounds.
    if (graphics->Width() != mEditorWidth || graphics->Height() != mEditorHeight ||
        graphics->GetDrawScale() != mEditorScale) {
      graphics->Resize(mEditorWidth, mEditorHeight, mEditorScale, false);
    }
    LayoutUI(graphics);
  }
  void* view = mGraphics->OpenWindow(parent);
  if (!view) {
    mGraphics.reset();
    return nullptr;
  }
  OnUIOpen();
  return view;
}

void IGEditorDelegate::CloseWindow() {
  if (!mGraphics || mClosing) return;
  mClosing = true;
  OnUIClose();
  mEditorWidth = mGraphics->Width();
  mEditorHeight = mGraphics->Height();
  mEditorScale = mGraphics->GetDrawScale();
  mGraphics->CloseWindow();
  mGraphics.reset();
  mClosing = false;
}

void IGEditorDelegate::LayoutUI(IGraphics* graphics) {
  if (graphics && mLayoutFunc) mLayoutFunc(graphics);
}

void IGEditorDelegate::SetEditorSize(int width, int height) {
  mEditorWidth = std::clamp(width, mLimits.minWidth, mLimits.maxWidth);
  mEditorHeight = std::clamp(height, mLimits.minHeight, mLimits.maxHeight);
}

void IGEditorDelegate::SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight,
                                           int maxHeight) {
  mLimits.minWidth = std::max(1, minWidth);
  mLimits.maxWidth = std::max(mLimits.minWidth, maxWidth);
  mLimits.minHeight = std::max(1, minHeight);
  mLimits.maxHeight = std::max(mLimits.minHeight, maxHeight);
  if (mGraphics) mGraphics->SetSizeConstraints(mLimits);
}

SavedEditorSize IGEditorDelegate::EditorSizeForState() const {
  if (mGraphics) {
    return SavedEditorSize{mGraphics->Width(), mGraphics->Height(), mGraphics->GetDrawScale()};
  }
  return SavedEditorSize{mEditorWidth, mEditorHeight, mEditorScale};
}

bool IGEditorDelegate::ApplyEditorSizeFromState(std::int32_t width, std::int32_t height,
                                                float scale) {
  // A size from a file may be anything: zero, negative or non-finite values would make a window
  // that cannot be seen or a scale that poisons every drawing call.
  if (width <= 0 || height <= 0 || !std::isfinite(scale) || scale <= 0.f) return false;
  const int w = std::clamp<int>(width, mLimits.minWidth, mLimits.maxWidth);
  const int h = std::clamp<int>(height, mLimits.minHeight, mLimits.maxHeight);
  const float s = std::clamp(scale, 0.1f, 10.f);
  if (mGraphics) {
    mGraphics->Resize(w, h, s, true);
  } else {
    mEditorWidth = w;
    mEditorHeight = h;
    mEditorScale = s;
  }
  return true;
}

void IGEditorDelegate::EditorSizeChangedFromUI(int width, int height, float scale) {
  mEditorWidth = width;
  mEditorHeight = height;
  mEditorScale = scale;
}

}  // namespace iplug::igraphics
