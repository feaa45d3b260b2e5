// The on-screen keyboard (see uiKeyboard.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/app/view/uiKeyboard.h"

#include <algorithm>
#include <memory>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/services/mwCharset.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiDeferredRelease.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiTextField.h"

namespace {

// Layout rectangles and metrics.
constexpr uint32_t kRectStrip = 327;
constexpr uint32_t kRectClose = 328;
// The WithStrip and Plain rectangles are alternatives: LoadGeometry and DrawBackground pick one of
// each pair by m_strip, so a change to one layout usually needs its twin checked too.
constexpr uint32_t kRectKeysWithStrip = 329;
constexpr uint32_t kRectKeysPlain = 330;
constexpr uint32_t kRectKeySize = 331;
constexpr uint32_t kRectTopEdgePlain = 332;
constexpr uint32_t kRectUpperWithStrip = 333;
constexpr uint32_t kRectUpperPlain = 334;
constexpr uint32_t kRectLowerWithStrip = 335;
constexpr uint32_t kRectLowerPlain = 336;
constexpr uint32_t kMetricKeyGap = 24;
constexpr uint32_t kMetricRowIndent = 27;
constexpr uint32_t kMetricRowFillRight = 28;
constexpr uint32_t kMetricShiftWidth = 29;
constexpr uint32_t kMetricDeleteWidth = 30;
constexpr uint32_t kMetricEnterWidth = 31;
constexpr uint32_t kMetricRowGap = 43;

// Background colours and images.
constexpr uint32_t kUpperFill = 0xa99e8a;
constexpr uint32_t kLowerFill = 0x92866f;
constexpr uint32_t kImageTopEdge = 401;
constexpr uint32_t kImageClose = 402;
constexpr uint32_t kImageCloseHeld = 403;
constexpr uint32_t kImageLineMiddle = 418;
constexpr uint32_t kImageLineLeft = 419;
constexpr uint32_t kImageLineRight = 420;

// Labels.
constexpr int32_t kLabelFontStyle = 9;
constexpr uint32_t kLabelColour = 0x50320f;
constexpr uint32_t kLabelPressed = 0xffffff;
constexpr uint32_t kCharacterColour = 0x43382c;
constexpr uint32_t kTextEnter = 511;
constexpr uint32_t kTextSpace = 512;
constexpr uint32_t kTextDotCom = 513;
constexpr uint32_t kTextSymbols = 514;
constexpr uint32_t kTextLetters = 516;

constexpr uint32_t kOpaque = 255;

// The first three rows of each page; row 4 follows from the variant.
const char16_t* const kPageRows[4][3] = {
    {u"qwertyuiop", u"asdfghjkl", u"\u0800zxcvbnm\u0801"},
    {u"QWERTYUIOP", u"ASDFGHJKL", u"\u0800ZXCVBNM\u0801"},
    {u"1234567890", u":;-_()@$&", u"\u0800.,!?/'\"\u0801"},
    {u"1234567890", u"{}<>[]#%*", u"\u0800~+='|^\\\u0801"},
};
// The lengths of these two rows, 3 and 6, are written out again in Build as fourCount, so adding a
// key here means changing the count there.
const char16_t kRowFour[] = {KBK_SYMBOLS, KBK_SPACE, KBK_ENTER};
const char16_t kRowFourAddress[] = {KBK_SYMBOLS, KBK_SPACE, u'.', u'/', KBK_DOTCOM, KBK_ENTER};

// Falls back to 1.0 when there is no layout manager, so that font heights then stay as written.
float VerticalFactor() {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  return layout ? layout->scaleY() : 1.0f;
}

// The product is cut to a whole number, not rounded: height 28 at a factor of 1.3 is 36.4 and
// gives 36.
int32_t FontHeight(int32_t height) {
  const float factor = VerticalFactor();
  return factor != 1.0f ? int32_t(float(height) * factor) : height;
}

// A style's images for the states normal, pressed and locked.
void SetImages(uiKeyStyle* style, const uint32_t left[3], const uint32_t middle[3], const uint32_t right[3]) {
  for (int s = 0; s < 3; ++s) {
    style->leftImage[s] = left[s];
    style->middleImage[s] = middle[s];
    style->rightImage[s] = right[s];
  }
}

// `state` indexes the image arrays directly and must be 0 (normal), 1 (pressed) or 2 (locked);
// nothing here checks it.
void DrawStyleBackground(uiPainter* painter, const uiKeyStyle& style, int state, const fwRect& rect) {
  ui_DrawThreePartImage(painter, ui_ThreePartImage(rect, style.leftImage[state], style.middleImage[state],
                                                    style.rightImage[state]));
}

// A text centred in a rectangle in the label font of a height.
void DrawLabel(uiPainter* painter, const fwRect& rect, const char* text, int32_t height, uint32_t colour,
               int32_t vertical = UIALIGN_MIDDLE) {
  if (!text || !*text) return;
  uiFont font;
  font.Set(FontHeight(height), kLabelFontStyle);
  // The painter is given the address of a local font, so the previous font has to go back before
  // this function returns. If the font has no object, the text is drawn in the painter's current
  // font.
  uiFont* old = painter->Font();
  if (font.Object()) painter->SetFont(&font);
  painter->SetAlignment(UIALIGN_CENTER, vertical);
  painter->DrawTextAligned(&rect, text, colour, 1);
  painter->SetFont(old);
}

// Encodes one UTF-16 unit. A unit takes at most three bytes in UTF-8, so the eight-byte buffer has
// room to spare. The buffer starts as an empty string, which DrawLabel skips if the encoder writes
// nothing.
void Utf8Of(char16_t code, char out[8]) {
  const char16_t wide[2] = {code, 0};
  out[0] = 0;
  mw_Utf8Encode(wide, out, 7);
}

}  // namespace

