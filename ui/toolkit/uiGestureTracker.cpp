#include "ui/toolkit/uiGestureTracker.h"

#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiKineticScroll.h"
#include "ui/toolkit/uiWindow.h"

namespace {

// The long press is one of the UI's prompt timers (class 0, called first).
constexpr uint8_t kLongPressTimerClass = 0;

constexpr uint32_t kSpeedUnitMs = 250;  // sample speeds are pixels per 250 ms
constexpr int32_t kTurnDistance = 20;   // a reversal must move further than this

int32_t Abs32(int32_t v) { return v < 0 ? -v : v; }

bool OppositeSigns(int32_t a, int32_t b) { return (a < 0 && b > 0) || (a > 0 && b < 0); }

}  // namespace

uiGestureTracker::~uiGestureTracker() {
  for (LiveGuard* g = m_guard; g; g = g->outer) g->alive = false;
  for (Sample& s : m_samples) s = Sample{};
  m_sampleCount = 0;
  m_strokeText.Empty();
  m_timer.Stop();
}

// The window's origin, not its screen rectangle: the rectangle is clipped to
// the parent's, so a control that a drag scrolls partly out of its panel
// would seem to jump back by the clipped rows, and the release would flick
// the panel the other way.
void uiGestureTracker::ToScreen(int32_t x, int32_t y, int32_t* sx, int32_t* sy) const {
  int32_t scrollX = 0, scrollY = 0;
  fwPoint origin(0, 0);
  if (m_window && m_window->Native()) {
    m_window->Native()->GetScrollPos(&scrollX, &scrollY);
    origin = m_window->Native()->Origin();
  }
  *sx = x - scrollX + origin.x;
  *sy = y - scrollY + origin.y;
}

fwResult uiGestureTracker::Dispatch(uint32_t id, uintptr_t param1, uintptr_t param2) {
  fwEvent event = {id, 0, param1, param2};
  return uiWindow::DispatchEvent(m_window, &event);
}

void uiGestureTracker::StopTimer() { m_timer.Stop(); }

// ------------------------------------------------------------ press

fwResult uiGestureTracker::OnPointerDown(int32_t x, int32_t y) {
  m_rawPressX = x;
  m_rawPressY = y;
  ToScreen(x, y, &m_pressX, &m_pressY);
  if (m_strokeMode) {
    StopTimer();
    m_lastStrokeDirection = 0;
    m_candidateDirection = 0;
    m_candidateCount = 0;
    m_strokeText.Empty();
    m_strokeBox.SetRect(m_pressX - kStrokeBox, m_pressY - kStrokeBox, m_pressX + kStrokeBox, m_pressY + kStrokeBox);
    return UI_HANDLED_SUCCESS;
  }
  m_sampleCount = 0;
  m_turnSample = 0;
  for (Sample& s : m_samples) s = Sample{};
  m_pressed = 1;
  m_dragging = 0;
  m_pressTime = fw_Ticks();
  m_lastTime = m_turnTime = m_pressTime;
  m_lastX = m_currentX = m_releaseX = m_turnX = m_pressX;
  m_lastY = m_currentY = m_releaseY = m_turnY = m_pressY;
  // Without a timer the long press never fires; presses and drags still work.
  m_timer.Start(kLongPressMs, &uiGestureTracker::OnLongPressTimer, this, kLongPressTimerClass);
  m_slopPassedX = 0;
  m_slopPassedY = 0;
  return UI_HANDLED;
}

// ------------------------------------------------------------ move

bool uiGestureTracker::ExceedsTapSlop(int32_t* x, int32_t* y) {
  if (!m_slopPassedX) {
    if (Abs32(*x - m_pressX) < kSlop) *x = m_lastX;
    else m_slopPassedX = 1;
  }
  if (!m_slopPassedY) {
    if (Abs32(*y - m_pressY) < kSlop) *y = m_lastY;
    else m_slopPassedY = 1;
  }
  return m_slopPassedX || m_slopPassedY;
}

