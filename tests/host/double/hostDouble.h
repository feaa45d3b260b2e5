// What the library double records and how the tests steer it. The double
// exports the library's five functions and g_bUseDST, plus HostDouble_State.
#pragma once

#include <cstdint>

#include "framework/fwTypes.h"

enum HostDoubleOp : int32_t {
  kOpInitialize = 1,
  kOpFinalize,
  kOpOnEvent,
  kOpSelectEvent,
  kOpDispatchSocketEvent,
  kOpCanGoBack,
  kOpCanGoForward,
  kOpNavigate,
  kOpStop,
  kOpReload,
  kOpGoBack,
  kOpGoForward,
  kOpGoHome,
  kOpSetHostFlag,
  kOpGetHostFlag,
};

struct HostDoubleCall {
  int32_t op;
  uintptr_t first;  // the window, or the handle for table slots
  uintptr_t args[3];
};

struct HostDoubleState {
  // Every call, in order.
  HostDoubleCall calls[256];
  int32_t callCount;
  // The start.
  char startText[64];
  fwHostCallbacks frame;  // the copy taken during Browser_Initilize
  // Navigate: the URLs as given, and what the frame words answered inside.
  char urls[8][256];
  int32_t urlCount;
  intptr_t queryAnswer;
  fwHostNotifyRecord notify;  // handed to word 2
  char text[64];              // handed to word 5 (capacity textCapacity)
  intptr_t textCapacity;
  intptr_t textAnswer;
  // Answers of the table.
  int32_t canGoBack;
  int32_t canGoForward;
  uint8_t hostFlag;
};

typedef HostDoubleState* (*HostDoubleStateFn)();

// The red block the double paints on WM_PAINT into the window it is given.
constexpr int kPatternLeft = 100;
constexpr int kPatternTop = 100;
constexpr int kPatternRight = 200;
constexpr int kPatternBottom = 150;
