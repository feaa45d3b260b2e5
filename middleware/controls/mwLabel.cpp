#include "middleware/controls/mwLabel.h"

#include <initializer_list>
#include <new>

#include "framework/engine/fwICharset.h"
#include "framework/fwMemory.h"
#include "framework/fwCoreTables.h"
#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/windows/mwTheme.h"

namespace {

// The answer of a paint without canvas.
constexpr fwResult kNoCanvas = MW_E_NO_CANVAS;
// The marquee's step is half the width of this wide letter.
constexpr char16_t kStepLetter[] = {0xAC00, 0};

}  // namespace

mwLabel* mw_LabelOf(IBase* object) { return object ? dynamic_cast<mwLabel*>(object) : nullptr; }

mwLabel::mwLabel() : mwTabledControl(10), m_margins(1, 0, 0, 0) {}

mwLabel::~mwLabel() {
  fw_Free(m_colors);
  m_colors = nullptr;
  StopMarquee();
  m_text.Empty();
}

fwResult mwLabel::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_LABEL: *out = static_cast<ILabel*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

fwResult mwLabel::CreateUtf8(const fwRect* rect, IBase* parent, uintptr_t userData, const char* text) {
  fwWString wide;
  if (text) wide.Decode(CHARSET_DEFAULT, text);
  return Create(rect, parent, userData, wide.GetBuffer());
}

fwResult mwLabel::Create(const fwRect* rect, IBase* parent, uintptr_t userData, const char16_t* text) {
  mwWindow* parentWindow = mw_WindowOf(parent);
  fwRect place;
  if (rect) place = *rect;
  else if (parentWindow) parentWindow->GetClientRect(&place);
  const fwResult result =
      mwWindow::Create(MWS_POINTERTARGET, rect || parentWindow ? &place : nullptr, parent, userData);
  InitFontSize();
  SetText(text);
  return result;
}

void mwLabel::Redraw() {
  InvalidateRect(nullptr, 0);
  Update();
}

void mwLabel::Measure() {
  const fwSize size = MeasureWideText(m_text);
  m_textWidth = size.width;
  m_textHeight = size.height;
}

void mwLabel::Align() {
  fwRect client;
  GetClientRect(&client);
  if (m_labelStyle & MW_LS_LEFT) m_textX = 0;
  else if (m_labelStyle & MW_LS_CENTER) m_textX = client.left + (client.Width() - m_textWidth) / 2;
  else if (m_labelStyle & MW_LS_RIGHT) m_textX = client.right - m_textWidth + client.left;
  if (m_labelStyle & MW_LS_TOP) m_textY = 0;
  else if (m_labelStyle & MW_LS_BOTTOM) m_textY = client.bottom - m_textHeight;
  else if (m_labelStyle & MW_LS_MIDDLE) m_textY = client.top + (client.bottom - client.top - m_textHeight) / 2;
}

fwResult mwLabel::SetLabelStyle(uint32_t style) {
  if (style & MW_LS_MARQUEE_WHEN_WIDE) style |= MW_LS_MARQUEE;
  m_labelStyle = style;
  Measure();
  Align();
  StartMarquee();
  return MW_OK;
}

fwResult mwLabel::GetLabelStyle(uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_labelStyle;
  return MW_OK;
}

fwResult mwLabel::SetTextUtf8(const char* text) {
  fwWString wide;
  if (text) wide.Decode(CHARSET_DEFAULT, text);
  return SetText(wide.GetBuffer());
}

fwResult mwLabel::SetText(const char16_t* text) {
  m_text = text;
  m_nameUtf8 = fwString();
  Measure();
  StopMarquee();
  StartMarquee();
  return MW_OK;
}

fwResult mwLabel::SetColors(const mwLabelColors* colors) {
  if (!colors) return MW_E_INVALID_PARAMETER;
  auto* block = static_cast<mwLabelColors*>(fw_Alloc(sizeof(mwLabelColors)));
  if (!block) return MW_FAIL;
  *block = *colors;
  fw_Free(m_colors);
  m_colors = block;
  Redraw();
  return MW_OK;
}

fwResult mwLabel::GetColors(mwLabelColors* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (!m_colors) {
    auto* block = static_cast<mwLabelColors*>(fw_Alloc(sizeof(mwLabelColors)));
    if (!block) return MW_FAIL;
    mwTheme* theme = mwTheme::GetInstance();
    for (int i = 0; i < MW_LABEL_COLOR_WORDS; ++i) block->colors[i] = theme ? theme->Color(MW_THEME_LABEL, i) : 0;
    m_colors = block;
  }
  *out = *m_colors;
  return MW_OK;
}

void mwLabel::ColorsInUse(mwColor* text, mwColor* background) const {
  if (m_colors && m_colors->colors[1] != MW_LABEL_THEME_COLORS) {
    *text = m_colors->colors[0];
    *background = m_colors->colors[1];
    return;
  }
  mwTheme* theme = mwTheme::GetInstance();
  *text = theme ? theme->Color(MW_THEME_LABEL, 0) : 0;
  *background = theme ? theme->Color(MW_THEME_LABEL, 1) : 0;
}

