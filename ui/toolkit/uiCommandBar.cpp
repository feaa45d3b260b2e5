// The command bar (see uiCommandBar.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/toolkit/uiCommandBar.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiFont.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiResourceInterface.h"
#include "ui/toolkit/uiTextField.h"

namespace {

// Handler answers: handled with success, and go on with success.
constexpr fwResult kDone = UI_HANDLED_SUCCESS;
constexpr fwResult kGoOn = UI_DONE;
constexpr uint32_t kOpaque = 255;
// Style 8 of the label fonts.
constexpr int32_t kFontStyle = 8;

// Resource images of the bar.
constexpr uint32_t kBackground[3] = {5, 6, 7};
constexpr uint32_t kBackgroundScreen[3] = {502, 493, 503};
constexpr uint32_t kSeparator = 8;
constexpr uint32_t kHighlight[3] = {226, 227, 228};
constexpr uint32_t kWindowsNormal = 9;
constexpr uint32_t kWindowsSelected = 13;
constexpr uint32_t kMaxWindowsImage = 4;  // images 10-13 and 14-17
constexpr uint32_t kBadge = 563;
constexpr uint32_t kBadgeSelected = 573;
constexpr uint32_t kCellBadge = 567;          // 567 + i: key 4 + i
constexpr uint32_t kCellBadgeSelected = 577;  // 577 + i
constexpr int32_t kBadgedCells = 6;           // keys 4-9 reach cells 0-5
constexpr uint32_t kBubbleLeft = 82, kBubbleLeftFirst = 85, kBubbleLeftLast = 88;
constexpr uint32_t kBubblePointer = 83;
constexpr int32_t kBubblePointerWidth = 18;
constexpr uint32_t kBubbleRight = 84, kBubbleRightFirst = 87, kBubbleRightLast = 86;

// Without a layout manager the answer is false, so the two-pixel landscape shifts are left out.
bool Landscape() {
  uiLayoutManager* layout = uiAppContext::LayoutManager();
  return layout && layout->orientation() == uiLayoutManager::kLandscape;
}

// A copy of `text` cut to whole characters within the label's 23 bytes.
void CopyLabel(char (&label)[uiCommandItem::kLabelSize], const char* text) {
  // Leaves at least one byte for the terminator, which the zero fill below supplies. A label of 22
  // plain bytes followed by a three-byte character is cut to 22, not in the middle of the
  // character.
  const size_t n = text ? uiButton::Utf8Prefix(text, uiCommandItem::kLabelSize - 1) : 0;
  if (n) std::memcpy(label, text, n);
  std::memset(label + n, 0, uiCommandItem::kLabelSize - n);
}

// The item is constructed in fw_Alloc memory, so it must be released with fw_Free, never with
// delete. The caller owns it until a list accepts it; null means out of memory.
uiCommandItem* NewItem(const uiCommandItem& from) {
  auto* item = static_cast<uiCommandItem*>(fw_Alloc(sizeof(uiCommandItem)));
  if (!item) return nullptr;
  new (item) uiCommandItem();
  item->commandId = from.commandId;
  item->normalImage = from.normalImage;
  item->selectedImage = from.selectedImage;
  item->disabledImage = from.disabledImage;
  char copy[uiCommandItem::kLabelSize + 1];
  std::memcpy(copy, from.label, uiCommandItem::kLabelSize);
  copy[uiCommandItem::kLabelSize] = 0;  // a record whose label fills all 24 bytes
  CopyLabel(item->label, copy);
  return item;
}

}  // namespace

// ------------------------------------------------------------ life

uiCommandBar::~uiCommandBar() {
  ClearItems();
  if (uiTextField* bubble = m_bubble) {
    m_bubble = nullptr;
    bubble->Destroy();
    delete bubble;
  }
  delete m_labelFont;
  m_labelFont = nullptr;
  owner = nullptr;
}

