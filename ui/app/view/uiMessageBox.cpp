// The browser's modal message box (see uiMessageBox.h).
#include "ui/app/view/uiMessageBox.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/mwHeap.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/view/uiWebView.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiStaticText.h"
#include "ui/toolkit/uiWindowManager.h"

namespace {

// Frame style: a modal top-level frame (0x100) with the 0x20 and 0x1 bits.
constexpr uint32_t kFrameStyle = 0x121;
// Window property that Show sets to 4 and Destroy puts back to 0.
constexpr uintptr_t kStackingProperty = 1;
constexpr uint32_t kTickMs = 100;
constexpr uint32_t kOpaque = 255;
constexpr uint32_t kFlatFill = 0xf0f0f0;
constexpr uint32_t kTextColour = 0x191919;
constexpr uint32_t kButtonTextColour = 0x50320f;
// The animation's frames have consecutive ids, 607 to 614. At one frame per 100 ms tick, the eight
// of them take 0.8 seconds a round.
constexpr uint32_t kFirstAnimationImage = 607;
constexpr uint32_t kLastAnimationImage = 614;
constexpr uint32_t kTimerClass = 2;

// Text ids.
constexpr uint32_t kTextOk = 1;
constexpr uint32_t kTextCancel = 4;
constexpr uint32_t kTextYes = 13;
constexpr uint32_t kTextNo = 14;
constexpr uint32_t kTextResume = 22;
constexpr uint32_t kTextOverwrite = 23;
constexpr uint32_t kTextUserName = 103;
constexpr uint32_t kTextPassword = 104;
constexpr uint32_t kTextDownloading = 177;
constexpr uint32_t kTextNever = 661;

// Metrics.
constexpr uint32_t kMetricLineSpacing = 33;
constexpr uint32_t kMetricProgressSpacing = 34;
constexpr uint32_t kMetricTickModulus = 50;

const char* TextOf(uint32_t id) { return uiAppContext::Text(id, ""); }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Leading blanks, tabs, CR and LF go; a trailing CR or LF (the end of a
// line that a line feed broke) goes too, as it would draw as a glyph.
std::string Stripped(const std::string& line) {
  // The two ends are treated differently: "\n  Hello \r" becomes "Hello ", with its trailing blank
  // kept. A line of nothing but blanks becomes empty.
  size_t start = 0;
  while (start < line.size() && IsBlank(line[start])) ++start;
  size_t end = line.size();
  while (end > start && (line[end - 1] == '\r' || line[end - 1] == '\n')) --end;
  return line.substr(start, end - start);
}

// Overwrites a buffer that held a secret, in a way the compiler keeps.
void Wipe(char* buffer, size_t size) {
  if (!buffer) return;
  // Writes through a volatile pointer may not be dropped, even though the buffer is freed
  // afterwards without being read again.
  volatile char* p = buffer;
  for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// A heap copy of an edit's text (UTF-8); *size its buffer size. Null when
// it cannot be made.
char* CopyEditText(uiEdit* edit, size_t* size) {
  *size = 0;
  if (!edit) return nullptr;
  // At least one byte is allocated, so the fallback terminator below has room even for a size of
  // 0. The size handed back covers the whole buffer, which lets the caller wipe all of it before
  // fw_Free.
  const size_t n = edit->TextBytes();
  char* buffer = static_cast<char*>(fw_Alloc(n ? n : 1));
  if (!buffer) return nullptr;
  *size = n ? n : 1;
  if (!edit->GetText(buffer, *size)) buffer[0] = 0;
  return buffer;
}

}  // namespace

uiMessageBox::uiMessageBox() = default;

uiMessageBox::~uiMessageBox() {
  // Destroy runs while the control pointers are still valid, because it takes down their windows;
  // the objects are deleted after that. The box may have been destroyed earlier, so Destroy has to
  // bear a second call.
  uiMessageBox::Destroy();
  delete m_button1;
  delete m_button2;
  delete m_button3;
  delete m_checkBox;
  delete m_edit1;
  delete m_edit2;
  m_button1 = m_button2 = m_button3 = nullptr;
  m_checkBox = nullptr;
  m_edit1 = m_edit2 = nullptr;
  FreeLines();
  ReleaseTimer();
}

// Bytes of the character at the start of the text, 0 only for null or empty text. The bytes E2 82
// AC give 3, E2 82 at the end of the text gives 2, and a stray continuation byte counts as 1.
// WrapText relies on a result above 0 to move forward.
uint32_t uiMessageBox::Utf8CharLength(const char* text) {
  if (!text || !text[0]) return 0;
  const uint8_t lead = uint8_t(text[0]);
  uint32_t want = 1;
  if (lead >= 0xf0 && lead < 0xf8) want = 4;
  else if (lead >= 0xe0 && lead < 0xf0) want = 3;
  else if (lead >= 0xc0 && lead < 0xe0) want = 2;
  // A sequence cut short (by the terminator or a byte that does not
  // continue it) ends where it was cut.
  for (uint32_t i = 1; i < want; ++i) {
    // The terminator fails this test too, so nothing behind the end of the text is read.
    if ((uint8_t(text[i]) & 0xc0) != 0x80) return i;
  }
  return want;
}

// The line stays owned by the list: the pointer is good until the next FreeLines, which WrapText
// also runs. Null when the position is beyond the last line.
const char* uiMessageBox::LineAt(uint32_t position) const {
  uint32_t i = 0;
  for (char* line : m_lines) {
    if (i++ == position) return line;
  }
  return nullptr;
}

// The flag matters for UI_MSGBOX_NEVER alone, which opens with rectangle 244 and moves to 242 on a
// layout change.
uint32_t uiMessageBox::FrameLayoutId(uint32_t kind, bool layoutChange) {
  if (kind == UI_MSGBOX_TIMED) return 243;
  switch (kind) {
    case UI_MSGBOX_PROGRESS:
    case UI_MSGBOX_INPUT:
    case UI_MSGBOX_BUSY:
    case UI_MSGBOX_LOGIN: return 244;
    case UI_MSGBOX_NEVER: return layoutChange ? 242 : 244;
    default: return 242;
  }
}

int32_t uiMessageBox::FontHeight() const {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (!layout) return 24;
  // Without an orientation the height is 0, which DrawText replaces with a measured one. Otherwise
  // the base of 24 is scaled and cut to a whole number: a scale of 1.3 gives 31.
  if (layout->orientation() == uiLayoutManager::kNoOrientation) return 0;
  int32_t height = 24;
  if (layout->scaleY() != 1.0f) height = int32_t(float(height) * layout->scaleY());
  return height;
}

void uiMessageBox::FreeLines() {
  while (char* line = m_lines.RemoveAt(0)) fw_Free(line);
  m_lines.RemoveAll();
}

void uiMessageBox::ReleaseTimer() {
  m_timer.Stop();
}

// The order matters: the kind selects the rectangles, LoadLayout must fill them before
// BuildControls places controls in them, and wrapping needs the font and the text rectangle. When
// the window cannot be created the answer is 0 and no control or timer has been started.
int uiMessageBox::Show(uiWindow* parent, const char* text, uint32_t kind, uint32_t answerEvent, uint32_t timeoutMs) {
  // 1.-3. Kind, answer event, frame rectangle and look.
  m_kind = kind;
  m_answerEvent = answerEvent;
  const fwRect frame = ui_LayoutRect(FrameLayoutId(kind, false));
  int state = MW_MEMORY_LEVEL_4;
  // The preset level gives the rich look when there is no system to ask. The look is settled here
  // once, so the controls built now and later paints agree.
  if (ISystem* system = fw_GetSystem()) system->GetMemoryEventState(&state);
  m_richLook = state >= MW_MEMORY_LEVEL_4 ? 1 : 0;

  // 4.-5. The window, listening to its panel, above its siblings.
  if (!Create(parent, &frame, 0, kFrameStyle)) return 0;
  // Through the panel OnEvent gets the pointer releases outside the controls and the key presses.
  if (m_panel) m_panel->AddListener(this);
  SetProperty(kStackingProperty, 4);
  LoadLayout();

  // 6. The font.
  SetFont(FontHeight(), 0);

  // 7. Text, controls, lines.
  m_text = text ? text : "";
  // One debug line per popup: what the user was told, readable in a log.
  fw_DebugPrintf("popup %u: %s\n", unsigned(kind), m_text.GetString());
  BuildControls();
  WrapText();

  // A login box answers the view that asked for the login, whichever view
  // is active when the user answers.
  if (kind == UI_MSGBOX_LOGIN) {
    auto* view = dynamic_cast<uiBrowser*>(ui_MainFrame::ActiveView());
    // The pointer is kept without owning the view, so it is checked again with IsLive before each
    // later use.
    m_loginView = uiBrowser::IsLive(view) ? view : nullptr;
  }

  // 8. Timers.
  ReleaseTimer();
  mwTimerCallback callback = nullptr;
  uint32_t interval = kTickMs;
  if (kind == UI_MSGBOX_TIMED) {
    callback = &uiMessageBox::OnCloseTimer;
    // A timeout of 0 selects the default time.
    interval = timeoutMs ? timeoutMs : UI_MSGBOX_DEFAULT_TIMEOUT_MS;
  } else if (kind == UI_MSGBOX_PROGRESS) {
    callback = &uiMessageBox::OnProgressTimer;
  } else if (kind == UI_MSGBOX_BUSY) {
    m_animationImage = kFirstAnimationImage;
    callback = &uiMessageBox::OnAnimationTimer;
  }
  if (callback) {
    // The callbacks get this box as their context, so the timer has to be stopped before the box
    // goes away; Destroy does that first.
    m_timer.Start(interval, callback, this, kTimerClass);
  }
  return 1;
}

int uiMessageBox::SetProgress(const uiProgressRecord* record) {
  if (!record) return 1;
  m_progressShown = 1;
  m_progressCurrent = record->current;
  m_progressTotal = record->total;
  // With a current or total below 1 the percentage keeps its earlier value, which also avoids a
  // division by zero.
  if (m_progressCurrent >= 1 && m_progressTotal >= 1) {
    // Multiplied in 64 bits: 30,000,000 of 40,000,000 makes 3,000,000,000 before the division to
    // 75, more than 32 signed bits hold.
    m_progressPercent = int32_t(int64_t(m_progressCurrent) * 100 / m_progressTotal);
  }
  if (m_progressPercent < 0) m_progressPercent = 0;
  if (m_progressPercent > 100) m_progressPercent = 100;
  m_progressTitle = record->title ? record->title : "";
  m_progressDetail = record->detail ? record->detail : "";
  // Before the window exists the values are just stored, and the first paint picks them up.
  if (m_native) {
    InvalidateRect(nullptr);
    Redraw();
  }
  return 1;
}

// Fills only the rectangles the kind uses, so PlaceControls must ask for the same ones. Nothing is
// moved here; on a layout change this has to run before PlaceControls and WrapText.
void uiMessageBox::LoadLayout() {
  m_iconRect = ui_LayoutRect(253);
  m_checkRect = ui_LayoutRect(251);
  switch (m_kind) {
    case UI_MSGBOX_PROGRESS:
      m_textRect = ui_LayoutRect(246);
      m_centreButtonRect = ui_LayoutRect(252);
      m_progressRect = ui_LayoutRect(254);
      break;
    case UI_MSGBOX_BUSY:
      m_textRect = ui_LayoutRect(256);
      m_centreButtonRect = ui_LayoutRect(252);
      m_progressRect = ui_LayoutRect(255);
      break;
    case UI_MSGBOX_INPUT:
      m_textRect = ui_LayoutRect(257);
      m_editRect = ui_LayoutRect(258);
      m_leftButtonRect = ui_LayoutRect(259);
      m_rightButtonRect = ui_LayoutRect(260);
      break;
    case UI_MSGBOX_LOGIN:
      m_textRect = ui_LayoutRect(263);
      m_firstLabelRect = ui_LayoutRect(264);
      m_secondLabelRect = ui_LayoutRect(265);
      m_editRect = ui_LayoutRect(266);
      m_secondEditRect = ui_LayoutRect(267);
      m_leftButtonRect = ui_LayoutRect(259);
      m_rightButtonRect = ui_LayoutRect(260);
      break;
    default:
      m_textRect = ui_LayoutRect(245);
      m_centreButtonRect = ui_LayoutRect(250);
      m_leftButtonRect = ui_LayoutRect(248);
      m_rightButtonRect = ui_LayoutRect(249);
      break;
  }
}

// The button gets the panel as parent and the box as listener. It belongs to the box, whose
// destructor deletes it. Null on failure, which the other methods allow for by testing the
// pointer.
uiButton* uiMessageBox::MakeButton(const fwRect& rect, uint32_t textId) {
  if (!m_panel) return nullptr;
  auto* button = new (std::nothrow) uiButton();
  if (!button) return nullptr;
  if (!button->CreateWithText(m_panel, &rect, TextOf(textId))) {
    delete button;
    return nullptr;
  }
  button->style = UIBS_THREE_PART | UIBS_TRANSPARENT;
  const uint32_t normal[3] = {237, 238, 239};
  const uint32_t focused[3] = {240, 241, 242};
  for (int i = 0; i < 3; ++i) {
    button->normalPieces[i] = normal[i];
    button->focusedPieces[i] = focused[i];
  }
  button->normalTextColour = kButtonTextColour;
  button->flatTextColour = kButtonTextColour;
  button->focusedTextColour = 0xffffff;
  button->SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  button->SetFont(FontHeight(), 0);
  AddControl(button, 1);
  button->AddListener(this);
  return button;
}

void uiMessageBox::BuildControls() {
  auto makeEdit = [this](const fwRect& rect, bool password) -> uiEdit* {
    if (!m_panel) return nullptr;
    auto* edit = new (std::nothrow) uiHeaderBar();
    if (!edit) return nullptr;
    // Create receives a copy, so the stored layout rectangle cannot be altered through the
    // pointer.
    fwRect place = rect;
    if (!edit->Create(m_panel, &place, 0, UIHB_KIND_PLAIN, 0)) {
      delete edit;
      return nullptr;
    }
    edit->UseFieldSkins();
    edit->SetBarFlags(edit->BarFlags() | 1);
    edit->ApplyColours();
    edit->SetText("");
    edit->SetFont(FontHeight(), 0);
    if (password) {
      // Characters shown as '*': laid out again with the flag.
      edit->SetFlags(edit->Flags() | UIEDIT_PASSWORD);
      edit->LayoutText(0);
    }
    AddControl(edit, 1);
    edit->AddListener(this);
    return edit;
  };
  switch (m_kind) {
    case UI_MSGBOX_YES: m_button1 = MakeButton(m_centreButtonRect, kTextYes); break;
    case UI_MSGBOX_OK:
      m_button1 = MakeButton(m_centreButtonRect, kTextOk);
      // Among the kinds with buttons, this one alone gives up its images for the plain look; the
      // others keep theirs.
      if (m_button1 && !m_richLook) {
        // Low memory: no images, a plain caption.
        m_button1->SetText("OK");
        for (int i = 0; i < 3; ++i) m_button1->normalPieces[i] = m_button1->focusedPieces[i] = 0;
        m_button1->style = 1;
        m_button1->framed = 0;
      }
      break;
    case UI_MSGBOX_PROGRESS:
    // The cancel button sits in m_button3, not m_button1, because OnEvent derives the answer from
    // the member: a click on m_button3 means UI_ANSWER_CANCEL.
    case UI_MSGBOX_BUSY: m_button3 = MakeButton(m_centreButtonRect, kTextCancel); break;
    case UI_MSGBOX_YES_NO:
    case UI_MSGBOX_NEVER:
      m_button1 = MakeButton(m_leftButtonRect, kTextYes);
      m_button2 = MakeButton(m_rightButtonRect, kTextNo);
      // The check box is an extra: if it cannot be made, the box works on as a yes/no question.
      if (m_kind == UI_MSGBOX_NEVER && m_panel) {
        auto* check = new (std::nothrow) uiStaticText();
        if (check && check->Create(m_panel, &m_checkRect, TextOf(kTextNever))) {
          check->style = UIST_AT_ORIGIN | UIST_REDRAW_PARENT;
          AddControl(check, 1);
          check->AddListener(this);
          m_checkBox = check;
        } else {
          delete check;
        }
      }
      // "No" starts as the active control, so a confirm without any move picks the second answer.
      if (m_button2 && m_panel) m_panel->SetActiveControl(m_button2);
      break;
    case UI_MSGBOX_RESUME:
      m_button1 = MakeButton(m_leftButtonRect, kTextResume);
      m_button2 = MakeButton(m_rightButtonRect, kTextOverwrite);
      break;
    case UI_MSGBOX_INPUT:
      m_edit1 = makeEdit(m_editRect, false);
      m_button1 = MakeButton(m_leftButtonRect, kTextYes);
      m_button2 = MakeButton(m_rightButtonRect, kTextNo);
      break;
    case UI_MSGBOX_LOGIN:
      m_edit1 = makeEdit(m_editRect, false);
      m_edit2 = makeEdit(m_secondEditRect, true);
      // Here Cancel is the second button and so answers UI_ANSWER_SECOND, not UI_ANSWER_CANCEL;
      // OnButton's login step counts on that.
      m_button1 = MakeButton(m_leftButtonRect, kTextOk);
      m_button2 = MakeButton(m_rightButtonRect, kTextCancel);
      break;
    // The plain and timed kinds have no controls at all.
    default: break;
  }
}

// Mirrors BuildControls: a control added there for a kind needs its line here, or it keeps its old
// place after a layout change. Controls that were not made are skipped, so the check box can share
// the case of kinds that have none.
void uiMessageBox::PlaceControls() {
  auto place = [](uiWindow* w, const fwRect& r) {
    if (w) w->SetRect(&r, 1);
  };
  switch (m_kind) {
    case UI_MSGBOX_PROGRESS:
    case UI_MSGBOX_BUSY: place(m_button3, m_centreButtonRect); break;
    case UI_MSGBOX_YES:
    case UI_MSGBOX_OK: place(m_button1, m_centreButtonRect); break;
    case UI_MSGBOX_YES_NO:
    case UI_MSGBOX_NEVER:
    case UI_MSGBOX_RESUME:
      place(m_button1, m_leftButtonRect);
      place(m_button2, m_rightButtonRect);
      place(m_checkBox, m_checkRect);
      break;
    case UI_MSGBOX_INPUT:
      place(m_edit1, m_editRect);
      place(m_button1, m_leftButtonRect);
      place(m_button2, m_rightButtonRect);
      break;
    case UI_MSGBOX_LOGIN:
      place(m_button1, m_leftButtonRect);
      place(m_button2, m_rightButtonRect);
      place(m_edit1, m_editRect);
      place(m_edit2, m_secondEditRect);
      break;
    default: break;
  }
}

void uiMessageBox::WrapText() {
  // The old lines go first, so this can be run again after any change of the text or its
  // rectangle.
  FreeLines();
  const char* text = m_text.GetString();
  if (!text) return;
  uiPainter painter(this);
  const int32_t width = m_textRect.Width();
  auto append = [this](const std::string& line) {
    const std::string s = Stripped(line);
    char* copy = static_cast<char*>(fw_Alloc(s.size() + 1));
    if (!copy) return;  // that line is left out
    std::memcpy(copy, s.c_str(), s.size() + 1);
    if (!m_lines.AddTail(copy)) fw_Free(copy);
  };
  std::string line;
  // Lines are filled character by character and may break inside a word. With a width of 100 and
  // characters 10 wide, the tenth makes exactly 100 and already moves to the next line, which
  // leaves nine.
  for (const char* p = text; *p;) {
    const uint32_t n = Utf8CharLength(p);
    const std::string character(p, n);
    p += n;
    // A line feed closes the current line and then starts the next one itself; Stripped removes it
    // when that line is added. "a\n\nb" thus gives "a", an empty line and "b".
    const bool lineFeed = character == "\n";
    std::string candidate = line + character;
    fwSize size;
    painter.MeasureText(candidate.c_str(), &size);
    // A character wider than the whole line still goes on a line of its own.
    if (lineFeed || (size.width >= width && !Stripped(line).empty())) {
      append(line);
      line = character;
    } else {
      line = std::move(candidate);
    }
  }
  // A lone line feed left at the end is dropped, so "a\n" makes one line and not two.
  if (!line.empty() && line != "\n") append(line);
}

fwResult uiMessageBox::OnPaint(const fwRect*) {
  uiPainter painter(this);
  if (m_kind == UI_MSGBOX_PROGRESS && m_progressShown) {
    // The progress line replaces the text in both looks.
    char message[512];
    std::snprintf(message, sizeof message, "%s\r\n%d KB / %d KB", TextOf(kTextDownloading),
                  m_progressCurrent / 1024, m_progressTotal / 1024);
    // Wrapping measures the text again after every character, so it runs only when the figures
    // shown have changed. They are whole KB: 1536 bytes show as 1.
    if (std::strcmp(message, m_text.GetString() ? m_text.GetString() : "") != 0) {
      m_text = message;
      WrapText();
    }
  }
  if (m_richLook) {
    // The skin comes first because its fill would cover the icon and bar; the text is drawn last
    // in both looks.
    DrawFrameSkin(painter);
    DrawIcon(painter);
    if (m_kind == UI_MSGBOX_PROGRESS) DrawProgress(painter);
    else if (m_kind == UI_MSGBOX_BUSY) DrawAnimation(painter);
    else if (m_kind == UI_MSGBOX_LOGIN) DrawLoginLabels(painter);
  } else {
    fwRect client;
    GetClientRect(&client);
    painter.FillRect(&client, kFlatFill);
    if (m_kind == UI_MSGBOX_LOGIN) DrawLoginLabels(painter);
  }
  DrawText(painter);
  return UI_HANDLED_SUCCESS;
}

void uiMessageBox::DrawFrameSkin(uiPainter& painter) {
  fwRect client;
  GetClientRect(&client);
  const int32_t width = client.Width();
  const int32_t height = client.Height();
  int32_t topH = uiAppContext::ImageSize(285).height;
  int32_t bottomH = uiAppContext::ImageSize(288).height;
  if (height < topH + bottomH && topH + bottomH > 0) {
    // The sum is kept apart because topH changes before bottomH is worked out. In a box 60 high,
    // rows of 40 and 80 shrink to 60 * 40 / 120 = 20 and 60 * 80 / 120 = 40.
    const int32_t sum = topH + bottomH;
    topH = height * topH / sum;
    bottomH = height * bottomH / sum;
  }
  // The end pieces keep their own width and the middle one takes the rest: with ends of 20 in a
  // width of 300 it is stretched to 260.
  auto row = [&](const uint32_t ids[3], int32_t y, int32_t h) {
    const int32_t lw = uiAppContext::ImageSize(ids[0]).width;
    const int32_t rw = uiAppContext::ImageSize(ids[2]).width;
    painter.DrawImageStretched(ids[0], client.left, y, lw, h, kOpaque);
    painter.DrawImageStretched(ids[1], client.left + lw, y, width - lw - rw, h, kOpaque);
    painter.DrawImageStretched(ids[2], client.right - rw, y, rw, h, kOpaque);
  };
  const uint32_t top[3] = {284, 285, 286};
  const uint32_t bottom[3] = {287, 288, 289};
  row(top, client.top, topH);
  row(bottom, client.bottom - bottomH, bottomH);
  const int32_t middleTop = client.top + topH;
  const int32_t middleH = height - topH - bottomH;
  // When the two rows use up the whole height there is no room for sides or fill.
  if (middleH <= 0) return;
  const int32_t lw = uiAppContext::ImageSize(290).width;
  const int32_t rw = uiAppContext::ImageSize(291).width;
  painter.DrawImageStretched(290, client.left, middleTop, lw, middleH, kOpaque);
  painter.DrawImageStretched(291, client.right - rw, middleTop, rw, middleH, kOpaque);
  fwRect inner(client.left + lw, middleTop, client.right - rw, middleTop + middleH);
  painter.FillRect(&inner, kFlatFill);
}

void uiMessageBox::DrawIcon(uiPainter& painter) {
  // Image 0 stands for no icon.
  uint32_t icon = 0;
  switch (m_kind) {
    case UI_MSGBOX_YES_NO:
    case UI_MSGBOX_NEVER: icon = 293; break;
    case UI_MSGBOX_TIMED: icon = 294; break;
    case UI_MSGBOX_RESUME:
    case UI_MSGBOX_LOGIN: icon = 0; break;
    default: icon = 292; break;
  }
  if (icon) painter.DrawImage(icon, m_iconRect.left, m_iconRect.top, 0, 0, kOpaque);
}

void uiMessageBox::DrawText(uiPainter& painter) {
  const uint32_t count = m_lines.GetCount();
  if (!count) return;
  const int32_t spacing = ui_LayoutMetric(m_kind == UI_MSGBOX_PROGRESS ? kMetricProgressSpacing : kMetricLineSpacing);
  int32_t top = m_textRect.top;
  // Short texts are moved down: with a spacing of 30, a single line starts 30 lower and a pair 15
  // lower. Three or more start at the top edge.
  if (count == 1) top += spacing;
  else if (count == 2) top += spacing / 2;
  fwSize probe;
  painter.MeasureText("Ag", &probe);
  const int32_t fontHeight = FontHeight() > 0 ? FontHeight() : probe.height;
  ICanvas* canvas = painter.Canvas();
  uint32_t index = 0;
  for (char* line : m_lines) {
    ++index;
    const fwPoint at(m_textRect.left, top);
    // A line needs its height plus one spacing. In a rectangle from 0 to 100 with height 24 and
    // spacing 30, lines at 0 and 30 pass, but the one at 60 would reach 114 and becomes the
    // shortened one. The very last line is exempt, as nothing follows it.
    if (top + fontHeight + spacing > m_textRect.bottom && index < count) {
      // The last line that fits says that more follows: shortened by whole
      // characters until it fits with "...".
      std::string shown = line;
      for (;;) {
        fwSize size;
        painter.MeasureText((shown + "...").c_str(), &size);
        if (size.width <= m_textRect.Width() || shown.empty()) break;
        // Goes back over continuation bytes to the lead byte, so a UTF-8 character is removed
        // whole. The break above guarantees at least one byte here.
        size_t end = shown.size() - 1;
        while (end > 0 && (uint8_t(shown[end]) & 0xc0) == 0x80) --end;
        shown.resize(end);
      }
      shown += "...";
      painter.DrawTextAt(&at, shown.c_str(), kTextColour);
      break;
    }
    // An exempt last line may reach past the bottom edge; the clip cuts it there and is lifted
    // again straight after the draw.
    if (canvas) canvas->SetClipRect(&m_textRect);
    painter.DrawTextAt(&at, line, kTextColour);
    if (canvas) canvas->ResetClipRect();
    top += spacing;
  }
}

void uiMessageBox::DrawProgress(uiPainter& painter) {
  const fwRect& r = m_progressRect;
  const fwSize left = uiAppContext::ImageSize(431);
  const fwSize middle = uiAppContext::ImageSize(432);
  const fwSize right = uiAppContext::ImageSize(433);
  painter.DrawImage(431, r.left, r.top, 0, 0, kOpaque);
  painter.DrawImageStretched(432, r.left + left.width, r.top, r.Width() - 2 * left.width, middle.height, kOpaque);
  painter.DrawImage(433, r.right - right.width, r.top, 0, 0, kOpaque);
  // At 0 percent the empty bar stays as it is, without even the fill's left cap.
  if (m_progressPercent <= 0) return;
  const fwSize fillLeft = uiAppContext::ImageSize(434);
  const fwSize fill = uiAppContext::ImageSize(435);
  const fwSize fillEnd = uiAppContext::ImageSize(436);
  // The fill runs over the bar between its two caps, so that 100 percent
  // fills the bar.
  const int32_t fillWidth = m_progressPercent * (r.Width() - 2 * fillLeft.width) / 100;
  // In a bar 220 wide with caps of 10, 50 percent gives 50 * 200 / 100 = 100 pixels, starting
  // right of the left cap.
  painter.DrawImage(434, r.left, r.top, 0, 0, kOpaque);
  painter.DrawImageStretched(435, r.left + fillLeft.width, r.top, fillWidth, fill.height, kOpaque);
  // The end piece is left out until the fill has grown wider than the piece itself.
  if (fillWidth > fillEnd.width) painter.DrawImage(436, r.left + fillLeft.width + fillWidth, r.top, 0, 0, kOpaque);
}

void uiMessageBox::DrawAnimation(uiPainter& painter) {
  painter.DrawImage(m_animationImage, m_progressRect.left, m_progressRect.top, 0, 0, kOpaque);
}

void uiMessageBox::DrawLoginLabels(uiPainter& painter) {
  painter.SetAlignment(UIALIGN_LEFT, UIALIGN_TOP);
  painter.DrawTextAligned(&m_firstLabelRect, TextOf(kTextUserName), kTextColour, 1);
  painter.DrawTextAligned(&m_secondLabelRect, TextOf(kTextPassword), kTextColour, 1);
}

fwResult uiMessageBox::OnCloseTimer(void* context) {
  auto* box = static_cast<uiMessageBox*>(context);
  if (!box) return FW_OK;
  // Stopped first, so the time-out takes effect once. With an answer event the posted value is the
  // box's address rather than an answer code, and the box closes when OnEvent receives that event.
  box->m_timer.Stop();
  if (box->m_answerEvent) box->PostAnswer(reinterpret_cast<uintptr_t>(box));
  else box->Destroy();
  return FW_OK;
}

fwResult uiMessageBox::OnProgressTimer(void* context) {
  auto* box = static_cast<uiMessageBox*>(context);
  if (!box) return FW_OK;
  const int32_t modulus = ui_LayoutMetric(kMetricTickModulus);
  // The counter runs from 0 to one below the modulus; a modulus of 0 or less would make the
  // division invalid and holds it at 0.
  box->m_frameCounter = modulus > 0 ? (box->m_frameCounter + 1) % uint32_t(modulus) : 0;
  // The parent is redrawn before the box, so the box's own drawing comes last.
  if (box->m_parent) box->m_parent->Redraw();
  box->Redraw();
  return FW_OK;
}

fwResult uiMessageBox::OnAnimationTimer(void* context) {
  auto* box = static_cast<uiMessageBox*>(context);
  if (!box) return FW_OK;
  // One frame per tick, however often the box is painted: 614 wraps to 607.
  const uint32_t image = box->m_animationImage;
  box->m_animationImage = image >= kLastAnimationImage || image < kFirstAnimationImage ? kFirstAnimationImage : image + 1;
  if (box->m_parent) box->m_parent->Redraw();
  box->InvalidateRect(nullptr);
  box->Redraw();
  return FW_OK;
}

// Sends the answer to the box's own window. The box is still there afterwards; it goes when
// OnEvent handles EV_POPUP_ANSWER. Without a window nothing is sent.
void uiMessageBox::PostAnswer(uintptr_t value) {
  if (!m_native) return;
  fwEvent event = {EV_POPUP_ANSWER, 0, m_answerEvent, value};
  m_native->PostEvent(&event);
}

bool uiMessageBox::AnyEditing() const {
  return (m_edit1 && m_edit1->IsEditing()) || (m_edit2 && m_edit2->IsEditing());
}

fwResult uiMessageBox::Show(int visible, int focus, int releaseCapture) {
  const fwResult result = uiFrame::Show(visible, focus, releaseCapture);
  if (visible && focus && m_native) {
    // Set after the base call on each show with focus, so a confirm begins at "No" again.
    if ((m_kind == UI_MSGBOX_YES_NO || m_kind == UI_MSGBOX_NEVER) && m_button2 && m_panel) {
      m_panel->SetActiveControl(m_button2);
    }
    OnActivate();
  }
  return result;
}

fwResult uiMessageBox::OnEvent(const uiEvent& event) {
  if (event.Id() == EV_MOUSE_UP && event.Window() && event.Window() == m_panel) {
    // A release on the box outside its controls.
    return OnPointerUp(event.X(), event.Y());
  }
  // The test for a window matters: buttons that a kind lacks are null, and an event without a
  // window would match the first of them.
  if (event.Id() == UIEV_CLICKED && event.Window()) {
    if (event.Window() == m_button1) return OnButton(UI_ANSWER_FIRST);
    if (event.Window() == m_button2) return OnButton(UI_ANSWER_SECOND);
    if (event.Window() == m_button3) return OnButton(UI_ANSWER_CANCEL);
    return kNotHandled;
  }
  if (event.Id() == EV_KEY_DOWN && event.Window() && event.Window() == m_panel && event.Key() == KC_DELETE) {
    // While a field is being edited the delete key is swallowed here, so that it does not close
    // the box.
    if (AnyEditing()) return kDone;
    return OnButton(m_kind == UI_MSGBOX_BUSY ? UI_ANSWER_CANCEL : UI_ANSWER_CLOSE);
  }
  if (event.Id() == UIEV_BACKGROUND_RELEASE && event.Window() == this) {
    // A release on the background dismisses the plain and timed kinds only; the others swallow it
    // and wait for a real answer.
    if (m_kind != UI_MSGBOX_PLAIN && m_kind != UI_MSGBOX_TIMED) return kDone;
    if (!m_answerEvent) return OnButton(UI_ANSWER_CLOSE);
    // Like the time-out, this carries the box's address as its value, but it is dispatched
    // directly instead of being posted.
    fwEvent event = {EV_POPUP_ANSWER, 0, m_answerEvent, reinterpret_cast<uintptr_t>(this)};
    uiWindow::DispatchEvent(this, &event);
    return kDone;
  }
  if (event.Id() == EV_POPUP_ANSWER && event.Window() == this) {
    // The owner has seen the answer: the box goes.
    uiWindow* parent = m_parent;
    // Parent and kind are read before Destroy, since the box must not be relied on afterwards. The
    // parent hears of the cancelled download once the box is gone.
    const bool cancelledDownload = m_kind == UI_MSGBOX_PROGRESS && event.Value() == UI_ANSWER_CANCEL;
    Destroy();
    if (cancelledDownload && parent) {
      fwEvent status = {EV_DOWNLOAD_STATUS, 0, UI_DOWNLOAD_STATUS_ANSWER, UI_DOWNLOAD_ANSWER_CANCEL};
      if (parent->Native()) parent->Native()->PostEvent(&status);
    }
    return kDone;
  }
  return kNotHandled;
}

// Kinds with one possible outcome take a release anywhere on the box as that outcome; where there
// is a choice, a button has to be hit.
fwResult uiMessageBox::OnPointerUp(int32_t, int32_t) {
  switch (m_kind) {
    case UI_MSGBOX_YES: return OnButton(UI_ANSWER_FIRST);
    case UI_MSGBOX_PROGRESS: return OnButton(UI_ANSWER_CANCEL);
    case UI_MSGBOX_TIMED: return OnButton(UI_ANSWER_CLOSE);
    default: return UI_NOT_HANDLED;
  }
}

void uiMessageBox::AnswerLogin() {
  uiBrowser* view = m_loginView;
  if (!uiBrowser::IsLive(view)) return;
  // Taking the request also takes over its reference, released below on every path that follows.
  IBase* request = view->TakePendingAuthRequest();
  if (!request) return;
  size_t userSize = 0, passwordSize = 0;
  char* user = CopyEditText(m_edit1, &userSize);
  char* password = CopyEditText(m_edit2, &passwordSize);
  void* out = nullptr;
  // The query adds a second reference, so the login interface and the request are each released
  // once.
  if (!fw_Failed(fw_QueryInterface(request, CORE_IID_LOGIN_REQUEST, &out)) && out) {
    auto* login = static_cast<IEngineLoginRequest*>(out);
    login->Answer(user, password);
    login->Release();
  }
  request->Release();
  // The copies are needed until Answer has returned, and must be overwritten before they are
  // freed. Wipe passes over a copy that could not be made.
  Wipe(user, userSize);
  Wipe(password, passwordSize);
  fw_Free(user);
  fw_Free(password);
}

fwResult uiMessageBox::OnButton(uint32_t code) {
  // 1. A confirm that names no button: the focused one.
  if (code == UI_ANSWER_CONFIRM) {
    // Kinds without a case here, and a focus on none of the buttons, leave the code at
    // UI_ANSWER_CONFIRM, which ends below as not handled.
    uiWindow* active = m_panel ? m_panel->ActiveControl() : nullptr;
    switch (m_kind) {
      case UI_MSGBOX_PROGRESS:
        if (active && active == m_button3) code = UI_ANSWER_CANCEL;
        break;
      case UI_MSGBOX_YES:
      case UI_MSGBOX_OK:
        if (active && active == m_button1) code = UI_ANSWER_FIRST;
        break;
      case UI_MSGBOX_NEVER:
        // A set check outweighs the focused button; otherwise the choice is made as for yes/no.
        if (m_checkBox && m_checkBox->IsToggled()) {
          code = UI_ANSWER_NEVER;
          break;
        }
        [[fallthrough]];
      case UI_MSGBOX_YES_NO:
        if (active && active == m_button1) code = UI_ANSWER_FIRST;
        else if (active && active == m_button2) code = UI_ANSWER_SECOND;
        break;
      default: break;
    }
  }
  // 2. "Never" while the check is set.
  if (m_kind == UI_MSGBOX_NEVER && (code == UI_ANSWER_FIRST || code == UI_ANSWER_SECOND) && m_checkBox &&
      m_checkBox->IsToggled()) {
    code = UI_ANSWER_NEVER;
  }
  // 3. The login goes to the view that asked for it.
  const bool login = m_kind == UI_MSGBOX_LOGIN;
  if (login) {
    if (code == UI_ANSWER_FIRST) {
      AnswerLogin();
    } else if (code == UI_ANSWER_CLOSE || code == UI_ANSWER_SECOND) {
      // Refusing the login releases the pending request without an answer and stops the load that
      // was waiting for it. A view that has gone in the meantime is left alone.
      if (uiBrowser::IsLive(m_loginView)) {
        if (IBase* request = m_loginView->TakePendingAuthRequest()) request->Release();
        if (uiWebView* controller = m_loginView->Controller()) controller->StopLoading();
      }
    }
  }
  // 4.-5. The answer, or the box closes.
  const bool answers = code == UI_ANSWER_CANCEL || code == UI_ANSWER_NEVER || code == UI_ANSWER_FIRST ||
                       code == UI_ANSWER_SECOND || code == UI_ANSWER_OTHER || (login && code == UI_ANSWER_CLOSE);
  if (answers) {
    // With an answer event the box stays until that event comes back to OnEvent; without one it
    // closes at once. Closing a login box counts as an answer too, while other kinds are closed
    // below without telling the owner.
    if (m_answerEvent) PostAnswer(code);
    else Destroy();
    return kConsumed;
  }
  if (code == UI_ANSWER_CLOSE) {
    Destroy();
    return kConsumed;
  }
  return kNotHandled;
}

// Makes the box the owner of the main frame's command bar and drops the filter set before. Without
// a frame or bar nothing happens.
void uiMessageBox::OnActivate() {
  auto* frame = dynamic_cast<uiViewHost*>(uiAppContext::MainFrame());
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->owner = this;
  bar->filter = nullptr;
  bar->Redraw();
}

void uiMessageBox::OnLayoutChanged(uint32_t) {
  if (!m_native) return;
  // The steps build on each other: the frame first, then the rectangles for the new layout, then
  // the controls moved into them, and the text wrapped last to the new width.
  const fwRect frame = ui_LayoutRect(FrameLayoutId(m_kind, true));
  SetRect(&frame, 1);
  SetContentSize(frame.Width(), frame.Height());
  if (m_panel) {
    fwRect client;
    m_panel->GetClientRect(&client);
    m_panel->SetContentSize(client.Width(), client.Height());
  }
  LoadLayout();
  PlaceControls();
  WrapText();
}

// Ends the windows but keeps the control objects, which the destructor deletes, so it can run more
// than once. The timer goes first because its callbacks work on this box.
void uiMessageBox::Destroy() {
  ReleaseTimer();
  uiWindow* controls[6] = {m_button1, m_button2, m_button3, m_checkBox, m_edit1, m_edit2};
  for (uiWindow* control : controls) {
    if (control) control->Destroy();
  }
  FreeLines();
  if (m_native) {
    // Has to happen while the window still exists, hence before uiWindow::Destroy below.
    SetProperty(kStackingProperty, 0);
    if (uiWindowManager* manager = uiAppContext::WindowManager()) {
      uiWindow* background = manager->ModalBackground();
      // The modal background is put back only if it belongs to the same parent; one that serves
      // another window keeps its stacking.
      if (background && background->Native() && background->Parent() == m_parent) {
        background->SetProperty(kStackingProperty, 0);
      }
    }
  }
  if (m_panel) m_panel->Destroy();
  uiWindow::Destroy();
}
