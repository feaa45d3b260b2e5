/*
 * Turns key events into mouse events at the position of a software-drawn pointer, and paints that
 * pointer onto the screen. TranslateKeyEvent is the way in for keys: a direction key goes through
 * Move, GetStep and ScrollStep, where a window may scroll in place of the pointer moving, and the
 * OK key becomes a press, double click or release. Draw saves the pixels below the image before
 * painting it, and Erase puts them back at the place of the last save, so an old image has to be
 * erased before Draw saves at a new position. FieldRule connects the two halves: an OK press sets
 * fieldMode, which later decides whether Draw hides the pointer over an input window.
 */
#include "middleware/windows/mwPointer.h"

#include <algorithm>
#include <new>

#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCaret.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwGraphicsPort.h"
#include "middleware/windows/mwWindow.h"

namespace {

constexpr uint32_t kPassDefault = fw_ErrorPart(FW_E_EVT_PASS_DEF_HANDLER);
constexpr int32_t kListBoxKind = MW_KIND_LIST_BOX;
constexpr int32_t kMessageBoxKind = 6;

// Null until a manager exists, so callers test the result before using it.
mwEventManager* Shell() {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->Shell() : nullptr;
}

bool IsUp(uint32_t key) { return key == KC_UP || key == KC_POINTER_UP2; }
bool IsDown(uint32_t key) { return key == KC_DOWN || key == KC_POINTER_DOWN2; }
bool IsDiagonal(uint32_t key) { return key >= KC_UP_LEFT && key <= KC_DOWN_RIGHT; }
bool IsSecondUpDown(uint32_t key) { return key == KC_POINTER_UP2 || key == KC_POINTER_DOWN2; }

uint32_t Now() {
  uint32_t ticks = 0;
  fw_GetTickCount(&ticks);
  return ticks;
}

fwSize SizeOf(IBase* image) {
  fwSize size(0, 0);
  mw_ImageSize(image, &size);
  return size;
}

}  // namespace

// A null window gives an empty rectangle; without a root window the screen rectangle is returned
// uncut.
fwRect mw_VisibleRect(mwWindow* window) {
  if (!window) return fwRect();
  mwEventManager* shell = window->EventManager() ? window->EventManager() : Shell();
  mwWindow* root = shell ? shell->RootWindow() : nullptr;
  return root ? window->ScreenRect().Intersect(root->ScreenRect()) : window->ScreenRect();
}

mwPointer::mwPointer(int32_t screenWidth, int32_t screenHeight) : x(screenWidth / 2), y(screenHeight / 2) {
}

// The timer goes first because its callback receives this object. The current image is only an
// alias of the arrow or hand slot, so it is cleared, not released.
mwPointer::~mwPointer() {
  StopTimer();
  DropBackground();
  image = nullptr;
  if (arrowImage) arrowImage->Release();
  if (handImage) handImage->Release();
  arrowImage = handImage = nullptr;
  delete m_graphics;
  m_graphics = nullptr;
}

void mwPointer::ResetGraphics() {
  delete m_graphics;
  m_graphics = nullptr;
}

// The context is made at the first draw, not with the pointer: binding the
// screen surface is for a started, drawing library.
bool mwPointer::BindGraphics() {
  if (!m_graphics) m_graphics = mw_NewScreenContext();
  return mw_BindScreen(m_graphics);
}

// Option ids count from one and the manager's index from zero, hence the subtraction. Without a
// manager every option reads as 0.
uint8_t mwPointer::Option(uint32_t id) const {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->GetOption(int(id) - 1) : 0;
}

// The mask keeps a negative x from spilling into y's half. Position (300, 200) gives 200 * 65536 +
// 300 = 13107500.
uintptr_t mwPointer::PositionWord() const {
  return uintptr_t((uint32_t(x) & 0xFFFFu) | (uint32_t(y) << 16));
}

void mwPointer::DropBackground() {
  // The pixel buffer came with a reference of its own.
  if (m_backgroundBitmap) m_backgroundBitmap->Release();
  m_backgroundBitmap = nullptr;
  if (m_background) m_background->Release();
  m_background = nullptr;
}

void mwPointer::StopTimer() {
  armed = 0;
  m_timer.Stop();
}

fwResult mwPointer::OnDoubleClickTimer(void* context) {
  // One shot: the interval passed without a second press.
  static_cast<mwPointer*>(context)->StopTimer();
  return MW_OK;
}

