/*
 * Builds, measures, places and paints the contents of a message box, with a base part for title
 * and message and a derived part that adds one or two buttons. Init and ReadNodes take texts from
 * the description; Measure then sizes buttons and wraps the message, Layout turns the sizes into
 * rectangles, and Paint draws from those. That order matters, because each stage only reads what
 * the one before stored. The box's flags are shared state: SetField raises them, and later
 * measuring and layout then keep the caller's sizes or positions instead of computed ones.
 */
#include "middleware/controls/mwMessageBoxParts.h"

#include <new>

#include "framework/fwMemory.h"
#include "framework/fwWString.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwPortHooks.h"
#include "middleware/controls/mwControlDraw.h"
#include "middleware/controls/mwMessageBoxControl.h"
#include "middleware/controls/mwMessageBoxPartsInternal.h"
#include "middleware/controls/mwTextInput.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwTextLines.h"
#include "middleware/windows/mwTheme.h"

namespace {

// The message and the labels are UTF-8.
constexpr uint32_t kUtf8 = 70;

fwWString Wide(const char* text) {
  fwWString wide;
  if (text && *text) wide.Decode(kUtf8, text);
  return wide;
}

fwSize MeasureUtf8(mwCanvas* canvas, IBase* font, const char* text) {
  if (!text || !*text) return fwSize(0, 0);
  return mw_MeasureString(Wide(text), canvas, font);
}

using mwdraw::Line;
using mwdraw::Point;
using mwdraw::UsePen;
using mwdraw::Fill;

// One line of UTF-8 text in `colour` at `place`, clipped to it, with no
// background fill.
void DrawUtf8(mwCanvas* canvas, IBase* font, const char* text, const fwRect& place, mwColor colour) {
  if (!canvas || !font || !text || !*text) return;
  // The converted string is held in a local so that its buffer stays valid for the whole draw call
  // below.
  const fwWString wide = Wide(text);
  const mwColor none = MW_COLOR_NONE;
  canvas->SetBrushColor(&none, nullptr);
  UsePen(canvas, colour);
  canvas->SetClipRect(&place);
  static_cast<ICanvasText*>(canvas)->DrawWideText(font, wide.GetBuffer(), 0, wide.GetLength(), &place,
                                                   MW_WS_KEEP, 0);
  // The canvas goes on to paint other elements, so a clip left in place would cut them to this
  // text's rectangle.
  canvas->ResetClipRect();
}

// The label of a node, or the default text when it has none.
fwString LabelOr(const char* label, IControlTexts* texts, int32_t id) {
  if (label && *label) return fwString(label);
  return mwMessageBoxPart::GetDefaultText(texts, id);
}

}  // namespace

// ------------------------------------------------------------ mwMsgButton

mwMsgButton::mwMsgButton(const char* text) : label(text ? text : "") {
  // The colours are a snapshot: a later theme change does not reach a button that already exists.
  // Without a theme they all stay 0.
  if (mwTheme* theme = mwTheme::GetInstance())
    for (uint32_t i = 0; i < MSGBOX_BUTTON_COLOR_WORDS; ++i) m_colors[i] = theme->Color(MW_THEME_BUTTON, i);
}

void mwMsgButton::SetLabel(const char* text) { label = text ? text : ""; }

fwSize mwMsgButton::Measure(mwCanvas* canvas, IBase* font) {
  const fwSize size = MeasureUtf8(canvas, font, label.GetString());
  // The bare label size is kept because Paint centres the text by it; the returned size includes
  // the border. A 30 x 14 label gives a 35 x 18 button.
  labelWidth = size.width;
  labelHeight = size.height;
  if (size.width == 0 && size.height == 0) return fwSize(0, 0);
  return fwSize(size.width + 5, size.height + 4);
}

