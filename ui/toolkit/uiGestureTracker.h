// The gesture tracker of a toolkit window: turns the window's raw pointer
// input into toolkit gesture events, dispatched to the window at once: a tap
// (UIEV_TAP), drags by a distance (UIEV_DRAG), a flick with the release
// velocity (UIEV_FLICK), a long press after 1000 ms on a middleware timer
// (UIEV_LONG_PRESS) and a double tap (UIEV_DOUBLE_TAP). A client may switch
// it to stroke mode before a press: the press then records a stroke of the
// letters U, D, L and R (UIEV_GESTURE_POINT, UIEV_GESTURE_STROKE,
// UIEV_GESTURE_END) instead.
//
// Positions handed in are window content positions; the tracker works in
// screen positions (content position - scroll position + the window's
// screen origin). A press must leave a 20-pixel slop on an axis before that
// axis moves. Every elapsed time is an unsigned difference of 32-bit ticks,
// so the tick count may wrap. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"
#include "framework/fwString.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimerHandle.h"

class uiWindow;

class uiGestureTracker {
 public:
  static constexpr int kSamples = 10;
  static constexpr int32_t kSlop = 20;
  static constexpr uint32_t kLongPressMs = 1000;
  static constexpr uint32_t kFlickWindowMs = 300;  // a release later than this after the last move is a rest
  static constexpr int32_t kStrokeBox = 15;        // half the side of the stroke box

  struct Sample {
    int32_t x;
    int32_t y;
    uint32_t time;
    int32_t speedX;  // pixels per 250 ms since the previous sample
    int32_t speedY;
  };

  explicit uiGestureTracker(uiWindow* window = nullptr) : m_window(window) {}
  virtual ~uiGestureTracker();
  uiGestureTracker(const uiGestureTracker&) = delete;
  uiGestureTracker& operator=(const uiGestureTracker&) = delete;

  // UI_HANDLED, in stroke mode UI_HANDLED_SUCCESS.
  fwResult OnPointerDown(int32_t x, int32_t y);
  // UI_HANDLED_SUCCESS when a drag or stroke event was sent, FW_OK inside the
  // slop, UI_HANDLED when not pressed.
  fwResult OnPointerMove(int32_t x, int32_t y);
  // The result of the event dispatched, or UI_HANDLED.
  fwResult OnPointerUp(int32_t x, int32_t y);
  // Applies the slop to a screen position: an axis still inside it keeps the
  // last position. True once either axis has left it.
  bool ExceedsTapSlop(int32_t* x, int32_t* y);
  // The weighted release velocity of the last n samples.
  void ComputeFlickVelocity(int32_t n, int32_t* vx, int32_t* vy) const;
  void RecordSample(int32_t x, int32_t y, uint32_t time);
  // Dispatches UIEV_DOUBLE_TAP (all parameters 0) and clears pressed.
  fwResult PostDoubleTap();
  // The long-press timer's callback (context = the tracker).
  static fwResult OnLongPressTimer(void* context);
  void StopTimer();

  uiWindow* Window() const { return m_window; }
  void SetWindow(uiWindow* window) { m_window = window; }
  // Set by a client before a press: that press records a stroke.
  void SetStrokeMode(bool on) { m_strokeMode = on ? 1 : 0; }
  bool StrokeMode() const { return m_strokeMode != 0; }
  const char* StrokeText() const { return m_strokeText.GetString(); }
  bool IsPressed() const { return m_pressed != 0; }
  bool IsDragging() const { return m_dragging != 0; }
  void ClearPressed() { m_pressed = 0; }
  int32_t SampleCount() const { return m_sampleCount; }
  const Sample& SampleAt(int index) const { return m_samples[index % kSamples]; }
  int32_t TurnSample() const { return m_turnSample; }
  bool HasTimer() const { return m_timer.IsRunning(); }

 private:
  // Marks the calls in progress: a handler of an event the tracker sends may
  // destroy the window and with it the tracker.
  struct LiveGuard {
    bool alive;
    LiveGuard* outer;
  };

  void ToScreen(int32_t x, int32_t y, int32_t* sx, int32_t* sy) const;
  fwResult Dispatch(uint32_t id, uintptr_t param1, uintptr_t param2);
  fwResult StrokeMove(int32_t x, int32_t y);

  uiWindow* m_window = nullptr;  // not owned
  uint8_t m_pressed = 0;
  uint8_t m_dragging = 0;
  int32_t m_lastX = 0, m_lastY = 0;
  uint32_t m_pressTime = 0;
  int32_t m_pressX = 0, m_pressY = 0;
  uint32_t m_lastTime = 0;
  int32_t m_currentX = 0, m_currentY = 0;
  int32_t m_releaseX = 0, m_releaseY = 0;
  uint32_t m_turnTime = 0;
  int32_t m_turnX = 0, m_turnY = 0;
  int32_t m_turnSample = 0;
  mwTimerHandle m_timer;
  Sample m_samples[kSamples] = {};
  int32_t m_sampleCount = 0;
  int32_t m_lastStrokeDirection = 0;  // 0 none, 1 up, 2 down, 3 left, 4 right
  int32_t m_candidateDirection = 0;
  int32_t m_candidateCount = 0;
  fwRect m_strokeBox;
  fwString m_strokeText;
  uint8_t m_strokeMode = 0;
  uint8_t m_slopPassedX = 0;
  uint8_t m_slopPassedY = 0;
  int32_t m_rawPressX = 0, m_rawPressY = 0;
  LiveGuard* m_guard = nullptr;
};
