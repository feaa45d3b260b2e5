// The choice box (see uiChoiceBox.h).
#include "ui/toolkit/uiChoiceBox.h"

#include <cstring>
#include <new>

#include "middleware/windows/mwCanvas.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"

namespace {

constexpr uint32_t kMetricIndent = 15;      // 19 before scaling
constexpr uint32_t kMetricIconIndent = 16;  // 74
constexpr uint32_t kMetricRight = 17;       // 57
constexpr int32_t kRightExtra = 20;
constexpr uint32_t kIconLayout = 115;
constexpr int32_t kIconLeft = 12;           // its left before scaling

// Without a layout manager, or in an orientation beyond kLandscape, the caller's unscaled pixel
// value is returned. Otherwise the answer is whatever GetMetric stores, starting from 0, and the
// fallback plays no part.
int32_t Metric(uint32_t id, int32_t fallback) {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  if (!layout || layout->orientation() > uiLayoutManager::kLandscape) return fallback;
  int32_t value = 0;
  layout->GetMetric(id, &value);
  return value;
}

}  // namespace

uiChoiceBox::~uiChoiceBox() {
  FreeOptions();
  fixedText.Empty();
}

void uiChoiceBox::Destroy() {
  FreeOptions();
  SetText(nullptr);
  uiButton::Destroy();
}

// Clears the member before deleting, so a second call finds no list and returns: Destroy and the
// destructor both call this. The next AddItem or Create makes a new list.
void uiChoiceBox::FreeOptions() {
  if (fwTypedList<fwString>* list = m_options) {
    m_options = nullptr;
    for (fwString* text : *list) delete text;
    list->RemoveAll();
    delete list;
  }
}

int uiChoiceBox::Create(uiWindow* parent, const fwRect* rect, uintptr_t, uintptr_t, uintptr_t, uintptr_t,
                        uintptr_t, uintptr_t, uint8_t kind) {
  // An existing list is kept, so options added before a repeated Create survive it.
  if (!m_options) m_options = new (std::nothrow) fwTypedList<fwString>();
  for (uint32_t i = 0; i < 6; ++i) m_images[i] = kFirstImage + i;
  m_kind = kind;
  uiButton::Create(parent, rect, 0, kFirstImage + 4, kFirstImage + 1);
  SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  return 1;
}

// A null text is stored as an empty option, so it still takes up an index. When the list refuses
// the copy, nothing else owns it and it is deleted here.
void uiChoiceBox::AddItem(const char* text) {
  if (!m_options) m_options = new (std::nothrow) fwTypedList<fwString>();
  if (!m_options) return;
  auto* copy = new (std::nothrow) fwString(text ? text : "");
  if (!copy) return;
  if (!m_options->AddTail(copy)) delete copy;
}

const char* uiChoiceBox::ItemText(int32_t index) const {
  if (!m_options || index < 0) return nullptr;
  int32_t i = 0;
  for (fwString* text : *m_options) {
    if (i++ == index) return text->GetString();
  }
  return nullptr;
}

void uiChoiceBox::SelectItem(int32_t index) {
  if (!m_options || index < 0 || index >= ItemCount()) return;
  m_current = index;
  // OnPaint finds the option through m_current, not through the button's text; the text is set too
  // so that Text() and GetText() agree with what is shown.
  if (const char* text = ItemText(index)) SetText(text);
  Redraw();
}

int32_t uiChoiceBox::FindItem(const char* text) {
  if (!m_options) return -1;
  // A null text counts as no match and gives 0, but only after the list test: without a list the
  // answer is -1 even for null.
  if (!text) return 0;
  int32_t i = 0;
  for (fwString* option : *m_options) {
    if (std::strcmp(option->GetString(), text) == 0) return i;
    ++i;
  }
  return 0;
}

void uiChoiceBox::ClearItems() { FreeOptions(); }

// With the fallback metrics and a client 300 wide starting at 0, the area runs from 19 to 300 - 57
// - 20 = 223; with the icon it starts at 74, leaving 149 pixels for text.
fwRect uiChoiceBox::TextArea() {
  fwRect client;
  GetClientRect(&client);
  fwRect area = client;
  area.left += m_kind == kKindWithIcon ? Metric(kMetricIconIndent, 74) : Metric(kMetricIndent, 19);
  area.right -= Metric(kMetricRight, 57) + kRightExtra;
  return area;
}

void uiChoiceBox::DrawBackground(uiPainter& painter, const fwRect& client) {
  const uint32_t* ids = HasFocus() ? &m_images[3] : &m_images[0];
  // The images are 0 until Create has filled them, and then no background is drawn.
  if (!ids[0]) return;
  ICanvas* canvas = painter.Canvas();
  fwRect clip = client;
  if (canvas) canvas->SetClipRect(&clip);
  const int32_t height = client.Height();
  const int32_t left = uiAppContext::ImageSize(ids[0]).width;
  const int32_t right = uiAppContext::ImageSize(ids[2]).width;
  painter.DrawImageStretched(ids[0], client.left, client.top, left, height, 255);
  painter.DrawImageStretched(ids[2], client.right - right, client.top, right, height, 255);
  // The caps keep their natural widths and the middle takes the rest: a client of 200 with caps of
  // 8 and 12 leaves 180. When the caps alone fill the width the middle is skipped.
  const int32_t middle = client.Width() - left - right;
  if (middle > 0) painter.DrawImageStretched(ids[1], client.left + left, client.top, middle, height, 255);
  if (canvas) canvas->ResetClipRect();
}

fwResult uiChoiceBox::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  const fwRect area = TextArea();
  uiPainter painter(this);
  DrawBackground(painter, client);
  if (m_kind == kKindWithIcon) {
    fwRect icon(kIconLeft, 0, kIconLeft, 0);
    uiLayoutManager* layout = uiAppContext::LayoutManager();
    if (layout && layout->orientation() <= uiLayoutManager::kLandscape) layout->GetRect(kIconLayout, &icon);
    painter.DrawImage(kIcon, client.left + icon.left, client.top, 0, 0, 255);
  }
  fwString shown;
  uint32_t colour = textColour;
  // The fixed text is drawn whole and in textColour even with focus. Only an option is shortened
  // and takes the focused colour, and the shortening works on a copy, so FindItem still compares
  // the full text.
  if (boxStyle & UICB_FIXED_TEXT) {
    shown = fixedText.GetString();
  } else if (const char* option = ItemText(m_current)) {
    shown = option;
    ui_EllipsizeText(&shown, &painter, area.Width());
    if (HasFocus()) colour = focusedTextColour;
  }
  if (!shown.IsEmpty()) {
    ICanvas* canvas = painter.Canvas();
    fwRect clip = area;
    if (canvas) canvas->SetClipRect(&clip);
    painter.SetAlignment(horizontal, vertical);
    painter.DrawTextAligned(&area, shown.GetString(), colour, 1);
    if (canvas) canvas->ResetClipRect();
  }
  if (ICanvas* canvas = painter.Canvas()) canvas->Present();
  return UI_HANDLED_SUCCESS;
}