// ------------------------------------------------------------ key pages

void uiKeyPage::Build(int32_t index) {
  // Fills the flat key table of one page, row after row with no holes: on each page rows 1 to 3
  // hold 10, 9 and 9 keys, so they take slots 0 to 27 and row four starts at slot 28. Clearing
  // m_codes first leaves code 0 in slots that the shorter row four does not use. The address
  // variant must be set before this call, because it decides row four and its widths.
  m_index = std::clamp(index, 0, 3);
  m_codes.fill(0);
  int32_t slot = 0;
  for (int32_t row = 0; row < 3; ++row) {
    const char16_t* keys = kPageRows[m_index][row];
    int32_t n = 0;
    for (; keys[n]; ++n) m_codes[size_t(slot + n)] = keys[n];
    m_rowKeys[size_t(row)] = n;
    slot += n;
  }
  const char16_t* four = m_address ? kRowFourAddress : kRowFour;
  const int32_t fourCount = m_address ? 6 : 3;
  for (int32_t i = 0; i < fourCount; ++i) m_codes[size_t(slot + i)] = four[i];
  m_rowKeys[3] = fourCount;
  m_keyCount = kKeyCount;
  m_rowCount = kRowCount;
  // Lays the page out with the area and gap it already holds; in Prepare these are replaced right
  // afterwards, when LoadGeometry calls Layout again.
  Layout(m_area, m_rowGap);
}

// Sums the lengths of the rows above, so row 3 gives 10 + 9 + 9 = 28. A row past the last gives
// the total number of keys.
int32_t uiKeyPage::FirstKeyOfRow(int32_t row) const {
  int32_t first = 0;
  for (int32_t r = 0; r < row && r < kRowCount; ++r) first += m_rowKeys[size_t(r)];
  return first;
}

// Walks the running end of each row: index 27 is below 28 and lies in row 2, index 28 lies in row
// 3. A negative index, or one past the keys of row four (31 without the address keys, 34 with
// them), gives -1.
int32_t uiKeyPage::RowOfKey(int32_t index) const {
  if (index < 0) return -1;
  int32_t first = 0;
  for (int32_t r = 0; r < kRowCount; ++r) {
    first += m_rowKeys[size_t(r)];
    if (index < first) return r;
  }
  return -1;
}

int32_t uiKeyPage::KeyWidth(int32_t index) const {
  const char16_t code = Code(index);
  return ui_IsSpecialKey(code) ? SpecialWidth(code) : m_keyWidth;
}

// An index that belongs to no row gives a default rectangle, so callers need not check it first.
// Right and bottom are exclusive, as KeyAt expects.
fwRect uiKeyPage::KeyRect(int32_t index) const {
  const int32_t row = RowOfKey(index);
  if (row < 0) return fwRect();
  const int32_t left = KeyLeft(index);
  const int32_t top = RowTop(row);
  return fwRect(left, top, left + KeyWidth(index), top + m_keyHeight);
}

// An empty row ends where it starts, at the left edge of the key area.
int32_t uiKeyPage::RowRight(int32_t row) const {
  const int32_t count = RowKeyCount(row);
  if (count <= 0) return m_area.left;
  const int32_t last = FirstKeyOfRow(row) + count - 1;
  return KeyLeft(last) + KeyWidth(last);
}

