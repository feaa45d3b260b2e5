// The command bar: the one strip of commands along the bottom of the main
// frame. Whoever is in front fills it: in browsing mode (0) the browser view
// with icon commands that go to the main frame as EV_COMMAND; in screen mode
// (1) a screen with soft-key items that reach it at once as
// UIEV_COMMAND_KEY. The bar draws everything itself (background, one
// equal-width cell per item with icon and label, separators, the highlight
// of the selection, digit badges while the main frame's input byte is set)
// and shows a label bubble above the selected cell in browsing mode. A bar
// without an owner or without items paints nothing and hits nothing. UI
// thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "ui/toolkit/uiPanel.h"

class uiFont;
class uiPainter;
class uiTextField;

// One cell of the bar, as clients pass it and as the bar keeps a heap copy.
struct uiCommandItem {
  static constexpr size_t kLabelSize = 24;  // at most 23 bytes and the zero
  int32_t commandId = 0;                    // 0: an inert item
  uint32_t normalImage = 0;
  uint32_t selectedImage = 0;
  uint32_t disabledImage = 0;
  char label[kLabelSize] = {};
};

// Answers 0 when the item is disabled for the owner.
typedef int (*uiCommandFilter)(const uiCommandItem* item, uiWindow* owner);

class uiCommandBar : public uiPanel {
 public:
  // Layout rows and metrics the bar uses.
  static constexpr uint32_t kLayoutBar = 78;
  static constexpr uint32_t kLayoutBarScreen = 79;
  static constexpr uint32_t kLayoutBubble = 80;
  static constexpr uint32_t kLayoutBubbleText = 81;
  static constexpr uint32_t kLayoutLabel = 82;
  static constexpr uint32_t kLayoutMenuHighlight = 83;
  static constexpr uint32_t kLayoutScreenCell = 84;
  static constexpr uint32_t kMetricLabelFont = 9;
  static constexpr int32_t kLabelFontHeight = 28;
  // Colours of the labels.
  static constexpr uint32_t kLabelColour = 0x50320f;
  static constexpr uint32_t kLabelShadow = 0xffffff;
  static constexpr uint32_t kScreenHighlightText = 0xf0e1c8;
  // The page of a saved scrap image: find in page is not offered on it.
  static constexpr const char* kScrapImageUrl = "file:///scrap/scrapimg";

  uiCommandBar() = default;
  ~uiCommandBar() override;                                              // 0
  void Destroy() override;                                               // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;    // 2
  fwResult Redraw() override;                                            // 5
  void OnLayoutChanged(uint32_t value) override;                        // 9
  fwResult OnPaint(const fwRect* update) override;                        // 13
  fwResult OnKeyDown(uint32_t key) override;                            // 17
  fwResult OnChar(uint32_t key) override;                               // 18
  fwResult OnPointerDown(int32_t x, int32_t y) override;                 // 20
  fwResult OnPointerMove(int32_t x, int32_t y) override;                 // 21
  fwResult OnPointerUp(int32_t x, int32_t y) override;                   // 22
  fwResult OnCommandKey(uint32_t key) override;                         // 28
  fwResult OnEvent(const uiEvent& event) override;  // 29
  // Makes the window (toolkit style 1) with its bubble; 1, or 0 when the
  // window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);             // 41
  virtual fwResult OnAppActivate();                                      // 42

  // Frees every item and empties the list.
  void ClearItems();
  // Appends {commandId, normalImage, selectedImage, disabled 0, the first 23
  // bytes (whole characters) of UI text textId}. `reserved` is not used. 1,
  // or 0 when the heap is out.
  int AddItem(int32_t commandId, uint32_t normalImage, uint32_t selectedImage, uint32_t reserved, uint32_t textId);
  // Copies the record (label cut to 23 bytes at a whole character) and puts
  // it at `index`, replacing the item there, or appends it when the index is
  // past the end. 0 for a null record (or when the heap is out), else 1.
  int InsertItem(int32_t index, const uiCommandItem* item);
  // The menu flag; cleared while the input byte is set, the selection moves
  // to the last item.
  void SetMenuOpen(int open);

  uint32_t ItemCount() const { return m_items.GetCount(); }
  const uiCommandItem* ItemAt(int32_t index) { return index >= 0 ? m_items.GetAt(index) : nullptr; }
  // The item under a point of the client area and its index (-1 and null
  // outside the bar or beyond the items).
  uiCommandItem* HitTest(int32_t x, int32_t y, int32_t* index);

  // Clients set these directly when they take the bar over.
  uiWindow* owner = nullptr;  // not owned
  uiCommandFilter filter = nullptr;
  uint8_t bubbleEnabled = 0;
  uint32_t mode = 0;  // 0 browsing, 1 screen

  int32_t Selection() const { return m_selection; }
  void SetSelection(int32_t index) { m_selection = index; }
  int32_t CellWidth() const { return m_cellWidth; }
  bool MenuOpen() const { return m_menuOpen != 0; }
  uiTextField* Bubble() const { return m_bubble; }
  const fwRect& BubbleRect() const { return m_bubbleRect; }
  int32_t LabelFontHeight() const { return m_labelFontHeight; }

 private:
  bool Passes(const uiCommandItem* item) const;
  void LoadMetrics();
  void HideBubble();
  void UpdateBubble();
  // Clears the selection, hides the bubble and clears the menu flag.
  void Reset();
  // Posts EV_COMMAND {command id, sender} to the main frame (never command 7
  // while a saved scrap image is shown).
  void PostCommand(int32_t commandId, uiWindow* sender);
  // Activation by a key: the item must exist and pass the filter.
  void ActivateByKey(int32_t index);
  void PaintBrowsing(uiPainter& painter, const fwRect& client, int32_t count);
  void PaintScreen(uiPainter& painter, const fwRect& client, int32_t count);
  void ComputeCells(const fwRect& client);

  int32_t m_selection = -1;
  int32_t m_cellWidth = 0;
  int32_t m_barHeight = 0;
  uiTextField* m_bubble = nullptr;  // owned
  fwRect m_bubbleRect;
  fwRect m_bubbleTextRect;
  fwTypedList<uiCommandItem> m_items;  // owned copies (engine heap)
  int32_t m_labelFontHeight = 0;
  uint8_t m_menuOpen = 0;
  uiFont* m_labelFont = nullptr;  // owned: the icon labels' font
};
