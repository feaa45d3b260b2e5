// The on-screen keyboard: four key pages (lower-case letters, upper-case
// letters and two symbol pages) of four rows each, laid out from the layout
// table and drawn from resource images, with a preview balloon over the
// touched character key, a held-delete repeat and, in input modes 0 and 3,
// the strip on top that holds the panel's own text line and a close handle.
// In modes 1 and 3 the fourth row is the address variant ('.', '/', ".com").
// The link to the edited field, the modes, the commit and the timers are the
// input panel's (uiTextInputPanel.h). UI thread only.
//
// Requests to open a keyboard come as EV_SHOW_KEYBOARD {0, request}: the
// record is uiKeyboardRequest (declared with uiViewHost, the main frame's
// side that answers the event; the header bar builds it), one C++ struct
// whose address, window and text words are pointer-sized.
#pragma once

#include <array>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiTextInputPanel.h"

// The special keys' codes (below 2048 a code is the character it types).
constexpr char16_t KBK_CAPS = 2048;
constexpr char16_t KBK_DELETE = 2049;
constexpr char16_t KBK_SYMBOLS = 2050;
constexpr char16_t KBK_SPACE = 2051;
constexpr char16_t KBK_DOTCOM = 2052;
constexpr char16_t KBK_ENTER = 2053;
constexpr bool ui_IsSpecialKey(char16_t code) { return code >= KBK_CAPS && code <= KBK_ENTER; }

// The look of a kind of key: three-part background images per state
// (0 normal, 1 pressed, 2 locked), an icon per state (normal, pressed),
// the label and the key's size.
struct uiKeyStyle {
  uint32_t leftImage[3] = {0, 0, 0};
  uint32_t middleImage[3] = {0, 0, 0};
  uint32_t rightImage[3] = {0, 0, 0};
  uint32_t icon[2] = {0, 0};
  fwSize iconSize[2];
  fwString label;  // UTF-8
  int32_t width = 0;
  int32_t height = 0;
};

// One page of keys: 36 code slots in row order (unused slots 0), the key
// count of each of the four rows and the left edge of every key.
class uiKeyPage {
 public:
  static constexpr int32_t kKeyCount = 36;
  static constexpr int32_t kRowCount = 4;

  uiKeyPage() = default;
  virtual ~uiKeyPage() = default;

  // The codes and row counts of page `index` (0-3), then Layout with the
  // area and gaps given last (none yet: an empty area).
  void Build(int32_t index);
  // Key sizes from layout rectangle 331 and metrics 24, 27, 29-31; rows
  // start at the area's left edge (the second row indented by metric 27
  // plus the gap) and stack from its top with `rowGap` between them.
  void Layout(const fwRect& keyArea, int32_t rowGap);
  // The styles' images, sizes and labels from the resources.
  void LoadImages();

  void SetAddressVariant(bool on) { m_address = on ? 1 : 0; }
  bool AddressVariant() const { return m_address != 0; }
  int32_t Index() const { return m_index; }
  int32_t KeyCount() const { return m_keyCount; }
  int32_t RowCount() const { return m_rowCount; }
  int32_t RowKeyCount(int32_t row) const { return row >= 0 && row < kRowCount ? m_rowKeys[size_t(row)] : 0; }
  // Index of the first key of a row; the row of a key (-1 beyond the keys).
  int32_t FirstKeyOfRow(int32_t row) const;
  int32_t RowOfKey(int32_t index) const;
  // Keys in use (the sum of the row counts).
  int32_t UsedKeys() const { return FirstKeyOfRow(kRowCount); }
  char16_t Code(int32_t index) const {
    return index >= 0 && index < kKeyCount ? m_codes[size_t(index)] : char16_t(0);
  }
  int32_t KeyLeft(int32_t index) const {
    return index >= 0 && index < kKeyCount ? m_positions[size_t(index)] : 0;
  }
  int32_t KeyWidth(int32_t index) const;
  int32_t KeyHeight() const { return m_keyHeight; }
  int32_t CharacterKeyWidth() const { return m_keyWidth; }
  int32_t RowTop(int32_t row) const { return m_area.top + row * (m_keyHeight + m_rowGap); }
  // The key's rectangle in the panel's client coordinates.
  fwRect KeyRect(int32_t index) const;
  // The right edge of a row's last key.
  int32_t RowRight(int32_t row) const;
  int32_t SpecialWidth(char16_t code) const {
    return ui_IsSpecialKey(code) ? m_specialWidths[size_t(code - KBK_CAPS)] : 0;
  }
  const uiKeyStyle& SpecialStyle(char16_t code) const {
    return m_specialStyles[ui_IsSpecialKey(code) ? size_t(code - KBK_CAPS) : 0];
  }
  const uiKeyStyle& CharacterStyle() const { return m_characterStyle; }
  int32_t Gap() const { return m_gap; }
  const fwRect& Area() const { return m_area; }

