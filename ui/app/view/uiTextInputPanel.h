// The text input panel: the frame at the bottom of the screen through which
// text is typed with the pointer. It owns the link to the edited field, an
// optional text line of its own (with a close handle beside it), the key
// preview balloon, the held-delete repeat timer, the maximum length and the
// commit of the typed text; the keys themselves belong to its subclass, the
// on-screen keyboard (uiKeyboard.h). Input modes:
//   0  keys go to the own line; the text is committed to the target field
//   1  keys go straight to the target field (the address field)
//   2  keys go to the page's focused form field as character events
//   3  as 0, with the address pages of the keyboard
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "middleware/services/mwTimerHandle.h"
#include "ui/toolkit/uiFrame.h"

class IBase;
class uiEdit;
class uiPainter;
class uiTextField;

// The panel's own text line is a header bar (the one-line field of the
// UI): its Enter commits it and tells its listeners, the panel among them,
// with EV_KEYBOARD_NOTIFY.
class uiHeaderBar;

class uiInputPanel : public uiFrame {
 public:
  // The text buffer exchanged with the fields: 2048 bytes of UTF-8 and the
  // zero byte.
  static constexpr size_t kTextBytes = 2049;
  static constexpr int32_t kNoLimit = 2049;
  // Flag: the panel starts from an initial text instead of a target's.
  static constexpr uint32_t kFlagInitialText = 0x10;
  // Held delete: the first repeat after this long, then every kRepeatMs.
  static constexpr uint32_t kRepeatFirstMs = 1500;
  static constexpr uint32_t kRepeatMs = 100;
  // Preview balloon pieces by placement (0 left-aligned, 1 centred, 2
  // right-aligned): left, middle and right image ids.
  static constexpr uint32_t kPreviewImages[3][3] = {{424, 422, 425}, {421, 422, 423}, {426, 422, 427}};

  uiInputPanel();
  ~uiInputPanel() override;                                                // 0
  void Destroy() override;                                                 // 1
  fwResult Show(int visible, int focus, int flag) override;                // 2
  void OnLayoutChanged(uint32_t orientation) override;                    // 9
  fwResult OnPaint(const fwRect* update) override;                          // 13
  fwResult OnSetFocus() override;                                          // 14
  fwResult OnKeyDown(uint32_t key) override;                              // 17
  fwResult OnChar(uint32_t key) override;                                 // 18
  fwResult OnKeyUp(uint32_t key) override;                                // 19
  // The toolkit routes Enter and the soft keys here: they go on as key
  // downs, like every other key.
  fwResult OnCommandKey(uint32_t key) override;                           // 28
  fwResult OnEvent(const uiEvent& event) override;  // 29

  // Appended after the frame's operations.
  // Without a target: flag 0x10, `text` (null: "") as the initial text. 1,
  // or 0 without a parent or when the frame or controls cannot be made (the
  // half-built panel has then destroyed itself).
  virtual int CreateWithText(uiWindow* parent, const fwRect* rect, const char* text, uint32_t mode);
  // For a target field (modes 0, 1 and 3: a page's field of mode 2 is no
  // toolkit edit, see CreateForElement); 0 without a parent or target,
  // else as above.
  virtual int Create(uiWindow* parent, const fwRect* rect, uiEdit* target, uint32_t mode);
  virtual void Reserved2();
  virtual void Reserved3();
  // The own line (modes 0 and 3), the texts and caret, and the preview. 1.
  virtual int CreateControls();
  virtual void DrawBackground(uiPainter* painter);  // nothing here
  virtual void DrawKeys(uiPainter* painter);        // nothing here
  virtual void ReleaseKey();                        // nothing here
  virtual void ResetPressedKey();
  // The held-delete step: restarts the timer at 100 ms and deletes the
  // selection or one character of the edited field.
  virtual void RepeatDelete();

  // Mode 2 for the page element being edited: the panel holds one
  // reference to it until it is destroyed; the keys go to the page. 1, or
  // 0 without a parent or element, else as Create.
  int CreateForElement(uiWindow* parent, const fwRect* rect, IBase* element);