// Takes down the bubble's window but keeps the uiTextField object and the label font, which the
// destructor deletes. A later Create therefore reuses the same bubble object.
void uiCommandBar::Destroy() {
  if (m_bubble) m_bubble->Destroy();
  ClearItems();
  owner = nullptr;
  uiPanel::Destroy();
}

int uiCommandBar::Create(uiWindow* parent, const fwRect* rect) {
  if (!uiWindow::Create(parent, rect, UIWS_ABSOLUTE)) return 0;
  fwRect client;
  GetClientRect(&client);
  m_visible = client;
  // Must come before SetFont, which uses the font height computed here.
  LoadMetrics();
  SetFont(m_labelFontHeight, kFontStyle);
  if (!m_bubble) m_bubble = new (std::nothrow) uiTextField();
  if (m_bubble) {
    // The bubble rises above the bar: it lives beside the bar in the bar's
    // parent (in the bar itself when the bar has none).
    const fwRect none;
    // A bubble that cannot be made does not fail the bar: m_bubble stays null, and HideBubble,
    // UpdateBubble and Destroy test for that.
    if (!m_bubble->CreateField(parent ? parent : this, &none)) {
      delete m_bubble;
      m_bubble = nullptr;
    }
  }
  m_menuOpen = 0;
  SetProperty(MW_PROP_ORDER, 2);
  return 1;
}

// Called by Create and again on each layout change. The scaled height is truncated: a base of 15
// at scale 1.5 would give 22. The separate label font is made only when the layout supplies a
// positive metric; until one exists PaintBrowsing draws labels in the painter's current font.
void uiCommandBar::LoadMetrics() {
  m_bubbleRect = ui_LayoutRect(kLayoutBubble);
  m_bubbleTextRect = ui_LayoutRect(kLayoutBubbleText);
  m_labelFontHeight = kLabelFontHeight;
  int32_t iconLabel = 0;
  if (uiLayoutManager* layout = uiAppContext::LayoutManager()) {
    if (layout->scaleY() != 1.0f) m_labelFontHeight = int32_t(float(kLabelFontHeight) * layout->scaleY());
    layout->GetMetric(kMetricLabelFont, &iconLabel);
  }
  if (iconLabel > 0) {
    if (!m_labelFont) m_labelFont = new (std::nothrow) uiFont();
    if (m_labelFont && m_labelFont->Height() != iconLabel) m_labelFont->Set(iconLabel, kFontStyle);
  }
}

// ------------------------------------------------------------ items

void uiCommandBar::ClearItems() {
  while (uiCommandItem* item = m_items.RemoveAt(0)) fw_Free(item);
  m_items.RemoveAll();
}

// Fills a temporary record and lets NewItem make the heap copy the list keeps. The fourth argument
// is not read, so disabledImage keeps the record's default. Without a resource manager the label
// is empty.
int uiCommandBar::AddItem(int32_t commandId, uint32_t normal, uint32_t selected, uint32_t, uint32_t textId) {
  uiCommandItem record;
  record.commandId = commandId;
  record.normalImage = normal;
  record.selectedImage = selected;
  IResourceManager* resources = uiAppContext::ResourceManager();
  CopyLabel(record.label, resources ? resources->GetString(textId) : "");
  uiCommandItem* item = NewItem(record);
  if (!item) return 0;
  if (!m_items.AddTail(item)) {
    fw_Free(item);
    return 0;
  }
  return 1;
}

// Replaces rather than inserts when the index names an existing item: the old one is freed and the
// count stays the same. Any other index, negative ones included, appends.
int uiCommandBar::InsertItem(int32_t index, const uiCommandItem* from) {
  if (!from) return 0;
  // The copy is made before the old item is freed, so `from` may point at the very item being
  // replaced.
  uiCommandItem* item = NewItem(*from);
  if (!item) return 0;
  const int32_t count = int32_t(m_items.GetCount());
  if (index >= 0 && index < count) {
    // With 5 items and index 2, removal leaves 4 and InsertAt must answer 5, the restored count.
    // For index 4 no node is left at that position to insert before, hence the append.
    fw_Free(m_items.RemoveAt(index));
    // The list inserts before the node at a position; the last position is
    // an append.
    const bool ok = index < count - 1 ? m_items.InsertAt(item, index) == uint32_t(count) : m_items.AddTail(item);
    if (!ok) {
      fw_Free(item);
      return 0;
    }
    return 1;
  }
  if (!m_items.AddTail(item)) {
    fw_Free(item);
    return 0;
  }
  return 1;
}

