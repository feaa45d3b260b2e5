// Input events in typed form. Each is read from an event's words in one
// place (its Of), where the event manager routes the event or a window hands
// it to its handler; the event itself stays the record that user handlers and
// event receivers see. Plain values: copied freely, no state, any thread.
//
// The host puts at most 32 bits into each word (a key code, a point packed
// as x in the low and y in the high 16 bits, a wheel word), so the fields
// below hold every bit an event carries; only a key's parameter, which
// handlers pass on unread, keeps the word's width.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwTypes.h"

// A key press or release: the key code (first word) and the key's parameter
// (second word).
struct mwKeyInput {
  uint32_t key;
  uintptr_t parameter;

  static mwKeyInput Of(const fwEvent& event) { return {uint32_t(event.param1), event.param2}; }
};

// A pointer event: the key or button state (first word) and the point
// (second word).
struct mwPointerInput {
  // A release on the window that took the press carries this state bit.
  static constexpr uint32_t kPressedHere = 8;

  uint32_t state;
  uint16_t x;
  uint16_t y;

  static mwPointerInput Of(const fwEvent& event);
  // A press or release at a content position of the receiving window.
  static mwPointerInput At(int32_t x, int32_t y, uint32_t state);
  // Whether the event is a pointer event (press, release, double press or
  // anything up to a move).
  static bool IsPointerEvent(const fwEvent& event);
  // The point as the screen gives it (0 to 65535 on each axis) and as a
  // content position (signed).
  fwPoint ScreenPoint() const { return fwPoint(x, y); }
  fwPoint ContentPoint() const { return fwPoint(int16_t(x), int16_t(y)); }
  // Write the state into the event's first word, and the point into its
  // second.
  void WriteState(fwEvent* event) const;
  void WritePoint(fwEvent* event) const;
};

// A wheel turn: the platform's wheel word (key-state flags in its low 16
// bits, the signed distance in its high 16, positive when the wheel turns
// away from the user) and the point it came with.
struct mwWheelInput {
  // The Shift key's flag: a turn with Shift alone is the parent's.
  static constexpr uint16_t kShiftOnly = 4;

  uint16_t keyState;
  int16_t distance;
  uint16_t x;
  uint16_t y;

  static mwWheelInput Of(const fwEvent& event);
  // The wheel event with the words this turn was read from.
  fwEvent ToEvent() const;
};

// A scroll request from a window's scroll bar: the request (MW_SB_* and
// MW_SBN_* of the scroll bar) and a point: where a bar was pressed or dragged,
// or, for a thumb move, the thumb's place on the track in y.
struct mwScrollInput {
  uint32_t request;
  uint16_t x;
  uint16_t y;

  static mwScrollInput Of(const fwEvent& event);
};

// The on-screen pointer's scroll request (EV_POINTER_SCROLL): whether the
// pointer accelerates (first word 1) and the step (second word, dx in the low
// and dy in the high 16 bits).
struct mwPointerScroll {
  bool accelerating;
  int16_t dx;
  int16_t dy;

  static mwPointerScroll Of(const fwEvent& event);
};

// The on-screen pointer's state (EV_POINTER_STATE): scrolling or idle
// (first word) and where the pointer is (second word).
struct mwPointerState {
  static constexpr uint32_t kIdle = 0;
  static constexpr uint32_t kScrolling = 1;

  uint32_t state;
  uint16_t x;
  uint16_t y;

  static mwPointerState Of(const fwEvent& event);
};
