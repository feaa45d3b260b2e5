/*
 * Stands between the window procedure and the engine's events. Host messages first pass a filter
 * that updates the active flag, drops what the engine should not see and posts the rest; a second
 * step turns a posted record into an event, and a reverse step sends or posts events to a window
 * as messages. Both directions use small lookup tables after their special cases. The filter, the
 * translation and the setters share file-level state for the pointer gesture, the edit control's
 * focus and the lookup drain. Small port queries for client size, user agent and pending input
 * complete it.
 */
#include "framework/fwHostMessage.h"

#include <cstring>

#include "framework/fwStart.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwMessages.h"
#include "framework/port/fwSocket.h"
#include "platform/win32/win32.h"

const char FW_DEFAULT_USER_AGENT[] =
    "Mozilla/5.0 (Windows; U; Windows NT 5.1; ko-KR) AppleWebKit/525.26 (KHTML, like Gecko) Version/3.1 "
    "Safari/525.26";
// The array size counts the closing zero, so 112 characters make 113 bytes.
static_assert(sizeof FW_DEFAULT_USER_AGENT == 113, "the built-in user agent has 112 characters");
static_assert(sizeof FW_DEFAULT_USER_AGENT <= FW_USER_AGENT_SIZE);

namespace {

// Pointer moves closer than this to the button-down point on both axes are
// not worth an engine event; beyond the drag distance on either axis the
// gesture counts as a drag.
constexpr int kDeadZone = 10;
constexpr int kDragDistance = 30;

// The input method's "process key" and the lParam of its synthetic key-up.
constexpr WPARAM kProcessKey = 229;
constexpr uint32_t kProcessKeyUpLParam = 1u << 31;  // the transition bit
constexpr WPARAM kEndKey = 35;
// Edit-control kill-focus notification code.
constexpr uint32_t kEditKillFocus = 512;

// Set by a left button-down and read by later moves. Before the first press the reference point is
// (0, 0), so moves within 9 pixels of that corner on both axes are dropped.
fwGestureState g_gesture = {};
// While this is 1, losing the focus and timer ticks produce no engine event.
uint8_t g_editActive = 0;
// One-shot flag: a focus loss during editing sets it and the next WM_SETFOCUS clears it. Ending
// the edit does not clear it, so that next focus message is still swallowed.
uint8_t g_suppressNextFocus = 0;
fwLookupDrain g_lookupDrain = nullptr;

// One row shape serves the key tables and the message tables: `from` is searched, `to` is the
// answer.
struct KeyRow {
  uint32_t from;
  uint32_t to;
};

// Virtual keys with an engine key of their own; digits, letters and the
// numeric-pad digits are ranges handled in the function. The numeric pad's
// "+" and "-" are the zoom keys (a host sends them for Ctrl with "+", "="
// and "-" too).
constexpr KeyRow kVirtualToEngine[] = {
    {8, KC_BACKSPACE},  {13, KC_OK},       {16, KC_SHIFT},      {20, KC_CAPS},        {32, KC_SPACE},
    {35, KC_END},       {37, KC_LEFT},     {38, KC_UP},         {39, KC_RIGHT},       {40, KC_DOWN},
    {46, KC_DELETE},    {106, '*'},        {107, KC_ZOOM_IN},   {109, KC_ZOOM_OUT},      {110, KC_DECIMAL},
    {111, KC_DIVIDE},   {112, KC_SOFT_LEFT}, {113, KC_SOFT_RIGHT}, {115, KC_SOFT_RIGHT}, {186, KC_SEMICOLON},
    {187, KC_EQUALS},   {188, KC_COMMA},   {189, KC_MINUS},     {190, KC_PERIOD},     {191, KC_SLASH},
    {192, KC_BACKQUOTE}, {219, KC_LBRACKET}, {220, KC_BACKSLASH}, {221, KC_RBRACKET},   {222, KC_QUOTE},
    {166, KC_BROWSER_BACK}, {167, KC_BROWSER_FORWARD}, {33, KC_PAGE_UP}, {34, KC_PAGE_DOWN},
};

// Engine keys back to virtual keys; not the exact inverse of the table above
// (digits come back as numeric-pad digits).
constexpr KeyRow kEngineToVirtual[] = {
    {KC_UP, 38},      {KC_DOWN, 40},   {KC_LEFT, 37},  {KC_RIGHT, 39},   {KC_DELETE, 46},
    {KC_END, 35},     {KC_SOFT_LEFT, 112}, {KC_SOFT_RIGHT, 113}, {KC_SPACE, 32}, {KC_BACKSPACE, 8},
    {KC_COMMA, 188},  {KC_PERIOD, 190}, {KC_SHIFT, 16}, {KC_CAPS, 20},    {KC_MINUS, 189},
    {KC_EQUALS, 187}, {KC_SEMICOLON, 186}, {KC_SLASH, 191}, {KC_ADD, 107}, {KC_OK, 13},
    {KC_ZOOM_IN, 107}, {KC_ZOOM_OUT, 109}, {KC_BROWSER_BACK, 166}, {KC_BROWSER_FORWARD, 167},
    {KC_PAGE_UP, 33}, {KC_PAGE_DOWN, 34},
};

// Host messages with a plain event (param1 = wParam, param2 = lParam).
constexpr KeyRow kMessageToEvent[] = {
    {WM_CREATE, EV_CREATE},
    {WM_DESTROY, EV_DESTROY},
    {WM_SIZE, EV_SIZE},
    {WM_PAINT, EV_PAINT},
    {WM_COPYDATA, EV_COPYDATA},
    {WM_CHAR, EV_CHAR},
    {WM_HSCROLL, EV_SCROLL},
    {WM_VSCROLL, EV_SCROLL},
    {WM_MOUSEMOVE, EV_MOUSE_MOVE},
    {WM_LBUTTONDOWN, EV_MOUSE_DOWN},
    {WM_LBUTTONUP, EV_MOUSE_UP},
    {WM_LBUTTONDBLCLK, EV_MOUSE_DBLCLK},
    {WM_RBUTTONDOWN, EV_RBUTTON_DOWN},
    {WM_RBUTTONUP, EV_RBUTTON_UP},
    {WM_RBUTTONDBLCLK, EV_RBUTTON_DBLCLK},
    {WM_MOUSEWHEEL, EV_MOUSE_WHEEL},
    {WM_USER, EV_USER},
    {WM_CB_TIMING_PROBE, EV_TIMING_PROBE_IN},
    {WM_CB_BEFORE_NAVIGATION, EV_BEFORE_NAVIGATION},
    {WM_CB_NAVIGATION_COMPLETE, EV_NAVIGATION_COMPLETE},
    {WM_CB_FINALIZE, EV_EXIT_APP},
};

// Engine events that are sent to the host window as a message (wParam =
// param1, lParam = param2); key events and the posted ones are handled apart.
constexpr KeyRow kEventToMessage[] = {
    {EV_CREATE, WM_CREATE},
    {EV_DESTROY, WM_DESTROY},
    {EV_PAINT, WM_PAINT},
    {EV_SET_FOCUS, WM_SETFOCUS},
    {EV_SIZE, WM_SIZE},
    {EV_SCROLL, WM_HSCROLL},
    {EV_CHAR, WM_CHAR},
    {EV_MOUSE_DOWN, WM_LBUTTONDOWN},
    {EV_MOUSE_UP, WM_LBUTTONUP},
    {EV_MOUSE_DBLCLK, WM_LBUTTONDBLCLK},
    {EV_RBUTTON_DOWN, WM_RBUTTONDOWN},
    {EV_RBUTTON_UP, WM_RBUTTONUP},
    {EV_RBUTTON_DBLCLK, WM_RBUTTONDBLCLK},
    {EV_MOUSE_MOVE, WM_MOUSEMOVE},
    {EV_NOTIFY, WM_NOTIFY},
    {EV_TIMER, WM_TIMER},
    {EV_USER, WM_USER},
};

// Linear search in which the first match wins; null means the table has no row for the value.
template <size_t N>
const KeyRow* FindRow(const KeyRow (&table)[N], uint32_t from) {
  for (const KeyRow& row : table) {
    if (row.from == from) return &row;
  }
  return nullptr;
}

// The cast to a signed 16-bit value keeps coordinates left of or above the window negative: a low
// word of 0xFFFF gives -1, not 65535.
int16_t PointX(LPARAM lParam) { return int16_t(uint16_t(uint32_t(lParam) & 0xFFFFu)); }
int16_t PointY(LPARAM lParam) { return int16_t(uint16_t(uint32_t(lParam) >> 16)); }

// Subtracts as int, because two 16-bit coordinates can lie up to 65535 apart, which int16_t cannot
// hold.
int Distance(int16_t a, int16_t b) {
  int d = int(a) - int(b);
  return d < 0 ? -d : d;
}

fwResult Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  fwHostMessage record = {window, message, wParam, lParam};
  return fw_PostEvent(&record);
}

