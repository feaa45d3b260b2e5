/*
 * Computes how far a flick still has to scroll and hands that distance out in steps. A caller
 * resets the record at a press, starts it with the release velocity and then asks for one step at
 * a time; each step leaves the distance to move in stepX and stepY and updates the remaining
 * distances. The two axes run independently through the same helpers, which work on magnitudes in
 * 64 bits and put the sign back at the end. No clock is read here, so lastStepTime and
 * stepInterval are for the caller to apply.
 */
#include "ui/toolkit/uiKineticScroll.h"

#include "framework/fwWrappers.h"

namespace {

constexpr int32_t kDefaultDecayPercent = 90;
constexpr int32_t kDefaultStepInterval = 30;
constexpr int32_t kDefaultMaxSpeed = 1500;
constexpr int32_t kBouncePercent = 30;

// The sign of a value, a zero counting as positive.
int32_t SignOf(int64_t v) { return v < 0 ? -1 : 1; }
int64_t Magnitude(int64_t v) { return v < 0 ? -v : v; }

int32_t Clamp(int64_t v, int64_t limit) {
  if (v > limit) return int32_t(limit);
  if (v < -limit) return int32_t(-limit);
  return int32_t(v);
}

// One axis of the decelerating step.
void DecelerateAxis(int32_t* remaining, int32_t* step, int64_t m, int64_t p) {
  const int64_t r = *remaining;
  const int32_t s = SignOf(r);
  // With a maximum step of 48 and decay 90, a distance of 300 leaves 252, which is at least 43, so
  // a full step is taken.
  if (Magnitude(r) - m >= p * m / 100) {
    *step = int32_t(m * s);
    *remaining = int32_t(r - *step);
  } else {
    // In the tail the remaining distance is set to the step just taken, so each step is p percent
    // of the one before. From 48 the steps are 43, 38, 34 and so on, and truncation brings them to
    // 0.
    int64_t part = p * Magnitude(r) / 100;
    if (part > m) part = m;
    *step = int32_t(part * s);
    *remaining = *step;
  }
}

// One axis of the bounce: 30 percent of the target, within the maximum step,
// at least one pixel.
void BounceAxis(int32_t target, int32_t* remaining, int32_t* step, int64_t m) {
  int64_t r = target;
  *remaining = target;
  if (Magnitude(r) == 0) return;
  const int32_t s = SignOf(r);
  int64_t size = Magnitude(r * kBouncePercent / 100);
  if (size > m) size = m;
  // Short targets would truncate to 0 and never move; a target of 2 gives 1.
  if (size < 1) size = 1;
  *step = int32_t(size * s);
  *remaining = int32_t(r - *step);
}

// Overshoots the target once the rest is within one maximum step. With p 90 a rest of 20 gives a
// step of 38 and leaves -18, the next step is -34 and leaves 16. Such a step may exceed m.
void SpringAxis(int32_t* remaining, int32_t* step, int64_t m, int64_t p) {
  const int64_t r = *remaining;
  const int32_t s = SignOf(r);
  if (Magnitude(r) > m) {
    *step = int32_t(m * s);
    *remaining = int32_t(s * (Magnitude(r) - m));
  } else {
    *step = int32_t((p + 100) * Magnitude(r) / 100 * s);
    *remaining = int32_t(-(p * r / 100));
  }
}

void ThirdAxis(int32_t* remaining, int32_t* step, int64_t m) {
  const int64_t r = *remaining;
  if (Magnitude(r) == 0) {
    *step = 0;
    return;
  }
  const int32_t s = SignOf(r);
  int64_t size = Magnitude(r / 3);
  if (size > m) size = m;
  // The minimum of one pixel lets the scroll end: a rest of 2 would otherwise give 0 for good.
  if (size < 1) size = 1;
  *step = int32_t(size * s);
  *remaining = int32_t(r - *step);
}

}  // namespace

void ui_ResetKineticScroll(uiKineticScroll* record, int32_t clientWidth, int32_t clientHeight) {
  if (!record) return;
  *record = uiKineticScroll{};
  record->decayPercent = kDefaultDecayPercent;
  record->maxStepX = clientWidth * 10 / 100;
  record->maxStepY = clientHeight * 10 / 100;
  record->stepInterval = kDefaultStepInterval;
  record->maxSpeedX = kDefaultMaxSpeed;
  record->maxSpeedY = kDefaultMaxSpeed;
  record->stepMode = UI_KINETIC_DECELERATE;
}