// Computes sizes and x positions only; the codes and row lengths must already be there from Build.
// The widths are set before the loop because KeyWidth reads them while the positions are being
// added up.
void uiKeyPage::Layout(const fwRect& keyArea, int32_t rowGap) {
  m_area = keyArea;
  m_rowGap = rowGap;
  const fwRect size = ui_LayoutRect(kRectKeySize);
  m_keyWidth = size.Width();
  m_keyHeight = size.Height();
  m_gap = ui_LayoutMetric(kMetricKeyGap);
  const int32_t g = m_gap;
  m_specialWidths[0] = ui_LayoutMetric(kMetricShiftWidth);
  m_specialWidths[1] = ui_LayoutMetric(kMetricDeleteWidth);
  m_specialWidths[2] = ui_LayoutMetric(kMetricShiftWidth);
  // Both forms of row four come out equally wide. With key width w and gap g, the plain space key
  // takes 6w + 5g. In the address form, space (2w + g), the two character keys (w each), the .com
  // key (2w + g) and the three gaps between them also add up to 6w + 5g.
  m_specialWidths[3] = m_address ? 2 * m_keyWidth + g : 6 * m_keyWidth + 5 * g;
  m_specialWidths[4] = 2 * m_keyWidth + g;
  m_specialWidths[5] = ui_LayoutMetric(kMetricEnterWidth);
  m_positions.fill(0);
  int32_t index = 0;
  for (int32_t row = 0; row < kRowCount; ++row) {
    int32_t x = m_area.left;
    // The second row starts further right: its indent is filled by a blank key piece in DrawKeys,
    // and the extra gap separates that piece from the first key.
    if (row == 1) x += ui_LayoutMetric(kMetricRowIndent) + g;
    for (int32_t i = 0; i < m_rowKeys[size_t(row)] && index < kKeyCount; ++i, ++index) {
      m_positions[size_t(index)] = x;
      x += KeyWidth(index) + g;
    }
  }
}

// Copies key sizes into the styles, so it must run after Layout; OnLayoutChanged therefore loads
// the geometry first. It may be called repeatedly, as each call sets every style afresh.
void uiKeyPage::LoadImages() {
  static const uint32_t kCharLeft[3] = {406, 407, 406};
  static const uint32_t kCharMiddle[3] = {404, 405, 404};
  static const uint32_t kCharRight[3] = {408, 409, 408};
  static const uint32_t kKeyLeft[3] = {412, 413, 412};
  static const uint32_t kKeyMiddle[3] = {410, 411, 410};
  static const uint32_t kKeyRight[3] = {414, 415, 414};
  // Keys that show no pressed look.
  static const uint32_t kFlatLeft[3] = {412, 412, 412};
  static const uint32_t kFlatMiddle[3] = {410, 410, 410};
  static const uint32_t kFlatRight[3] = {414, 414, 414};

  SetImages(&m_characterStyle, kCharLeft, kCharMiddle, kCharRight);
  m_characterStyle.width = m_keyWidth;
  m_characterStyle.height = m_keyHeight;
  m_characterStyle.label = "";
  for (size_t i = 0; i < m_specialStyles.size(); ++i) {
    uiKeyStyle& style = m_specialStyles[i];
    // Ties style i to the code KBK_CAPS + i, so the special key codes must stay consecutive and in
    // the same order as m_specialWidths.
    const char16_t code = char16_t(KBK_CAPS + i);
    const bool flat = code == KBK_DOTCOM || code == KBK_ENTER;
    if (flat) SetImages(&style, kFlatLeft, kFlatMiddle, kFlatRight);
    else SetImages(&style, kKeyLeft, kKeyMiddle, kKeyRight);
    style.icon[0] = style.icon[1] = 0;
    style.iconSize[0] = style.iconSize[1] = fwSize();
    style.label = "";
    switch (code) {
      case KBK_DELETE:
        style.icon[0] = 416;
        style.icon[1] = 417;
        style.iconSize[0] = uiAppContext::ImageSize(416);
        style.iconSize[1] = uiAppContext::ImageSize(417);
        break;
      case KBK_SYMBOLS: style.label = uiAppContext::Text(kTextSymbols, "!@123"); break;
      case KBK_SPACE: style.label = uiAppContext::Text(kTextSpace, "Space"); break;
      case KBK_DOTCOM: style.label = uiAppContext::Text(kTextDotCom, ".com"); break;
      case KBK_ENTER: style.label = uiAppContext::Text(kTextEnter, "Enter"); break;
      // Caps gets no label here, since DrawKey writes its text itself, on one or two lines.
      default: break;
    }
    style.width = m_specialWidths[i];
    style.height = m_keyHeight;
  }
}