// ------------------------------------------------------------ images

void mwPointer::UseArrow() {
  // Loads nothing: while the arrow slot is empty the current image stays.
  if (arrowImage) image = arrowImage;
}

void mwPointer::SwitchOn() {
  // Must precede SetShape, which does nothing while the pointer is off.
  on = 1;
  SetShape(0);
}

void mwPointer::SetShape(int shape) {
  if (!on) return;
  IBase** slot = nullptr;
  const char* file = nullptr;
  if (shape == 0 || shape == 2 || shape == 3) {
    slot = &arrowImage;
    file = kArrowFile;
  } else if (shape == 1) {
    slot = &handImage;
    file = kHandFile;
  } else {
    return;
  }
  // A missing file keeps the previous image; it is tried again next time.
  if (!*slot) *slot = mw_LoadImageFile(file);
  if (*slot) image = *slot;
}

int mwPointer::LoadImage(const char* name) {
  if (!on) return 0;
  IBase* loaded = mw_LoadImageFile(name);
  if (!loaded) return 0;
  // The image joins the arrow or hand slot it stands for, so that it is
  // released with the pointer.
  IBase** slot = &arrowImage;
  // The slot is chosen before anything is released, and a failed load has already returned, so the
  // old image survives a bad file. With no current image the arrow slot is used.
  if (image && image == handImage) slot = &handImage;
  if (*slot) (*slot)->Release();
  *slot = loaded;
  image = loaded;
  return 1;
}

// ------------------------------------------------------------ targets

mwWindow* mwPointer::FindTarget(int flag) {
  // A capturing window wins in both modes. Flag 0 then climbs from the focus to its outermost
  // MWS_POINTERTARGET ancestor, or keeps the focus window if there is none; another flag searches
  // at the pointer's position for lastKey and falls back to the focus.
  mwEventManager* shell = Shell();
  if (!shell) return nullptr;
  if (mwWindow* capture = shell->CaptureWindow()) return capture;
  if (flag == 0) {
    mwWindow* focus = shell->FocusWindow();
    if (!focus) return nullptr;
    mwWindow* outer = nullptr;
    for (mwWindow* w = focus; w; w = w->Parent()) {
      if (w->Style() & MWS_POINTERTARGET) outer = w;
    }
    return outer ? outer : focus;
  }
  mwWindow* found = shell->FindScrollTarget(x, y, lastKey);
  return found ? found : shell->FocusWindow();
}

int mwPointer::IsActive(int fieldFlag) {
  mwEventManager* shell = Shell();
  mwWindow* focus = shell ? shell->FocusWindow() : nullptr;
  if (!focus) return 0;
  // FieldRule runs before the style test, so a call with the flag set can change fieldMode, fieldA
  // and fieldB even when the answer is 0.
  const int candidate = fieldFlag ? FieldRule() : 1;
  if ((focus->Style() & MWS_POINTERTARGET) && !mw_NativeEditActive(focus)) return candidate;
  return 0;
}

// Returns 1 to keep the pointer shown and 0 to have Draw hide it. Only three cases get past the
// first tests: a message box without fieldSkip, and, in field mode, a text input or a list box
// with a drop-down link. Those compute the parts of the drawn pointer that stick out of the
// window, for Erase to restore.
int mwPointer::FieldRule() {
  mwEventManager* shell = Shell();
  mwWindow* w = shell ? shell->FocusWindow() : nullptr;
  if (!w) return 1;
  const int32_t kind = w->Kind();
  if (kind == kMessageBoxKind) {
    if (fieldSkip) {
      fieldMode = 0;
      return 1;
    }
    fieldMode = 1;
  } else if (kind == kListBoxKind && (!fieldMode || !w->DropDown())) {
    return 1;
  } else if (kind == MW_KIND_TEXT_INPUT && !fieldMode) {
    return 1;
  } else if (kind != kListBoxKind && kind != MW_KIND_TEXT_INPUT) {
    fieldMode = 0;
    return 1;
  }
  const fwSize size = m_background ? SizeOf(m_background) : SizeOf(image);
  fwRect a(drawnX, drawnY, drawnX + size.width, drawnY + size.height);
  // A dropped-down list box goes on with the window it drops down from.
  if (kind == kListBoxKind) w = w->DropDown();
  const fwRect s = mw_BarTrimmedRect(w, mw_VisibleRect(w));
  const bool shown = w->Visible();
  // The image starts inside the window, so what sticks out lies to the right and below. With a 20
  // by 30 image drawn at (90, 40) and a trimmed window of (0, 0, 100, 50), fieldB becomes (101,
  // 40, 110, 51) and fieldA (90, 51, 110, 70).
  if (shown && w->ScreenRect().PtInRect(fwPoint(drawnX, drawnY))) {
    if (mw_NativeEditActive(w)) {
      fieldMode = 0;
    } else if (a.right > s.right) {
      fieldB = fwRect(s.right + 1, a.top, a.right, s.bottom + 1);
    }
    // Only the image's lower right corner is inside, so the part above the window is kept.
    a.top = s.bottom + 1;
  } else if (shown && w->ScreenRect().PtInRect(fwPoint(drawnX + size.width, drawnY + size.height))) {
    a.bottom = s.top - 1;
  }
  fieldA = a;
  fieldSkip = 0;
  return 0;
}