// True when the library is inactive or not started; the filter then drops the message and answers
// FW_PORT_OK.
bool Gated() {
  const fwLibraryState& s = fw_LibraryState();
  return !s.active || !s.started;
}

// Copies the text a WM_COPYDATA carries into the caller's buffer. The data
// come from another process: never read past cbData, never write past the
// buffer, and always end the copy with a zero.
bool CopyDataText(LPARAM lParam, char (&buffer)[FW_COPYDATA_BUFFER]) {
  // Clearing the whole buffer also supplies the terminator: at most size - 1 bytes are copied
  // below, so the last byte stays zero.
  std::memset(buffer, 0, sizeof buffer);
  const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (!cds || !cds->lpData) return false;
  size_t limit = cds->cbData;
  if (limit > sizeof buffer - 1) limit = sizeof buffer - 1;
  const char* text = static_cast<const char*>(cds->lpData);
  // The sender's text need not end in a zero. With cbData 5, the bytes "ab", zero, "xy" give n =
  // 2; five bytes without a zero give n = 5.
  const void* end = std::memchr(text, 0, limit);
  size_t n = end ? size_t(static_cast<const char*>(end) - text) : limit;
  std::memcpy(buffer, text, n);
  return true;
}

// Reads the flags after the message was handled, so a WM_ACTIVATE that has just set the active
// flag lets the drain run in the same call.
void DrainFinishedLookups() {
  const fwLibraryState& s = fw_LibraryState();
  if (g_lookupDrain && s.started && s.active) g_lookupDrain();
}