// `first` is the start of a run of colour words: text, fill, frame, shadow. The normal look reads
// words 0 to 3 and the focused look 9 to 12. The light edge does not follow the run: it is word 4
// or word 14.
void mwMsgButton::Paint(mwCanvas* canvas, IBase* font, int first) {
  if (!canvas) return;
  const int32_t l = rect.left, t = rect.top, r = rect.right, b = rect.bottom;
  const mwColor text = m_colors[first], fill = m_colors[first + 1], frame = m_colors[first + 2];
  const mwColor shadow = m_colors[first + 3], light = m_colors[first == 0 ? 4 : 14];
  UsePen(canvas, frame);
  // The frame lines stop one pixel short of each corner, which leaves the corners open and makes
  // the button look rounded. The right and bottom lines lie on r and b themselves.
  Line(canvas, l + 1, t, r - 1, t);
  Line(canvas, l, t + 1, l, b - 1);
  Line(canvas, r, t + 1, r, b - 1);
  Line(canvas, l + 1, b, r - 1, b);
  UsePen(canvas, light);
  Line(canvas, l + 2, t + 1, r - 1, t + 1);
  Line(canvas, l + 1, t + 1, l + 1, b - 2);
  UsePen(canvas, shadow);
  Line(canvas, r - 1, t + 2, r - 1, b - 1);
  Line(canvas, l + 1, b - 1, r - 2, b - 1);
  Fill(canvas, fill, fwRect(l + 2, t + 2, r - 2, b - 2));
  // Centring example: a button from 40 to 75 with a label 30 wide puts the text at 40 + (35 - 30)
  // / 2 = 42.
  const int32_t x = l + (rect.Width() - labelWidth) / 2, y = t + (rect.Height() - labelHeight) / 2;
  DrawUtf8(canvas, font, label.GetString(), fwRect(x, y, x + labelWidth, y + labelHeight), text);
}

// ------------------------------------------------------------ base part

mwMessageBoxPart::mwMessageBoxPart(uint32_t kind) : m_kind(kind) {
  mwTheme* theme = mwTheme::GetInstance();
  SetPresetRect(theme ? theme->MessageBoxRect() : nullptr);
}

mwMessageBoxPart::~mwMessageBoxPart() {
  ClearLines();
  delete m_preset;
}

mwMessageBoxPart* mwMessageBoxPart::New(uint32_t kind) {
  switch (kind) {
    case 1: return new (std::nothrow) mwMsgPartAlert();
    case 2: return new (std::nothrow) mwMsgPartInput();
    case 3: return new (std::nothrow) mwMsgPartConfirm();
    case 4: return new (std::nothrow) mwMsgPartTimed();
    case 5: return new (std::nothrow) mwMsgPartText();
    case 6: return new (std::nothrow) mwMsgPartPrompt();
    default: return nullptr;
  }
}

// Stores a copy, so the caller keeps its own rectangle. Null just clears the preset and counts as
// success; false means the copy could not be allocated. The old preset is freed first, so `rect`
// must not point to it.
bool mwMessageBoxPart::SetPresetRect(const fwRect* rect) {
  delete m_preset;
  m_preset = nullptr;
  if (!rect) return true;
  m_preset = new (std::nothrow) fwRect(*rect);
  return m_preset != nullptr;
}

void mwMessageBoxPart::ClearLines() {
  delete[] m_lines;
  m_lines = nullptr;
  m_lineCount = 0;
}

fwString mwMessageBoxPart::GetDefaultText(IControlTexts* texts, int32_t id) {
  fwString out;
  const char16_t* wide = nullptr;
  // A failed lookup, a null pointer and an empty text all end in the same empty string, so callers
  // need no error check.
  if (texts && !fw_Failed(texts->GetText(id, &wide)) && wide && *wide) fwWString(wide).Encode(kUtf8, out);
  return out;
}

bool mwMessageBoxPart::Init(mwMessageBox* box, const mwMessageBoxDesc* desc, IControlTexts* texts) {
  if (!box || !desc) return false;
  m_box = box;
  m_message = desc->message ? desc->message : "";
  if (desc->sound) fw_SoundSignal(1, 1);
  // Only a null title gets the default; an empty one is kept and leaves the title bar blank.
  // Button labels differ: there an empty string also falls back to the default.
  if (desc->title) {
    m_title = desc->title;
  } else {
    // Kinds 2 and 3 have default titles of their own; the other kinds, 6 included, share the
    // general one.
    const int32_t id = m_kind == 2 ? MSGBOX_TEXT_TITLE_INPUT : m_kind == 3 ? MSGBOX_TEXT_TITLE_CONFIRM
                                                                            : MSGBOX_TEXT_TITLE;
    m_title = GetDefaultText(texts, id);
  }
  return true;
}

void mwMessageBoxPart::GetResult(mwMessageBoxResult* out) {
  out->value = 5;
  out->text = nullptr;
}