fwResult uiGestureTracker::OnPointerMove(int32_t x, int32_t y) {
  if (!m_pressed) {
    if (m_strokeMode) return StrokeMove(x, y);
    return UI_HANDLED;
  }
  if (!m_window) return UI_HANDLED;
  int32_t px = 0, py = 0;
  ToScreen(x, y, &px, &py);
  if (!ExceedsTapSlop(&px, &py)) return FW_OK;  // still a tap: the long press stays armed

  StopTimer();
  m_currentX = px;
  m_currentY = py;
  const int32_t dx = px - m_lastX;
  const int32_t dy = py - m_lastY;
  const uint32_t now = fw_Ticks();
  RecordSample(px, py, now);
  m_lastX = px;
  m_lastY = py;

  // A reversal on an axis, or a rest, starts the part of the motion that
  // the release velocity is measured over.
  int32_t snapDx = dx, snapDy = dy;
  ui_SnapScrollDirection(&snapDx, &snapDy);
  int32_t fromTurnX = px - m_turnX, fromTurnY = py - m_turnY;
  ui_SnapScrollDirection(&fromTurnX, &fromTurnY);
  if (Abs32(dx) > kTurnDistance && OppositeSigns(snapDx, fromTurnX)) {
    m_turnSample = m_sampleCount - 1;
    m_turnX = px;
    m_turnTime = now;
  }
  if (Abs32(dy) > kTurnDistance && OppositeSigns(snapDy, fromTurnY)) {
    m_turnSample = m_sampleCount - 1;
    m_turnY = py;
    m_turnTime = now;
  }
  if (uint32_t(now - m_lastTime) > kFlickWindowMs) {
    m_turnSample = m_sampleCount - 1;
    m_turnX = px;
    m_turnY = py;
    m_turnTime = now;
  }

  m_dragging = 1;
  m_lastTime = now;
  // The handler may end the window and this tracker: nothing is touched after.
  Dispatch(UIEV_DRAG, 0, ui_PackPoint(dx, dy));
  return UI_HANDLED_SUCCESS;
}

fwResult uiGestureTracker::StrokeMove(int32_t x, int32_t y) {
  int32_t px = 0, py = 0;
  ToScreen(x, y, &px, &py);
  LiveGuard guard = {true, m_guard};
  m_guard = &guard;
  Dispatch(UIEV_GESTURE_POINT, ui_SignedWord(px), ui_SignedWord(py));
  if (!guard.alive) return UI_HANDLED_SUCCESS;
  m_guard = guard.outer;

  const fwRect& box = m_strokeBox;
  if (px >= box.left && px < box.right && py >= box.top && py < box.bottom) return UI_HANDLED;
  int32_t direction = 0;
  const bool withinY = py >= box.top && py <= box.bottom;
  const bool withinX = px >= box.left && px <= box.right;
  if (px >= box.right && withinY) direction = 4;
  else if (px <= box.left && withinY) direction = 3;
  else if (py >= box.bottom && withinX) direction = 2;
  else if (py <= box.top && withinX) direction = 1;
  m_strokeBox.SetRect(px - kStrokeBox, py - kStrokeBox, px + kStrokeBox, py + kStrokeBox);
  if (direction == 0) return UI_HANDLED;

  // The count is how often the candidate was seen in a row, minus one: a
  // letter needs two successive moves out of the box the same way.
  if (m_candidateDirection == direction) {
    ++m_candidateCount;
  } else {
    m_candidateDirection = direction;
    m_candidateCount = 0;
  }
  if (m_candidateDirection == m_lastStrokeDirection || m_candidateCount < 1) return UI_HANDLED_SUCCESS;
  static const char kLetters[] = {0, 'U', 'D', 'L', 'R'};
  m_strokeText += kLetters[m_candidateDirection];
  m_lastStrokeDirection = m_candidateDirection;
  m_candidateDirection = 0;
  Dispatch(UIEV_GESTURE_STROKE, reinterpret_cast<uintptr_t>(m_strokeText.GetString()), 0);
  return UI_HANDLED_SUCCESS;
}

