// The base of the find-in-page frame: a frame over the browser view that
// holds a keyword field, two option check items ("Match Case" and
// "Highlight All") and a message box for its complaints. It searches the
// active browser view through the core view's find operations, answers an
// empty keyword (text 357) and a failed search (text 355) with a message box
// after which the field is opened for input again, and keeps the last page
// search in the UI settings (KEY_LAST_PAGE_SEARCH: read when the bar is
// created, written when it is destroyed). After a changed option (the
// restart flag) the next search starts from the page's start again. The
// find dialog derives from it:
// it lays the bar out, builds the controls (the field, the two items, each
// with the bar as a listener) and calls Find for "next" and "previous".
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiFrame.h"

class uiEdit;
class uiMessageBox;
class uiPainter;
class uiStaticText;
class uiWebView;

// UI texts of the bar's complaints.
constexpr uint32_t UI_TEXT_NO_MATCH = 355;
constexpr uint32_t UI_TEXT_KEYWORD_EMPTY = 357;
// Images of the bar's background: left cap, middle, right cap.
constexpr uint32_t UI_FINDBAR_LEFT_IMAGE = 458;
constexpr uint32_t UI_FINDBAR_MIDDLE_IMAGE = 459;
constexpr uint32_t UI_FINDBAR_RIGHT_IMAGE = 460;

class uiFindBar : public uiFrame {
 public:
  // The size of lastSearch: 255 bytes of UTF-8 and the terminator.
  static constexpr size_t kSearchSize = 256;

  uiFindBar();
  ~uiFindBar() override;                                                    // 0
  void Destroy() override;                                                  // 1
  fwResult OnPaint(const fwRect* update) override;                           // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Builds the keyword field and the two items (the derived dialog's).
  virtual void CreateControls();                                            // 41
  // Fills the layout rectangles (the derived dialog's).
  virtual void LoadLayout();                                                // 42
  // Searches the active view for the keyword: 1 when something was found.
  // `direction` 1 searches forward, any other value backward.
  virtual int Find(int32_t direction);                                      // 43
  // Clears the page's find marks and the view's find state.
  virtual void ClearFindState();                                            // 44
  virtual void DrawBackground(uiPainter* painter);                          // 45
  virtual void DrawForeground(uiPainter* painter);                          // 46

  // The frame over `rect` in `parent` (no title, style 1) listening to its
  // panel, laid out, its controls built and the last page search put into
  // the keyword field. 0 for a null parent or when the frame cannot be
  // made.
  int Create(uiWindow* parent, const fwRect* rect);
  // Replaces the message box by a new one (kind 5) with the text and the
  // answer event, scaled in from half its size. A null text does nothing.
  void ShowMessage(const char* text, uint32_t answerEvent);

  // Opens the keyword field for input: in place (it becomes the panel's
  // active control and edits) when the main frame's input byte is set,
  // else through the on-screen keyboard.
  void OpenFieldForInput();

  const char* LastSearch() const { return m_lastSearch; }
  uiMessageBox* CurrentMessageBox() const { return m_messageBox; }
  uiEdit* KeywordField() const { return m_keywordField; }
  uiStaticText* MatchCaseItem() const { return m_matchCaseItem; }
  uiStaticText* HighlightAllItem() const { return m_highlightAllItem; }
  bool HighlightAll() const { return m_highlightAll != 0; }
  bool MatchCase() const { return m_matchCase != 0; }
  // The next search starts again from the page's start (a changed option).
  void SetRestart() { m_restart = 1; }
  bool Restart() const { return m_restart != 0; }

  // Copies `text` into a buffer of `size` bytes, cut at a whole UTF-8
  // character so that the terminator fits; the number of bytes copied.
  static size_t CopyWhole(char* buffer, size_t size, const char* text);

 protected:
  // The active browser view's controller, or null.
  static uiWebView* ActiveController();
  // Asks the main frame for the on-screen keyboard for the keyword field.
  void RequestKeyboard();
  // Takes the message box away; it is deleted once the event being
  // processed has run to its end (it may be the box's own).
  void ReleaseMessageBox();

  char m_lastSearch[kSearchSize] = {};
  uiMessageBox* m_messageBox = nullptr;        // owned
  uiEdit* m_keywordField = nullptr;            // owned (made by the derived dialog)
  uiStaticText* m_matchCaseItem = nullptr;     // owned (made by the derived dialog)
  uiStaticText* m_highlightAllItem = nullptr;  // owned (made by the derived dialog)
  fwRect m_layoutRects[3];
  uint8_t m_highlightAll = 0;
  uint8_t m_matchCase = 0;
  uint8_t m_restart = 0;
};