fwResult mwMessageBoxPart::CreateChildren(mwCanvas*, IBase*, IControlTexts*) { return MW_OK; }

fwResult mwMessageBoxPart::OnPointerUp(mwPointerInput) { return MW_FAIL; }

fwResult mwMessageBoxPart::OnKey(uint32_t key) {
  // The key is reported as not used even when it has cancelled the box.
  if (key == KC_DELETE) Cancel();
  return MW_KEY_NOT_USED;
}

fwResult mwMessageBoxPart::OnCommand(uint32_t command) {
  if (command == MSGBOX_CMD_ANSWER) Answer();
  return MW_OK;
}

void mwMessageBoxPart::Answer() {
  if (m_box) m_box->Answered();
}

void mwMessageBoxPart::Cancel() {
  if (m_box) m_box->Cancelled();
}

void mwMessageBoxPart::Repaint() {
  if (!m_box || !m_box->EventManager()) return;
  m_box->InvalidateRect(nullptr, 0);
  m_box->Update();
}

// Without a box no flag is set, so measuring and layout use their computed values.
uint32_t mwMessageBoxPart::Flags() const { return m_box ? m_box->Flags() : 0; }

// ------------------------------------------------------------ measuring

void mwMessageBoxPart::SetLineHeight(int32_t width, int32_t height) {
  // The hook runs before the flags are read, so a title size set from inside it is already
  // respected below.
  if (m_box) m_box->CallHook(MSGBOX_HOOK_LINE_HEIGHT, 0, 0);
  m_lineWidth = width;
  m_lineHeight = height;
  // The title bar is one text line plus 2 pixels, for example 16 for a line height of 14, unless
  // field 1 has set its size.
  if (!(Flags() & MSGBOX_FLAG_TITLE_SIZE)) m_titleSize[1] = height + 2;
}

int32_t mwMessageBoxPart::GetTextSpace() const {
  // Height left for the message: 3 is the gap under the title and 5 the margin under the lowest
  // element. With 200 available, a title of 16 and a button row of 18 (23 with its gap), 200 - 16
  // - 3 - 23 - 5 = 153 remains.
  return m_availableHeight - m_titleSize[1] - 3 - GetExtraHeight() - 5;
}

// Splits the message into lines that fit the box's width and the height from GetTextSpace. When
// they do not all fit, the last usable row is given to "...". False means no memory; the part then
// has no lines.
bool mwMessageBoxPart::WrapText(mwCanvas* canvas, IBase* font) {
  if (m_box) m_box->CallHook(MSGBOX_HOOK_WRAP, 0, 0);
  ClearLines();
  const fwWString wide = Wide(m_message.GetString());
  const int32_t width = (m_box ? m_box->BoxRect().Width() : 0) - 6;
  uint32_t count = 0;
  mwTextLines lines(canvas, font, uint32_t(width > 1 ? width : 1), wide.GetBuffer());
  if (wide.GetLength() > 0) {
    lines.wordWrap = 1;
    lines.Layout();
    count = lines.LineCount();
  }
  const int32_t step = m_lineHeight + 2;
  // WrapText can be called without Measure's check for a zero line height, so the step is tested
  // before dividing.
  const int32_t fit = step > 0 ? GetTextSpace() / step : 0;
  uint32_t kept = count;
  bool cut = false;
  if (fit < int32_t(count)) {
    // One row is given up for the dots. With a step of 16 and 50 pixels of space, 3 rows fit; a
    // message of 5 lines keeps 2 and shows "..." as the third. With room for one row or none, only
    // the dots remain.
    kept = fit > 1 ? uint32_t(fit - 1) : 0;
    cut = true;
  }
  const uint32_t total = kept + (cut ? 1 : 0);
  if (total) {
    m_lines = new (std::nothrow) fwString[total];
    if (!m_lines) return false;
  }
  for (uint32_t i = 0; i < kept; ++i) {
    const char16_t* line = lines.LineAt(i);
    // A null line leaves its entry empty but still takes up a row, so the following lines keep
    // their places.
    if (line) fwWString(line).Encode(kUtf8, m_lines[i]);
  }
  if (cut) m_lines[kept] = "...";
  // The count is set only once the array exists, so it never promises entries that m_lines does
  // not have.
  m_lineCount = total;
  if (!(Flags() & MSGBOX_FLAG_TEXT_SIZE)) m_textSize[1] = int32_t(total) * step;
  return true;
}

