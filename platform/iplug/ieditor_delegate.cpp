#include "platform/iplug/ieditor_delegate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams) {
  mParams.reserve(static_cast<std::size_t>(std::max(nParams, 0)));
  for (int i = 0; i < nParams; ++i) mParams.push_back(std::make_unique<IParam>());
}

IParam* IEditorDelegate::GetParam(int index) {
  if (index < 0 || index >= NParams()) return nullptr;
  return mParams[static_cast<std::size_t>(index)].get();
}

const IParam* IEditorDelegate::GetParam(int index) const {
  if (index < 0 || index >= NParams()) return nullptr;
  return mParams[static_cast<std::size_t>(index)].get();
}

void IEditorDelegate::OnParamReset(EParamSource) {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

bool IEditorDelegate::SerializeEditorSize(IByteChunk& chunk) const {
  if (mOpenEditor) {
    chunk.Put(static_cast<std::int32_t>(mOpenEditor->Width()));
    chunk.Put(static_cast<std::int32_t>(mOpenEditor->Height()));
    chunk.Put(mOpenEditor->GetDrawScale());
  } else {
    chunk.Put(static_cast<std::int32_t>(mEditorWidth));
    chunk.Put(static_cast<std::int32_t>(mEditorHeight));
    chunk.Put(mEditorScale);
  }
  return true;
}

int IEditorDelegate::ReadEditorSize(const IByteChunk& chunk, int pos, EditorSize& size) const {
  std::int32_t width = 0, height = 0;
  float scale = 0.0f;
  pos = chunk.Get(&width, pos);
  if (pos >= 0) pos = chunk.Get(&height, pos);
  if (pos >= 0) pos = chunk.Get(&scale, pos);
  if (pos < 0) return -1;
  size = {};
  // A stored size outside the window limits would open a window the user cannot use.
  if (width > 0 && height > 0) {
    size.width = std::clamp<int>(width, mMinWidth, mMaxWidth);
    size.height = std::clamp<int>(height, mMinHeight, mMaxHeight);
  }
  if (std::isfinite(scale) && scale > 0.0f) size.scale = scale;
  return pos;
}

int IEditorDelegate::UnserializeEditorSize(const IByteChunk& chunk, int pos) {
  EditorSize size;
  const int next = ReadEditorSize(chunk, pos, size);
  if (next < 0) return -1;
  if (mOpenEditor) {
    if (size.width > 0) {
      const float scale = size.scale > 0.0f ? size.scale : mOpenEditor->GetDrawScale();
      mOpenEditor->Resize(size.width, size.height, scale, true);
    }
  } else {
    if (size.width > 0) mEditorWidth = size.width, mEditorHeight = size.height;
    if (size.scale > 0.0f) mEditorScale = size.scale;
  }
  return next;
}

void IEditorDelegate::SetEditorSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  mEditorWidth = std::clamp(width, mMinWidth, mMaxWidth);
  mEditorHeight = std::clamp(height, mMinHeight, mMaxHeight);
}

void IEditorDelegate::SetEditorScale(float scale) {
  if (std::isfinite(scale) && scale > 0.0f) mEditorScale = scale;
}

void IEditorDelegate::SetEditorSizeLimits(int minWidth, int maxWidth, int minHeight,
                                          int maxHeight) {
  mMinWidth = std::max(1, minWidth);
  mMaxWidth = std::max(mMinWidth, maxWidth);
  mMinHeight = std::max(1, minHeight);
  mMaxHeight = std::max(mMinHeight, maxHeight);
}

void IEditorDelegate::EditorSizeChangedFromUI(int width, int height, float scale) {
  SetEditorSize(width, height);
  SetEditorScale(scale);
}

void IEditorDelegate::LayoutUI(igraphics::IGraphics* graphics) {
  if (graphics && mLayoutFunc) mLayoutFunc(graphics);
}

void IEditorDelegate::SetOpenEditor(IEditorView* view, igraphics::IGraphics* graphics) {
  mOpenEditor = view;
  mGraphics = view ? graphics : nullptr;
}

void IEditorDelegate::AdoptOpenEditor(std::unique_ptr<IEditorView> view,
                                      igraphics::IGraphics* graphics) {
  mOwnedEditor = std::move(view);
  SetOpenEditor(mOwnedEditor.get(), graphics);
}

std::unique_ptr<IEditorView> IEditorDelegate::ReleaseOpenEditor() {
  if (mOwnedEditor && mOpenEditor == mOwnedEditor.get()) SetOpenEditor(nullptr, nullptr);
  return std::move(mOwnedEditor);
}

}  // namespace iplug
