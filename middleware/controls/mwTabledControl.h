// A control kind's object: the kind's primary table beside the control base
// (a window with IControl). The tables share the window's reference count.
// UI thread only, as the controls themselves.
#pragma once

#include <cstdint>

#include "middleware/windows/mwControl.h"

template <typename Table>
class mwTabledControl : public Table, public mwControl {
 public:
  explicit mwTabledControl(int32_t kind) : mwControl(kind) {}

  // --- IBase of every table: one reference count (the window's)
  fwResult AddRef() override { return mwWindow::AddRef(); }
  fwResult Release() override { return mwWindow::Release(); }
};