// The pointer rules: thin out moves near the button-down point, mark drags,
// and turn a double click during a drag into a button press. Returns false
// when the message is not posted.
bool ApplyPointerRules(UINT* message, LPARAM lParam) {
  int16_t x = PointX(lParam);
  int16_t y = PointY(lParam);
  switch (*message) {
    case WM_LBUTTONDOWN:
      g_gesture.downX = x;
      g_gesture.downY = y;
      g_gesture.dragging = 0;
      return true;
    case WM_MOUSEMOVE: {
      int dx = Distance(x, g_gesture.downX);
      int dy = Distance(y, g_gesture.downY);
      // Both axes must be inside the zone to drop the move: (9, 9) away is dropped, (10, 0) is
      // posted. The reference point outlives the button release, so later moves near it are still
      // thinned out.
      if (dx < kDeadZone && dy < kDeadZone) return false;
      // The comparison is strict: 30 pixels is not yet a drag, 31 is. Once set, the flag survives
      // a move back towards the start.
      if (!g_gesture.dragging && (dx > kDragDistance || dy > kDragDistance)) g_gesture.dragging = 1;
      return true;
    }
    case WM_LBUTTONUP:
      g_gesture.dragging = 0;
      return true;
    case WM_LBUTTONDBLCLK:
      // Rewrites the caller's message only; the reference point and the drag flag keep their
      // values.
      if (g_gesture.dragging) *message = WM_LBUTTONDOWN;
      return true;
    default:
      return true;
  }
}

bool IsPointerMessage(UINT message) {
  // The wheel message lies outside the contiguous range of move and button messages, so it needs
  // its own test.
  return (message >= WM_MOUSEMOVE && message <= WM_RBUTTONDBLCLK) || message == WM_MOUSEWHEEL;
}

}  // namespace

// ----------------------------------------------------------------- filter