// ------------------------------------------------------------ the panel

uiKeyboardPanel::uiKeyboardPanel() = default;

uiKeyboardPanel::~uiKeyboardPanel() = default;

// Turns the input mode into a key set and a look: 0 has the strip and plain keys, 1 no strip and
// address keys, 2 no strip and plain keys, 3 the strip and address keys. It has to run before the
// controls are created, because CreateControls reads the mode and copies the page sizes set here.
void uiKeyboardPanel::Prepare(uint32_t mode) {
  const bool address = mode == 1 || mode == 3;
  for (int32_t i = 0; i < kPageCount; ++i) {
    m_pages[size_t(i)].SetAddressVariant(address);
    m_pages[size_t(i)].Build(i);
  }
  m_pageState = 0;
  m_current = 0;
  m_strip = (mode == 1 || mode == 2) ? 0 : 1;
  m_inputMode = mode;
  LoadGeometry();
}

// Reads m_strip to choose the key area, then lays out all pages, not just the current one, so that
// switching pages needs no new layout.
void uiKeyboardPanel::LoadGeometry() {
  m_stripRect = ui_LayoutRect(kRectStrip);
  m_keyArea = ui_LayoutRect(m_strip ? kRectKeysWithStrip : kRectKeysPlain);
  m_keyGap = ui_LayoutMetric(kMetricKeyGap);
  // The layout manager scales the row gap by the vertical factor.
  m_rowGap = ui_LayoutMetric(kMetricRowGap);
  m_closeRect = ui_LayoutRect(kRectClose);
  for (uiKeyPage& page : m_pages) page.Layout(m_keyArea, m_rowGap);
}

// A mode above 3 is refused before any state changes. SetPage waits until the base class has
// succeeded, because it also sets the input mode of the field being edited.
int uiKeyboardPanel::Create(uiWindow* parent, const fwRect* rect, uiEdit* target, uint32_t mode) {
  if (mode > 3) return 0;
  Prepare(mode);
  const int result = uiInputPanel::Create(parent, rect, target, mode);
  if (result) SetPage(0, 0);
  return result;
}

// Always uses mode 2, in which keys are sent as character events through the host instead of being
// inserted into an edit control.
int uiKeyboardPanel::CreateForElement(uiWindow* parent, const fwRect* rect, IBase* element) {
  Prepare(2);
  const int result = uiInputPanel::CreateForElement(parent, rect, element);
  if (result) SetPage(0, 0);
  return result;
}

int uiKeyboardPanel::CreateWithText(uiWindow* parent, const fwRect* rect, const char* text, uint32_t mode) {
  if (mode > 3) return 0;
  Prepare(mode);
  const int result = uiInputPanel::CreateWithText(parent, rect, text, mode);
  if (result) SetPage(0, 0);
  return result;
}

// Returns 1 on success and 0 on failure. Mode 2 skips the base class's controls and makes only the
// key preview.
int uiKeyboardPanel::CreateControls() {
  for (uiKeyPage& page : m_pages) page.LoadImages();
  if (m_inputMode == 2) {
    // The page's field: its password state, text and caret.
    if (!(m_flags & kFlagInitialText) && m_element) ReadElement();
    CreatePreview();
    return 1;
  }
  if (uiInputPanel::CreateControls() != 1) return 0;
  return 1;
}

// The order matters: LoadGeometry sets the new key sizes, LoadImages copies them into the styles,
// and the redraw comes last so that it uses both.
void uiKeyboardPanel::OnLayoutChanged(uint32_t orientation) {
  const fwRect r = ui_LayoutRect(m_strip ? kRectWithStrip : kRectPlain);
  ui_SetWindowRect(this, &r);
  LoadGeometry();
  for (uiKeyPage& page : m_pages) page.LoadImages();
  uiInputPanel::OnLayoutChanged(orientation);
  Redraw();
}

// Mode 1 edits the target directly, so its input mode is the one set; other modes use the panel's
// own line, if there is one. The pressed key is reset because its index refers to the page being
// left. State and page are clamped separately, though the calls here pass the same number for
// both.
void uiKeyboardPanel::SetPage(int32_t state, int32_t page) {
  m_current = std::clamp(page, 0, kPageCount - 1);
  uiEdit* field = (m_inputMode == 1 && m_target) ? m_target : OwnLine();
  if (field) field->SetInputMode(m_current <= 2 ? 8 : 16);
  ResetPressedKey();
  m_pageState = std::clamp(state, 0, 3);
}