// Without a filter every item passes. An item that fails is painted with its disabled image, gets
// no bubble, and is refused by the pointer, digit and OK paths before anything is sent.
bool uiCommandBar::Passes(const uiCommandItem* item) const { return !filter || filter(item, owner) != 0; }

void uiCommandBar::SetMenuOpen(int open) {
  m_menuOpen = open ? 1 : 0;
  // Closing the menu while the input byte is set puts the selection on the last cell, the one
  // highlighted while the menu was open. On an empty bar this gives -1, no selection.
  if (!open && ui_MainFrame::InputByte()) m_selection = int32_t(m_items.GetCount()) - 1;
}

// ------------------------------------------------------------ showing

void uiCommandBar::HideBubble() {
  if (m_bubble) m_bubble->Show(0, 0, 0);
}

// Changes state and hides the bubble but does not repaint the bar; a caller that needs the
// highlight gone at once calls Redraw afterwards.
void uiCommandBar::Reset() {
  m_selection = -1;
  HideBubble();
  m_menuOpen = 0;
}

fwResult uiCommandBar::Show(int visible, int focus, int releaseCapture) {
  // The bubble normally lives in the bar's parent, so it would not disappear with the bar and has
  // to be hidden separately.
  if (!visible) Reset();
  return uiPanel::Show(visible, focus, releaseCapture);
}

// Also redraws the parent, whose answer replaces the bar's own, and then brings the bubble in line
// with m_selection. Code that changes the selection relies on this call to move or hide the
// bubble.
fwResult uiCommandBar::Redraw() {
  InvalidateRect(nullptr);
  fwResult result = uiWindow::Redraw();
  if (m_parent) result = m_parent->Redraw();
  UpdateBubble();
  return result;
}

void uiCommandBar::UpdateBubble() {
  // In these cases the bubble is left exactly as it is, neither moved nor hidden.
  if (!m_bubble || ui_MainFrame::InputByte() || !bubbleEnabled) return;
  const int32_t count = int32_t(m_items.GetCount());
  const uiCommandItem* item = m_selection >= 0 ? m_items.GetAt(m_selection) : nullptr;
  // The count test also guards the division by count below.
  if (!item || item->commandId == 0 || !Passes(item) || count == 0) {
    HideBubble();
    return;
  }
  const bool first = m_selection == 0;
  const bool last = m_selection == count - 1;
  // Placement in the parent's positions: centred over the cell, then kept
  // within the bar.
  fwRect bar;
  if (m_native) m_native->GetRect(1, &bar);
  const int32_t width = m_bubbleRect.Width();
  const int32_t cell = bar.Width() / count;
  int32_t left = bar.left + m_selection * cell;
  // For a bar from 0 to 240 with 4 items (cells of 60) and a bubble 100 wide, selection 1 gives 60
  // - 20 = 40, so the bubble spans 40 to 140 around the cell's centre at 90. The first cell's
  // bubble starts at the bar's left edge instead.
  if (!first) left -= (width - cell) / 2;
  if (last && Landscape()) left -= 2;
  // In the same bar, selection 3 gives 160 in portrait, which would end at 260, so it moves back
  // to 140. The left edge is corrected last, so a bubble wider than the bar starts at bar.left.
  if (left + width > bar.right) left = bar.right - width;
  if (left < bar.left) left = bar.left;
  const fwRect place(left, m_bubbleRect.top, left + width, m_bubbleRect.bottom);
  // Pieces: the 18-pixel pointer under the cell's centre, the caps on
  // either side of it.
  int32_t pointer = bar.left + m_selection * cell + cell / 2 - kBubblePointerWidth / 2 - left;
  // The pointer follows the cell even when the bubble was moved: selection 3 above gives 180 + 30
  // - 9 - 140 = 61, so the pieces are 61, 18 and 21 wide and add up to 100. The limits keep both
  // caps from going negative while the bubble is at least 18 wide.
  if (pointer > width - kBubblePointerWidth) pointer = width - kBubblePointerWidth;
  if (pointer < 0) pointer = 0;
  uiImagePiece leftPiece, middle, rightPiece;
  // With a single item it is both first and last, and the first-cell images win.
  leftPiece.id = first ? kBubbleLeftFirst : last ? kBubbleLeftLast : kBubbleLeft;
  rightPiece.id = first ? kBubbleRightFirst : last ? kBubbleRightLast : kBubbleRight;
  middle.id = kBubblePointer;
  leftPiece.width = pointer;
  middle.width = kBubblePointerWidth;
  rightPiece.width = width - pointer - kBubblePointerWidth;
  leftPiece.height = uiAppContext::ImageSize(leftPiece.id).height;
  middle.height = uiAppContext::ImageSize(middle.id).height;
  rightPiece.height = uiAppContext::ImageSize(rightPiece.id).height;
  m_bubble->SetPieces(leftPiece, middle, rightPiece);
  m_bubble->SetTextColour(0);
  m_bubble->SetTextRect(m_bubbleTextRect);
  m_bubble->SetText(item->label);
  m_bubble->SetRect(&place, 1);
  m_bubble->Show(1, 0, 0);
}