fwResult fw_HandleHostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  fwLibraryState& s = fw_LibraryState();
  fwResult result = FW_PORT_OK;
  switch (message) {
    case WM_ACTIVATE:
      // The whole wParam is compared, so any value other than 0 and 1 leaves the flag as it was.
      // The message itself is not posted.
      if (wParam == 0) s.active = 0;
      else if (wParam == 1) s.active = 1;
      break;
    case WM_PAINT:
      if (!s.started) return FW_PORT_OK;
      // A paint needs only a started library. It turns the active flag on, which reopens the gate
      // for the messages after it.
      if (!s.active) s.active = 1;
      result = Post(window, message, wParam, lParam);
      break;
    case WM_COPYDATA: {
      char text[FW_COPYDATA_BUFFER];
      bool copied = CopyDataText(lParam, text);
      result = Post(window, message, wParam, copied ? reinterpret_cast<LPARAM>(text) : 0);
      SetForegroundWindow(reinterpret_cast<HWND>(reinterpret_cast<uintptr_t>(window) | 1u));
      break;
    }
    case WM_NOTIFY:
    case WM_USER:
    case WM_CB_SCREEN_CHANGED:
    case WM_TIMER:
    case WM_CB_TIMING_PROBE:
    case WM_CB_BEFORE_NAVIGATION:
    case WM_CB_NAVIGATION_COMPLETE:
    case WM_CB_FINALIZE:
      // Returning here also skips the drain, which loses nothing: it runs only when both flags are
      // set.
      if (Gated()) return FW_PORT_OK;
      result = Post(window, message, wParam, lParam);
      break;
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_CHAR:
      if (Gated()) return FW_PORT_OK;
      // The cast cuts lParam to 32 bits, so a sign-extended 64-bit value still matches.
      if (message == WM_KEYUP && wParam == kProcessKey && uint32_t(lParam) == kProcessKeyUpLParam) {
        return FW_PORT_OK;
      }
      // WM_CHAR must be left out of this test, because its wParam is a character code and 35 is
      // "#" there.
      if (message != WM_CHAR && wParam == kEndKey) return FW_PORT_OK;
      result = Post(window, message, wParam, lParam);
      break;
    case WM_CB_SOCKET_READY:
      // Socket readiness goes straight to the dispatcher, without the gate and without a posted
      // record.
      fw_SocketDispatch();
      break;
    default:
      if (IsPointerMessage(message)) {
        if (Gated()) return FW_PORT_OK;
        // The rules may change the message, so they work on a copy. A dropped move leaves the
        // result at FW_PORT_OK, and the caller cannot tell it from a posted one.
        UINT posted = message;
        if (ApplyPointerRules(&posted, lParam)) result = Post(window, posted, wParam, lParam);
      }
      break;
  }
  DrainFinishedLookups();
  return result;
}

// ------------------------------------------------------------ translation

fwResult fw_MessageToEvent(uintptr_t, const fwHostMessage* message, fwEvent* event) {
  if (!message || !event) return FW_PORT_FAIL;
  *event = fwEvent{};
  // The raw parameters are the default; cases below replace them where the event needs others. A
  // case that returns FW_PORT_OK without setting the id leaves it cleared, which is how a
  // swallowed message looks.
  event->param1 = message->wParam;
  event->param2 = uintptr_t(message->lParam);
  switch (message->message) {
    case WM_SETFOCUS:
      if (g_suppressNextFocus) {
        g_suppressNextFocus = 0;
        return FW_PORT_OK;
      }
      event->id = EV_GOT_FOCUS;
      return FW_PORT_OK;
    case WM_KILLFOCUS:
      // With editing on, WM_KILLFOCUS sets the one-shot flag and reports nothing, the next
      // WM_SETFOCUS clears it and reports nothing, and the one after that gives EV_GOT_FOCUS.
      if (g_editActive) {
        g_suppressNextFocus = 1;
        return FW_PORT_OK;
      }
      event->id = EV_LOST_FOCUS;
      return FW_PORT_OK;
    case WM_NOTIFY: {
      // lParam is read as a pointer here, so the NMHDR must still be alive when the record is
      // translated, not just when it was posted.
      const auto* header = reinterpret_cast<const NMHDR*>(message->lParam);
      if (header && header->code == kEditKillFocus) {
        event->id = EV_EDIT_KILLFOCUS;
        event->param1 = 0;
        event->param2 = 0;
      }
      return FW_PORT_OK;
    }
    case WM_KEYDOWN:
    case WM_KEYUP:
      event->id = message->message == WM_KEYDOWN ? EV_KEY_DOWN : EV_KEY_UP;
      // A key without an engine code still yields a key event, with param1 = 0.
      event->param1 = fw_VirtualKeyToEngineKey(uint32_t(message->wParam));
      return FW_PORT_OK;
    case WM_COMMAND:
      // The notification code sits in the high word of wParam, and lParam, the control's handle,
      // becomes param1.
      if (HIWORD(message->wParam) == kEditKillFocus) {
        event->id = EV_EDIT_KILLFOCUS;
        event->param1 = uintptr_t(message->lParam);
        event->param2 = 0;
      }
      return FW_PORT_OK;
    case WM_TIMER:
      if (!g_editActive) event->id = EV_TIMER;
      return FW_PORT_OK;
    case WM_CB_SCREEN_CHANGED:
      event->id = EV_SCREEN_CHANGED;
      event->param1 = 0;
      event->param2 = 0;
      return FW_PORT_OK;
    default:
      break;
  }
  // Messages with a case above never reach this table, so adding a row for one of them would have
  // no effect.
  if (const KeyRow* row = FindRow(kMessageToEvent, message->message)) {
    event->id = row->to;
    return FW_PORT_OK;
  }
  return FW_E_EVT_UNKNOWN_EVENT;
}

