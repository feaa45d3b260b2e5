// Records that cross between the host, the framework and the middleware.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "platform/win32/win32_base.h"

// A host window message carried into the engine.
struct fwHostMessage {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

// An engine event: id, a reserved word left 0, two pointer-sized parameters.
struct fwEvent {
  uint32_t id;
  uint32_t reserved;
  uintptr_t param1;
  uintptr_t param2;
};

// The host's callback frame: parent window and five functions. It crosses the
// library boundary, so it is a plain table in this exact order.
struct fwHostCallbacks {
  HWND parent;
  intptr_t (*query)(HWND window, intptr_t key);
  void (*notify)(HWND window, void* record);
  void (*request)(HWND window);
  void* (*identity)(void* p);
  intptr_t (*exchangeText)(HWND window, void* record);
};

// Date and time: nine signed 16-bit fields.
struct fwDateTime {
  int16_t weekday;    // 0 = Sunday
  int16_t day;        // day of the month, 1-31
  int16_t yearDay;    // 0-365
  int16_t month;      // 0-11
  int16_t year;       // years since 1900
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t isDst;
};

// The framework's running flag and the application's exit arguments.
struct fwAppState {
  uint32_t running;
  uintptr_t exitArg1;
  uintptr_t exitArg2;
};

