// One event on a toolkit window's route, read by name. The queue's record
// (fwEvent) carries two words whose meaning depends on the event id; the
// route builds a uiEvent from them once (uiWindow::DispatchEvent) and every
// handler reads the field its event carries:
//   - key events (EV_KEY_DOWN, EV_CHAR, EV_KEY_UP, UIEV_COMMAND_KEY): Key();
//   - pointer events and packed positions: X() and Y() of the second word;
//   - events a window posts (uiWindow::PostEvent): Source() and the
//     parameter as Index(), Value() or Pointer<T>();
//   - answers, commands and notices whose first word is a code (the event a
//     question was asked with, a command id, a status): Code(), and for
//     those whose first word is an object or a text, Subject<T>().
// Signed values are sign-extended into a word and read back from its low 32
// bits (ui_SignedWord / ui_WordSigned), so -1 stays -1 either way; pointers
// keep all 64 bits. A value of the caller, copied freely; it owns nothing.
//
// uiEventParameter is the other direction: the one parameter a window posts,
// built from what it carries.
#pragma once

#include <cstdint>

class uiWindow;

// Packed positions: x in the low, y in the high 16 bits, built in 32 bits
// and read back sign-extended.
constexpr uintptr_t ui_PackPoint(int32_t x, int32_t y) {
  return uintptr_t((uint32_t(x) & 0xffffu) | (uint32_t(y) << 16));
}
constexpr int32_t ui_PointX(uintptr_t word) { return int16_t(uint16_t(word & 0xffffu)); }
constexpr int32_t ui_PointY(uintptr_t word) { return int16_t(uint16_t((word >> 16) & 0xffffu)); }

// A signed value in an event word: sign-extended into the word, read back
// from its low 32 bits (so a velocity of -2 stays -2 either way).
constexpr uintptr_t ui_SignedWord(int32_t value) { return uintptr_t(intptr_t(value)); }
constexpr int32_t ui_WordSigned(uintptr_t word) { return int32_t(uint32_t(word)); }

class uiEvent {
 public:
  constexpr uiEvent(uint32_t id, uiWindow* window, uintptr_t first, uintptr_t second)
      : m_id(id), m_window(window), m_first(first), m_second(second) {}

  constexpr uint32_t Id() const { return m_id; }
  // The window whose route the event takes (a listener sees the events of
  // the windows it listens to).
  constexpr uiWindow* Window() const { return m_window; }

  // --- the first word
  // The 32-bit key code of a key event.
  constexpr uint32_t Key() const { return uint32_t(m_first); }
  // A code: the event a question was asked with (EV_POPUP_ANSWER), a
  // command (EV_COMMAND, UIEV_MENU_COMMAND), a status kind.
  constexpr uint32_t Code() const { return uint32_t(m_first); }
  // The first word read signed (a flick's or gesture point's x, a command
  // that may be negative).
  constexpr int32_t SignedCode() const { return ui_WordSigned(m_first); }
  // The window that posted the event (null when none was named).
  uiWindow* Source() const { return reinterpret_cast<uiWindow*>(m_first); }
  // The first word as a pointer: the object or text an event is about (the
  // text of EV_URL_INPUT_DONE, the field of EV_TEXT_INPUT_DONE, ...).
  template <class T>
  T* Subject() const { return reinterpret_cast<T*>(m_first); }

  // --- the second word
  // A signed parameter: an index (-1 for none), a flick's or gesture
  // point's y, a count.
  constexpr int32_t Index() const { return ui_WordSigned(m_second); }
  // An unsigned parameter: a window id, an answer, flags.
  constexpr uint32_t Value() const { return uint32_t(m_second); }
  // The packed position of a pointer event or a posted point.
  constexpr int32_t X() const { return ui_PointX(m_second); }
  constexpr int32_t Y() const { return ui_PointY(m_second); }
  // The parameter as a pointer to what the event id says it is.
  template <class T>
  T* Pointer() const { return reinterpret_cast<T*>(m_second); }

  // Both words unread, for a handler that hands the event on as it came
  // (a scroll step's press, a record forwarded to another queue).
  constexpr uintptr_t FirstWord() const { return m_first; }
  constexpr uintptr_t SecondWord() const { return m_second; }

 private:
  uint32_t m_id;
  uiWindow* m_window;
  uintptr_t m_first;
  uintptr_t m_second;
};

// The parameter of a posted event: none, an unsigned value (a window id, a
// key, a count: zero-extended), a signed one (an index: sign-extended), a
// pointer (all 64 bits) or a position (Point, packed as ui_PackPoint).
class uiEventParameter {
 public:
  constexpr uiEventParameter() = default;
  constexpr uiEventParameter(uint32_t value) : m_word(value) {}
  constexpr uiEventParameter(int32_t value) : m_word(ui_SignedWord(value)) {}
  uiEventParameter(const void* pointer) : m_word(reinterpret_cast<uintptr_t>(pointer)) {}
  static constexpr uiEventParameter Point(int32_t x, int32_t y) {
    uiEventParameter parameter;
    parameter.m_word = ui_PackPoint(x, y);
    return parameter;
  }

  constexpr uintptr_t AsWord() const { return m_word; }

 private:
  uintptr_t m_word = 0;
};