  // The maximum becomes min(length, 2049); a line that exists takes a
  // maximum of 0-2048 and loses the characters beyond it.
  void SetMaxLength(int32_t length);
  // Reads the own line into the text buffer, writes it to the target, sends
  // EV_TEXT_INPUT_DONE {target, text} to the listeners unless `event` is
  // UIEV_APP_ACTIVATE, then closes the input.
  void Commit(uint32_t event);
  // Closes the input: the main frame drops the panel when it is the frame's
  // input keyboard; any other panel hides.
  void CloseInput();
  // The preview balloon over a key rectangle (client coordinates of the
  // panel), placement 0, 1 or 2.
  void ShowPreview(const fwRect& keyRect, char16_t character, int32_t placement);
  void HidePreview();
  // Starts the held-delete timer when none runs; StopRepeat stops it.
  void StartRepeat(uint32_t interval);
  void StopRepeat();

  // The field keys go to: the target in mode 1, else the own line (null
  // when there is none).
  uiEdit* EditedField() const;
  // Types a character into the edited field: replaces the selection and
  // inserts at the caret. 1 when it went in.
  static int InsertInto(uiEdit* field, const char16_t* character);
  // Deletes the selection, else one character before the caret.
  static void DeleteFrom(uiEdit* field);

  uint32_t InputMode() const { return m_inputMode; }
  uiEdit* Target() const { return m_target; }
  IBase* TargetElement() const { return m_element; }
  uiEdit* OwnLine() const;
  uiTextField* Preview() const { return m_preview; }
  const char* TextBuffer() const { return m_text; }
  uint32_t Flags() const { return m_flags; }
  void AddFlags(uint32_t flags) { m_flags |= flags; }
  int32_t MaxLength() const { return m_maxLength; }
  int32_t PressedKey() const { return m_pressedKey; }
  bool ClosePressed() const { return m_closePressed != 0; }
  bool IsPassword() const { return m_password != 0; }
  bool IsRepeating() const { return m_repeatTimer.IsRunning(); }
  uint32_t RepeatInterval() const { return m_repeatInterval; }
  int32_t PreviewPlacement() const { return m_previewPlacement; }
  // The caret offset taken over from the target (UTF-16 units).
  int32_t Caret() const { return m_caret; }
  const fwRect& StripRect() const { return m_stripRect; }

 protected:
  // The frame, its font and the client panel's listener; 1 or 0.
  int CreateFrame(uiWindow* parent, const fwRect* rect, uint32_t mode);
  // After CreateControls: the own line takes the target's selection and
  // caret, or selects its whole text.
  void SettleOwnLine();
  // The hidden preview balloon in the client panel; 1, or 0.
  int CreatePreview();
  // The own line's rectangle: the strip shrunk by metric 44.
  fwRect OwnLineRect() const;
  // Mode 2: the page element's password state, text and caret, through the
  // field's own interface and the caret its page reported.
  void ReadElement();
  static fwResult OnRepeatTick(void* context);

  uint32_t m_inputMode = 0;
  char m_text[kTextBytes] = {};
  uiEdit* m_target = nullptr;  // not owned; the panel is one of its listeners
  IBase* m_element = nullptr;  // mode 2: one reference
  uint8_t m_closePressed = 0;
  uint8_t m_password = 0;
  int32_t m_caret = 0;
  int32_t m_pressedKey = -1;
  uiHeaderBar* m_ownLine = nullptr;  // owned
  uiTextField* m_preview = nullptr;  // owned
  mwTimerHandle m_repeatTimer;
  uint32_t m_repeatInterval = 0;
  uint32_t m_flags = 0;
  fwString m_initialText;
  int32_t m_maxLength = kNoLimit;
  fwRect m_pressedRect;
  fwRect m_stripRect;
  int32_t m_previewPlacement = -1;
  uint8_t m_destroying = 0;
  uint8_t m_closed = 0;
};

// Cuts UTF-8 text in place to at most `bytes` bytes without splitting a
// character; returns the new length.
size_t ui_CutUtf8(char* text, size_t bytes);