void ui_SnapScrollDirection(int32_t* x, int32_t* y) {
  if (!x || !y) return;
  const int64_t sx = SignOf(*x), sy = SignOf(*y);
  const int64_t ax = Magnitude(*x), ay = Magnitude(*y);
  if (ay <= ax) {
    // (100, -60) becomes (100, -100), as 100 is at most 120; (100, 40) becomes (100, 0).
    if (ax <= 2 * ay) {
      *x = int32_t(ax * sx);
      *y = int32_t(ax * sy);
    } else {
      *x = int32_t(ax * sx);
      *y = 0;
    }
  } else if (ay <= 2 * ax) {
    *x = int32_t(ay * sx);
    *y = int32_t(ay * sy);
  } else {
    *x = 0;
    *y = int32_t(ay * sy);
  }
}

int ui_InitKineticScroll(int32_t vx, int32_t vy, int32_t percent, uiKineticScroll* record) {
  if (!record) return 1;
  ui_SnapScrollDirection(&vx, &vy);
  const int64_t cx = Clamp(vx, Magnitude(record->maxSpeedX));
  const int64_t cy = Clamp(vy, Magnitude(record->maxSpeedY));
  // The distance grows with the square of the speed and keeps its sign: 1000 gives 1000, -500
  // gives -250, and below 32 it is 0.
  int32_t remainingX = int32_t(cx * Magnitude(cx) / 1000);
  int32_t remainingY = int32_t(cy * Magnitude(cy) / 1000);
  const float factor = float(fw_Pow(double(percent) * 0.01, 0.5));
  record->remainingX = int32_t(float(remainingX) * factor);
  record->remainingY = int32_t(float(remainingY) * factor);
  // The maximum steps are scaled in place, so a second start without a reset scales them again.
  // Percent 25 halves them.
  record->maxStepX = int32_t(float(record->maxStepX) * factor);
  record->maxStepY = int32_t(float(record->maxStepY) * factor);
  return 1;
}

void ui_KineticStepDecelerate(uiKineticScroll* record) {
  if (!record) return;
  DecelerateAxis(&record->remainingX, &record->stepX, record->maxStepX, record->decayPercent);
  DecelerateAxis(&record->remainingY, &record->stepY, record->maxStepY, record->decayPercent);
}

void ui_KineticStepBounce(uiKineticScroll* record) {
  if (!record) return;
  ui_KineticStepDecelerate(record);
  // An axis with a target replaces its decelerating step; the other keeps it. The targets are only
  // read here, so the caller has to change them between steps.
  if (record->bounceX != 0) BounceAxis(record->bounceX, &record->remainingX, &record->stepX, record->maxStepX);
  if (record->bounceY != 0) BounceAxis(record->bounceY, &record->remainingY, &record->stepY, record->maxStepY);
}

void ui_KineticStepSpring(uiKineticScroll* record) {
  if (!record) return;
  // With nothing left no step may linger from the previous call.
  record->stepX = 0;
  record->stepY = 0;
  if (record->remainingX == 0 && record->remainingY == 0) return;
  SpringAxis(&record->remainingX, &record->stepX, record->maxStepX, record->decayPercent);
  SpringAxis(&record->remainingY, &record->stepY, record->maxStepY, record->decayPercent);
}

void ui_KineticStepThird(uiKineticScroll* record) {
  if (!record) return;
  ThirdAxis(&record->remainingX, &record->stepX, record->maxStepX);
  ThirdAxis(&record->remainingY, &record->stepY, record->maxStepY);
}

int ui_StepKineticScroll(uiKineticScroll* record) {
  if (!record) return 1;
  switch (record->stepMode) {
    case UI_KINETIC_DECELERATE: ui_KineticStepDecelerate(record); break;
    case UI_KINETIC_BOUNCE: ui_KineticStepBounce(record); break;
    case UI_KINETIC_SPRING: ui_KineticStepSpring(record); break;
    case UI_KINETIC_THIRD: ui_KineticStepThird(record); break;
    default:
      // An unknown mode stops the motion but keeps the remaining distances.
      record->stepX = 0;
      record->stepY = 0;
      break;
  }
  return 1;
}
