// The zoom indicator's painting: background pieces at their own heights, the
// hundreds digit only when it is not 0, the tens and units always, then the
// percent sign.
#include "ui/app/view/uiZoomIndicator.h"

#include "ui/app/base/uiCommon.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiPainter.h"

namespace {

constexpr int32_t kDigitLeft = 8;
constexpr int32_t kDigitGap = 2;
constexpr uint32_t kOpaque = 255;

int32_t ClampValue(int32_t value) {
  if (value < 0) return 0;
  if (value > uiZoomIndicator::kMaxValue) return uiZoomIndicator::kMaxValue;
  return value;
}

}  // namespace

// Inside a destructor the virtual call stays at this class, so an override further down is not
// reached.
uiZoomIndicator::~uiZoomIndicator() { Destroy(); }

void uiZoomIndicator::Destroy() { uiFrame::Destroy(); }

int uiZoomIndicator::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiFrame::Create(parent, rect, 0, kStyle)) return 0;
  // The digit images have consecutive ids, so 0-9 map to 163-172.
  for (uint32_t i = 0; i < 10; ++i) m_digitImages[i] = kImageDigit0 + i;
  // The size of the 9 stands for every digit, which gives them all equal places.
  const fwSize size = uiAppContext::ImageSize(m_digitImages[9]);
  m_digitWidth = size.width;
  m_digitHeight = size.height;
  return 1;
}

void uiZoomIndicator::SetValue(int32_t percent) { m_value = ClampValue(percent); }

// Both arrays need room for 7 entries: three background pieces, up to three digits and the percent
// sign.
int uiZoomIndicator::PaintOrder(int32_t value, int32_t digitWidth, uint32_t* ids, int32_t* lefts) {
  value = ClampValue(value);
  int n = 0;
  auto add = [&](uint32_t id, int32_t left) {
    ids[n] = id;
    lefts[n] = left;
    ++n;
  };
  add(kImageLeft, 0);
  add(kImageMiddle, 0);
  add(kImageRight, 0);
  const int32_t hundreds = value / 100;
  const int32_t rest = value - hundreds * 100;
  const int32_t tens = rest / 10;
  const int32_t units = rest - tens * 10;
  const int32_t x = kDigitLeft;
  // A missing hundreds digit leaves its place empty, so the others do not move. For 75 with digits
  // 10 wide, the 7 is at 20, the 5 at 32 and the percent sign at 42, and the count is 6.
  if (hundreds != 0) add(kImageDigit0 + uint32_t(hundreds), x);
  add(kImageDigit0 + uint32_t(tens), x + digitWidth + kDigitGap);
  add(kImageDigit0 + uint32_t(units), x + 2 * digitWidth + 2 * kDigitGap);
  add(kImagePercent, x + 3 * digitWidth + 2 * kDigitGap);
  return n;
}

fwResult uiZoomIndicator::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  uiPainter painter(this);
  ui_DrawThreePartImage(&painter, ui_ThreePartImage(client, kImageLeft, kImageMiddle, kImageRight, 0));

  uint32_t ids[7];
  int32_t lefts[7];
  const int n = PaintOrder(m_value, m_digitWidth, ids, lefts);
  // The first three entries are the background, which is already drawn above with its pieces
  // fitted to the client area.
  for (int i = 3; i < n; ++i) {
    // The percent sign keeps its own image size, while digits are stretched to the common one.
    if (ids[i] == kImagePercent) {
      const fwSize sign = uiAppContext::ImageSize(kImagePercent);
      painter.DrawImage(ids[i], client.left + lefts[i], client.top, sign.width, sign.height, kOpaque);
    } else {
      painter.DrawImageStretched(ids[i], client.left + lefts[i], client.top, m_digitWidth, m_digitHeight, kOpaque);
    }
  }
  // Presenting comes last, once all the pieces are on the canvas.
  if (ICanvas* canvas = painter.Canvas()) canvas->Present();
  return UI_HANDLED_SUCCESS;
}
