// A control kind's object: the kind's primary table beside the control base
// (a window with IControl). The tables share the window's reference count.
// UI thread only, as the controls themselves.
#pragma once

#include <cstdint>

#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwControl.h"

template <typename Table>
class mwTabledControl : public Table, public mwControl {
 public:
  explicit mwTabledControl(int32_t kind) : mwControl(kind) {}

  // --- IBase of every table: one reference count (the window's)
  fwResult AddRef() override { return mwWindow::AddRef(); }
  fwResult Release() override { return mwWindow::Release(); }

 protected:
  // Hands a wheel turn the kind does not use on to the parent window; the
  // parent's answer, or MW_E_NOT_IMPLEMENTED without a parent.
  fwResult WheelToParent(mwWheelInput input) {
    if (!m_parent) return MW_E_NOT_IMPLEMENTED;
    fwEvent wheel = input.ToEvent();
    return m_parent->SendEvent(&wheel);
  }
};