bool mwMessageBoxPart::Measure(mwCanvas* canvas, IBase* font, int32_t width, int32_t height) {
  SetLineHeight(width, height);
  if (m_lineHeight == 0) return false;
  // The order is essential: WrapText needs the space left over by the input field and the buttons,
  // and GetExtraHeight knows that only after both have been measured.
  return MeasureInput(canvas, font) && MeasureButtons(canvas, font) && WrapText(canvas, font);
}

// All rectangles are relative to the box's own top left corner, not to the screen. Each element
// starts from the bottom of the one above, so they are placed from top to bottom, and PlaceBox
// comes last because it needs the lowest bottom.
void mwMessageBoxPart::Layout(mwCanvas* canvas, IBase* font) {
  const int32_t W = m_box ? m_box->BoxRect().Width() : 0;
  m_titleRect = fwRect(1, 1, W - 3, m_titleSize[1] + 1);
  const int32_t top = m_titleRect.bottom + 3;
  m_textRect = fwRect(2, top, W - 2, top + m_textSize[1]);
  LayoutInput();
  LayoutButtons(canvas, font);
  PlaceBox();
}

// Sets the final height and centres the box vertically. On entry box.top must be the top of the
// available area, since the offset is added to it; a second call without resetting it would move
// the box again. Example: top 20, 200 available and a height of 100 give 20 + 50 = 70 and a bottom
// of 170.
void mwMessageBoxPart::PlaceBox() {
  if (!m_box) return;
  m_boxHeight = LowestBottom() + 5;
  fwRect& box = m_box->BoxRect();
  int32_t top = box.top + ((m_availableHeight - m_boxHeight) >> 1);
  fwRect saved;
  if (mwManager* manager = mw_PeekManager()) manager->GetSavedRect(&saved);
  // A box taller than the available area gets a negative offset; this keeps it at least one pixel
  // below the top of the manager's saved rectangle.
  if (top < saved.top + 1) top = saved.top + 1;
  box.top = top;
  box.bottom = top + m_boxHeight;
}

// ------------------------------------------------------------ painting

fwResult mwMessageBoxPart::Paint(mwCanvas* canvas, IBase* font, const uint32_t* c) {
  if (!canvas || !c) return MW_FAIL;
  PaintBackground(canvas, c);
  PaintTitle(canvas, font, c);
  PaintText(canvas, font, c);
  PaintButtons(canvas, font);
  PaintFrame(canvas, c);
  return MW_OK;
}

void mwMessageBoxPart::PaintBackground(mwCanvas* canvas, const uint32_t* c) {
  // A nonzero answer means the hook has taken over the background, and the standard fill is
  // skipped. PaintFrame treats its hook the same way.
  if (m_box && m_box->CallHook(MSGBOX_HOOK_BACKGROUND, reinterpret_cast<uintptr_t>(canvas), 0)) return;
  const fwRect& box = m_box->BoxRect();
  Fill(canvas, c[1], fwRect(1, 1, box.Width() - 2, box.Height() - 2));
}

void mwMessageBoxPart::PaintTitle(mwCanvas* canvas, IBase* font, const uint32_t* c) {
  const fwRect& t = m_titleRect;
  Fill(canvas, c[2], t);
  UsePen(canvas, MSGBOX_UNDERLINE);
  Line(canvas, t.left, t.bottom, t.right, t.bottom);
  const fwSize size = MeasureUtf8(canvas, font, m_title.GetString());
  // A title that is too wide starts at the left edge, so its beginning stays readable and the clip
  // cuts off its end.
  const int32_t x = size.width < t.Width() ? t.left + (t.Width() - size.width) / 2 : t.left;
  DrawUtf8(canvas, font, m_title.GetString(), fwRect(x, t.top + 1, t.right, t.top + 1 + m_lineHeight), c[3]);
}