void uiCommandBar::OnLayoutChanged(uint32_t value) {
  // The bubble was placed from the old layout's rectangles, so it is hidden before they are
  // reloaded; the next Redraw with a valid selection places it again.
  HideBubble();
  if (uiAppContext::LayoutManager()) {
    const fwRect r = ui_LayoutRect(mode == 1 ? kLayoutBarScreen : kLayoutBar);
    SetRect(&r, 1);
    SetContentSize(r.Width(), r.Height());
    LoadMetrics();
    SetFont(m_labelFontHeight, kFontStyle);
  }
  uiPanel::OnLayoutChanged(value);
}

// ------------------------------------------------------------ painting

void uiCommandBar::ComputeCells(const fwRect& client) {
  const int32_t count = int32_t(m_items.GetCount());
  // The division drops the remainder: 320 pixels and 6 items give cells of 53 and leave 2 pixels
  // at the right outside every cell. HitTest and OnPointerMove divide by this stored width, so
  // pointer positions map to the cells as last painted.
  m_cellWidth = count > 0 ? client.Width() / count : 0;
  m_barHeight = client.Height();
}

fwResult uiCommandBar::OnPaint(const fwRect*) {
  fwRect client;
  GetClientRect(&client);
  ComputeCells(client);
  const int32_t count = int32_t(m_items.GetCount());
  // Without an owner, or without items (no cells to divide the bar into),
  // nothing is painted.
  if (!owner || count == 0) return UI_HANDLED;
  uiPainter painter(this);
  const fwSize left = uiAppContext::ImageSize(kBackgroundScreen[0]);
  const fwSize right = uiAppContext::ImageSize(kBackgroundScreen[2]);
  uiButton::DrawThreePart(painter, client, mode == 1 ? kBackgroundScreen : kBackground, left.width, right.width);
  if (mode == 1) PaintScreen(painter, client, count);
  else PaintBrowsing(painter, client, count);
  return kGoOn;
}