// ------------------------------------------------------------ movement

int32_t mwPointer::GetStep(uint32_t key, fwPoint* pair) {
  const uint32_t now = Now();
  // A change of key restarts the measurement. The large previousInterval means that two short
  // intervals must follow before fast can be set.
  if (key != lastKey) {
    lastKeyTime = now;
    previousInterval = 0xffff;
    fast = 0;
    repeatCount = 0;
    lastKey = key;
    if (pair) *pair = fwPoint(step, step);
    return step;
  }
  // Ticks wrap: the interval is an unsigned difference.
  const uint32_t interval = now - lastKeyTime;
  // Intervals of 40 and then 45 ms set fast on the second one. It stays set until the key changes
  // or is released.
  if (!fast && interval < kFastMilliseconds && previousInterval < kFastMilliseconds) fast = 1;
  previousInterval = interval;
  lastKeyTime = now;
  if (!pair) return ScrollStep(key);
  // Each axis is asked separately, so a window can scroll along one while the pointer moves along
  // the other. The steps travel in pair and the return value carries nothing.
  const bool left = key == KC_UP_LEFT || key == KC_DOWN_LEFT;
  const bool up = key == KC_UP_LEFT || key == KC_UP_RIGHT;
  pair->x = ScrollStep(left ? KC_LEFT : KC_RIGHT);
  pair->y = ScrollStep(up ? KC_UP : KC_DOWN);
  return 0;
}

void mwPointer::SendState(uint8_t state, mwWindow* window) {
  // Only changes are sent, so a held key announces its accelerated state once and the release ends
  // it once.
  if (state == lastState) return;
  lastState = state;
  mwEventManager* shell = Shell();
  if (!shell || !window) return;
  fwEvent event = {EV_POINTER_STATE, 0, state, PositionWord()};
  shell->SendEvent(window, &event);
}

// Returns the pixels the pointer itself should move, or 0 when a window took the scroll. Starting
// at the target and going up through its parents, it asks each MWS_POINTERTARGET window in whose
// outer third, on the side of the key, the pointer lies.
int32_t mwPointer::ScrollStep(uint32_t key) {
  mwWindow* target = FindTarget(1);
  mwEventManager* shell = Shell();
  if (!target || !shell || (Option(MW_OPTION_POINTER_NARROW_RIGHT) && IsSecondUpDown(key))) return step;
  const bool accelerating = repeatCount >= kAccelerateRepeats;
  const bool vertical = IsUp(key) || IsDown(key);
  if (!vertical && key != KC_LEFT && key != KC_RIGHT) return step;
  for (mwWindow* w = target; w; w = w->Parent()) {
    if (!(w->Style() & MWS_POINTERTARGET)) continue;
    const fwRect r = mw_VisibleRect(w);
    bool inThird = false;
    // With a top of 30 and a height of 300, KC_UP asks the window while y is at most 130.
    if (IsUp(key)) inThird = y <= r.top + r.Height() / 3;
    else if (IsDown(key)) inThird = y >= r.bottom - r.Height() / 3;
    else if (key == KC_LEFT) inThird = x <= r.left + r.Width() / 3;
    else inThird = x >= r.right - r.Width() / 3;
    if (!inThird) continue;
    int32_t dx = 0, dy = 0;
    if (vertical) {
      dy = step;
      if (accelerating) {
        int32_t height = 0;
        w->GetClientHeight(0, &height);
        // A long hold scrolls up to six steps but no more than a third of the client height: step
        // 12 and height 150 give min(72, 50) = 50.
        dy = std::min(6 * step, height / 3);
      }
    } else {
      dx = step;
      if (accelerating) {
        int32_t width = 0;
        w->GetClientWidth(0, &width);
        dx = std::min(6 * step, width / 3);
      }
    }
    if (accelerating) {
      UseArrow();
      SendState(1, w);
    }
    if (IsUp(key)) dy = -dy;
    if (key == KC_LEFT) dx = -dx;
    fwEvent event = {EV_POINTER_SCROLL, 0, uintptr_t(accelerating ? 1 : 0),
                     uintptr_t((uint32_t(dx) & 0xFFFFu) | (uint32_t(dy) << 16))};
    // The window is held across the event because the loop still reads its parent afterwards.
    mwHold<mwWindow> hold(w);
    // This answer means the window took the scroll; after a different one the search goes on with
    // the parents.
    if (fw_ErrorPart(shell->SendEvent(w, &event)) == kPassDefault) return 0;
  }
  return repeatCount > kDoubleStepRepeats ? 2 * step : step;
}

