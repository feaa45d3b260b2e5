// A message box for the certificate prompt's tests, given out in place of
// class 4131 through the security context's message-box maker: it records how it was asked, and
// the test presses its buttons. Its window records what the prompt did to
// it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwMessageBox.h"
#include "middleware/windows/mwWindow.h"
#include "security/spSecurityContext.h"

namespace sptest {

class WindowDouble final : public mwWindow {
 public:
  fwResult SetEventHandler(mwEventHandler h) override {
    handler = h;
    return MW_OK;
  }
  fwResult Show(int visible, int) override {
    shown.push_back(visible);
    return MW_OK;
  }
  fwResult SetFocus() override {
    ++focused;
    return MW_OK;
  }
  fwResult SetProperty(uint32_t id, uintptr_t value) override {
    properties.push_back({id, value});
    return MW_OK;
  }
  fwResult Destroy() override {
    ++destroyed;
    return MW_OK;
  }
  mwEventHandler handler = nullptr;
  std::vector<int> shown;
  int focused = 0;
  int destroyed = 0;
  std::vector<std::pair<uint32_t, uintptr_t>> properties;
};

class BoxDouble final : public fwRefCounted<IMessageBox> {
 public:
  BoxDouble() { ++alive; }
  ~BoxDouble() override { --alive; }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (id != CLSID_WINDOW || windowless) return FW_FAIL;
    *out = static_cast<mwWindow*>(&window);
    return FW_OK;
  }
  fwResult Create(const mwMessageBoxDesc* d, uintptr_t, uintptr_t, uintptr_t user) override {
    ++creates;
    message = d->message ? d->message : "";
    kind = d->kind;
    buttons.clear();
    for (const mwMessageBoxButton* b = d->firstButton; b; b = b->next) buttons.push_back({b->label, b->value});
    userData = user;
    return createAnswer;
  }
  fwResult GetResult(mwMessageBoxResult* out) override {
    out->kind = kind;
    out->value = pressed;
    out->text = nullptr;
    return MW_OK;
  }
  fwResult SetNotifyHandler(mwMessageBoxNotify h) override {
    notify = h;
    return MW_OK;
  }
  fwResult SetBoxRect(const fwRect*) override { return MW_OK; }
  fwResult SetHook(mwMessageBoxHook, uintptr_t) override { return MW_OK; }
  fwResult SetField(uint32_t, uintptr_t) override { return MW_OK; }
  fwResult GetField(uint32_t, uintptr_t*) override { return MW_OK; }
  fwResult Command(uint32_t, uintptr_t) override { return MW_OK; }
  fwResult Relayout(int) override { return MW_OK; }

  // The user presses a button (its index): the box reports the answer.
  fwResult Press(uint32_t index) {
    pressed = index;
    fwEvent e{MSGBOX_NOTIFY_ANSWER, 0, reinterpret_cast<uintptr_t>(this), 0};
    return notify ? notify(&e, userData) : FW_FAIL;
  }
  // The user cancels the box (the back key).
  fwResult Cancel() {
    fwEvent e{MSGBOX_NOTIFY_CANCEL, 0, reinterpret_cast<uintptr_t>(this), 0};
    return notify ? notify(&e, userData) : FW_FAIL;
  }

  WindowDouble window;
  bool windowless = false;
  fwResult createAnswer = MW_OK;
  int creates = 0;
  std::string message;
  uint32_t kind = 0;
  std::vector<std::pair<std::string, uint32_t>> buttons;
  uintptr_t userData = 0;
  uint32_t pressed = 99;
  mwMessageBoxNotify notify = nullptr;
  static inline int alive = 0;
  // The box made last (the test keeps it alive with its own reference).
  static inline BoxDouble* last = nullptr;

  // Class 4131 as the maker gives it out.
  static bool Make(fwRef* holder) {
    last = new BoxDouble();
    *holder = last;
    return true;
  }
};

// The message-box maker that gives out BoxDouble: as it is, without a
// window, refusing to be created, or none at all.
class BoxMaker final : public spMessageBoxMaker {
 public:
  enum class Kind { Double, Windowless, Refusing, None };
  bool MakeMessageBox(fwRef* holder) override {
    if (kind == Kind::None) return false;
    BoxDouble::Make(holder);
    if (kind == Kind::Windowless) BoxDouble::last->windowless = true;
    if (kind == Kind::Refusing) BoxDouble::last->createAnswer = 0x80320101u;
    return true;
  }
  Kind kind = Kind::Double;
};

}  // namespace sptest