// Tests half-open rectangles: a key from x 10 to 50 is hit at 10 but not at 50. A point in the gap
// between keys hits nothing and gives -1.
int32_t uiKeyboardPanel::KeyAt(int32_t x, int32_t y) const {
  const uiKeyPage& page = CurrentPage();
  const int32_t used = page.UsedKeys();
  for (int32_t i = 0; i < used; ++i) {
    const fwRect r = page.KeyRect(i);
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return i;
  }
  return -1;
}

void uiKeyboardPanel::RedrawRect(const fwRect& rect) {
  InvalidateRect(&rect);
  Redraw();
}

// ------------------------------------------------------------ pointer

void uiKeyboardPanel::TrackPointer(int32_t x, int32_t y) {
  // Serves both the first press and later moves, and works out from m_pressedKey and m_pressedRect
  // whether the finger has reached a different key.
  const uiKeyPage& page = CurrentPage();
  // 1. The close handle, only while no key is pressed.
  if (m_pressedKey < 0 && m_strip && x >= m_closeRect.left && x < m_closeRect.right && y >= m_closeRect.top &&
      y < m_closeRect.bottom) {
    // m_pressedKey stays negative here, so OnPointerMove does no further tracking, and OnPointerUp
    // closes the input wherever the finger is lifted.
    m_closePressed = 1;
    m_pressedRect = m_closeRect;
    RedrawRect(m_closeRect);
    return;
  }
  // 2. A pressed special key is drawn up again.
  if (m_pressedKey >= 0 && ui_IsSpecialKey(page.Code(m_pressedKey))) RedrawRect(page.KeyRect(m_pressedKey));
  // 3. The key under the point.
  const int32_t hit = KeyAt(x, y);
  // As a result, sliding into a gap and lifting there still types the last key touched.
  if (hit < 0) return;  // 4. off the keys: the pressed key stays
  const fwRect rect = page.KeyRect(hit);
  const char16_t code = page.Code(hit);
  const bool special = ui_IsSpecialKey(code);
  if (m_pressedKey < 0 || !(rect == m_pressedRect)) {
    // Leaving Delete ends its repeat. Sliding onto Delete does not start one, as only
    // OnPointerDown does that.
    StopRepeat();
    if (special) {
      HidePreview();
    } else {
      // Keys of the top row near a side get another preview placement. With a key width of 40 in a
      // client 480 wide, a left edge below 40 gives 0, a right edge above 440 gives 2, and keys
      // between them keep 1.
      int32_t placement = 1;
      if (page.RowOfKey(hit) == 0) {
        fwRect client;
        GetClientRect(&client);
        const int32_t keyWidth = page.CharacterKeyWidth();
        if (rect.left < keyWidth) placement = 0;
        else if (rect.right > client.Width() - keyWidth) placement = 2;
      }
      if (hit != m_pressedKey) ShowPreview(rect, code, placement);
    }
  }
  // Stored before the redraw below, because DrawKey compares the index with m_pressedKey to choose
  // the pressed look. Character keys have no such look and rely on the preview instead.
  m_pressedKey = hit;
  m_pressedRect = rect;
  if (special) RedrawRect(rect);
}

// The repeat is started after TrackPointer, which stops any running repeat when it takes up a new
// key; the other way round it would be cancelled at once.
fwResult uiKeyboardPanel::OnPointerDown(int32_t x, int32_t y) {
  ResetPressedKey();
  TrackPointer(x, y);
  if (m_pressedKey >= 0 && CurrentPage().Code(m_pressedKey) == KBK_DELETE) StartRepeat(kRepeatFirstMs);
  uiWindow::OnPointerDown(x, y);
  return UI_HANDLED;
}

// A press that began off the keys does not pick up a key by sliding onto one.
fwResult uiKeyboardPanel::OnPointerMove(int32_t x, int32_t y) {
  if (m_pressedKey >= 0) TrackPointer(x, y);
  uiWindow::OnPointerMove(x, y);
  return UI_HANDLED;
}

fwResult uiKeyboardPanel::OnPointerUp(int32_t x, int32_t y) {
  // Closing the input may end the panel: it is freed after this bracket.
  uiDeferredRelease::EnterDispatch();
  uiWindow::OnPointerUp(x, y);
  if (m_closePressed) {
    m_closePressed = 0;
    CloseInput();
  } else {
    // The preview is taken off the screen before the key acts, since the action may change the
    // page or close the panel.
    if (m_preview && m_preview->IsVisible()) {
      HidePreview();
      if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
    }
    // ReleaseKey reads m_pressedKey, so the reset has to follow it. The reset still uses this
    // object after Enter may have closed the input, which is why both calls stay inside the
    // dispatch bracket.
    ReleaseKey();
    ResetPressedKey();
  }
  uiDeferredRelease::LeaveDispatch();
  return UI_HANDLED;
}

