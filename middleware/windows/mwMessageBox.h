// The interface of the message box control (class id 4131, CLSID_MESSAGE_BOX):
// a modal box over the screen with a title, a wrapped message and, by its
// part kind, buttons, an input field or nothing more; it reports the answer
// to its notification handler. Declared here once for every component that
// asks questions with it; the control itself is a form control of the
// window system. Slots follow IBase's (with the framework object header in
// front, as every object given out by class id has), in the order below.
// UI thread.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwTypes.h"

// Notifications of a box (event id of the handler's record {id, unset
// word, the box, 0}).
constexpr uint32_t MSGBOX_NOTIFY_DESTROYED = 0x4601;
constexpr uint32_t MSGBOX_NOTIFY_ANSWER = 0x4602;
constexpr uint32_t MSGBOX_NOTIFY_CANCEL = 0x4603;

// Part kinds (word 3 of the description record).
constexpr uint32_t MSGBOX_KIND_QUESTION = 3;  // message with two buttons

// One button: {next node or null, label, value}.
struct mwMessageBoxButton {
  mwMessageBoxButton* next;
  const char* label;
  uint32_t value;
};

// The description record of Create (8-bit texts; read during Create only).
struct mwMessageBoxDesc {
  const char* title;         // null: the default title of the kind
  const char* inputText;     // initial text of the input field
  const char* message;
  uint32_t kind;             // 1 to 6
  mwMessageBoxButton* firstButton;
  uintptr_t reserved5;
  uint32_t displayTime;      // milliseconds (kind 4)
  uintptr_t reserved7;
  uint8_t sound;             // non-zero: the platform's sound signal
};

// Filled by GetResult: the kind, the chosen button's value, its text or the
// entered text.
struct mwMessageBoxResult {
  uint32_t kind;
  uint32_t value;
  const char* text;
};

// The notification handler: the record and the user data given to Create.
typedef fwResult (*mwMessageBoxNotify)(fwEvent* event, uintptr_t userData);
// The hook: {id, param1, param2} and its context; an answer whose low 20
// bits are 0x60101 takes the work over.
typedef fwResult (*mwMessageBoxHook)(const fwEvent* event, uintptr_t context);

class IMessageBox : public fwObject {
 public:
  // 6: shows the box described by the record; the two words are not read.
  virtual fwResult Create(const mwMessageBoxDesc* desc, uintptr_t unused1, uintptr_t unused2,
                          uintptr_t userData) = 0;
  // 7
  virtual fwResult GetResult(mwMessageBoxResult* out) = 0;
  // 8
  virtual fwResult SetNotifyHandler(mwMessageBoxNotify handler) = 0;
  // 9
  virtual fwResult SetBoxRect(const fwRect* rect) = 0;
  // 10
  virtual fwResult SetHook(mwMessageBoxHook hook, uintptr_t context) = 0;
  // 11, 12
  virtual fwResult SetField(uint32_t id, uintptr_t value) = 0;
  virtual fwResult GetField(uint32_t id, uintptr_t* out) = 0;
  // 13: 0x4000 / 0x4001 focus the first / second button, 0x4002 answers.
  virtual fwResult Command(uint32_t command, uintptr_t argument) = 0;
  // 14
  virtual fwResult Relayout(int mode) = 0;
};
