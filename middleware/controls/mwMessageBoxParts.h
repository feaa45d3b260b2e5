// What stands inside a message box: one part object by kind keeps the
// title and the message, wraps the message into lines, lays out and paints
// the box and answers keys, pointer releases and commands.
//   1 mwMsgPartAlert    one button
//   2 mwMsgPartInput    a text input field
//   3 mwMsgPartConfirm  two buttons side by side
//   4 mwMsgPartTimed    nothing; answers by itself after a delay
//   5 mwMsgPartText     nothing; answered by command 0x4002 only
//   6 mwMsgPartPrompt   a text input field and two buttons
// UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "middleware/services/mwTimerHandle.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwInput.h"
#include "middleware/windows/mwMessageBox.h"

class mwMessageBox;
class mwTextInput;
class IControlTexts;

// Focus words of the parts.
constexpr uint32_t MSGBOX_FOCUS_FIRST = 0;
constexpr uint32_t MSGBOX_FOCUS_SECOND = 1;
constexpr uint32_t MSGBOX_FOCUS_INPUT = 3;

// Commands of IMessageBox::Command.
constexpr uint32_t MSGBOX_CMD_FOCUS_FIRST = 0x4000;
constexpr uint32_t MSGBOX_CMD_FOCUS_SECOND = 0x4001;
constexpr uint32_t MSGBOX_CMD_ANSWER = 0x4002;
constexpr uint32_t MSGBOX_CMD_EDIT = 0x4003;

// Flags of the box (set through SetField).
constexpr uint32_t MSGBOX_FLAG_FIXED = 0x1;
constexpr uint32_t MSGBOX_FLAG_TITLE_SIZE = 0x4;
constexpr uint32_t MSGBOX_FLAG_TEXT_SIZE = 0x8;
constexpr uint32_t MSGBOX_FLAG_BUTTON_POS = 0x10;
constexpr uint32_t MSGBOX_FLAG_INPUT_POS = 0x20;
constexpr uint32_t MSGBOX_FLAG_BUTTON_POS_ONLY = 0x40;

// Control texts of the default titles and labels.
constexpr int32_t MSGBOX_TEXT_TITLE = 41;
constexpr int32_t MSGBOX_TEXT_TITLE_INPUT = 24;
constexpr int32_t MSGBOX_TEXT_TITLE_CONFIRM = 7;
constexpr int32_t MSGBOX_TEXT_OK = 7;
constexpr int32_t MSGBOX_TEXT_CANCEL = 5;
constexpr int32_t MSGBOX_TEXT_YES = 64;
constexpr int32_t MSGBOX_TEXT_NO = 34;

// The box's fixed colours.
constexpr mwColor MSGBOX_UNDERLINE = 0x000000;
constexpr mwColor MSGBOX_SHADOW = 0x666463;
constexpr mwColor MSGBOX_SHADOW_DARK = 0x8d8c8e;
constexpr mwColor MSGBOX_SHADOW_LIGHT = 0xc6c6c6;

constexpr uint32_t MSGBOX_BUTTON_COLOR_WORDS = 29;

// A push button drawn by the box itself with the theme's button colours
// (group 0, copied when the button is made).
class mwMsgButton {
 public:
  explicit mwMsgButton(const char* label);
  void SetLabel(const char* label);
  // (label width + 5, label height + 4); 0 x 0 for an empty label.
  fwSize Measure(mwCanvas* canvas, IBase* font);
  void PaintNormal(mwCanvas* canvas, IBase* font) { Paint(canvas, font, 0); }
  void PaintFocused(mwCanvas* canvas, IBase* font) { Paint(canvas, font, 9); }

  fwString label;
  fwRect rect;
  int32_t labelWidth = 0;
  int32_t labelHeight = 0;

 private:
  void Paint(mwCanvas* canvas, IBase* font, int first);
  uint32_t m_colors[MSGBOX_BUTTON_COLOR_WORDS] = {};
};

class mwMessageBoxPart {
 public:
  explicit mwMessageBoxPart(uint32_t kind);
  virtual ~mwMessageBoxPart();
  mwMessageBoxPart(const mwMessageBoxPart&) = delete;
  mwMessageBoxPart& operator=(const mwMessageBoxPart&) = delete;