fwResult fw_EventToMessage(HWND window, const fwEvent* event) {
  if (!event) return FW_PORT_OK;
  WPARAM wParam = event->param1;
  LPARAM lParam = LPARAM(event->param2);
  switch (event->id) {
    case EV_KEY_DOWN:
      // SendMessageW returns only after the window procedure has handled the message, so the host
      // can run code inside this call.
      SendMessageW(window, WM_KEYDOWN, fw_EngineKeyToVirtualKey(uint32_t(wParam)), lParam);
      return FW_PORT_OK;
    case EV_KEY_UP:
      SendMessageW(window, WM_KEYUP, fw_EngineKeyToVirtualKey(uint32_t(wParam)), lParam);
      return FW_PORT_OK;
    case EV_TIMING_PROBE_OUT:
      // The probe goes to a window found by its title, not to `window`; when none is open, nothing
      // is sent.
      if (HWND probe = FindWindowW(nullptr, FW_TIMING_PROBE_WINDOW_TITLE)) {
        SendMessageW(probe, WM_CB_TIMING_PROBE, wParam, lParam);
      }
      return FW_PORT_OK;
    case EV_BEFORE_NAVIGATION:
      // The navigation events are posted, so this returns before the host window handles them.
      PostMessageW(window, WM_CB_BEFORE_NAVIGATION, wParam, lParam);
      return FW_PORT_OK;
    case EV_NAVIGATION_COMPLETE:
      PostMessageW(window, WM_CB_NAVIGATION_COMPLETE, wParam, lParam);
      return FW_PORT_OK;
    default:
      break;
  }
  // An event without a row is dropped, and the answer is still FW_PORT_OK.
  if (const KeyRow* row = FindRow(kEventToMessage, event->id)) SendMessageW(window, row->to, wParam, lParam);
  return FW_PORT_OK;
}

uint32_t fw_VirtualKeyToEngineKey(uint32_t virtualKey) {
  // 8 and 222 are the lowest and highest keys in the table; a new row outside them needs this
  // range widened. 0 means no engine key.
  if (virtualKey < 8 || virtualKey > 222) return 0;
  if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z')) return virtualKey;
  // Pad digits merge with the top-row digits: 101 becomes "0" + 5, that is "5".
  if (virtualKey >= 96 && virtualKey <= 105) return '0' + (virtualKey - 96);
  const KeyRow* row = FindRow(kVirtualToEngine, virtualKey);
  return row ? row->to : 0;
}

uint16_t fw_EngineKeyToVirtualKey(uint32_t engineKey) {
  // Digits do not survive a round trip: the top-row key 53 is engine key "5", which comes back as
  // 96 + 5 = 101, the pad key.
  if (engineKey >= '0' && engineKey <= '9') return uint16_t(96 + (engineKey - '0'));
  if (engineKey >= 'A' && engineKey <= 'Z') return uint16_t(engineKey);
  const KeyRow* row = FindRow(kEngineToVirtual, engineKey);
  // KC_ADD and KC_ZOOM_IN both give 107, which translates forward again as KC_ZOOM_IN.
  return row ? uint16_t(row->to) : 0;
}