// Swallows the long press without passing it to uiWindow, unlike the other pointer handlers.
fwResult uiKeyboardPanel::OnLongPress(int32_t, int32_t) { return UI_HANDLED; }

// ------------------------------------------------------------ keys

namespace {

// Without a system object the character is dropped silently.
void CharToPage(uintptr_t character) {
  fwEvent event = {EV_CHAR, 0, character, 0};
  if (ISystem* system = fw_GetSystem()) system->NotifyHost(&event);
}

}  // namespace

// Keys act when the finger is lifted, not when it goes down. The code, index and rectangle are
// copied first because SetPage resets the pressed key and changes the current page. Mode 2 sends
// characters to the page; the other modes work on the field from EditedField.
void uiKeyboardPanel::ReleaseKey() {
  const uiKeyPage& page = CurrentPage();
  const int32_t index = m_pressedKey;
  if (index < 0 || index >= page.UsedKeys()) return;
  const char16_t code = page.Code(index);
  if (!code) return;
  const fwRect rect = page.KeyRect(index);
  const bool toPage = m_inputMode == 2;
  uiEdit* field = EditedField();
  switch (code) {
    case KBK_CAPS: {
      // Caps switches within a pair of pages: 0 and 1 are lower and upper case letters, 2 and 3
      // the two symbol pages. The mask keeps the index inside the table.
      static const int32_t kNext[4] = {1, 0, 3, 2};
      const int32_t next = kNext[m_pageState & 3];
      SetPage(next, next);
      Redraw();
      break;
    }
    case KBK_SYMBOLS:
      // From either letter page this leads to the first symbol page; from either symbol page it
      // leads back to lower case, even if upper case was on before.
      if (m_pageState < 2) SetPage(2, 2);
      else SetPage(0, 0);
      Redraw();
      break;
    case KBK_DELETE:
      // Lifting the finger deletes once more in addition to any repeats that ran during the hold,
      // so a short tap deletes exactly one time.
      StopRepeat();
      if (toPage) CharToPage(8);
      else DeleteFrom(field);
      RedrawRect(rect);
      break;
    case KBK_SPACE:
      if (toPage) CharToPage(32);
      else InsertInto(field, u" ");
      RedrawRect(rect);
      break;
    case KBK_DOTCOM: {
      // Mode 2 pages are built without the address keys, so this key does not appear there.
      if (toPage) break;
      const char* text = uiAppContext::Text(kTextDotCom, ".com");
      const int32_t units = mw_Utf8DecodedLength(text);
      // One unit more than the decoded length leaves room for the closing zero. If the allocation
      // fails, nothing is inserted.
      std::unique_ptr<char16_t[]> wide(new (std::nothrow) char16_t[size_t(units) + 1]);
      if (!wide) break;
      const int32_t n = mw_Utf8Decode(text, wide.get(), units);
      wide[size_t(std::max(n, 0))] = 0;
      for (int32_t i = 0; i < n;) {
        // A surrogate pair goes in as one character.
        const bool pair = i + 1 < n && wide[size_t(i)] >= 0xd800 && wide[size_t(i)] <= 0xdbff &&
                          wide[size_t(i + 1)] >= 0xdc00 && wide[size_t(i + 1)] <= 0xdfff;
        // Holds one character and its end: a pair fills two units, a single unit is followed by
        // zeros. The text \".com\" thus goes in as four separate insertions.
        const char16_t one[3] = {wide[size_t(i)], pair ? wide[size_t(i + 1)] : char16_t(0), 0};
        InsertInto(field, one);
        i += pair ? 2 : 1;
      }
      RedrawRect(rect);
      break;
    }
    case KBK_ENTER:
      if (toPage) {
        CharToPage(13);
        RedrawRect(rect);
        // The page's field is done with: a view still tracking it lets go.
        uiViewHost* frame = uiViewHost::Current();
        auto* view = frame ? static_cast<uiBrowser*>(frame->ActiveView()) : nullptr;
        if (view && uiBrowser::IsLive(view) && view->TextInputState() == 1) view->ReleaseTracker();
        break;
      }
      // The field sees Enter as a press of the OK key, so it can commit its text before the input
      // closes.
      if (field) {
        fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
        DispatchEvent(field, &ok);
      }
      // The own line's Enter may have committed and closed already.
      CloseInput();
      // Returns instead of breaking, so that nothing further is done on the panel here after
      // closing.
      return;
    default:
      if (toPage) {
        CharToPage(code);
      } else {
        const char16_t one[2] = {code, 0};
        InsertInto(field, one);
      }
      break;
  }
  StopRepeat();
}