  // A part of a kind 1-6 (null for another kind or without memory).
  static mwMessageBoxPart* New(uint32_t kind);

  // Value and text of the answer (the kind is the box's).
  virtual void GetResult(mwMessageBoxResult* out);
  // Buttons and input fields; the base makes nothing.
  virtual fwResult CreateChildren(mwCanvas* canvas, IBase* font, IControlTexts* texts);
  // MW_FAIL when the release met nothing of the part.
  virtual fwResult OnPointerUp(mwPointerInput input);
  // Every key answers 0x00060107 (not used further).
  virtual fwResult OnKey(uint32_t key);
  // Background, title, text, buttons, frame; `c` the ten words of theme
  // group 5.
  fwResult Paint(mwCanvas* canvas, IBase* font, const uint32_t* c);
  virtual bool OnFocus() { return true; }
  virtual bool OnDestroy() { return true; }
  virtual void PaintBackground(mwCanvas* canvas, const uint32_t* c);
  virtual void PaintTitle(mwCanvas* canvas, IBase* font, const uint32_t* c);
  virtual void PaintText(mwCanvas* canvas, IBase* font, const uint32_t* c);
  virtual void PaintFrame(mwCanvas* canvas, const uint32_t* c);
  virtual void PaintButtons(mwCanvas*, IBase*) {}
  // Reads the description record; false without box.
  virtual bool Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts);
  // Text of a control text id (empty when the table has none).
  static fwString GetDefaultText(IControlTexts* texts, int32_t id);

  // Measuring and layout. Measure answers false when a step fails.
  bool Measure(mwCanvas* canvas, IBase* font, int32_t width, int32_t height);
  // Title, text, input and buttons, then the box's height and place.
  void Layout(mwCanvas* canvas, IBase* font);
  void SetLineHeight(int32_t width, int32_t height);
  bool WrapText(mwCanvas* canvas, IBase* font);
  virtual bool MeasureInput(mwCanvas*, IBase*) { return true; }
  virtual bool MeasureButtons(mwCanvas*, IBase*) { return true; }
  int32_t GetTextSpace() const;
  virtual int32_t GetExtraHeight() const { return 0; }
  // The bottom of the lowest element.
  virtual int32_t LowestBottom() const { return m_textRect.bottom; }
  virtual void LayoutInput() {}
  virtual void LayoutButtons(mwCanvas*, IBase*) {}
  void PlaceBox();

  virtual fwResult SetField(uint32_t id, uintptr_t value);
  virtual fwResult GetField(uint32_t id, uintptr_t* out);
  virtual fwResult OnCommand(uint32_t command);
  void ClearLines();
  bool SetPresetRect(const fwRect* rect);
  virtual void SaveState() { m_savedFocus = m_focus; }
  virtual void RestoreState() { m_focus = m_savedFocus; }

  uint32_t Kind() const { return m_kind; }
  uint32_t Focus() const { return m_focus; }
  const fwString& Title() const { return m_title; }
  const fwString& Message() const { return m_message; }
  const fwRect* PresetRect() const { return m_preset; }
  int32_t LineHeight() const { return m_lineHeight; }
  uint32_t LineCount() const { return m_lineCount; }
  const fwString& LineAt(uint32_t i) const { return m_lines[i]; }
  const fwRect& TitleRect() const { return m_titleRect; }
  const fwRect& TextRect() const { return m_textRect; }
  int32_t BoxHeight() const { return m_boxHeight; }
  void SetAvailableHeight(int32_t height) { m_availableHeight = height; }

 protected:
  // The box: answered (active flag cleared, 0x4602) or cancelled (0x4603).
  void Answer();
  void Cancel();
  void Repaint();
  // The box's flags.
  uint32_t Flags() const;
  static bool Inside(const fwRect& r, int32_t x, int32_t y) { return r.PtInRect(fwPoint(x, y)); }
  // Paints a button of the part in the focused or the normal look.
  static void PaintButton(mwMsgButton* button, mwCanvas* canvas, IBase* font, bool focused);

  mwMessageBox* m_box = nullptr;
  fwString* m_lines = nullptr;  // m_lineCount entries
  uint32_t m_lineCount = 0;
  uint32_t m_kind;
  uint32_t m_focus = 0;
  fwString m_title;
  fwString m_message;
  int32_t m_lineHeight = 0;
  int32_t m_lineWidth = 0;
  int32_t m_availableHeight = 0;
  int32_t m_boxHeight = 0;
  int32_t m_titleSize[2] = {};  // [1] the title line height
  int32_t m_textSize[2] = {};   // [1] the text block height
  fwRect m_titleRect;
  fwRect m_textRect;
  fwRect* m_preset = nullptr;  // owned
  uint32_t m_savedFocus = 0;
};

