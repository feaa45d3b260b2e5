// The layout manager of the browser UI: picks the reference screen (480x800
// portrait or 800x480 landscape) that fits the real client area, keeps the
// scale factors from it, and answers layout rectangles and metrics by id from
// the built-in tables (uiLayoutTable). Runs on the UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwResult.h"

// Reads one system value as ISystem::GetSystemValue does.
typedef fwResult (*uiSystemValueReader)(uint32_t id, uintptr_t* out);

class uiLayoutManager {
 public:
  static constexpr uint32_t kPortrait = 0;
  static constexpr uint32_t kLandscape = 1;
  static constexpr uint32_t kNoOrientation = 2;
  static constexpr uint32_t kIdCount = 463;      // layout ids 0-462
  static constexpr uint32_t kMetricCount = 65;   // metric ids 0-64
  // System values read: client width, client height and the bar height.
  static constexpr uint32_t kValueClientWidth = 3;
  static constexpr uint32_t kValueClientHeight = 4;
  static constexpr uint32_t kValueBarHeight = 8;

  uiLayoutManager() = default;
  virtual ~uiLayoutManager() = default;
  uiLayoutManager(const uiLayoutManager&) = delete;
  uiLayoutManager& operator=(const uiLayoutManager&) = delete;

  // Where the screen values come from; null restores the system interface.
  void SetSystemValueReader(uiSystemValueReader reader) { m_reader = reader; }

  // Reads the screen and sets the four fields. Answers the compared height
  // when a reference screen matched exactly, else 1.
  int32_t UpdateScreenMetrics();
  // The rectangle of layout id 0-462 in the chosen orientation. An id out of
  // range, or no orientation chosen, gives an empty rectangle. Always 1.
  int32_t GetRect(uint32_t id, fwRect* out) const;
  // The metric 0-64 of the chosen orientation; 0 outside them. Always 1.
  int32_t GetMetric(uint32_t id, int32_t* out) const;

  int32_t ChooseNearestOrientation(int32_t width, int32_t height);
  int32_t ApplyBarShift(uint32_t flags, fwRect* rect) const;

  uint32_t orientation() const { return m_orientation; }
  int32_t barHeight() const { return m_barHeight; }
  float scaleX() const { return m_scaleX; }
  float scaleY() const { return m_scaleY; }

 private:
  uint32_t m_orientation = kNoOrientation;
  int32_t m_barHeight = 0;
  float m_scaleX = 1.0f;
  float m_scaleY = 1.0f;
  uiSystemValueReader m_reader = nullptr;
};

// The look-ups every window of the toolkit and the screens makes, through
// the running application's layout manager (the context's).
// Layout rectangle `id` of the current orientation moved to (x, y) (an
// empty rectangle at (x, y) without a layout manager).
fwRect ui_LayoutRectAt(uint32_t id, int32_t x, int32_t y);
// Layout rectangle `id` of the current orientation where the table puts it.
inline fwRect ui_LayoutRect(uint32_t id) { return ui_LayoutRectAt(id, 0, 0); }
// Layout metric `id` (0 without a layout manager).
int32_t ui_LayoutMetric(uint32_t id);
