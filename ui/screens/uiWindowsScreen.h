// The "Manage Tabs" screen (SCREEN_WINDOWS): the main frame's browser
// windows (at most four) as a horizontal strip of page pictures with their
// titles and page-indicator dots. A tap on a window makes it the active one
// and closes the screen; a drag moves the selection by whole slot pitches;
// the keys move it in key-navigation mode. The current window's close
// button closes it (the last one asks whether to leave the browser, and Yes
// does); "New" opens a window and asks for its address on the on-screen
// keyboard. Each window's picture is captured when the strip is built: the
// active window through its snapshot scale, the others by zooming them out
// for the moment. The screen factory keeps it in slot 8. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/toolkit/uiDialog.h"

struct uiScreenMaker;
class IBase;
class uiBrowser;
class uiItemListPanel;
class uiMessageBox;

// One window of the strip.
struct uiWindowEntry {
  uiBrowser* window = nullptr;  // not owned
  IBase* snapshot = nullptr;    // one reference
  IBase* picture = nullptr;     // one reference
  fwString title;
  fwString lines[2];
  int32_t lineCount = 0;
  uint8_t pressed = 0;
  uint8_t closePressed = 0;
  uint8_t linesReady = 0;
  ~uiWindowEntry();
};

class uiWindowsScreen : public uiDialog {
 public:
  static constexpr uint32_t kTextTitle = 434;
  static constexpr uint32_t kHeaderIcon = 492;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutSlot = 270;
  static constexpr uint32_t kLayoutClose = 271;
  static constexpr uint32_t kLayoutPicture = 272;
  static constexpr uint32_t kLayoutFrame = 273;
  static constexpr uint32_t kLayoutText = 275;
  static constexpr uint32_t kLayoutDots = 276;
  static constexpr uint32_t kLayoutMenu = 277;
  static constexpr uint32_t kMetricGap = 5;
  static constexpr uint32_t kMetricDotGap = 6;
  static constexpr uint32_t kMaxWindows = 4;
  static constexpr uint32_t kFrameCurrent = 0xffc878;
  static constexpr uint32_t kFrameOther = 0xcecac4;
  static constexpr uint32_t kTitleColour = 0x191919;
  static constexpr int32_t kFrameWidth = 5;
  static constexpr int32_t kFontHeight = 24;
  static constexpr int32_t kPressSlack = 10;
  // Commands of the bar and the menu.
  static constexpr int32_t kCommandOk = 1;
  static constexpr int32_t kCommandNew = 27;
  static constexpr int32_t kCommandOption = 10;
  static constexpr int32_t kCommandClose = 7;
  static constexpr int32_t kMenuNewWithUrl = 29;
  static constexpr int32_t kMenuCloseWindow = 32;
  static constexpr int32_t kMenuClose = 97;
  static constexpr int32_t kMenuOption = 98;
  static constexpr int32_t kMenuNewWindow = 99;
  static constexpr int32_t kMenuItemClose = 100;
  // The keyboard's request for a new window's address.
  static constexpr uint32_t kTextUrlStart = 539;
  static constexpr uint32_t kUrlMaxLength = 2048;

  uiWindowsScreen();
  ~uiWindowsScreen() override;                                               // 0
  void Destroy() override;                                                   // 1
  void OnLayoutChanged(uint32_t value) override;                            // 9
  fwResult OnPaint(const fwRect* update) override;                            // 13
  fwResult OnKeyDown(uint32_t key) override;                                // 17
  fwResult OnChar(uint32_t key) override;                                   // 18
  fwResult OnPointerDown(int32_t x, int32_t y) override;                     // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                     // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                       // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void ResetScrollParameters() override;                                     // 39
  void OnActivate() override;                                                // 41
  fwResult OnCommand(int32_t commandId) override;                            // 42
  virtual fwResult OnMenuCommand(int32_t command);

  // 0 for a null parent or when the dialog cannot be made; else 1.
  int Create(uiWindow* parent, const fwRect* rect);

  // The URL a typed address becomes: "" for the untouched start text, else
  // "http://" in front unless it has a scheme of its own.
  static fwString NormaliseUrl(const char* text);
  // Whole slot pitches of a drag, rounded half away from zero.
  static int32_t DragSteps(int32_t distance, int32_t pitch);
  // Wraps a title into at most two lines of `width` pixels, by whole
  // characters (never past the text's end).
  static int32_t WrapTitle(const char* text, class uiPainter* painter, int32_t width, fwString* lines);

  uint32_t Count() const { return m_entries.GetCount(); }
  int32_t CurrentIndex() const { return m_current; }
  uiWindowEntry* EntryAt(int32_t index) const;
  const fwRect& SlotRect(int32_t index) const { return m_slots[index & 3]; }
  int32_t Pitch() const { return m_slotWidth + m_gap; }
  uiItemListPanel* OptionMenu() const { return m_menu; }
  uiMessageBox* MessageBox() const { return m_box; }
  const uiKeyboardRequest& KeyboardRequest() const { return m_keyboard; }
  const char* TypedUrl() const { return m_url.GetString(); }
  // The strip's rectangle of an entry on the screen (the dialog's window).
  fwRect EntryRect(int32_t index) const;
  fwRect CloseRect(int32_t index) const;

  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  void LayoutSlots();
  void LoadEntries();
  void FreeEntries();
  void Capture(uiWindowEntry* entry, bool active);
  void SetCurrent(int32_t index);
  void ScrollToCurrent();
  void SnapToCentre();
  void ShowBox(const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  void ReleaseBox();
  void ReleaseMenu();
  void OpenMenu();
  void OpenNewWindow(bool askUrl);
  void CloseCurrentWindow();
  void NavigateTyped();
  int32_t ScrollX() const;
  fwRect ShiftedSlot(int32_t index) const;

  fwTypedList<uiWindowEntry> m_entries;
  int32_t m_current = 0;
  uiWindowEntry* m_pending = nullptr;
  uint8_t m_dragging = 0;
  uint8_t m_menuOpen = 0;
  int32_t m_drag = 0;
  fwPoint m_down;
  fwRect m_slots[4];
  int32_t m_slotWidth = 0;
  int32_t m_slotHeight = 0;
  int32_t m_gap = 0;
  uiMessageBox* m_box = nullptr;        // owned
  uiItemListPanel* m_menu = nullptr;    // owned
  fwString m_url;
  uiKeyboardRequest m_keyboard = {};
};
