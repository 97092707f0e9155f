#include "platform/igraphics/editor_delegate.h"

#include <memory>

namespace iplug::igraphics {

void* OpenWindow(iplug::IEditorDelegate& dlg, void* parent) {
  if (IGraphics* open = dlg.GetUI()) return open->OpenWindow(parent);
  if (!dlg.makeGraphicsFunc) return nullptr;
  std::unique_ptr<IGraphics> graphics(dlg.makeGraphicsFunc());
  if (!graphics) return nullptr;
  graphics->SetSizeConstraints(SizeConstraints{dlg.GetMinWidth(), dlg.GetMaxWidth(),
                                               dlg.GetMinHeight(), dlg.GetMaxHeight()});
  // The factory builds at the default size; a size restored from the state while no window was
  // open takes effect now, before the layout sees the bounds.
  if (dlg.GetEditorWidth() > 0 && dlg.GetEditorHeight() > 0 &&
      (graphics->Width() != dlg.GetEditorWidth() || graphics->Height() != dlg.GetEditorHeight() ||
       graphics->GetDrawScale() != dlg.GetEditorScale())) {
    graphics->Resize(dlg.GetEditorWidth(), dlg.GetEditorHeight(), dlg.GetEditorScale(), false);
  }
  dlg.LayoutUI(graphics.get());
  void* view = graphics->OpenWindow(parent);
  if (!view) return nullptr;
  IGraphics* ui = graphics.get();
  dlg.AdoptOpenEditor(std::move(graphics), ui);
  dlg.OnUIOpen();
  return view;
}

void CloseWindow(iplug::IEditorDelegate& dlg) {
  IGraphics* ui = dlg.GetUI();
  if (!ui) return;
  dlg.EditorSizeChangedFromUI(ui->Width(), ui->Height(), ui->GetDrawScale());
  // Detached before anything else runs, so that the close hook (which may save the state) sees
  // the kept size and a second close finds nothing.
  std::unique_ptr<iplug::IEditorView> view = dlg.ReleaseOpenEditor();
  dlg.OnUIClose();
  ui->CloseWindow();
  view.reset();
}

}  // namespace iplug::igraphics