 private:
  int32_t m_keyCount = kKeyCount;
  std::array<char16_t, kKeyCount> m_codes = {};
  std::array<int32_t, kRowCount> m_rowKeys = {};
  std::array<int32_t, kKeyCount> m_positions = {};
  int32_t m_rowCount = kRowCount;
  std::array<int32_t, 6> m_specialWidths = {};
  std::array<uiKeyStyle, 6> m_specialStyles;
  uiKeyStyle m_characterStyle;
  uint8_t m_address = 0;
  int32_t m_index = 0;
  int32_t m_keyWidth = 0;
  int32_t m_keyHeight = 0;
  int32_t m_gap = 0;
  int32_t m_rowGap = 0;
  fwRect m_area;
};

class uiKeyboardPanel : public uiInputPanel {
 public:
  static constexpr int32_t kPageCount = 4;
  // Layout rectangles: the keyboard with its strip and without.
  static constexpr uint32_t kRectWithStrip = 324;
  static constexpr uint32_t kRectPlain = 326;

  uiKeyboardPanel();
  ~uiKeyboardPanel() override;                                 // 0
  void OnLayoutChanged(uint32_t orientation) override;        // 9
  fwResult OnPointerDown(int32_t x, int32_t y) override;       // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;       // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;         // 22
  fwResult OnLongPress(int32_t x, int32_t y) override;         // 32
  int CreateWithText(uiWindow* parent, const fwRect* rect, const char* text, uint32_t mode) override;
  int Create(uiWindow* parent, const fwRect* rect, uiEdit* target, uint32_t mode) override;
  // The page's keyboard for the element being edited (mode 2).
  int CreateForElement(uiWindow* parent, const fwRect* rect, IBase* element);
  int CreateControls() override;
  void DrawBackground(uiPainter* painter) override;
  void DrawKeys(uiPainter* painter) override;
  void ReleaseKey() override;
  void RepeatDelete() override;

  // Makes page `page` current and the page state `state`; the edited field
  // gets input mode 8 (pages 0-2) or 16 (page 3).
  void SetPage(int32_t state, int32_t page);
  // Strip, key area, gaps and close handle from the layout table.
  void LoadGeometry();
  // Follows the pointer onto a key (or the close handle).
  void TrackPointer(int32_t x, int32_t y);
  // The key of the current page under a point of the client area, -1 none.
  int32_t KeyAt(int32_t x, int32_t y) const;

  // Opens a keyboard for an EV_SHOW_KEYBOARD request as the main frame does:
  // over rectangle 326 (modes 1, 2) or 324 (modes 0, 3) of `frame`, for
  // the request's field or, without one, its text; the listener is the
  // request's or the frame; a maximum length above 0 is applied and the
  // extra flags added; then it is shown with the focus. Null when it could
  // not be created (nothing is left behind).
  static uiKeyboardPanel* OpenForRequest(uiWindow* frame, const uiKeyboardRequest* request);

  const uiKeyPage& Page(int32_t index) const { return m_pages[size_t(index & 3)]; }
  const uiKeyPage& CurrentPage() const { return m_pages[size_t(m_current & 3)]; }
  int32_t CurrentPageIndex() const { return m_current; }
  int32_t PageState() const { return m_pageState; }
  bool StripEnabled() const { return m_strip != 0; }
  const fwRect& CloseRect() const { return m_closeRect; }
  const fwRect& KeyArea() const { return m_keyArea; }
  int32_t KeyGap() const { return m_keyGap; }
  int32_t RowGap() const { return m_rowGap; }

 private:
  // The common part of Create and CreateWithText before the base's.
  void Prepare(uint32_t mode);
  void DrawKey(uiPainter* painter, const uiKeyPage& page, int32_t index, int32_t row);
  void RedrawRect(const fwRect& rect);

  std::array<uiKeyPage, kPageCount> m_pages;
  int32_t m_current = 0;
  int32_t m_pageState = 0;
  fwRect m_closeRect;
  fwRect m_keyArea;
  int32_t m_keyGap = 0;
  int32_t m_rowGap = 0;
  uint8_t m_strip = 1;
};
