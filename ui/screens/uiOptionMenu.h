// The option menu of the feed screens: a framed, modal popup over the
// screen with one row per command (a text and a command id), opened from an
// "Option" soft key at its standard place (layout rectangle 444) or at a
// row (445 moved down by the row's offset). A menu of few rows is as high
// as its rows; it always stays between the title band (94) and the command
// bar (78). A chosen row is reported to the parent as EV_FEED_ITEM_CHOSEN
// {command id, the menu}; the menu never acts on a command and its owner
// closes it. A tap outside, Back, and (when modal) a refresh close it
// without a command. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiListView;

class uiOptionMenu : public uiDialog {
 public:
  static constexpr uint32_t kStandardLayout = 444;
  static constexpr uint32_t kAnchoredLayout = 445;
  static constexpr uint32_t kRowLayout = 446;
  static constexpr uint32_t kTitleBandLayout = 94;
  static constexpr uint32_t kCommandBarLayout = 78;
  static constexpr uint32_t kMarginMetric = 46;
  // Frame images: top-left, top, top-right, left, right, bottom-left,
  // bottom, bottom-right.
  static constexpr uint32_t kFrameImages[8] = {542, 541, 543, 539, 540, 537, 536, 538};
  static constexpr int32_t kFontHeight = 28;
  // Rows a menu sizes itself to, below these, by orientation.
  static constexpr int32_t kPortraitFitRows = 8;
  static constexpr int32_t kLandscapeFitRows = 4;

  uiOptionMenu();
  ~uiOptionMenu() override;
  void Destroy() override;
  fwResult Show(int visible, int focus, int releaseCapture) override;
  void OnLayoutChanged(uint32_t value) override;
  fwResult OnPaint(const fwRect* update) override;
  fwResult OnEvent(const uiEvent& event) override;
  void OnActivate() override {}

  // 1, or 0 when the dialog cannot be made.
  int Create(uiWindow* parent, int anchored, int32_t anchor, int modal);
  // A row of the text and the command; every row is selectable.
  void AddItem(const char* text, int32_t commandId, int selectable);
  // The rectangle the menu takes for its rows now.
  fwRect PlacedRect() const;

  uiListView* List() const { return m_list; }
  const fwRect& ListRect() const { return m_listRect; }
  bool IsAnchored() const { return m_anchored != 0; }
  int32_t Anchor() const { return m_anchor; }

 private:
  void CreateList();
  void Place();
  // Posts the current row's command; false without a row or a parent.
  bool ChooseCurrent();

  uiListView* m_list = nullptr;  // owned
  fwRect m_listRect;
  fwSize m_frameSizes[8];
  uint8_t m_layoutDirty = 0;
  int32_t m_anchored = 0;
  int32_t m_anchor = 0;
  uint8_t m_modal = 1;
};