// Changes x and y and returns true if no edge was hit. On false the position may still have
// changed, up to the limit. A scroll that made the step 0 still returns true away from the edges,
// so the caller goes on to report a mouse move.
bool mwPointer::Move(mwWindow* target, uint32_t key) {
  if (!target || !IsActive(0)) return false;
  if (IsSecondUpDown(key) &&
      (Option(MW_OPTION_POINTER_NARROW_RIGHT) || Option(MW_OPTION_POINTER_UPDOWN_KEYS))) {
    return false;
  }
  mwEventManager* shell = Shell();
  int32_t barWidth = 8;
  if (shell) shell->GetDefaultScrollBarWidth(&barWidth);
  // A bar on that side widens the margin to its own width. Without one, a bottom of 200 stops y at
  // 195.
  const int32_t bottomMargin = target->HorizontalBar() ? barWidth : kEdgeMargin;
  const int32_t rightMargin = target->VerticalBar() ? barWidth : kEdgeMargin;
  const fwRect r = mw_VisibleRect(target);
  bool edge = false;
  auto limitUp = [&] {
    if (y < r.top) y = r.top, edge = true;
  };
  auto limitDown = [&] {
    if (y >= r.bottom - bottomMargin) y = r.bottom - bottomMargin, edge = true;
  };
  auto limitLeft = [&] {
    if (x < r.left) x = r.left, edge = true;
  };
  auto limitRight = [&] {
    if (Option(MW_OPTION_POINTER_NARROW_RIGHT) == 1 && image) {
      const fwSize size = SizeOf(image);
      // Moves the limit left by the image's width: a right edge of 240 and a width of 16 cap x at
      // 225. This cap does not itself count as hitting the edge.
      x = std::min(x, r.right - size.width + 1);
    }
    if (x >= r.right - rightMargin) x = r.right - rightMargin, edge = true;
  };
  if (IsUp(key)) {
    y -= GetStep(key, nullptr);
    limitUp();
  } else if (IsDown(key)) {
    y += GetStep(key, nullptr);
    limitDown();
  } else if (key == KC_LEFT) {
    x -= GetStep(key, nullptr);
    limitLeft();
  } else if (key == KC_RIGHT) {
    x += GetStep(key, nullptr);
    limitRight();
  } else if (IsDiagonal(key)) {
    fwPoint pair(0, 0);
    GetStep(key, &pair);
    const bool left = key == KC_UP_LEFT || key == KC_DOWN_LEFT;
    const bool up = key == KC_UP_LEFT || key == KC_UP_RIGHT;
    x += left ? -pair.x : pair.x;
    y += up ? -pair.y : pair.y;
    if (left) limitLeft();
    else limitRight();
    if (up) limitUp();
    else limitDown();
  } else {
    return false;
  }
  return !edge;
}

void mwPointer::MoveTo(int32_t newX, int32_t newY) {
  mwEventManager* shell = Shell();
  if (!on || !shell) return;
  if (newX == -1 || newY == -1) {
    UseArrow();
    return;
  }
  mwWindow* start = shell->CaptureWindow() ? shell->CaptureWindow() : shell->FocusWindow();
  mwWindow* outer = nullptr;
  for (mwWindow* w = start; w; w = w->Parent()) {
    if (w->Style() & MWS_POINTERTARGET) outer = w;
  }
  x = newX;
  y = newY + (outer ? mw_VisibleRect(outer).top : 0);
  // Looked up after x and y are set, since this search goes by the pointer's position.
  if (mwWindow* target = FindTarget(1)) {
    fwEvent moved = {EV_POINTER_MOVED, 0, 0, PositionWord()};
    mwHold<mwWindow> hold(target);
    shell->SendEvent(target, &moved);
  }
}

