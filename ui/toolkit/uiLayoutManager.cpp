// The layout manager (see uiLayoutManager.h). UI thread.
#include "ui/toolkit/uiLayoutManager.h"

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiLayoutTable.h"

namespace {

// Width and height of each reference screen. The row index becomes m_orientation and so selects
// the block of the layout tables.
const int32_t kReferenceScreens[2][2] = {{480, 800}, {800, 480}};

fwResult ReadFromSystem(uint32_t id, uintptr_t* out) {
  ISystem* system = fw_GetSystem();
  if (!system) return FW_FAIL;
  return system->GetSystemValue(id, out);
}

int32_t ReadValue(uiSystemValueReader reader, uint32_t id) {
  uintptr_t value = 0;
  // A value that cannot be read counts as 0.
  if (fw_Failed((reader ? reader : ReadFromSystem)(id, &value))) return 0;
  return int32_t(intptr_t(value));
}

int32_t Distance(int32_t a, int32_t b) { return a > b ? a - b : b - a; }

}  // namespace

// Returns the full height on an exact match and 1 otherwise. The old state is cleared first, so a
// failed choice leaves no orientation and scales of 1.
int32_t uiLayoutManager::UpdateScreenMetrics() {
  m_orientation = kNoOrientation;
  m_scaleX = 1.0f;
  m_scaleY = 1.0f;
  m_barHeight = 0;
  int32_t width = ReadValue(m_reader, kValueClientWidth);
  int32_t clientHeight = ReadValue(m_reader, kValueClientHeight);
  m_barHeight = ReadValue(m_reader, kValueBarHeight);
  // The references cover the whole screen, so the bar is added back: 762 and a bar of 38 give 800.
  int32_t height = clientHeight + m_barHeight;
  for (uint32_t i = 0; i < 2; ++i) {
    if (kReferenceScreens[i][0] == width && kReferenceScreens[i][1] == height) {
      m_orientation = i;
      return height;
    }
  }
  ChooseNearestOrientation(width, height);
  return 1;
}

int32_t uiLayoutManager::ChooseNearestOrientation(int32_t width, int32_t height) {
  // The ratio divides by the height: without one no reference is chosen and
  // every lookup answers empty.
  if (height <= 0 || width < 0) return 1;
  // Ratios are whole percentages. A screen of 480 by 854 gives 56, nearer to 60 than to 166, so
  // the first reference is chosen with scales of 1 and 1.0675. A tie keeps the first.
  int32_t ratio = int32_t((uint32_t(width) * 100u) / uint32_t(height));
  uint32_t best = 0;
  int32_t bestRatio = kReferenceScreens[0][0] * 100 / kReferenceScreens[0][1];
  for (uint32_t i = 1; i < 2; ++i) {
    int32_t r = kReferenceScreens[i][0] * 100 / kReferenceScreens[i][1];
    if (Distance(ratio, r) < Distance(ratio, bestRatio)) {
      best = i;
      bestRatio = r;
    }
  }
  m_orientation = best;
  m_scaleX = float(width) / float(kReferenceScreens[best][0]);
  m_scaleY = float(height) / float(kReferenceScreens[best][1]);
  return 1;
}

int32_t uiLayoutManager::GetRect(uint32_t id, fwRect* out) const {
  if (!out) return 1;
  *out = fwRect{};
  // The value for no orientation also fails this test, so the result stays empty.
  if (m_orientation > kLandscape || id >= kIdCount) return 1;
  const int32_t* row = ui_kLayoutRows[id + m_orientation * kIdCount];
  fwRect r;
  r.left = row[1];
  r.top = row[2];
  r.right = row[3];
  r.bottom = row[4];
  // An entry that is a single point becomes one pixel wide and high before scaling.
  if (r.top == r.bottom && r.left == r.right) {
    r.bottom = r.top + 1;
    r.right = r.left + 1;
  }
  // Edges are scaled rather than sizes, so rectangles that share an edge in the table still share
  // it afterwards.
  if (m_scaleX != 1.0f) {
    r.left = int32_t(float(r.left) * m_scaleX);
    r.right = int32_t(float(r.right) * m_scaleX);
  }
  if (m_scaleY != 1.0f) {
    r.top = int32_t(float(r.top) * m_scaleY);
    r.bottom = int32_t(float(r.bottom) * m_scaleY);
  }
  // The bar height is in real pixels, so the shift comes after the scaling.
  if (m_barHeight > 0) ApplyBarShift(uint32_t(row[0]) & 0xff, &r);
  *out = r;
  return 1;
}

int32_t uiLayoutManager::ApplyBarShift(uint32_t flags, fwRect* rect) const {
  if (!rect) return 1;
  // The first matching flag wins: 4 moves the rectangle up by the bar, 8 pulls in only its bottom,
  // and 16 moves it by half, 19 for a bar of 38.
  if (flags & 4) {
    rect->top -= m_barHeight;
    rect->bottom -= m_barHeight;
  } else if (flags & 8) {
    rect->bottom -= m_barHeight;
  } else if (flags & 16) {
    rect->top -= m_barHeight / 2;
    rect->bottom -= m_barHeight / 2;
  }
  return 1;
}

int32_t uiLayoutManager::GetMetric(uint32_t id, int32_t* out) const {
  if (!out) return 1;
  *out = 0;
  if (m_orientation > kLandscape || id >= kMetricCount) return 1;
  int32_t value = ui_kLayoutMetrics[m_orientation * kMetricCount + id];
  // Ids below 32 scale with the width and 33 to 48 with the height; 32 and those above 48 stay
  // unscaled.
  if (m_scaleX != 1.0f && id < 32) {
    value = int32_t(float(value) * m_scaleX);
  } else if (m_scaleY != 1.0f && id >= 33 && id <= 48) {
    value = int32_t(float(value) * m_scaleY);
  }
  *out = value;
  return 1;
}

// Table rectangles are relative to a row, so its corner is added, unscaled, after the lookup.
fwRect ui_LayoutRectAt(uint32_t id, int32_t x, int32_t y) {
  fwRect rect;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) layout->GetRect(id, &rect);
  rect.OffsetRect(x, y);
  return rect;
}

int32_t ui_LayoutMetric(uint32_t id) {
  // Stays 0 without a layout manager.
  int32_t value = 0;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) layout->GetMetric(id, &value);
  return value;
}