// Each cell is drawn from back to front: highlight, image, separator, label, badge. The highlight
// depends on m_menuOpen for the last cell and otherwise on the selection while the input byte is
// set.
void uiCommandBar::PaintBrowsing(uiPainter& painter, const fwRect& client, int32_t count) {
  const bool input = ui_MainFrame::InputByte() != 0;
  const uint32_t windows = ui_MainFrame::WindowCount();
  const int32_t width = client.Width();
  const int32_t cell = m_cellWidth;
  const fwRect labelRow = ui_LayoutRect(kLayoutLabel);
  const fwRect menuRow = ui_LayoutRect(kLayoutMenuHighlight);
  // Labels have their own step, which can differ from the cell width: 239 pixels and 4 items give
  // cells of 59 but label steps of 60.
  const int32_t labelStep = (width + 1) / count;
  const fwSize highlightLeft = uiAppContext::ImageSize(kHighlight[0]);
  const fwSize highlightRight = uiAppContext::ImageSize(kHighlight[2]);
  const fwSize separator = uiAppContext::ImageSize(kSeparator);
  for (int32_t i = 0; i < count; ++i) {
    uiCommandItem* item = m_items.GetAt(i);
    if (!item) break;
    const bool lastCell = i == count - 1;
    const int32_t cellLeft = client.left + i * cell;
    // One window selects images 10 and 14, four select 13 and 17. The choice is written into the
    // stored item, so a count of 0 or above 4 leaves the images last set.
    if (item->commandId == int32_t(SCREEN_WINDOWS) && windows > 0 && windows <= kMaxWindowsImage) {
      item->normalImage = kWindowsNormal + windows;
      item->selectedImage = kWindowsSelected + windows;
    }
    // Highlight and the state image.
    uint32_t image = item->normalImage;
    // Tested before the selection, so an open menu marks its cell even without the input byte.
    // This highlight is measured from the right and bottom edges and is only as tall as the
    // layout's menu row, while a selected cell is highlighted over its full height.
    if (m_menuOpen && lastCell) {
      int32_t hlLeft = client.right - cell;
      if (Landscape()) hlLeft -= 2;
      const fwRect hl(hlLeft, client.bottom - menuRow.Height(), menuRow.right, client.bottom);
      uiButton::DrawThreePart(painter, hl, kHighlight, highlightLeft.width, highlightRight.width);
      image = item->selectedImage;
    } else if (input && i == m_selection) {
      const fwRect hl(cellLeft, client.top, cellLeft + cell, client.bottom);
      uiButton::DrawThreePart(painter, hl, kHighlight, highlightLeft.width, highlightRight.width);
      image = item->selectedImage;
    }
    const bool passes = Passes(item);
    // Comes after the highlight choice, so a refused item shows its disabled image even when
    // selected. An image id of 0 draws nothing.
    if (!passes) image = item->disabledImage;
    if (image) {
      const fwSize own = uiAppContext::ImageSize(image);
      int32_t x = cellLeft, w = cell;
      // A narrower image is centred at its own width and a wider one is squeezed into the cell: in
      // a cell of 60, an image of 40 starts 10 pixels in, while one of 80 is drawn 60 wide.
      if (own.width < cell) {
        x = cellLeft + (cell - own.width) / 2;
        w = own.width;
      }
      int32_t y = client.top, h = m_barHeight;
      // A shorter image keeps its height and sits two pixels below the top; otherwise it is drawn
      // at the bar's full height.
      if (own.height < m_barHeight) {
        y = client.top + 2;
        h = own.height;
      }
      painter.DrawImageStretched(image, x, y, w, h, kOpaque);
    }
    if (!lastCell) {
      painter.DrawImage(kSeparator, client.left + (width / count) * (i + 1), client.bottom - separator.height, 0, 0,
                        kOpaque);
    }
    // Label, with a white shadow one pixel right and down.
    fwRect label(labelRow.left + i * labelStep, labelRow.top, labelRow.left + i * labelStep + labelStep,
                 labelRow.bottom);
    // The last label ends at the bar's edge, whatever the rounding of the label steps gives.
    if (lastCell) label.right = client.right;
    if (item->label[0]) {
      // The font is remembered here and put back after the label, so the label font does not stay
      // set for later drawing.
      uiFont* own = painter.Font();
      if (m_labelFont) painter.SetFont(m_labelFont);
      painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
      // On the open menu's highlight the label is drawn once, in the shadow colour and without
      // shortening.
      if (m_menuOpen && lastCell) {
        painter.DrawTextAligned(&label, item->label, kLabelShadow, 1);
      } else {
        char text[uiCommandItem::kLabelSize + 2];
        // Shortening works on this copy, because the stored label must stay whole for later paints
        // and for the bubble.
        std::memcpy(text, item->label, uiCommandItem::kLabelSize);
        text[uiCommandItem::kLabelSize] = 0;
        uiButton::EllipsizeText(painter, text, sizeof text, label.Width());
        const fwRect shadow(label.left + 1, label.top + 1, label.right + 1, label.bottom + 1);
        painter.DrawTextAligned(&shadow, text, kLabelShadow, 1);
        painter.DrawTextAligned(&label, text, kLabelColour, 1);
      }
      painter.SetFont(own);
    }
    // Badge of the digit key that reaches the cell: 0 for the last cell,
    // 4 + i for cells 0-5.
    if (input && (lastCell || i < kBadgedCells)) {
      const bool selected = i == m_selection;
      uint32_t badge;
      // The last cell shows the badge of key 0 even when a key from 4 to 9 reaches it too: with 5
      // items, keys 8 and 0 both activate cell 4. For cell 2 the badge is 569, or 579 when it is
      // selected and passes the filter.
      if (lastCell) badge = selected ? kBadgeSelected : kBadge;
      else badge = (selected && passes ? kCellBadgeSelected : kCellBadge) + uint32_t(i);
      const int32_t bx = i == 0 ? client.left + 2 : client.left + (width / count) * i + 2;
      painter.DrawImage(badge, bx, client.top + 3, 0, 0, kOpaque);
    }
  }
}

