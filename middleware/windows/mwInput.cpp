/*
 * Splits an event's two parameter words into typed fields and packs them back. Reading truncates
 * each word to its low 32 bits; the writers change one word of an existing event in place.
 */
#include "middleware/windows/mwInput.h"

#include "framework/ids/fwEventIds.h"

namespace {

uint16_t Low(uintptr_t word) { return uint16_t(word & 0xFFFFu); }
uint16_t High(uintptr_t word) { return uint16_t((word >> 16) & 0xFFFFu); }
// Widened to unsigned before the shift: a high half of 0x8000 or more would overflow a promoted
// int.
uintptr_t Pack(uint16_t low, uint16_t high) { return uintptr_t(uint32_t(low) | (uint32_t(high) << 16)); }

}  // namespace

mwPointerInput mwPointerInput::Of(const fwEvent& event) {
  return {uint32_t(event.param1), Low(event.param2), High(event.param2)};
}

mwPointerInput mwPointerInput::At(int32_t x, int32_t y, uint32_t state) {
  // Keeps the low 16 bits, so -1 is stored as 65535 and ContentPoint gives -1 again.
  return {state, uint16_t(uint32_t(x)), uint16_t(uint32_t(y))};
}

bool mwPointerInput::IsPointerEvent(const fwEvent& event) {
  // The range test relies on the numeric order of the event ids.
  return event.id == EV_MOUSE_DOWN || event.id == EV_MOUSE_UP ||
         (event.id >= EV_MOUSE_DBLCLK && event.id <= EV_MOUSE_MOVE);
}

void mwPointerInput::WriteState(fwEvent* event) const {
  // Bits above the low 32 survive where the word is wider.
  event->param1 = (event->param1 & ~uintptr_t(0xFFFFFFFFu)) | state;
}

void mwPointerInput::WritePoint(fwEvent* event) const { event->param2 = Pack(x, y); }

mwWheelInput mwWheelInput::Of(const fwEvent& event) {
  // The cast restores the sign: 0xFF88 becomes -120.
  return {Low(event.param1), int16_t(High(event.param1)), Low(event.param2), High(event.param2)};
}

fwEvent mwWheelInput::ToEvent() const { return {EV_MOUSE_WHEEL, 0, Pack(keyState, uint16_t(distance)), Pack(x, y)}; }

mwScrollInput mwScrollInput::Of(const fwEvent& event) {
  return {uint32_t(event.param1), Low(event.param2), High(event.param2)};
}

mwPointerScroll mwPointerScroll::Of(const fwEvent& event) {
  return {event.param1 != 0, int16_t(Low(event.param2)), int16_t(High(event.param2))};
}

mwPointerState mwPointerState::Of(const fwEvent& event) {
  return {uint32_t(event.param1), Low(event.param2), High(event.param2)};
}