void mwMessageBoxPart::PaintText(mwCanvas* canvas, IBase* font, const uint32_t* c) {
  // Must be the same step as in WrapText, which derived the height of the text block from it.
  const int32_t step = m_lineHeight + 2;
  int32_t y = m_textRect.top + 1;
  for (uint32_t i = 0; i < m_lineCount; ++i, y += step) {
    const fwSize size = MeasureUtf8(canvas, font, m_lines[i].GetString());
    // The 2 is the left edge of the text rectangle. In a box 100 wide that rectangle is 96 wide,
    // so a line of 60 starts at 18 + 2 = 20.
    const int32_t x = (m_textRect.Width() - size.width) / 2 + 2;
    DrawUtf8(canvas, font, m_lines[i].GetString(), fwRect(x, y, x + size.width, y + m_lineHeight), c[0]);
  }
}

void mwMessageBoxPart::PaintFrame(mwCanvas* canvas, const uint32_t* c) {
  if (m_box && m_box->CallHook(MSGBOX_HOOK_FRAME, reinterpret_cast<uintptr_t>(canvas), 0)) return;
  const int32_t W = m_box->BoxRect().Width(), H = m_box->BoxRect().Height();
  UsePen(canvas, c[4]);
  Line(canvas, 2, 0, W - 4, 0);
  Line(canvas, 0, 2, 0, H - 3);
  Line(canvas, W - 2, 2, W - 2, H - 3);
  Line(canvas, 1, H - 2, W - 2, H - 2);
  Point(canvas, 1, 1);
  Point(canvas, W - 3, 1);
  // The outermost column and row are left to the shadow: in a box 100 wide the frame's right line
  // is at 98 and the shadow at 99. The shadow starts a few pixels in, so it looks offset from the
  // box.
  Fill(canvas, MSGBOX_SHADOW, fwRect(W - 1, 3, W, H - 2));
  Fill(canvas, MSGBOX_SHADOW, fwRect(2, H - 1, W - 2, H));
  UsePen(canvas, MSGBOX_SHADOW_DARK);
  Point(canvas, 2, H);
  Point(canvas, W - 1, H - 1);
  Point(canvas, 0, 4);
  UsePen(canvas, MSGBOX_SHADOW_LIGHT);
  Point(canvas, W, 3);
  Point(canvas, W, H);
  Point(canvas, W - 1, H);
  Point(canvas, W, H - 1);
}

void mwMessageBoxPart::PaintButton(mwMsgButton* button, mwCanvas* canvas, IBase* font, bool focused) {
  if (!button) return;
  if (focused) button->PaintFocused(canvas, font);
  else button->PaintNormal(canvas, font);
}

// ------------------------------------------------------------ fields

fwResult mwMessageBoxPart::SetField(uint32_t id, uintptr_t value) {
  if (!value) return MW_E_INVALID_PARAMETER;
  switch (id) {
    case 1:
      StorePair(m_titleSize, value);
      if (m_box) m_box->AddFlags(MSGBOX_FLAG_TITLE_SIZE);
      break;
    case 2:
      StorePair(m_textSize, value);
      if (m_box) m_box->AddFlags(MSGBOX_FLAG_TEXT_SIZE);
      break;
    default: break;
  }
  return MW_OK;
}

// Hands out addresses inside the part, valid only while the part lives. Ids 1 and 2 give the laid
// out rectangles, not the sizes that SetField takes. An unknown id leaves *out untouched yet still
// returns MW_OK, so callers should initialise it.
fwResult mwMessageBoxPart::GetField(uint32_t id, uintptr_t* out) {
  switch (id) {
    case 1: *out = reinterpret_cast<uintptr_t>(&m_titleRect); break;
    case 2: *out = reinterpret_cast<uintptr_t>(&m_textRect); break;
    case 6: *out = m_kind; break;
    case 7: *out = reinterpret_cast<uintptr_t>(m_title.GetString()); break;
    case 8: *out = reinterpret_cast<uintptr_t>(m_message.GetString()); break;
    default: break;
  }
  return MW_OK;
}

// ------------------------------------------------------------ button kinds

mwMsgPartButtons::~mwMsgPartButtons() {
  for (mwMsgButton*& button : m_buttons) {
    delete button;
    button = nullptr;
  }
}

void mwMsgPartButtons::ReadNodes(const mwMessageBoxDesc* desc, IControlTexts* texts, int32_t first,
                                 int32_t second) {
  // Kept because LayoutButtons may have to look up shorter labels later.
  m_texts = texts;
  const mwMessageBoxButton* node = desc->firstButton;
  // A missing node is no error: the button gets the value 0 and the default label.
  m_values[0] = node ? node->value : 0;
  m_labels[0] = LabelOr(node ? node->label : nullptr, texts, first);
  if (ButtonCount() < 2) return;
  const mwMessageBoxButton* next = node ? node->next : nullptr;
  m_values[1] = next ? next->value : 0;
  m_labels[1] = LabelOr(next ? next->label : nullptr, texts, second);
}

