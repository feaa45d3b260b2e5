// The on-screen pointer for devices without a pointing device: an arrow or
// hand image ("arrow.png", "hand.png") drawn straight onto the screen
// surface, moved by the arrow keys and clicked with the OK key. The
// middleware manager owns one from the first application start; while the
// event manager's pointer mode is 1 the manager hands every event to
// TranslateKeyEvent, which rewrites key events into pointer events at the
// pointer's position; near the edges of a scrollable window the pointer asks
// the window to scroll instead of moving. Its drawing saves the screen
// pixels under it and puts them back. Runs on the host's UI thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwTypes.h"
#include "middleware/services/mwTimerHandle.h"

class mwGraphicsContext;
class mwEventManager;
class mwMemoryStreamEx;
class mwWindow;

// Keys the pointer reads beyond the arrows (2049-2052) and KC_OK (2119).
constexpr uint32_t KC_POINTER_UP2 = 2064;    // like KC_UP while option 8 is 0
constexpr uint32_t KC_POINTER_DOWN2 = 2065;  // like KC_DOWN while option 8 is 0
constexpr uint32_t KC_UP_LEFT = 2115;
constexpr uint32_t KC_UP_RIGHT = 2116;
constexpr uint32_t KC_DOWN_LEFT = 2117;
constexpr uint32_t KC_DOWN_RIGHT = 2118;

class mwPointer {
 public:
  static constexpr const char* kArrowFile = "arrow.png";
  static constexpr const char* kHandFile = "hand.png";
  // Repeats from which a held key scrolls faster, and beyond which it moves
  // twice the step.
  static constexpr uint32_t kAccelerateRepeats = 11;
  static constexpr uint32_t kDoubleStepRepeats = 50;
  // Two presses closer than this (after an interval as short) set the fast flag.
  static constexpr uint32_t kFastMilliseconds = 51;
  // The margin kept from the right and bottom edges without a scroll bar.
  static constexpr int32_t kEdgeMargin = 5;

  // Starts at the centre of a screen of the given size.
  mwPointer(int32_t screenWidth, int32_t screenHeight);
  virtual ~mwPointer();
  mwPointer(const mwPointer&) = delete;
  mwPointer& operator=(const mwPointer&) = delete;

  // Rewrites key events into pointer events (the caller dispatches the
  // record afterwards whatever the answer); true when it was rewritten.
  bool TranslateKeyEvent(fwEvent* event);
  // Draws the pointer, growing the area (an empty one becomes the drawn
  // rectangle); 1 when drawn. Off or inactive: a held background is put
  // back in field mode and dropped; 0.
  int Draw(fwRect* area);
  // Puts the saved background back (mode 1: the field rectangles instead),
  // growing the area; 1 while the pointer is on (the background stays).
  int Erase(fwRect* area, int mode);
  // When on: 0, 2, 3 the arrow image, 1 the hand image (loaded on first use).
  void SetShape(int shape);
  // When on: moves to (x, y + top of the outermost pointer target's visible
  // rectangle) and tells the pointer target; -1 for either selects the arrow.
  void MoveTo(int32_t x, int32_t y);
  // Drops the graphics context (the screen surface was re-created); the
  // next draw makes a new one.
  void ResetGraphics();
  // When on: reads and decodes the file into the current image; 1 on success.
  int LoadImage(const char* name);
  // The event manager's pointer modes 1 and 2.
  void SwitchOn();
  void SwitchOff() { on = 0; }

  // The paint cycle's questions: moved since drawn, and the image's screen
  // rectangle cut by the root's client rectangle (empty without image).
  bool MovedSinceDrawn() const;
  fwRect ImageRect() const;

  // The shared steps (public for the event manager and checks).
  mwWindow* FindTarget(int flag);
  int IsActive(int fieldFlag);
  int32_t GetStep(uint32_t key, fwPoint* pair);
  int32_t ScrollStep(uint32_t key);
  bool Move(mwWindow* target, uint32_t key);

  // Limits of the settings the event manager relays.
  void SetStep(int32_t pixels) { step = pixels < 1 ? 12 : pixels; }
  void SetRepeatInterval(int32_t milliseconds) {
    repeatInterval = milliseconds < 10 ? 10 : (milliseconds > 1000 ? 1000 : milliseconds);
  }
  void SetDoubleClickInterval(int32_t milliseconds) {
    doubleClickInterval = milliseconds < 0 ? 0 : (milliseconds > 1000 ? 1000 : milliseconds);
  }
  // The list box sets it when it loses the focus; the text input sets and
  // clears skip-next-key around its native edit.
  void SetFieldSkip(bool flag) { fieldSkip = flag ? 1 : 0; }
  void SetSkipNextKey(bool flag) { skipNextKey = flag ? 1 : 0; }
  bool HasBackground() const { return m_background != nullptr; }
  bool DoubleClickArmed() const { return armed != 0; }

  uint32_t lastKey = 0;
  uint32_t lastKeyTime = 0;
  uint32_t repeatCount = 0;
  int32_t fast = 0;
  uint32_t previousInterval = 0xffff;
  int32_t step = 12;
  int32_t repeatInterval = 10;
  int32_t drawnX = 0;
  int32_t drawnY = 0;
  int32_t x = 0;
  int32_t y = 0;
  IBase* image = nullptr;       // the current one (arrow or hand)
  IBase* arrowImage = nullptr;  // one reference
  IBase* handImage = nullptr;   // one reference
  uint8_t on = 0;
  mwWindow* pressTarget = nullptr;  // not owned
  uint8_t fieldMode = 0;
  uint8_t charStep = 0;
  fwRect fieldA;
  fwRect fieldB;
  uint8_t fieldSkip = 0;
  uint8_t skipNextKey = 0;
  int32_t doubleClickInterval = 0;
  uint8_t lastState = 0;
  uint8_t armed = 0;
  uint8_t wasDouble = 0;
  uint8_t keptOption = 0;  // the manager's option MW_OPTION_KEPT_BY_POINTER

 private:
  static fwResult OnDoubleClickTimer(void* context);
  // The word of a position: x in the low, y in the high 16 bits.
  uintptr_t PositionWord() const;
  void SendState(uint8_t state, mwWindow* window);
  void UseArrow();
  int FieldRule();
  void DropBackground();
  void StopTimer();
  uint8_t Option(uint32_t id) const;
  // Makes the context when there is none and binds it to the screen surface.
  bool BindGraphics();

  mwMemoryStreamEx* m_backgroundBitmap = nullptr;
  mwGraphicsContext* m_graphics = nullptr;  // owned
  IBase* m_background = nullptr;            // one reference
  mwTimerHandle m_timer;
  uint8_t m_drawnOnce = 0;
};

// The visible rectangle of a window: its screen rectangle cut by the root
// window's screen rectangle.
fwRect mw_VisibleRect(mwWindow* window);