fwResult fw_SocketNotifyToEvent(const fwHostMessage* message, fwEvent* event) {
  if (!message || !event) return FW_PORT_OK;
  event->param1 = 0;
  event->param2 = 0;
  uint32_t id = 0;
  // The value must match exactly; a combination such as 3 matches no case. The event then keeps
  // the id its caller put there, while both parameters are already 0.
  switch (uint32_t(message->lParam)) {
    case 1: id = EV_SOCKET_READABLE; break;
    case 2: id = EV_SOCKET_WRITABLE; break;
    case 16: id = EV_SOCKET_CONNECTED; break;
    case 32: id = EV_SOCKET_CLOSED; break;
    default: return FW_PORT_OK;
  }
  event->id = id;
  event->param1 = message->wParam;
  return FW_PORT_OK;
}

// ----------------------------------------------------------- port queries

namespace {
// Clears the rectangle first and reports failure, which the two size queries turn into 0.
bool ClientRect(RECT* r) {
  *r = RECT{};
  return GetClientRect(fw_LibraryState().portWindow, r) != FALSE;
}
}  // namespace

int32_t fw_GetClientWidth() {
  RECT r;
  return ClientRect(&r) ? r.right - r.left : 0;
}

int32_t fw_GetClientHeight() {
  RECT r;
  return ClientRect(&r) ? r.bottom - r.top : 0;
}

fwResult fw_GetDefaultUserAgent(char* buffer, size_t size) {
  if (!buffer || size == 0) return FW_PORT_FAIL;
  size_t n = sizeof FW_DEFAULT_USER_AGENT - 1;
  // Cuts the text to fit: a size of 10 gives "Mozilla/5" and the zero. The refusal of size 0 above
  // keeps size - 1 from wrapping round.
  if (n > size - 1) n = size - 1;
  std::memcpy(buffer, FW_DEFAULT_USER_AGENT, n);
  buffer[n] = 0;
  return FW_PORT_OK;
}

fwResult fw_IsMouseMessagePending(const fwEvent* event) {
  if (!event) return FW_FAIL;
  UINT message;
  switch (event->id) {
    case EV_MOUSE_DOWN: message = WM_LBUTTONDOWN; break;
    case EV_MOUSE_UP: message = WM_LBUTTONUP; break;
    case EV_MOUSE_MOVE: message = WM_MOUSEMOVE; break;
    default: return FW_FAIL;
  }
  MSG msg;
  // The same message as lower and upper bound limits the peek to that one kind. PM_NOREMOVE leaves
  // it in the queue for the normal loop, and the null window covers the windows of the calling
  // thread.
  return PeekMessageW(&msg, nullptr, message, message, PM_NOREMOVE) ? FW_OK : FW_FAIL;
}

fwResult fw_IsKeyReleasePending() {
  MSG msg;
  return PeekMessageW(&msg, nullptr, WM_KEYUP, WM_KEYUP, PM_NOREMOVE) ? FW_OK : FW_FAIL;
}

fwResult fw_PortGetSystemValue0(uintptr_t*) { return FW_PORT_FAIL; }
fwResult fw_PortGetSystemValue2(uintptr_t*) { return FW_PORT_FAIL; }
// Succeeds with the value 0, unlike the two queries above, and accepts a null out pointer.
fwResult fw_PortGetSystemValue8(uintptr_t* out) {
  if (out) *out = 0;
  return FW_PORT_OK;
}
fwResult fw_PortUnsupportedRequest(uintptr_t) { return FW_PORT_FAIL; }

// ------------------------------------------------------------------ state

void fw_SetEditActive(uint8_t active) { g_editActive = active ? 1 : 0; }
uint8_t fw_IsEditActive() { return g_editActive; }
// Replaces the earlier function; null turns the drain off.
void fw_SetFinishedLookupDrain(fwLookupDrain drain) { g_lookupDrain = drain; }
// Returns a copy, so a caller cannot change the live gesture through it.
fwGestureState fw_GetGestureState() { return g_gesture; }
// Also moves the reference point back to (0, 0), from which moves are measured until the next
// button-down.
void fw_ResetGestureState() { g_gesture = fwGestureState{}; }