bool mwMsgPartButtons::MakeButtons() {
  for (int i = 0; i < ButtonCount(); ++i) {
    if (!m_buttons[i]) m_buttons[i] = new (std::nothrow) mwMsgButton(m_labels[i].GetString());
    if (!m_buttons[i]) return false;
    // Buttons are reused between calls, so the label is set again each time; LayoutButtons relies
    // on this after it has replaced the labels.
    m_buttons[i]->SetLabel(m_labels[i].GetString());
  }
  return true;
}

bool mwMsgPartButtons::MeasureButtons(mwCanvas* canvas, IBase* font) {
  if (m_box) m_box->CallHook(MSGBOX_HOOK_BUTTONS, 0, 0);
  if (!MakeButtons()) return false;
  m_rowHeight = 0;
  for (int i = 0; i < ButtonCount(); ++i) {
    m_sizes[i] = m_buttons[i]->Measure(canvas, font);
    // The row is as high as its tallest button. It stays 0 when all labels are empty, and then
    // GetExtraHeight and LowestBottom leave the row out.
    if (m_sizes[i].height > m_rowHeight) m_rowHeight = m_sizes[i].height;
  }
  return true;
}

int32_t mwMsgPartButtons::GetExtraHeight() const { return m_rowHeight ? m_rowHeight + 5 : 0; }

int32_t mwMsgPartButtons::LowestBottom() const {
  int32_t bottom = mwMessageBoxPart::LowestBottom();
  if (m_rowHeight && m_row.bottom > bottom) bottom = m_row.bottom;
  return bottom;
}

void mwMsgPartButtons::LayoutButtons(mwCanvas* canvas, IBase* font) {
  const int32_t W = m_box ? m_box->BoxRect().Width() : 0;
  const int32_t top = RowTop();
  m_row = fwRect(5, top, W - 5, top + m_rowHeight);
  const int32_t R = m_row.Width();
  if (ButtonCount() == 1) {
    const fwSize s = m_sizes[0];
    m_buttonRects[0] = fwRect(0, top, 0, top + s.height);
    // A single button wider than the row keeps left and right at 0, so it has no width.
    if (s.width <= R) {
      m_buttonRects[0].left = m_row.left + (R - s.width) / 2;
      m_buttonRects[0].right = m_buttonRects[0].left + s.width;
    }
  } else {
    // When both buttons and the gap of 5 do not fit, the labels are replaced for good by the
    // fallback texts, which GetField then returns too. With a row of 140, widths of 80 and 70 need
    // 155 and trigger this.
    if (m_sizes[0].width + m_sizes[1].width + 5 > R) {
      int32_t first = 0, second = 0;
      FallbackIds(&first, &second);
      m_labels[0] = GetDefaultText(m_texts, first);
      m_labels[1] = GetDefaultText(m_texts, second);
      MeasureButtons(canvas, font);
      // The new labels may have another height, and LowestBottom reads the row's bottom when the
      // box is placed.
      m_row.bottom = top + m_rowHeight;
    }
    // Centres the pair as one block. With a row of 140 starting at 5 and widths of 35 and 29, x1
    // is 71 >> 1 = 35, so the buttons span 40 to 75 and 80 to 109.
    const int32_t x1 = (R - m_sizes[0].width - m_sizes[1].width - 5) >> 1;
    const int32_t left1 = m_row.left + x1;
    m_buttonRects[0] = fwRect(left1, top, left1 + m_sizes[0].width, top + m_sizes[0].height);
    const int32_t left2 = m_buttonRects[0].right + 5;
    m_buttonRects[1] = fwRect(left2, top, left2 + m_sizes[1].width, top + m_sizes[1].height);
  }
  // Positions given through SetField move the buttons.
  if (Flags() & (MSGBOX_FLAG_BUTTON_POS | MSGBOX_FLAG_BUTTON_POS_ONLY)) {
    for (int i = 0; i < ButtonCount(); ++i) {
      fwRect& r = m_buttonRects[i];
      // Moves the rectangle without changing its size: a left edge at 40 with a stored position of
      // 10 is shifted by -30. The flags do not tell the buttons apart, so a box with two buttons
      // needs both positions set.
      r.OffsetRect(m_positions[i][0] - r.left, m_positions[i][1] - r.top);
    }
  }
  for (int i = 0; i < ButtonCount(); ++i)
    if (m_buttons[i]) m_buttons[i]->rect = m_buttonRects[i];
}