// Modes with an edit field leave the repeat to the base class. In mode 2 the timer is set again on
// each call, so the longer or shorter first wait (kRepeatFirstMs) applies once and kRepeatMs from
// then on.
void uiKeyboardPanel::RepeatDelete() {
  if (m_inputMode != 2) {
    uiInputPanel::RepeatDelete();
    return;
  }
  StopRepeat();
  StartRepeat(kRepeatMs);
  // Each repeat deletes as a single press does: backspace, 8. (The Delete
  // key's engine code as a character would type U+0805 into the field.)
  CharToPage(8);
}

// ------------------------------------------------------------ drawing

void uiKeyboardPanel::DrawBackground(uiPainter* painter) {
  fwRect client;
  GetClientRect(&client);
  fwRect upper = ui_LayoutRect(m_strip ? kRectUpperWithStrip : kRectUpperPlain);
  fwRect lower = ui_LayoutRect(m_strip ? kRectLowerWithStrip : kRectLowerPlain);
  // The layout gives the two bands relative to the panel's top, so both are moved down by the
  // client's top edge before filling.
  upper.top += client.top;
  upper.bottom += client.top;
  lower.top += client.top;
  lower.bottom += client.top;
  painter->FillRect(&upper, kUpperFill);
  painter->FillRect(&lower, kLowerFill);
  if (m_strip) {
    const fwSize edge = uiAppContext::ImageSize(kImageTopEdge);
    painter->DrawImageStretched(kImageTopEdge, client.left, client.top, client.Width(), edge.height, kOpaque);
    const fwSize left = uiAppContext::ImageSize(kImageLineLeft);
    const fwSize right = uiAppContext::ImageSize(kImageLineRight);
    const fwSize middle = uiAppContext::ImageSize(kImageLineMiddle);
    const fwRect& s = m_stripRect;
    painter->DrawImage(kImageLineLeft, s.left, s.top, left.width, left.height, kOpaque);
    painter->DrawImage(kImageLineRight, s.right - right.width, s.top, right.width, right.height, kOpaque);
    // The middle piece is stretched over what the end pieces leave: a strip 480 wide with ends of
    // 10 each leaves 460.
    const int32_t between = s.Width() - left.width - right.width;
    painter->DrawImageStretched(kImageLineMiddle, s.left + left.width, s.top, between, middle.height, kOpaque);
    const uint32_t close = m_closePressed ? kImageCloseHeld : kImageClose;
    painter->DrawImage(close, m_closeRect.left, m_closeRect.top, 0, 0, kOpaque);
  } else {
    const fwRect top = ui_LayoutRect(kRectTopEdgePlain);
    painter->DrawImageStretched(kImageTopEdge, top.left, top.top, top.Width(), top.Height(), kOpaque);
  }
}

// Picks state, images and label for one key. Only special keys can look pressed; Caps takes state
// 2 while the upper case page is on, unless it is being pressed.
void uiKeyboardPanel::DrawKey(uiPainter* painter, const uiKeyPage& page, int32_t index, int32_t row) {
  const char16_t code = page.Code(index);
  const bool special = ui_IsSpecialKey(code);
  const bool pressed = special && index == m_pressedKey;
  int state = 0;
  if (pressed) state = 1;
  else if (code == KBK_CAPS && m_pageState == 1) state = 2;
  // The character keys of row four, \".\" and \"/\", borrow the Caps images so that they match the
  // special keys beside them.
  const uiKeyStyle& style = special ? page.SpecialStyle(code) : row == 3 ? page.SpecialStyle(KBK_CAPS)
                                                                         : page.CharacterStyle();
  const fwRect rect = page.KeyRect(index);
  DrawStyleBackground(painter, style, state, rect);
  const uint32_t labelColour = pressed ? kLabelPressed : kLabelColour;
  fwRect client;
  GetClientRect(&client);
  const bool wide = client.Width() > client.Height();
  if (code == KBK_CAPS) {
    if (wide) {
      DrawLabel(painter, rect, "Caps Lock", 24, labelColour);
    } else {
      // On a panel that is not wider than high, the label is split over two halves. For a height
      // of 61 the upper half gets 30 and the lower 31; both words sit at the bottom of their half.
      fwRect upper = rect;
      upper.bottom = rect.top + rect.Height() / 2;
      fwRect lower = rect;
      lower.top = upper.bottom;
      DrawLabel(painter, upper, "Caps", 24, labelColour, UIALIGN_BOTTOM);
      DrawLabel(painter, lower, "Lock", 24, labelColour, UIALIGN_BOTTOM);
    }
  } else if (code == KBK_DELETE) {
    const int i = pressed ? 1 : 0;
    const fwSize size = style.iconSize[i];
    // Centres the icon: one 24 wide on a key 60 wide starts 18 from the key's left edge.
    painter->DrawImage(style.icon[i], rect.left + (rect.Width() - size.width) / 2,
                       rect.top + (rect.Height() - size.height) / 2, size.width, size.height, kOpaque);
  } else if (code == KBK_SYMBOLS) {
    // The label names where the key leads, not the page being shown.
    if (m_current <= 1) {
      DrawLabel(painter, rect, uiAppContext::Text(kTextSymbols, "!@123"), wide ? 24 : 20, labelColour);
    } else {
      DrawLabel(painter, rect, uiAppContext::Text(kTextLetters, "abc"), 28, labelColour);
    }
  } else if (special) {
    DrawLabel(painter, rect, style.label.GetString(), 28, labelColour);
  } else {
    char text[8];
    Utf8Of(code, text);
    if (row == 3) DrawLabel(painter, rect, text, 28, kLabelColour);
    else DrawLabel(painter, rect, text, 36, kCharacterColour);
  }
}