// ------------------------------------------------------------ keys

bool mwPointer::TranslateKeyEvent(fwEvent* event) {
  if (!event) return false;
  const uint32_t id = event->id;
  const uint32_t key = uint32_t(event->param1);
  const bool pointerKey = (key >= KC_UP && key <= KC_RIGHT) || (key >= KC_UP_LEFT && key <= KC_OK) ||
                          (IsSecondUpDown(key) && !Option(MW_OPTION_POINTER_UPDOWN_KEYS));
  if (id == EV_CHAR) {
    // A character that arrives with no key recorded supplies lastKey, which the target search and
    // GetStep read.
    if (lastKey == 0) lastKey = key;
  } else if (!((id == EV_KEY_DOWN || id == EV_KEY_UP) && pointerKey)) {
    return false;
  }
  if (!image || !on) return false;
  mwWindow* target = FindTarget(0);
  mwManager* manager = mw_PeekManager();

  if (id == EV_KEY_DOWN) {
    lastKey = key;
    if (key == KC_OK) {
      UseArrow();
      fieldMode = 1;
      fieldA.SetRectEmpty();
      fieldB.SetRectEmpty();
      // Kept only to be compared at the release, never dereferenced, so the window may be gone by
      // then.
      pressTarget = target;
      if (!IsActive(0)) {
        // The press stays a key event, so the matching release must stay one too.
        skipNextKey = 1;
        return false;
      }
      // Read before StopTimer clears armed. The release checks it so as not to arm again after a
      // double click, which makes a third press a single one.
      wasDouble = armed;
      if (!armed) {
        event->id = EV_MOUSE_DOWN;
      } else {
        StopTimer();
        event->id = EV_MOUSE_DBLCLK;
      }
      event->param2 = PositionWord();
      return true;
    }
    // A direction key between two OK presses breaks the double click.
    StopTimer();
    fieldMode = 0;
    // Until the key has repeated often enough to accelerate, the window under the pointer may
    // place the pointer itself. If it gives the pass-default answer and the point read back lies
    // in its visible rectangle, the pointer jumps there and the key event stays as it was.
    if (IsActive(0) && repeatCount < kAccelerateRepeats) {
      mwEventManager* shell = Shell();
      mwWindow* root = shell ? shell->RootWindow() : nullptr;
      mwWindow* under = root ? root->FindScrollTargetAt(x, y) : nullptr;
      if (under) {
        fwEvent offer = {EV_POINTER_KEY, 0, key, PositionWord()};
        mwHold<mwWindow> hold(under);
        if (fw_ErrorPart(shell->SendEvent(under, &offer)) == kPassDefault) {
          const fwPoint to = mwPointerInput::Of(offer).ContentPoint();
          if (mw_VisibleRect(under).PtInRect(to)) {
            x = to.x;
            y = to.y;
            return false;
          }
        }
      }
    }
    if (!Move(target, key)) return false;
    event->id = EV_MOUSE_MOVE;
    event->reserved = fast ? EV_SOURCE_POINTER : 0;
    event->param2 = PositionWord();
    return true;
  }

  if (id == EV_CHAR) {
    ++repeatCount;
    // Every second character moves the pointer: the first sets charStep, the next one moves and
    // clears it. After a failed move charStep stays set, so the following character tries again.
    if (charStep && Move(target, key)) {
      fwEvent move = {EV_MOUSE_MOVE, EV_SOURCE_POINTER, key, PositionWord()};
      if (manager) manager->HandleEvent(nullptr, &move);
      charStep = 0;
    } else {
      charStep = 1;
    }
    return false;
  }

  // EV_KEY_UP
  lastKey = 0;
  // Ends the accelerated state that ScrollStep announced.
  if (lastState != 0) SendState(0, target);
  StopTimer();
  if (skipNextKey) {
    skipNextKey = 0;
    return false;
  }
  // After repeats or fast presses a last move without the source mark reports where the pointer
  // came to rest. It has to come before the counters are reset below.
  if ((repeatCount || fast) && key != KC_OK) {
    fwEvent move = {EV_MOUSE_MOVE, 0, key, PositionWord()};
    if (manager) manager->HandleEvent(nullptr, &move);
  }
  charStep = 0;
  fast = 0;
  repeatCount = 0;
  if (key == KC_OK) {
    // If focus or capture went to another target during the press, no mouse release is made.
    if (target != pressTarget) return false;
    event->id = EV_MOUSE_UP;
    event->param2 = PositionWord();
    // Only a single press arms the timer; an interval of 0 turns double clicks off.
    if (wasDouble) {
      wasDouble = 0;
    } else if (doubleClickInterval > 0) {
      m_timer.Start(uint32_t(doubleClickInterval), &OnDoubleClickTimer, this, 0);
      armed = 1;
    }
    return true;
  }
  if (IsActive(0)) {
    // Clearing the id uses up the release of a direction key while the pointer is active.
    event->id = 0;
    return true;
  }
  return false;
}

