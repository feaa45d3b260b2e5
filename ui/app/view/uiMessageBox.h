// The browser's modal message box: a framed box over the current screen
// with a message, an icon and, by its kind, buttons, an input field, a
// login form, a progress bar or a busy animation. A caller opens it with
// Show, adds itself as a listener of the box and shows it; the answer comes
// as EV_POPUP_ANSWER {answerEvent, code}, posted to the box's own window so
// that the owner (a listener) sees it before the box destroys itself. A box
// without an answer event destroys itself on a final answer instead. The
// view's message popup derives from it (replacing the destructor and
// OnButton). UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwCoreTables.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/ids/uiResultCodes.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiFrame.h"

class uiBrowser;
class uiButton;
class uiEdit;
class uiPainter;
class uiStaticText;

// Box kinds.
constexpr uint32_t UI_MSGBOX_PLAIN = 0;      // no controls; Delete closes
constexpr uint32_t UI_MSGBOX_YES = 1;        // one "Yes" button
constexpr uint32_t UI_MSGBOX_PROGRESS = 2;   // download progress with Cancel
constexpr uint32_t UI_MSGBOX_YES_NO = 3;     // "Yes" / "No"
constexpr uint32_t UI_MSGBOX_TIMED = 4;      // closes by itself after the time-out
constexpr uint32_t UI_MSGBOX_OK = 5;         // one "OK" button
constexpr uint32_t UI_MSGBOX_NEVER = 6;      // "Yes" / "No" and "Never for this website"
constexpr uint32_t UI_MSGBOX_RESUME = 7;     // "Resume" / "Overwrite"
constexpr uint32_t UI_MSGBOX_INPUT = 8;      // an input field, "Yes" / "No"
constexpr uint32_t UI_MSGBOX_BUSY = 9;       // busy animation with Cancel
constexpr uint32_t UI_MSGBOX_LOGIN = 10;     // user name and password, "OK" / "Cancel"

// Answer codes.
constexpr uint32_t UI_ANSWER_CONFIRM = 1;   // a confirm that names no button
constexpr uint32_t UI_ANSWER_CANCEL = 5;
constexpr uint32_t UI_ANSWER_CLOSE = 6;     // closed without an answer
constexpr uint32_t UI_ANSWER_NEVER = 15;
constexpr uint32_t UI_ANSWER_FIRST = 18;
constexpr uint32_t UI_ANSWER_SECOND = 19;
constexpr uint32_t UI_ANSWER_OTHER = 22;

// Default time-out of a kind-4 box.
constexpr uint32_t UI_MSGBOX_DEFAULT_TIMEOUT_MS = 2000;
// EV_DOWNLOAD_STATUS {code, value} posted to the parent of a cancelled
// progress box: the user's answer "cancel" to the running download.
constexpr uint32_t UI_DOWNLOAD_STATUS_ANSWER = 2;
constexpr uint32_t UI_DOWNLOAD_ANSWER_CANCEL = 4;

// The core's login request, as a browser view keeps it while it asks for a
// user name and password: the object answers this interface id with its
// answer operation.
// (CORE_IID_LOGIN_REQUEST, IEngineLoginRequest of framework/engine/cvEngine.h).

// A progress record of SetProgress.
struct uiProgressRecord {
  int32_t current;
  int32_t total;
  const char* title;
  const char* detail;
};

class uiMessageBox : public uiFrame {
 public:
  // Handler results.
  static constexpr fwResult kConsumed = UI_HANDLED_SUCCESS;
  static constexpr fwResult kDone = UI_DONE;
  static constexpr fwResult kNotHandled = UI_NOT_HANDLED;

  uiMessageBox();
  ~uiMessageBox() override;                                               // 0
  void Destroy() override;                                                // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;    // 2
  void OnLayoutChanged(uint32_t value) override;                         // 9
  fwResult OnPaint(const fwRect* update) override;                         // 13
  fwResult OnPointerUp(int32_t x, int32_t y) override;                    // 22
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Makes the box the owner of the main frame's command bar.
  virtual void OnActivate();                                              // 41
  // Turns an answer code into the answer (see the .cpp).
  virtual fwResult OnButton(uint32_t code);                               // 42

  // Creates and lays out the box; 1, or 0 when the window cannot be made.
  // timeoutMs is the kind-4 time-out (0: the default).
  int Show(uiWindow* parent, const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs);
  // Progress of a kind-2 box; 1.
  int SetProgress(const uiProgressRecord* record);

