/*
 * Holds the parameters and the editor size, and routes size changes to whichever side exists: an
 * open editor view is read and resized directly, otherwise the stored width, height and scale are
 * used. Stored sizes pass through the limits from SetEditorSizeLimits, and a view is attached
 * either borrowed or owned.
 */
#include "platform/iplug/ieditor_delegate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace iplug {

IEditorDelegate::IEditorDelegate(int nParams) {
  // A negative count reserves nothing and the loop creates no parameters.
  params.reserve(static_cast<std::size_t>(std::max(nParams, 0)));
  for (int i = 0; i < nParams; ++i) params.push_back(std::make_unique<IParam>());
}

IParam* IEditorDelegate::GetParam(int index) {
  if (index < 0 || index >= NParams()) return nullptr;
  return params[static_cast<std::size_t>(index)].get();
}

const IParam* IEditorDelegate::GetParam(int index) const {
  if (index < 0 || index >= NParams()) return nullptr;
  return params[static_cast<std::size_t>(index)].get();
}

void IEditorDelegate::OnParamReset(EParamSource) {
  for (int i = 0; i < NParams(); ++i) OnParamChange(i);
}

bool IEditorDelegate::SerializeEditorSize(IByteChunk& chunk) const {
  // While a window is open, its live size is what the state records, not the stored one.
  if (openEditor) {
    chunk.Put(static_cast<std::int32_t>(openEditor->Width()));
    chunk.Put(static_cast<std::int32_t>(openEditor->Height()));
    chunk.Put(openEditor->GetDrawScale());
  } else {
    chunk.Put(static_cast<std::int32_t>(editorWidth));
    chunk.Put(static_cast<std::int32_t>(editorHeight));
    chunk.Put(editorScale);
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
  // Reset first, so any field the record leaves unusable stays 0 rather than keeping the caller's
  // values.
  size = {};
  // A stored size outside the window limits would open a window the user cannot use.
  if (width > 0 && height > 0) {
    // SetEditorSizeLimits keeps min at or below max, as std::clamp needs; a width of 50000 with
    // the default maxWidth of 32768 becomes 32768.
    size.width = std::clamp<int>(width, minWidth, maxWidth);
    size.height = std::clamp<int>(height, minHeight, maxHeight);
  }
  if (std::isfinite(scale) && scale > 0.0f) size.scale = scale;
  return pos;
}

int IEditorDelegate::UnserializeEditorSize(const IByteChunk& chunk, int pos) {
  EditorSize size;
  const int next = ReadEditorSize(chunk, pos, size);
  if (next < 0) return -1;
  if (openEditor) {
    // A record without a usable width leaves the open window alone, even when its scale is usable.
    if (size.width > 0) {
      const float scale = size.scale > 0.0f ? size.scale : openEditor->GetDrawScale();
      openEditor->Resize(size.width, size.height, scale, true);
    }
  } else {
    if (size.width > 0) editorWidth = size.width, editorHeight = size.height;
    if (size.scale > 0.0f) editorScale = size.scale;
  }
  return next;
}

void IEditorDelegate::SetEditorSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  editorWidth = std::clamp(width, minWidth, maxWidth);
  editorHeight = std::clamp(height, minHeight, maxHeight);
}

void IEditorDelegate::SetEditorScale(float scale) {
  if (std::isfinite(scale) && scale > 0.0f) editorScale = scale;
}

void IEditorDelegate::SetEditorSizeLimits(int smallestWidth, int largestWidth, int smallestHeight,
                                          int largestHeight) {
  // A smallest value below 1 becomes 1, and a largest below the smallest becomes the smallest: (0,
  // -5, 10, 5) gives widths 1..1 and heights 10..10.
  minWidth = std::max(1, smallestWidth);
  maxWidth = std::max(minWidth, largestWidth);
  minHeight = std::max(1, smallestHeight);
  maxHeight = std::max(minHeight, largestHeight);
}

void IEditorDelegate::EditorSizeChangedFromUI(int width, int height, float scale) {
  SetEditorSize(width, height);
  SetEditorScale(scale);
}

void IEditorDelegate::LayoutUI(igraphics::IGraphics* graphics) {
  if (graphics && layoutFunc) layoutFunc(graphics);
}

void IEditorDelegate::SetOpenEditor(IEditorView* view, igraphics::IGraphics* graphics) {
  openEditor = view;
  // The graphics pointer is dropped together with the view, so GetUI is null whenever no view is
  // attached.
  openGraphics = view ? graphics : nullptr;
}

void IEditorDelegate::AdoptOpenEditor(std::unique_ptr<IEditorView> view,
                                      igraphics::IGraphics* graphics) {
  // Assigning destroys any view this delegate already owned.
  ownedEditor = std::move(view);
  SetOpenEditor(ownedEditor.get(), graphics);
}

std::unique_ptr<IEditorView> IEditorDelegate::ReleaseOpenEditor() {
  // A borrowed view attached through SetOpenEditor stays attached; only the owned one is detached.
  if (ownedEditor && openEditor == ownedEditor.get()) SetOpenEditor(nullptr, nullptr);
  return std::move(ownedEditor);
}

}  // namespace iplug