// Kinds 1, 3 and 6: one or two buttons.
class mwMsgPartButtons : public mwMessageBoxPart {
 public:
  explicit mwMsgPartButtons(uint32_t kind) : mwMessageBoxPart(kind) {}
  ~mwMsgPartButtons() override;
  fwResult CreateChildren(mwCanvas* canvas, IBase* font, IControlTexts* texts) override;
  bool MeasureButtons(mwCanvas* canvas, IBase* font) override;
  int32_t GetExtraHeight() const override;
  int32_t LowestBottom() const override;
  void LayoutButtons(mwCanvas* canvas, IBase* font) override;
  void PaintButtons(mwCanvas* canvas, IBase* font) override;
  fwResult SetField(uint32_t id, uintptr_t value) override;
  fwResult GetField(uint32_t id, uintptr_t* out) override;
  int ButtonCount() const { return m_kind == 1 ? 1 : 2; }
  mwMsgButton* Button(int i) const { return m_buttons[i]; }
  const fwString& Label(int i) const { return m_labels[i]; }
  uint32_t Value(int i) const { return m_values[i]; }
  const fwRect& ButtonRect(int i) const { return m_buttonRects[i]; }
  const fwRect& ButtonRow() const { return m_row; }

 protected:
  // Top of the button row (below the text, or the input field).
  virtual int32_t RowTop() const { return m_textRect.bottom + 5; }
  // Labels used when the two buttons do not fit the row.
  virtual void FallbackIds(int32_t* first, int32_t* second) const {
    *first = MSGBOX_TEXT_YES;
    *second = MSGBOX_TEXT_NO;
  }
  bool MakeButtons();
  void ReadNodes(const mwMessageBoxDesc* desc, IControlTexts* texts, int32_t first, int32_t second);

  uint32_t m_values[2] = {};
  fwString m_labels[2];
  mwMsgButton* m_buttons[2] = {};
  fwRect m_buttonRects[2];
  int32_t m_positions[2][2] = {};
  fwSize m_sizes[2];
  int32_t m_rowHeight = 0;
  fwRect m_row;
  IControlTexts* m_texts = nullptr;  // the event manager's (lives with it)
};

// A text input field of kinds 2 and 6, a child of the box window, and its
// place in the box.
struct mwMsgInputField {
  ~mwMsgInputField();
  // Creates the field at `rect` in the box window with `text`; false when
  // it cannot be made.
  bool Create(mwMessageBox* box, const fwRect& rect, const char* text, void* part);
  void Release();
  // The field's text (empty without field).
  fwString Text() const;
  // Keeps the field's text and caret while the box is hidden; puts them back
  // when it shows again. Nothing without a field.
  void Save(fwString* text, int32_t* caret) const;
  void Restore(const fwString& text, int32_t caret) const;
  // Fields 5 (where the field goes) and 14 (its rectangle, which fixes the
  // box's layout) of the kinds with a field: true when `id` is one of them.
  bool SetPlaceField(mwMessageBox* box, uint32_t id, uintptr_t value);
  // The field's place below `top` across a box `width` wide, moved to the
  // position of field 5 when one is set (`flags` of the box).
  void Layout(uint32_t flags, int32_t top, int32_t width);
  mwTextInput* field = nullptr;  // one reference
  int32_t height = 0;
  fwRect rect;
  int32_t pos[2] = {};
};

class mwMsgPartAlert final : public mwMsgPartButtons {
 public:
  mwMsgPartAlert() : mwMsgPartButtons(1) {}
  bool Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) override;
  fwResult OnPointerUp(mwPointerInput input) override;
  fwResult OnKey(uint32_t key) override;
  fwResult OnCommand(uint32_t command) override;
};