  // The layout rectangles of the kind.
  void LoadLayout();
  // The controls of the kind.
  void BuildControls();
  // Moves the controls to the rectangles of LoadLayout.
  void PlaceControls();
  // Breaks the text into lines for the text rectangle.
  void WrapText();

  // Drawing steps of OnPaint.
  void DrawFrameSkin(uiPainter& painter);
  void DrawIcon(uiPainter& painter);
  void DrawText(uiPainter& painter);
  void DrawProgress(uiPainter& painter);
  void DrawAnimation(uiPainter& painter);
  void DrawLoginLabels(uiPainter& painter);

  // Timer callbacks (the context is the box).
  static fwResult OnCloseTimer(void* box);
  static fwResult OnProgressTimer(void* box);
  static fwResult OnAnimationTimer(void* box);

  // One UTF-8 character's length in bytes at `text` (1-4), never past the
  // terminator: a lead byte whose sequence is cut short counts only the
  // bytes that are there; a stray continuation byte is one byte.
  static uint32_t Utf8CharLength(const char* text);

  uint32_t Kind() const { return m_kind; }
  uint32_t AnswerEvent() const { return m_answerEvent; }
  const char* Text() const { return m_text.GetString(); }
  uint32_t LineCount() const { return m_lines.GetCount(); }
  const char* LineAt(uint32_t position) const;
  uint32_t FrameCounter() const { return m_frameCounter; }
  uint8_t RichLook() const { return m_richLook; }
  uint32_t AnimationImage() const { return m_animationImage; }
  int32_t ProgressPercent() const { return m_progressPercent; }
  int32_t ProgressCurrent() const { return m_progressCurrent; }
  int32_t ProgressTotal() const { return m_progressTotal; }
  uint32_t ProgressShown() const { return m_progressShown; }
  ITimer* Timer() const { return m_timer.Get(); }
  uiButton* Button1() const { return m_button1; }
  uiButton* Button2() const { return m_button2; }
  uiButton* Button3() const { return m_button3; }
  uiStaticText* CheckBox() const { return m_checkBox; }
  uiEdit* Edit1() const { return m_edit1; }
  uiEdit* Edit2() const { return m_edit2; }
  // The view whose login request a kind-10 box answers.
  uiBrowser* LoginView() const { return m_loginView; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& LeftButtonRect() const { return m_leftButtonRect; }
  const fwRect& RightButtonRect() const { return m_rightButtonRect; }
  const fwRect& CentreButtonRect() const { return m_centreButtonRect; }
  const fwRect& IconRect() const { return m_iconRect; }
  const fwRect& ProgressRect() const { return m_progressRect; }
  const fwRect& CheckRect() const { return m_checkRect; }
  const fwRect& EditRect() const { return m_editRect; }
  const fwRect& SecondEditRect() const { return m_secondEditRect; }

 protected:
  // Frame layout id of the kind (layout changes put kind 6 in 242).
  static uint32_t FrameLayoutId(uint32_t kind, bool layoutChange);
  int32_t FontHeight() const;
  void FreeLines();
  void ReleaseTimer();
  // Posts EV_POPUP_ANSWER {answerEvent, value} to the box's own window.
  void PostAnswer(uintptr_t value);
  // Hands the login texts to the opener view's request (kind 10, code 18).
  void AnswerLogin();
  bool AnyEditing() const;
  uiButton* MakeButton(const fwRect& rect, uint32_t textId);

  uint32_t m_kind = UI_MSGBOX_PROGRESS;
  uint32_t m_answerEvent = 0;
  mwTimerHandle m_timer;
  fwString m_text;
  uint32_t m_frameCounter = 0;
  fwRect m_textRect, m_leftButtonRect, m_rightButtonRect, m_centreButtonRect, m_iconRect, m_progressRect,
      m_checkRect, m_editRect, m_secondEditRect, m_firstLabelRect, m_secondLabelRect;
  fwTypedList<char> m_lines;  // owned heap copies
  uiButton* m_button1 = nullptr;        // owned
  uiButton* m_button2 = nullptr;        // owned
  uiButton* m_button3 = nullptr;        // owned
  uiStaticText* m_checkBox = nullptr;   // owned
  uiEdit* m_edit1 = nullptr;            // owned
  uiEdit* m_edit2 = nullptr;            // owned
  uint32_t m_progressShown = 0;
  int32_t m_progressCurrent = 0;
  int32_t m_progressTotal = 0;
  int32_t m_progressPercent = 0;
  fwString m_progressTitle;
  fwString m_progressDetail;
  uint32_t m_animationImage = 607;
  uint8_t m_richLook = 0;
  uiBrowser* m_loginView = nullptr;  // not owned; checked with uiBrowser::IsLive
};
