// The simplest toolkit control: one resource image, by id, at the top left
// of its client area in the image's own size (nothing for id 0) over the
// control's background. Screens create its window with uiWindow::Create and
// change the id and Redraw to show another image. UI thread only.
#pragma once

#include <cstdint>

#include "ui/toolkit/uiControl.h"

class uiImageView : public uiControl {
 public:
  uiImageView() = default;
  ~uiImageView() override;
  fwResult OnPaint(const fwRect* update) override;  // 13

  uintptr_t reserved = 0;
  uint32_t imageId = 0;
};