fwResult mwMsgPartButtons::CreateChildren(mwCanvas*, IBase*, IControlTexts*) {
  if (!MakeButtons()) return MW_FAIL;
  for (int i = 0; i < ButtonCount(); ++i) {
    m_buttons[i]->rect = m_buttonRects[i];
    // Undoes the border added by mwMsgButton::Measure, 35 back to 30, because a newly made button
    // has no label size and Paint could not centre its text. A size of 0 stays 0 instead of going
    // negative.
    m_buttons[i]->labelWidth = m_sizes[i].width ? m_sizes[i].width - 5 : 0;
    m_buttons[i]->labelHeight = m_sizes[i].height ? m_sizes[i].height - 4 : 0;
  }
  return MW_OK;
}

void mwMsgPartButtons::PaintButtons(mwCanvas* canvas, IBase* font) {
  if (ButtonCount() == 1) {
    // A lone button has nothing to share the focus with, so it always gets the focused look.
    PaintButton(m_buttons[0], canvas, font, true);
    return;
  }
  // A focus word other than 0 or 1, such as MSGBOX_FOCUS_INPUT, leaves both buttons in the normal
  // look.
  for (int i = 0; i < 2; ++i) PaintButton(m_buttons[i], canvas, font, m_focus == uint32_t(i));
}

fwResult mwMsgPartButtons::SetField(uint32_t id, uintptr_t value) {
  const int i = id == 3 || id == 12 ? 0 : 1;
  switch (id) {
    case 3:
    case 4:
      // Unlike the base, a zero value or a button this kind lacks is quietly accepted and changes
      // nothing.
      if (!value || i >= ButtonCount()) return MW_OK;
      StorePair(m_positions[i], value);
      if (m_box) {
        const fwRect& r = m_buttonRects[i];
        // An all-zero rectangle is taken to mean that the button has not been laid out yet, which
        // selects the other flag. LayoutButtons applies the position for either one.
        const bool empty = !r.left && !r.top && !r.right && !r.bottom;
        m_box->AddFlags(empty ? MSGBOX_FLAG_BUTTON_POS_ONLY : MSGBOX_FLAG_BUTTON_POS);
      }
      return MW_OK;
    case 12:
    case 13:
      if (!value || i >= ButtonCount()) return MW_OK;
      // Replaces the whole rectangle and passes it to the button at once, whereas a position waits
      // for the next LayoutButtons.
      StoreRect(&m_buttonRects[i], value);
      if (m_buttons[i]) m_buttons[i]->rect = m_buttonRects[i];
      if (m_box) m_box->AddFlags(MSGBOX_FLAG_FIXED);
      return MW_OK;
    default: return mwMessageBoxPart::SetField(id, value);
  }
}

fwResult mwMsgPartButtons::GetField(uint32_t id, uintptr_t* out) {
  switch (id) {
    case 3: *out = reinterpret_cast<uintptr_t>(m_positions[0]); return MW_OK;
    case 4:
      if (ButtonCount() > 1) *out = reinterpret_cast<uintptr_t>(m_positions[1]);
      return MW_OK;
    case 9: *out = reinterpret_cast<uintptr_t>(m_labels[0].GetString()); return MW_OK;
    case 10: {
      // Kind 3 returns its second label here; the other kind with two buttons returns the first,
      // the same as id 9.
      const int i = m_kind == 3 ? 1 : 0;
      if (ButtonCount() > 1) *out = reinterpret_cast<uintptr_t>(m_labels[i].GetString());
      return MW_OK;
    }
    case 12: *out = reinterpret_cast<uintptr_t>(&m_buttonRects[0]); return MW_OK;
    case 13:
      if (ButtonCount() > 1) *out = reinterpret_cast<uintptr_t>(&m_buttonRects[1]);
      return MW_OK;
    default: return mwMessageBoxPart::GetField(id, out);
  }
}