// ------------------------------------------------------------ release

fwResult uiGestureTracker::OnPointerUp(int32_t x, int32_t y) {
  StopTimer();
  if (m_pressed) {
    m_pressed = 0;
    if (!m_window) return UI_HANDLED;
    if (!m_dragging) return Dispatch(UIEV_TAP, 0, ui_PackPoint(x, y));

    const uint32_t now = fw_Ticks();
    int32_t rx = 0, ry = 0;
    ToScreen(x, y, &rx, &ry);
    ExceedsTapSlop(&rx, &ry);
    m_releaseX = rx;
    m_releaseY = ry;
    RecordSample(rx, ry, now);
    m_lastX = rx;
    m_lastY = ry;
    const uint32_t sinceLast = now - m_lastTime;
    const uint32_t sinceTurn = now - m_turnTime;
    const bool moving = sinceLast <= kFlickWindowMs &&
                        (m_sampleCount <= 5 || uint64_t(sinceLast) <= uint64_t(sinceTurn) * kFlickWindowMs / 1000);
    // A rest before the release still ends the drag with a zero flick.
    if (!moving) return Dispatch(UIEV_FLICK, 0, 0);
    if (sinceTurn == 0) return UI_HANDLED;
    int32_t vx = 0, vy = 0;
    ComputeFlickVelocity(m_sampleCount - m_turnSample, &vx, &vy);
    return Dispatch(UIEV_FLICK, ui_SignedWord(vx), ui_SignedWord(vy));
  }
  if (m_strokeMode) {
    m_strokeMode = 0;
    return Dispatch(UIEV_GESTURE_END, reinterpret_cast<uintptr_t>(m_strokeText.GetString()), 0);
  }
  return UI_HANDLED;
}

// ------------------------------------------------------------ velocity

void uiGestureTracker::RecordSample(int32_t x, int32_t y, uint32_t time) {
  const uint32_t elapsed = time - m_lastTime;
  if (elapsed == 0) return;
  Sample& s = m_samples[m_sampleCount % kSamples];
  s.x = x;
  s.y = y;
  s.time = time;
  s.speedX = int32_t(int64_t(x - m_lastX) * kSpeedUnitMs / int64_t(elapsed));
  s.speedY = int32_t(int64_t(y - m_lastY) * kSpeedUnitMs / int64_t(elapsed));
  ++m_sampleCount;
}

void uiGestureTracker::ComputeFlickVelocity(int32_t n, int32_t* vx, int32_t* vy) const {
  if (!vx || !vy) return;
  *vx = 0;
  *vy = 0;
  if (m_sampleCount <= 0) return;
  if (n > m_sampleCount) n = m_sampleCount;
  if (n > kSamples) n = kSamples;
  if (n < 1) return;
  int64_t sumX = 0, sumY = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Sample& s = m_samples[(m_sampleCount - n + i) % kSamples];
    sumX += int64_t(i + 1) * s.speedX;
    sumY += int64_t(i + 1) * s.speedY;
  }
  const int64_t divisor = 1 + int64_t(n) * (n + 1) / 2;
  *vx = int32_t(sumX / divisor);
  *vy = int32_t(sumY / divisor);
}

// ------------------------------------------------------------ others

fwResult uiGestureTracker::PostDoubleTap() {
  m_pressed = 0;
  if (m_window) Dispatch(UIEV_DOUBLE_TAP, 0, 0);
  return UI_HANDLED;
}

fwResult uiGestureTracker::OnLongPressTimer(void* context) {
  auto* tracker = static_cast<uiGestureTracker*>(context);
  if (!tracker) return FW_OK;
  tracker->StopTimer();
  if (tracker->m_window) tracker->Dispatch(UIEV_LONG_PRESS, 0, ui_PackPoint(tracker->m_rawPressX, tracker->m_rawPressY));
  return FW_OK;
}