// Cells start at the layout row's left edge and use the stored cell width. Items with command 0
// act as blanks: no highlight and no label, though a separator is still drawn after them unless
// they are last. A highlighted cell omits the separator on its right.
void uiCommandBar::PaintScreen(uiPainter& painter, const fwRect& client, int32_t count) {
  const int32_t cell = m_cellWidth;
  const fwRect row = ui_LayoutRect(kLayoutScreenCell);
  const fwSize highlightLeft = uiAppContext::ImageSize(kHighlight[0]);
  const fwSize highlightRight = uiAppContext::ImageSize(kHighlight[2]);
  const fwSize separator = uiAppContext::ImageSize(kSeparator);
  painter.SetAlignment(UIALIGN_CENTER, UIALIGN_MIDDLE);
  for (int32_t i = 0; i < count; ++i) {
    const uiCommandItem* item = m_items.GetAt(i);
    if (!item) break;
    const fwRect cellRect(row.left + i * cell, row.top, row.left + i * cell + cell, row.bottom);
    uint32_t colour = kLabelColour;
    if (i == m_selection && item->commandId != 0) {
      uiButton::DrawThreePart(painter, cellRect, kHighlight, highlightLeft.width, highlightRight.width);
      colour = kScreenHighlightText;
    } else if (i < count - 1) {
      painter.DrawImage(kSeparator, cellRect.right - separator.width / 2, cellRect.top + 2, 0, 0, kOpaque);
    }
    if (item->commandId != 0 && item->label[0]) painter.DrawTextAligned(&cellRect, item->label, colour, 1);
  }
  (void)client;
}

// ------------------------------------------------------------ pointer

uiCommandItem* uiCommandBar::HitTest(int32_t x, int32_t y, int32_t* index) {
  if (index) *index = -1;
  fwRect client;
  GetClientRect(&client);
  // The comparisons are strict, so positions on the client's left and top edges hit nothing.
  if (!(client.left < x && x < client.right && client.top < y && y < client.bottom)) return nullptr;
  if (m_cellWidth <= 0 || m_items.IsEmpty()) return nullptr;
  const int32_t i = x / m_cellWidth;
  // The index can reach the count in the strip left over by the cell division: with 6 cells of 53,
  // x = 319 gives 6 and no item.
  uiCommandItem* item = i < int32_t(m_items.GetCount()) ? m_items.GetAt(i) : nullptr;
  if (item && index) *index = i;
  return item;
}

