// The rich rows of the feed screens: uiDetailRow, the abstract base with a
// text wrapped into up to four lines, an extra text line, a read mark or
// move arrows, and drag-and-drop states (the feed list view, uiFeedListView,
// stacks these rows and keeps its per-row state in them); uiExtraTextRow, the concrete feed
// row with its separator or selected background, its "Read Full Article"
// button for expanded entries, and a bracketed counter such as "(12/40)"
// kept whole when its name is shortened. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiListRow.h"

class uiWindow;

// Feed row kinds.
constexpr int32_t UIFEED_HEADING = 1;
constexpr int32_t UIFEED_HEADING2 = 2;
constexpr int32_t UIFEED_ENTRY = 3;
constexpr int32_t UIFEED_ENTRY2 = 4;
constexpr int32_t UIFEED_EXPANDED = 6;
constexpr int32_t UIFEED_EXPANDED_GREY = 7;

// Hit parts of a feed row.
constexpr int32_t UIFEED_PART_BODY = 0;
constexpr int32_t UIFEED_PART_MARK = 4;
constexpr int32_t UIFEED_PART_ICON = 5;
constexpr int32_t UIFEED_PART_BUTTON = 6;

// Feed flag bits (FeedFlags) read by the feed list view.
constexpr uint32_t UIFEED_ACCEPTS_DROP = 0x2;
constexpr uint32_t UIFEED_DRAGGABLE = 0x4;

class uiDetailRow : public uiListRow {
 public:
  static constexpr int32_t kMaxLines = 4;

  uiDetailRow();
  ~uiDetailRow() override;
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int pressed) override;
  int HitTest(int32_t x, int32_t y) override;
  void DrawText(uiPainter* painter) override;
  void DrawDecoration(uiPainter* painter) override = 0;
  void DrawIcon(uiPainter* painter) override;
  virtual void DrawAt(uiPainter* painter, const fwRect& rect);
  // Places the row's rectangles for a row rectangle.
  virtual void SetRowRect(const fwRect& rect);
  virtual void ApplyRowColours(uiPainter* painter);
  virtual void DrawExtra(uiPainter* painter) = 0;

  void SetKind(int32_t kind) { m_kind = kind; }
  int32_t Kind() const { return m_kind; }
  void SetLayoutMode(int32_t mode) { m_layoutMode = mode; }
  void SetMarkMode(int32_t mode) { m_markMode = mode; }
  int32_t MarkMode() const { return m_markMode; }
  // 1 first, 2 middle, 3 last: chooses the move arrows.
  void SetPosition(int32_t position) { m_position = position; }
  int32_t Position() const { return m_position; }
  void SetNumber(int32_t number) { m_number = number; }
  int32_t Number() const { return m_number; }
  void SetRowWidth(int32_t width) { m_width = width; }
  int32_t RowWidth() const { return m_width; }
  void SetFeedIcons(uint32_t icon, uint32_t selected) {
    m_feedIcon = icon;
    m_feedSelectedIcon = selected;
  }
  void SetDropTarget(uint8_t on) { m_dropTarget = on; }
  bool IsDropTarget() const { return m_dropTarget != 0; }
  void SetDragged(uint8_t on) { m_dragged = on; }
  bool IsDragged() const { return m_dragged != 0; }
  void SetNewItem(uint8_t on) { m_newItem = on; }
  bool IsNewItem() const { return m_newItem != 0; }
  // Pressed flags of zones 4 (mark), 5 (icon) and 6 (button).
  void SetZonePressed(int32_t zone, uint8_t on) {
    if (zone >= 4 && zone <= 6) m_zonePressed[zone - 4] = on;
  }
  bool IsZonePressed(int32_t zone) const { return zone >= 4 && zone <= 6 && m_zonePressed[zone - 4] != 0; }
  // The new-item flag and the zone flags always go together.
  void ClearEntryFlags() {
    m_newItem = 0;
    m_zonePressed[0] = m_zonePressed[1] = m_zonePressed[2] = 0;
  }
  uint32_t FeedFlags() const { return m_feedFlags; }
  void SetFeedFlags(uint32_t flags) { m_feedFlags = flags; }
  bool MayDrag() const { return (m_feedFlags & UIFEED_DRAGGABLE) != 0; }
  bool AcceptsDrop() const { return (m_feedFlags & UIFEED_ACCEPTS_DROP) != 0; }
  // The feed list view that holds the row (not owned; null outside one).
  void SetView(uiWindow* view) { m_view = view; }
  uiWindow* View() const { return m_view; }

  int32_t LineCount() const { return m_lineCount; }
  const char* Line(int32_t i) const { return i >= 0 && i < m_lineCount ? m_lines[i].GetString() : ""; }
  const fwRect& HitRect() const { return m_hit; }
  const fwRect& FeedIconRect() const { return m_iconBox; }
  const fwRect& FeedTextRect() const { return m_textBox; }
  const fwRect& ExtraRect() const { return m_extraBox; }
  const fwRect& ButtonRect() const { return m_buttonBox; }
  const fwRect& MarkRect() const { return m_markBox; }
  const char* ExtraText() const { return m_extraText.GetString(); }
  bool HasExtraText() const { return m_hasExtra != 0; }

 protected:
  fwString m_lines[kMaxLines];
  int32_t m_lineCount = 0;
  int32_t m_width = 0;
  uint32_t m_feedIcon = 0;
  uint32_t m_feedSelectedIcon = 0;
  int32_t m_layoutMode = 0;
  fwRect m_hit, m_iconBox, m_textBox, m_extraBox, m_buttonBox, m_markBox;
  uint8_t m_dropTarget = 0;
  uint8_t m_dragged = 0;
  int32_t m_markMode = 0;
  int32_t m_position = 2;
  int32_t m_number = -1;
  fwString m_extraText;
  uint8_t m_hasExtra = 0;
  int32_t m_kind = UIFEED_ENTRY;
  uint8_t m_newItem = 0;
  uint8_t m_zonePressed[3] = {0, 0, 0};
  uint32_t m_feedFlags = 1;
  uiWindow* m_view = nullptr;
};

class uiExtraTextRow : public uiDetailRow {
 public:
  uiExtraTextRow();
  ~uiExtraTextRow() override;
  void SetSelected(int flag) override;
  int HitTest(int32_t x, int32_t y) override;
  void DrawText(uiPainter* painter) override;
  void DrawDecoration(uiPainter* painter) override;
  void DrawIcon(uiPainter* painter) override;
  void DrawAt(uiPainter* painter, const fwRect& rect) override;
  void SetRowRect(const fwRect& rect) override;
  void ApplyRowColours(uiPainter* painter) override;
  void DrawExtra(uiPainter* painter) override;

  // Keeps a copy of the text (null drops it).
  void SetExtraText(const char* text);
  // The mark image the last paint drew (0 none).
  uint32_t DrawnMark() const { return m_drawnMark; }

 private:
  uint32_t m_drawnMark = 0;
};

// The text shortened with ".." to `width` pixels; a bracketed counter at its
// end (from the last "(" on, holding a "/" and ending in ")") stays whole
// after the shortened name.
fwString ui_ShortenKeepingCounter(const char* text, uiPainter* painter, int32_t width);