fwResult mwLabel::SetNotifyCallback(mwControlNotifyHandler handler) {
  mwControl::SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwLabel::GetPreferredSize(int32_t columns, fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  const fwSize size = MeasureCharsWidth(columns);
  *out = fwSize(size.width + 1, size.height);
  return MW_OK;
}

fwResult mwLabel::GetTextSizeUtf8(const char* text, fwSize* out) {
  fwWString wide;
  if (text) wide.Decode(CHARSET_DEFAULT, text);
  return GetTextSize(wide.GetBuffer(), out);
}

fwResult mwLabel::GetTextSize(const char16_t* text, fwSize* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  const fwSize size = MeasureWideText(fwWString(text));
  *out = fwSize(size.width + 1, size.height);
  return MW_OK;
}

fwResult mwLabel::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  m_margins = fwRect(left + 1, top, right, bottom);
  return MW_OK;
}

// ------------------------------------------------------------ marquee

void mwLabel::StartMarquee() {
  if (m_marqueeTimer.IsRunning() || !(m_labelStyle & MW_LS_MARQUEE)) return;
  int32_t width = 0;
  GetClientWidth(0, &width);
  if (width == 1) return;
  if ((m_labelStyle & MW_LS_MARQUEE_WHEN_WIDE) && width >= m_textWidth) return;
  m_marqueeWidth = uint16_t((m_textWidth > width ? m_textWidth : width) + width / 10);
  m_textX = 0;
  if (!m_marqueeTimer.Start(MW_LABEL_MARQUEE_MS, &mwLabel::OnMarqueeTick, this, 0)) return;
  if (m_marqueeStep == 0) {
    // Half a wide letter, measured as the UTF-16 letter it is; never 0, or
    // the text would stand still.
    m_marqueeStep = MeasureWideText(fwWString(kStepLetter)).width / 2;
    if (m_marqueeStep <= 0) m_marqueeStep = 1;
  }
  m_marqueePos1 = 0;
  m_marqueePos2 = int16_t(m_marqueeWidth);
  Redraw();
}

void mwLabel::StopMarquee() {
  m_marqueeTimer.Stop();
  m_marqueeStep = 0;
}

fwResult mwLabel::OnMarqueeTick(void* context) {
  auto* self = static_cast<mwLabel*>(context);
  if (!self || !self->m_marqueeTimer.IsRunning()) return MW_OK;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(self));
  const int32_t width = self->m_marqueeWidth;
  for (int16_t* pos : {&self->m_marqueePos1, &self->m_marqueePos2}) {
    *pos = int16_t(*pos - self->m_marqueeStep);
    if (*pos + width < 0) *pos = int16_t(width);
  }
  self->Redraw();
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwLabel::GetNameLength(int32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  *out = m_text.GetLength();
  return MW_OK;
}

fwResult mwLabel::GetName(uintptr_t, const char** out) {
  if (!out || m_text.GetLength() == 0) return MW_FAIL;
  if (m_nameUtf8.GetString() == nullptr || !*m_nameUtf8.GetString()) {
    if (!m_text.Encode(CHARSET_DEFAULT, m_nameUtf8)) return MW_FAIL;
  }
  *out = m_nameUtf8.GetString();
  return MW_OK;
}

fwResult mwLabel::OnSetFocus() {
  StartMarquee();
  return MW_OK;
}

fwResult mwLabel::OnSize(const fwSize* size) {
  mwControl::OnSize(size);
  Measure();
  Align();
  StartMarquee();
  return MW_OK;
}

fwResult mwLabel::OnShow(int visible) {
  if (visible == 0) StopMarquee();
  else StartMarquee();
  return MW_OK;
}

fwResult mwLabel::OnMouseMove(int32_t, int32_t) { return MW_OK; }

fwResult mwLabel::OnMouseWheel(mwWheelInput input) {
  return WheelToParent(input);
}

fwResult mwLabel::OnKillFocus() {
  StopMarquee();
  return MW_OK;
}

fwResult mwLabel::OnDrawControl(mwCanvas* canvas, const fwRect*) {
  if (!canvas) return kNoCanvas;
  mwColor text = 0, background = 0;
  ColorsInUse(&text, &background);
  const mwPen pen = {text, 1};
  canvas->SetPen(&pen, nullptr);
  fwRect client;
  GetClientRect(&client);
  canvas->SetClipRect(&client);
  canvas->SetBrushColor(&background, nullptr);
  canvas->FillRect(&client);
  const mwColor none = MW_COLOR_NONE;
  canvas->SetBrushColor(&none, nullptr);
  fwRef font;
  *font.Slot() = GetFont();
  if (font && m_text.GetLength() > 0) {
    auto* wide = static_cast<ICanvasText*>(canvas);
    const int32_t top = m_textY, bottom = m_textY + m_textHeight;
    if (m_marqueeTimer.IsRunning()) {
      for (int32_t pos : {int32_t(m_marqueePos1), int32_t(m_marqueePos2)}) {
        const fwRect place(client.left + pos, top, client.left + pos + m_textWidth, bottom);
        wide->DrawWideText(font.Get(), m_text.GetBuffer(), 0, m_text.GetLength(), &place, MW_WS_KEEP, 0);
      }
    } else {
      const fwRect place(m_textX + 1, top, m_textX + 1 + m_textWidth, bottom);
      wide->DrawWideText(font.Get(), m_text.GetBuffer(), 0, m_text.GetLength(), &place, MW_WS_KEEP, 0);
    }
  }
  canvas->ResetClipRect();
  return MW_OK;
}
