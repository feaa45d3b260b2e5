// The tiles of the favorites grid (uiRowListView): uiThumbnailRow, a
// thumbnail or an icon with a title of up to two lines under it, and
// uiBookmarkRow, the bookmark tile with its corner button, check boxes,
// badges, drop highlight and drag image. A tile reports which of its parts
// lies under a point (HitTest) and keeps one pressed byte per part for the
// grid. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiListItem.h"

class IBase;
class uiPainter;
class uiWindow;

// The parts of a tile (HitTest).
constexpr int32_t UIROW_PART_NONE = -1;
constexpr int32_t UIROW_PART_BODY = 0;
constexpr int32_t UIROW_PART_TITLE = 1;
constexpr int32_t UIROW_PART_BUTTON2 = 2;
constexpr int32_t UIROW_PART_CHECK = 3;
constexpr int32_t UIROW_PART_CORNER = 4;

// Drag flags of a tile.
constexpr uint32_t UIROW_ACCEPTS_DROP = 0x2;
constexpr uint32_t UIROW_DRAGGABLE = 0x4;

class uiThumbnailRow : public uiListEntry {
 public:
  uiThumbnailRow();
  ~uiThumbnailRow() override;                                                         // 0
  // Lays the tile out at the rectangle and draws frame, icon and title.
  void Draw(uiPainter* painter, int32_t left, int32_t top, int32_t right, int32_t bottom,
            int dimmed) override;                                                       // 1
  void SetText(const char* text) override;                                              // 4
  int HitTest(int32_t x, int32_t y) override;                                           // 5
  virtual void DrawDragImage(uiPainter* painter, int32_t left, int32_t top, int32_t right,
                             int32_t bottom);                                           // 6
  virtual void Layout(int32_t left, int32_t top, int32_t right, int32_t bottom);        // 7
  virtual void PrepareText(uiPainter* painter);                                         // 8
  virtual void DrawText(uiPainter* painter);                                            // 9
  virtual void DrawBackground(uiPainter* painter);                                      // 10
  virtual void DrawFrame(uiPainter* painter);                                           // 11
  virtual void DrawIcon(uiPainter* painter);                                            // 12

  // The tile's title cut into lines (up to two) for the text rectangle.
  void WrapText(uiPainter* painter);
  void ClearLines();
  int32_t LineCount() const { return m_lineCount; }
  const char* Line(int32_t index) const { return index >= 0 && index < m_lineCount ? m_lines[index].GetString() : ""; }

  int32_t CellWidth() const { return m_cellWidth; }
  void SetCellWidth(int32_t width) { m_cellWidth = width; }
  void SetIcons(uint32_t normal, uint32_t selected, uint32_t spare = 0) {
    m_icon[0] = normal;
    m_icon[1] = selected;
    m_icon[2] = spare;
  }
  uint32_t IconId(int index) const { return index >= 0 && index < 3 ? m_icon[index] : 0; }
  // Takes one reference of the page-storage image (null: none), released
  // with the tile.
  void SetThumbnail(IBase* thumbnail);
  IBase* Thumbnail() const { return m_thumbnail; }
  uint8_t NoFrame() const { return m_noFrame; }
  void SetNoFrame(uint8_t value) { m_noFrame = value; }
  bool IsDimmed() const { return m_dimmed != 0; }
  const fwRect& DrawRect() const { return m_drawRect; }
  const fwRect& IconRect() const { return m_iconRect; }
  const fwRect& ThumbnailRect() const { return m_thumbRect; }
  const fwRect& TextRect() const { return m_textRect; }
  const fwRect& ImageRect() const { return m_imageRect; }
  uint32_t FrameImage(int selected) const { return selected ? m_frameSelected : m_frameNormal; }

