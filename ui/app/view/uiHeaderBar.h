// The one-line text field of the browser UI: the title bar's address field,
// the keyboard panel's own line, the input line of message boxes and the
// text fields of the screens. On top of the toolkit's edit it draws a
// three-image skin (normal, focused, or an alternative content skin), greys
// its text when it is not editable, starts an edit in place (when the main
// frame's pointer-mode flag is set) or asks the frame for the on-screen
// keyboard (EV_SHOW_KEYBOARD), refills its suggestion popup on every text
// change, completes an address on commit ("http://" in front, or a web
// search for the search row), remembers it and asks for the page
// (EV_TITLEBAR_URL_PRESSED), and shows a loupe of the four characters around
// the finger while the keyboard is open. Repeated caret and delete keys act
// at most once per 101 ms. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiEdit.h"

class uiTextField;
class uiUrlInputPopup;

// Field kinds.
constexpr int32_t UIHB_KIND_PLAIN = 0;
constexpr int32_t UIHB_KIND_ADDRESS = 1;
constexpr int32_t UIHB_KIND_MODE3 = 4;
// Field flags.
constexpr uint32_t UIHB_ADDRESS_COMMIT = 0x10;  // completion and search on commit
constexpr uint32_t UIHB_KEYBOARD_LINE = 0x1000;  // the keyboard panel's own line
// Set by the forms on their text fields (the add-favorite title, the find
// keyword); the field itself does not act on it.
constexpr uint32_t UIHB_FORM_TEXT = 0x100;
// Edit style bit set for plain fields by ApplyColours.
constexpr uint32_t UIEDIT_PLAIN_LOOK = 0x40;

// The bar that holds an address field and opens it for editing when the
// field is tapped (the main frame's title bar).
class uiAddressBar {
 public:
  virtual void EditUrl() = 0;

 protected:
  ~uiAddressBar() = default;
};

class uiHeaderBar : public uiEdit {
 public:
  static constexpr uint32_t kThrottleMs = 101;
  static constexpr uint32_t kLoupeLayout = 320;
  static constexpr uint32_t kLoupeTextLayout = 321;
  static constexpr uint32_t kLoupeImages[3] = {428, 429, 430};
  static constexpr uint32_t kSearchTextId = 678;
  static constexpr uint32_t kBlankTextId = 509;
  static constexpr uint32_t kTextColour = 0x191919;
  static constexpr uint32_t kGreyText = 0xc8c8c8;
  static constexpr int32_t kTextBuffer = 2049;  // 2048 bytes and the zero byte
  // Engine key codes: what a character event carries for a key.
  static constexpr uint32_t kFirstKeyCode = 2048;
  static constexpr uint32_t kLastKeyCode = 2119;
  // The skins of the text fields of forms and boxes: caps and stretched
  // middle, normal and focused.
  static constexpr uint32_t kFieldSkin[3] = {339, 340, 341};
  static constexpr uint32_t kFieldFocusSkin[3] = {601, 602, 603};

  uiHeaderBar();
  ~uiHeaderBar() override;                                          // 0
  void Destroy() override;                                          // 1
  fwResult OnPaint(const fwRect* update) override;                   // 13
  fwResult OnSetFocus() override;                                   // 14
  fwResult OnKeyDown(uint32_t key) override;                       // 17
  fwResult OnChar(uint32_t key) override;                          // 18
  fwResult OnKeyUp(uint32_t key) override;                         // 19
  fwResult OnPointerDown(int32_t x, int32_t y) override;            // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;            // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;              // 22
  fwResult OnDoubleTap(int32_t x, int32_t y) override;              // 26
  fwResult OnCommandKey(uint32_t key) override;                    // 28
  fwResult OnEvent(const uiEvent& event) override;  // 29
  fwResult DrawContent(uiPainter* painter, const fwRect* rect) override;  // 40
  // 13 starts an edit, 1 finishes it; other codes UI_NOT_HANDLED.
  virtual fwResult OnAction(uint32_t code);                         // 41

  // The window, the loupe (hidden) and, with openPopup 1, the suggestion
  // popup; the result of uiEdit::Create (1 on success).
  int Create(uiWindow* parent, const fwRect* rect, int openPopup, int32_t kind, int32_t suggestionMode);
  void SetEditable(int on);
  void ApplyColours();
  // Gives the field the skins of a form's text field (kFieldSkin,
  // kFieldFocusSkin).
  void UseFieldSkins();
  // Keeps the text `pixels` clear of the field's left and right edges,
  // where the skin's caps are (the edit's side margins; top and bottom as
  // given).
  void SetSideMargins(int32_t pixels, int32_t top, int32_t bottom) { SetMargins(pixels, top, pixels, bottom); }
  void SetMode(int32_t mode);
  bool IsInputPopupVisible();
  // Inserts one UTF-16 character (a surrogate pair as one) at the caret,
  // replacing the selection.
  void InsertChar(char16_t ch);
  void InsertChar(const char16_t* ch);
  void RequestKeyboard();
  void SyncInputPopup();
  int CreateInputPopup();
  void CommitInput();
  // The completion of a committed address field text (see CommitInput):
  // `hasView` tells whether an active browser view builds the search URL.
  static fwString CompleteAddress(const char* text, bool hasView);
  void ShowLoupe(int32_t x, int32_t y);
  void HideLoupe();

  int32_t Kind() const { return m_kind; }
  void SetKind(int32_t kind) { m_kind = kind; }
  uint32_t BarFlags() const { return m_barFlags; }
  void SetBarFlags(uint32_t flags) { m_barFlags = flags; }
  bool IsEditable() const { return m_editable != 0; }
  int32_t SuggestionMode() const { return m_suggestionMode; }
  uiUrlInputPopup* InputPopup() const { return m_inputPopup; }
  uiTextField* Loupe() const { return m_loupe; }
  // The loupe's four characters (UTF-16, a surrogate pair as one).
  const char16_t* LoupeText() const { return m_loupeText; }
  uint32_t LastRepeatTime() const { return m_lastRepeatTime; }
  uint32_t TextColour() const { return m_shownTextColour; }
  // The colour words and skins, filled by creators after Create.
  uint32_t normalSkin[3] = {0, 0, 0};
  uint32_t focusSkin[3] = {0, 0, 0};
  uint32_t contentSkin[3] = {0, 0, 0};
  uint32_t ColourWord(int i) const;
  // Word 0 the unselected stars, 1 the background, 2 and 3 spare.
  void SetColourWords(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);

 private:
  void DrawSkin(uiPainter* painter, const uint32_t ids[3], const fwRect& rect);
  void SelectAllForEdit();
  int32_t ScaledFontHeight(int32_t base) const;
  bool KeyboardVisible() const;
  // The text, at most 2048 bytes cut at a character boundary.
  fwString ReadText();
  bool ThrottleAllows();

  int32_t m_kind = 0;
  uint32_t m_barFlags = 1;
  uint8_t m_editable = 1;
  int32_t m_skinSizes[3][2] = {};
  uiTextField* m_loupe = nullptr;        // owned
  char16_t m_loupeText[9] = {};           // four characters, each up to two units
  uiUrlInputPopup* m_inputPopup = nullptr;  // owned
  int32_t m_suggestionMode = 0;
  uint32_t m_lastRepeatTime = 0;
  uint32_t m_shownTextColour = kTextColour;
};