// ------------------------------------------------------------ drawing

bool mwPointer::MovedSinceDrawn() const { return !m_drawnOnce || drawnX != x || drawnY != y; }

fwRect mwPointer::ImageRect() const {
  const fwSize size = SizeOf(image);
  if (size.width <= 0 || size.height <= 0) return fwRect();
  fwRect r(x, y, x + size.width, y + size.height);
  mwEventManager* shell = Shell();
  if (mwWindow* root = shell ? shell->RootWindow() : nullptr) r = r.Intersect(root->ScreenRect());
  return r;
}

int mwPointer::Draw(fwRect* area) {
  if (!image) return 0;
  if (!on || !IsActive(1)) {
    if (m_background) {
      // Outside field mode the saved pixels are dropped without being drawn back.
      if (fieldMode) Erase(area, 1);
      DropBackground();
    }
    return 0;
  }
  const fwSize size = SizeOf(image);
  if (size.width <= 0 || size.height <= 0) return 0;
  if (!BindGraphics()) return 0;
  fwRect r(x, y, x + size.width, y + size.height);
  if (m_background) {
    const fwSize held = SizeOf(m_background);
    // A saved area of another size cannot serve the new image, for instance after a change from
    // arrow to hand.
    if (held.width != size.width || held.height != size.height) DropBackground();
  }
  if (!m_background) {
    m_background = mw_NewBackground(size.width, size.height, &m_backgroundBitmap);
    m_drawnOnce = 0;  // nothing saved yet
  }
  const bool meets = area && !r.Intersect(*area).IsRectEmpty();
  // If the pointer has not moved and the area misses it, its image is still on the screen, and
  // saving now would store the pointer in its own background.
  if ((meets || MovedSinceDrawn()) && m_backgroundBitmap) {
    drawnX = x;
    drawnY = y;
    m_drawnOnce = 1;
    if (r.left >= 0 && r.top >= 0 && r.right >= 0 && r.bottom >= 0) {
      mw_SaveScreen(m_graphics, r, m_backgroundBitmap);
    }
  }
  const fwRect popped = mw_DrawClipped(m_graphics, image, r, fwPoint(x, y));
  if (area) {
    if (area->IsRectEmpty()) *area = popped;
    else area->UnionWith(popped);
  }
  // The skip lasts until the pointer has been drawn once.
  fieldSkip = 0;
  return 1;
}

int mwPointer::Erase(fwRect* area, int mode) {
  if (!m_background) return 0;
  const fwSize size = SizeOf(m_background);
  if (BindGraphics()) {
    for (;;) {
      // Uses the position of the last save, since x and y may have moved on.
      fwRect r(drawnX, drawnY, drawnX + size.width, drawnY + size.height);
      // A top of 0 marks a field rectangle as unset; the whole image area is then restored.
      if (mode == 1 && fieldA.top != 0) r = fieldA;
      if (area) {
        if (area->IsRectEmpty()) *area = r;
        else area->UnionWith(r);
      }
      // The origin stays at the drawn position even when r is only a part, so each pixel returns
      // to where it was taken from.
      mw_DrawClipped(m_graphics, m_background, r, fwPoint(drawnX, drawnY));
      if (fieldB.top == 0) break;
      // The second rectangle takes the first one's place and is then emptied, which ends the loop
      // after at most two passes.
      fieldA = fieldB;
      fieldB.SetRectEmpty();
    }
  }
  if (on) return 1;
  DropBackground();
  return 0;
}
