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

// The text record of the frame's text exchange (word 5): the capacity of the
// text buffer in bytes, the UTF-8 text ending in a zero byte, and the field's
// rectangle, passed through. The host sends the same shape with the text
// turned into UTF-16 (`fwHostWideTextRecord`) as wParam of message 3029.
struct fwHostTextRecord {
  intptr_t capacity;
  char* text;
  intptr_t left;
  intptr_t top;
  intptr_t right;
  intptr_t bottom;
};

struct fwHostWideTextRecord {
  intptr_t capacity;  // in bytes of the UTF-8 buffer; the wide text holds capacity + 1 units
  char16_t* text;
  intptr_t left;
  intptr_t top;
  intptr_t right;
  intptr_t bottom;
};

// The record of the frame's notify function (word 2): a copy of six words of
// the load status; the host reads the received-byte counts before and now.
struct fwHostNotifyRecord {
  uintptr_t status[4];      // words 0-3
  uintptr_t previousBytes;  // word 4
  uintptr_t currentBytes;   // word 5
};

// The browser handle: an object whose first word points to the ten-slot
// table below; every slot takes the handle first. Both cross the library
// boundary, so they are plain structs in this exact order.
struct IBrowserControl;
struct fwBrowserHandle {
  const IBrowserControl* control;
};

struct IBrowserControl {
  int32_t (*CanGoBack)(fwBrowserHandle* handle);                     // 0
  int32_t (*CanGoForward)(fwBrowserHandle* handle);                  // 1
  void (*Navigate)(fwBrowserHandle* handle, const char* urlUtf8);    // 2
  void (*Stop)(fwBrowserHandle* handle);                             // 3
  void (*Reload)(fwBrowserHandle* handle);                           // 4
  void (*GoBack)(fwBrowserHandle* handle);                           // 5
  void (*GoForward)(fwBrowserHandle* handle);                        // 6
  void (*GoHome)(fwBrowserHandle* handle);                           // 7
  void (*SetHostFlag)(fwBrowserHandle* handle, uint8_t flag);        // 8
  uint8_t (*GetHostFlag)(fwBrowserHandle* handle);                   // 9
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