class mwMsgPartInput final : public mwMessageBoxPart {
 public:
  mwMsgPartInput() : mwMessageBoxPart(2) {}
  bool Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) override;
  fwResult CreateChildren(mwCanvas* canvas, IBase* font, IControlTexts* texts) override;
  fwResult OnPointerUp(mwPointerInput input) override;
  bool OnFocus() override;
  bool MeasureInput(mwCanvas* canvas, IBase* font) override;
  int32_t GetExtraHeight() const override { return m_input.height ? m_input.height + 5 : 0; }
  int32_t LowestBottom() const override;
  void LayoutInput() override;
  void GetResult(mwMessageBoxResult* out) override;
  fwResult SetField(uint32_t id, uintptr_t value) override;
  fwResult GetField(uint32_t id, uintptr_t* out) override;
  void SaveState() override;
  void RestoreState() override;
  static fwResult OnFieldEvent(fwEvent* event, uintptr_t part);
  mwTextInput* Field() const { return m_input.field; }
  const fwRect& InputRect() const { return m_input.rect; }

 private:
  fwString m_text;
  mwMsgInputField m_input;
  int32_t m_caret = 0;
};

class mwMsgPartConfirm : public mwMsgPartButtons {
 public:
  mwMsgPartConfirm() : mwMsgPartButtons(3) {}
  bool Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) override;
  fwResult OnPointerUp(mwPointerInput input) override;
  fwResult OnKey(uint32_t key) override;
  fwResult OnCommand(uint32_t command) override;
  void GetResult(mwMessageBoxResult* out) override;

 protected:
  explicit mwMsgPartConfirm(uint32_t kind) : mwMsgPartButtons(kind) {}
};

class mwMsgPartTimed final : public mwMessageBoxPart {
 public:
  mwMsgPartTimed() : mwMessageBoxPart(4) {}
  ~mwMsgPartTimed() override;
  bool Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) override;
  fwResult CreateChildren(mwCanvas* canvas, IBase* font, IControlTexts* texts) override;
  fwResult OnKey(uint32_t key) override;
  bool OnDestroy() override;
  static fwResult OnTimer(void* part);
  bool TimerRunning() const;

 private:
  void StopTimer();
  mwTimerHandle m_timer;
  // Set by the first layout and kept after the timer fired, so a relayout
  // never starts the time again.
  bool m_timerStarted = false;
  uint32_t m_delay = 0;
};

class mwMsgPartText final : public mwMessageBoxPart {
 public:
  mwMsgPartText() : mwMessageBoxPart(5) {}
};

class mwMsgPartPrompt final : public mwMsgPartConfirm {
 public:
  mwMsgPartPrompt() : mwMsgPartConfirm(6) {}
  bool Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) override;
  fwResult CreateChildren(mwCanvas* canvas, IBase* font, IControlTexts* texts) override;
  fwResult OnPointerUp(mwPointerInput input) override;
  fwResult OnKey(uint32_t key) override;
  fwResult OnCommand(uint32_t command) override;
  bool OnFocus() override;
  bool MeasureInput(mwCanvas* canvas, IBase* font) override;
  int32_t GetExtraHeight() const override;
  void LayoutInput() override;
  void PaintButtons(mwCanvas* canvas, IBase* font) override;
  void GetResult(mwMessageBoxResult* out) override;
  fwResult SetField(uint32_t id, uintptr_t value) override;
  fwResult GetField(uint32_t id, uintptr_t* out) override;
  void SaveState() override;
  void RestoreState() override;
  static fwResult OnFieldEvent(fwEvent* event, uintptr_t part);
  mwTextInput* Field() const { return m_input.field; }
  const fwRect& InputRect() const { return m_input.rect; }
  const fwString& AnswerText() const { return m_answer; }

 protected:
  int32_t RowTop() const override { return m_input.rect.bottom + 5; }
  void FallbackIds(int32_t* first, int32_t* second) const override {
    *first = MSGBOX_TEXT_OK;
    *second = MSGBOX_TEXT_CANCEL;
  }

 private:
  void Commit();
  void AnswerOnce();
  void Edit();
  fwString m_initial;
  fwString m_answer;
  mwMsgInputField m_input;
  int32_t m_caret = 0;
  uint8_t m_guard = 0;
  uint8_t m_answered = 0;
};
