#pragma once
// The headless backend: frames are drawn into an offscreen Cairo image that can be read pixel by
// pixel or written as PNG; mouse and text input are fed in by the caller through the same core
// as the real window; text-entry, cursor, URL, box and resize requests are recorded instead of
// shown.
// Main thread (or the test's one thread).

#include <string>
#include <vector>

#include "platform/igraphics/igraphics.h"

namespace iplug::igraphics {

class IGraphicsHeadless : public IGraphics {
 public:
  IGraphicsHeadless(iplug::IEditorDelegate& dlg, int w, int h, int fps = 60, float scale = 1.f);
  ~IGraphicsHeadless() override;

  void* OpenWindow(void* parent) override;
  void CloseWindow() override;
  void* GetWindow() const override;

  // Draws a frame when one is due (some control dirty); true when it drew.
  bool DrawIfDirty();
  // Writes the last frame (drawing one first if none was drawn) as PNG; false on failure.
  bool WritePng(const std::string& path);
  // The colour of the last frame at a device pixel, straight alpha; black outside.
  IColor PixelAt(int x, int y) const;

  void SetHeadlessScreenScale(float scale) { SetScreenScale(scale); }
  // What the next frames find as their target.
  DrawTarget headlessTarget = DrawTarget::Ready;

  // Synthetic text input into the open field: replaces what it holds (cut to its length), then
  // Enter, Escape or a focus loss.
  void TypeText(const std::string& text);
  void PressEnter();
  void PressEscape();
  void FocusOut();
  const std::string& TypedText() const { return typed; }

  // What the interface asked of its platform, in order.
  std::vector<TextEntryRequest> textEntryRequests;
  std::vector<ECursor> cursorRequests;
  std::vector<std::string> urlRequests;  // the URIs that would have been opened
  struct MessageBoxRequest {
    std::string text;
    std::string title;
  };
  std::vector<MessageBoxRequest> messageBoxRequests;
  // Whether the desktop would open the addresses asked for (false: as with no handler for them).
  bool urlsOpen = true;
  std::vector<ResizeRequest> resizeRequests;
  int textEntryRemovals = 0;

 protected:
  void CreatePlatformTextEntry(const TextEntryRequest& request) override;
  void RemovePlatformTextEntry() override;
  std::string PlatformTextEntryText() const override { return typed; }
  void SetPlatformCursor(ECursor cursor) override;
  bool OpenPlatformURL(const std::string& uri) override;
  void ShowPlatformMessageBox(const std::string& text, const std::string& title) override;
  void PlatformResize(const ResizeRequest& request) override;
  DrawTarget PlatformDrawTarget() const override { return headlessTarget; }

 private:
  bool windowOpen = false;
  std::string typed;
};

}  // namespace iplug::igraphics
