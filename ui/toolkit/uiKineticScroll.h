// Kinetic scrolling: the record that a window (and the browser view, with its
// own parameters) drives step by step after a flick, the 45-degree snap of
// motion directions, the start of a scroll from a release velocity and the
// four step modes. Every percentage uses integer division truncated toward
// zero. UI thread only.
#pragma once

#include <cstdint>

// Fifteen signed 32-bit words, in this order.
struct uiKineticScroll {
  int32_t decayPercent;   // share of the remaining distance per step near the end; spring overshoot
  int32_t maxStepX;       // largest distance of one step
  int32_t maxStepY;
  uint32_t lastStepTime;  // tick count of the last step (compared as an unsigned difference)
  int32_t stepInterval;   // milliseconds between two steps
  int32_t remainingX;     // distance still to scroll
  int32_t remainingY;
  int32_t stepX;          // distance of the current step
  int32_t stepY;
  int32_t maxSpeedX;      // flick speed limit
  int32_t maxSpeedY;
  int32_t stepMode;       // UI_KINETIC_*
  int32_t bounceX;        // remaining bounce distance (UI_KINETIC_BOUNCE)
  int32_t bounceY;
  int32_t reserved;
};
static_assert(sizeof(uiKineticScroll) == 15 * sizeof(int32_t), "fifteen 32-bit words");

// Step modes.
constexpr int32_t UI_KINETIC_DECELERATE = 0;  // full steps, then ever smaller ones
constexpr int32_t UI_KINETIC_BOUNCE = 1;      // decelerate, then run the bounce targets back
constexpr int32_t UI_KINETIC_SPRING = 2;      // overshoot and swing back
constexpr int32_t UI_KINETIC_THIRD = 3;       // a third of the remaining distance per step

// The values a window starts every press with: decay 90, maximum steps a
// tenth of the client size, interval 30 ms, speed limits 1500, the rest 0.
void ui_ResetKineticScroll(uiKineticScroll* record, int32_t clientWidth, int32_t clientHeight);

// Snaps a motion within a factor of two of a diagonal to 45 degrees, and any
// other motion to its main axis (a zero counts as positive).
void ui_SnapScrollDirection(int32_t* x, int32_t* y);

// Starts a scroll from a release velocity (pixels per 250 ms): snapped,
// clamped to the speed limits, remaining distance v * |v| / 1000, and the
// remaining distances and maximum steps scaled by sqrt(percent / 100). 1.
int ui_InitKineticScroll(int32_t vx, int32_t vy, int32_t percent, uiKineticScroll* record);

// One step in the record's step mode: sets stepX/stepY and the remaining
// distances. 1.
int ui_StepKineticScroll(uiKineticScroll* record);

// The step modes one by one (ui_StepKineticScroll picks by stepMode).
void ui_KineticStepDecelerate(uiKineticScroll* record);
void ui_KineticStepBounce(uiKineticScroll* record);
void ui_KineticStepSpring(uiKineticScroll* record);
void ui_KineticStepThird(uiKineticScroll* record);