// Row 1 needs its side pieces because its keys do not reach the edges; the other rows get only
// their keys.
void uiKeyboardPanel::DrawKeys(uiPainter* painter) {
  const uiKeyPage& page = CurrentPage();
  for (int32_t row = 0; row < uiKeyPage::kRowCount; ++row) {
    const int32_t top = page.RowTop(row);
    if (row == 1) {
      // The indented row's ends are filled with blank key pieces.
      const uiKeyStyle& blank = page.CharacterStyle();
      const int32_t indent = ui_LayoutMetric(kMetricRowIndent);
      DrawStyleBackground(painter, blank, 0, fwRect(0, top, indent, top + page.KeyHeight()));
      DrawStyleBackground(painter, blank, 0,
                          fwRect(m_keyArea.right - ui_LayoutMetric(kMetricRowFillRight), top, m_keyArea.right,
                                 top + page.KeyHeight()));
    }
    const int32_t first = page.FirstKeyOfRow(row);
    for (int32_t i = 0; i < page.RowKeyCount(row); ++i) DrawKey(painter, page, first + i, row);
  }
}

// ------------------------------------------------------------ opening

uiKeyboardPanel* uiKeyboardPanel::OpenForRequest(uiWindow* frame, const uiKeyboardRequest* request) {
  // Returns null for a missing frame or request, a mode above 3, a failed allocation or a failed
  // creation.
  if (!frame || !request || request->inputMode > 3) return nullptr;
  const uint32_t mode = request->inputMode;
  // This choice must agree with m_strip in Prepare: modes 1 and 2 have no strip, 0 and 3 have one.
  const fwRect rect = ui_LayoutRect(mode == 1 || mode == 2 ? kRectPlain : kRectWithStrip);
  auto* keyboard = new (std::nothrow) uiKeyboardPanel();
  if (!keyboard) return nullptr;
  // Stays 0 when the requested window is not an edit control, so that case takes the same cleanup
  // path as a failed creation.
  int created = 0;
  if (request->edit) {
    // Only an edit control can be the target.
    if (auto* target = dynamic_cast<uiEdit*>(request->edit)) {
      created = keyboard->Create(frame, &rect, target, mode);
    }
  } else {
    created = keyboard->CreateWithText(frame, &rect, request->text, mode);
  }
  if (!created) {
    keyboard->Destroy();
    delete keyboard;
    return nullptr;
  }
  // A request without its own listener reports to the frame.
  keyboard->AddListener(request->listener ? request->listener : frame);
  // A length of 0 sets no limit. Larger values are capped at kNoLimit while still unsigned, before
  // the cast to a signed number.
  if (request->maxLength > 0) {
    keyboard->SetMaxLength(int32_t(std::min<uint32_t>(request->maxLength, kNoLimit)));
  }
  keyboard->AddFlags(request->style);
  if (ISystem* system = fw_GetSystem()) system->UpdateScreen();
  // The slide is added and run before Show, and only if it could be added; the panel is shown
  // either way.
  if (ui_AddSlideTransition(keyboard, UIDIR_UP, 0, UITRANSITION_MS)) ui_RunTransition(1);
  keyboard->Show(1, 1, 0);
  return keyboard;
}