// Pressing only selects; the command goes out in OnPointerUp. Pressing an inert item (command 0)
// or empty space leaves the earlier selection alone.
fwResult uiCommandBar::OnPointerDown(int32_t x, int32_t y) {
  uiWindow::OnPointerDown(x, y);
  int32_t index = -1;
  const uiCommandItem* item = HitTest(x, y, &index);
  if (item && item->commandId != 0) {
    m_selection = index;
    Redraw();
  }
  m_menuOpen = 0;
  return kGoOn;
}

fwResult uiCommandBar::OnPointerMove(int32_t x, int32_t y) {
  if (!IsPressed()) return kGoOn;
  uiWindow::OnPointerMove(x, y);
  fwRect client;
  GetClientRect(&client);
  if (client.left <= x && x < client.right && client.top <= y && y < client.bottom) {
    // Touching the outermost pixel column clears the selection, so a slide that passes over it
    // drops the highlight. Positions outside the client leave the selection unchanged.
    if (x == client.left || x == client.right - 1 || m_cellWidth <= 0) m_selection = -1;
    else m_selection = x / m_cellWidth;
  }
  Redraw();
  return kGoOn;
}

// The item under the release point decides, not the one pressed, so sliding to another cell
// activates that one. Whatever was hit, the selection, the bubble and the menu flag are cleared at
// the end.
fwResult uiCommandBar::OnPointerUp(int32_t x, int32_t y) {
  uiWindow::OnPointerUp(x, y);
  int32_t index = -1;
  const uiCommandItem* item = HitTest(x, y, &index);
  if (item && item->commandId != 0) {
    m_selection = index;
    if (Passes(item)) {
      const int32_t command = item->commandId;
      // In mode 1 the command goes straight to the owner as a command key event, and without an
      // owner nothing is sent. In other modes it is posted to the main frame with the bar as
      // sender.
      if (mode == 1) {
        if (owner) {
          fwEvent event = {UIEV_COMMAND_KEY, 0, uintptr_t(uint32_t(command)), 0};
          uiWindow::DispatchEvent(owner, &event);
        }
      } else {
        PostCommand(command, this);
      }
    }
  }
  Reset();
  Redraw();
  return kGoOn;
}

// ------------------------------------------------------------ keys

void uiCommandBar::PostCommand(int32_t commandId, uiWindow* sender) {
  uiWindow* frame = ui_MainFrame::Frame();
  if (!frame || !frame->Native()) return;
  // The find command is dropped while the active view's address contains kScrapImageUrl.
  if (commandId == int32_t(SCREEN_FIND_IN_PAGE)) {
    const char* url = ui_MainFrame::ActiveViewUrl();
    if (url && std::strstr(url, kScrapImageUrl)) return;
  }
  fwEvent event = {EV_COMMAND, 0, uintptr_t(uint32_t(commandId)), reinterpret_cast<uintptr_t>(sender)};
  frame->Native()->PostEvent(&event);
}

void uiCommandBar::ActivateByKey(int32_t index) {
  // Key 0 on an empty bar passes -1, which the index test turns into no item.
  const uiCommandItem* item = index >= 0 ? m_items.GetAt(index) : nullptr;
  // An inert item (command 0) has nothing to send.
  if (!item || item->commandId == 0 || !Passes(item)) return;
  PostCommand(item->commandId, this);
}

