#pragma once
// What drawing keeps from frame to frame besides the model: the drawing context's images of the
// picture caches, so that pixels that did not change are not handed over again. The caches are
// plain data the view fills before drawing and the drawers only read; these handles are all that
// changes while a frame is drawn. The owner passes them to Draw explicitly. Main thread only.

#include "render/image_upload.h"
#include "render/spectrogram_image.h"

namespace spectrum_ui {

struct FrameResources {
  ImageHandle spectrogram;
  ImageHandle spectrogramTurned;
  SpectrogramImage::Strips spectrogramStrips;        // the sideways picture's strips
  SpectrogramImage::Strips spectrogramTurnedStrips;  // the waterfall's
  ImageHandle stereoCloud;
  ImageHandle gonioGlow;
  ImageHandle phaseHistory;
};

}  // namespace spectrum_ui