  // The grid's words: drag flags, the pressed bytes of parts 0-4, the owner.
  uint32_t DragFlags() const { return m_dragFlags; }
  void SetDragFlags(uint32_t flags) { m_dragFlags = flags; }
  bool IsDraggable() const { return (m_dragFlags & UIROW_DRAGGABLE) != 0; }
  bool AcceptsDrop() const { return (m_dragFlags & UIROW_ACCEPTS_DROP) != 0; }
  bool IsPartPressed(int32_t part) const { return part >= 0 && part < 7 && m_partPressed[part] != 0; }
  void SetPartPressed(int32_t part) {
    if (part >= 0 && part < 7) m_partPressed[part] = 1;
  }
  void ClearPressed() {
    for (uint8_t& b : m_partPressed) b = 0;
  }
  uiWindow* Grid() const { return m_grid; }
  void SetGrid(uiWindow* grid) { m_grid = grid; }
  // The colour between the tiles (the grid's separator colours).
  uint32_t SelectedSeparatorColour() const { return m_selectionColour; }
  void SetSelectedSeparatorColour(uint32_t colour) { m_selectionColour = colour; }
  // The bookmark tile's drop highlight; plain tiles have none.
  virtual void SetDropHighlight(uint8_t) {}
  virtual void ToggleChecked() {}

 protected:
  int32_t m_cellWidth = 0;
  uint32_t m_frameNormal = 206;
  uint32_t m_frameSelected = 207;
  uint32_t m_frameDrag = 229;
  uint32_t m_icon[3] = {0, 0, 0};
  IBase* m_thumbnail = nullptr;  // one reference
  fwRect m_iconRect;
  fwRect m_thumbRect;
  fwRect m_textRect;
  fwRect m_imageRect;
  fwRect m_drawRect;
  uint8_t m_dimmed = 0;
  fwString m_lines[2];
  int32_t m_lineCount = 0;
  uint8_t m_linesValid = 0;
  uint8_t m_noFrame = 0;
  uint8_t m_cornerButton = 1;
  uint32_t m_dragFlags = 1;
  uint8_t m_partPressed[7] = {0, 0, 0, 0, 0, 0, 0};
  uiWindow* m_grid = nullptr;  // not owned
  uint32_t m_pen = 0;
};

class uiBookmarkRow : public uiThumbnailRow {
 public:
  uiBookmarkRow();
  ~uiBookmarkRow() override;                                                          // 0
  void SetSelected(int flag) override;                                                  // 2
  int HitTest(int32_t x, int32_t y) override;                                           // 5
  void DrawDragImage(uiPainter* painter, int32_t left, int32_t top, int32_t right,
                     int32_t bottom) override;                                          // 6
  void Layout(int32_t left, int32_t top, int32_t right, int32_t bottom) override;       // 7
  void PrepareText(uiPainter* painter) override;                                        // 8
  void DrawText(uiPainter* painter) override;                                           // 9
  void DrawBackground(uiPainter* painter) override;                                     // 10
  void DrawFrame(uiPainter* painter) override;                                          // 11
  void DrawIcon(uiPainter* painter) override;                                           // 12

  void SetDropHighlight(uint8_t value) override { m_dropHighlight = value; }
  void ToggleChecked() override { m_checked = m_checked ? 0 : 1; }
  uint8_t DropHighlight() const { return m_dropHighlight; }
  void SetTitleTappable(uint8_t value) { m_titleTappable = value; }
  void SetCheckBoxA(uint8_t value) { m_checkA = value; }
  void SetCheckBoxB(uint8_t value) { m_checkB = value; }
  bool HasCheckBoxB() const { return m_checkB != 0; }
  void SetChecked(uint8_t value) { m_checked = value; }
  uint8_t Checked() const { return m_checked; }
  void SetLinkedBadge(uint8_t value) { m_linked = value; }
  uint8_t LinkedBadge() const { return m_linked; }
  void SetSecondBadge(uint8_t value) { m_secondBadge = value; }
  void SetCornerButton(uint8_t value) { m_cornerButton = value; }
  uint8_t CornerButton() const { return m_cornerButton; }
  bool IsDragImage() const { return m_dragImage != 0; }
  const fwRect& CheckRect() const { return m_checkRect; }
  const fwRect& BadgeRect() const { return m_badgeRect; }
  const fwRect& SecondBadgeRect() const { return m_badge2Rect; }
  const fwRect& CornerRect() const { return m_hitRect; }

 private:
  fwRect m_checkRect;
  fwRect m_badgeRect;
  fwRect m_badge2Rect;
  uint8_t m_titleTappable = 1;
  uint8_t m_checkA = 0;
  uint8_t m_checked = 0;
  uint8_t m_checkB = 0;
  uint8_t m_linked = 0;
  uint8_t m_dropHighlight = 0;
  uint8_t m_dragImage = 0;
  uint8_t m_secondBadge = 0;
};