fwResult uiCommandBar::OnKeyDown(uint32_t key) {
  if (!ui_MainFrame::Frame()) return UI_HANDLED;
  const int32_t count = int32_t(m_items.GetCount());
  // Keys 1 to 3 belong to the title bar and end here, even when there is no title bar; the panel
  // does not see them.
  if (key >= '1' && key <= '3') {
    if (uiWindow* title = ui_MainFrame::TitleBar()) {
      fwEvent event = {EV_KEY_DOWN, 0, key, 0};
      uiWindow::DispatchEvent(title, &event);
    }
    return kDone;
  }
  if (key == '0' || (key >= '4' && key <= '9')) {
    // Key 0 means the last item and 4 to 9 mean items 0 to 5, so key 7 activates item 3. Unlike
    // the badges, the keys do not depend on the input byte here, and the panel still receives them
    // afterwards.
    ActivateByKey(key == '0' ? count - 1 : int32_t(key) - '4');
    Reset();
    Redraw();
  } else if (key == KC_DELETE && ui_MainFrame::ViewMode() == 0) {
    // In view mode 0 the key first closes an open menu list; only with the list closed does it
    // switch to view mode 1. The right soft key in OnCommandKey switches back.
    if (ui_MainFrame::MenuListOpen()) ui_MainFrame::HideMenuList();
    else ui_MainFrame::SetViewMode(1);
  }
  return uiPanel::OnKeyDown(key);
}

fwResult uiCommandBar::OnChar(uint32_t key) {
  if (!ui_MainFrame::Frame()) return UI_HANDLED;
  const int32_t count = int32_t(m_items.GetCount());
  if (key == KC_UP || key == KC_LEFT) {
    // With no selection, moving back starts at the last item. From item 0, or on an empty bar, the
    // result is negative: the selection is cleared and the panel gets the key.
    m_selection = m_selection == -1 ? count - 1 : m_selection - 1;
    if (m_selection < 0) {
      Reset();
      return uiPanel::OnChar(key);
    }
    Redraw();
    return UI_HANDLED;
  }
  if (key == KC_DOWN || key == KC_RIGHT) {
    if (m_selection >= count) return uiPanel::OnChar(key);
    // From no selection (-1) this reaches item 0. Stepping past the last item clears the selection
    // and passes the key to the panel. Inert items are not skipped; Redraw merely hides the bubble
    // on them.
    ++m_selection;
    if (m_selection >= count) {
      Reset();
      return uiPanel::OnChar(key);
    }
    Redraw();
    return UI_HANDLED;
  }
  return uiPanel::OnChar(key);
}

// Whatever is done here, the panel also receives the key and gives the answer; only without a main
// frame does the call end early.
fwResult uiCommandBar::OnCommandKey(uint32_t key) {
  if (!ui_MainFrame::Frame()) return UI_HANDLED;
  if (key == KC_SOFT_LEFT) {
    if (ui_MainFrame::ActiveViewIdle()) PostCommand(int32_t(CMD_ZOOM_MODE), nullptr);
  } else if (key == KC_SOFT_RIGHT) {
    const int32_t viewMode = ui_MainFrame::ViewMode();
    if (viewMode == 1) {
      ui_MainFrame::SetViewMode(0);
    } else if (viewMode == 0 && !ui_MainFrame::MenuListOpen()) {
      // The bar's selection is dropped before the menu is requested, and the active view, not the
      // bar, is named as the sender.
      m_selection = -1;
      PostCommand(int32_t(CMD_SHOW_MENU), ui_MainFrame::ActiveView());
    }
  } else if (key == KC_OK) {
    const uiCommandItem* item = m_selection >= 0 ? m_items.GetAt(m_selection) : nullptr;
    if (item && item->commandId != 0 && Passes(item)) {
      // The command id is taken out first because Reset clears the selection it came from.
      const int32_t command = item->commandId;
      Reset();
      PostCommand(command, this);
    }
  }
  return uiPanel::OnCommandKey(key);
}

fwResult uiCommandBar::OnEvent(const uiEvent& event) {
  // Only an activation addressed to this very bar is handled; one naming another window goes to
  // the panel like other events.
  if (event.Id() == UIEV_APP_ACTIVATE && event.Window() == this) return OnAppActivate();
  return uiPanel::OnEvent(event);
}

fwResult uiCommandBar::OnAppActivate() {
  // In other view modes the selection survives activation. The Redraw that follows also updates
  // the bubble, so it disappears with a cleared selection when bubbles are in use.
  if (ui_MainFrame::ViewMode() == 0) m_selection = -1;
  Redraw();
  return kDone;
}
