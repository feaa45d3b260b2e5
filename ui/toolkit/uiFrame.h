// The frame: a screen of the browser UI. A toolkit window with an optional
// title area on top and a client panel (uiPanel) that fills the rest and
// holds the screen's controls; the frame's IControlContainer forwards to the
// panel. Dialogs and popups derive from it. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiPanel.h"

class uiPainter;

class uiFrame : public uiWindow, public IControlContainer {
 public:
  // Style of the client panel: UIWS_SCROLLBAR | UIWS_TRANSPARENT.
  static constexpr uint32_t kPanelStyle = 34;

  uiFrame() = default;
  ~uiFrame() override;                                                    // 0
  void Destroy() override;                                                // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;     // 2
  fwResult SetRect(const fwRect* rect, int repaint) override;             // 6
  int32_t GetKind() override;                                             // 8
  int CreateNative(mwWindow* parent, const fwRect* rect, uint32_t style) override;  // 12
  fwResult OnPaint(const fwRect* update) override;                         // 13
  // Fills the title background and, without a title object, draws the
  // title by the title alignments.
  virtual void DrawTitle(uiPainter* painter, const fwRect* rect);        // 40

  // Creates the frame window (a null rectangle: the whole host client
  // area), the title area of `titleHeight` pixels and the client panel
  // below it. 1 once the frame window exists (also when the panel could not
  // be made), 0 when it cannot be created.
  int Create(uiWindow* parent, const fwRect* rect, int32_t titleHeight, uint32_t style);

  // IControlContainer: the client panel's, 0 without a panel.
  int AddControl(uiWindow* control, int focusable) override;
  int RemoveControl(uiWindow* control, uint32_t windowId) override;
  int RemoveAllControls() override;

  uiPanel* Panel() const { return m_panel; }
  const fwRect& TitleRect() const { return m_titleRect; }
  const fwRect& ClientRect() const { return m_clientRect; }
  const char* Title() const { return m_title.GetString(); }
  void SetTitle(const char* title) { m_title = title ? title : ""; }
  // A window (a header control of a derived screen) that stands for the
  // title: the text is then not drawn, and the object is shown and hidden
  // with the frame.
  void SetTitleObject(uiWindow* object) { m_titleObject = object; }
  void SetTitleColors(uint32_t text, uint32_t background) {
    m_titleTextColor = text;
    m_titleBackgroundColor = background;
  }
  void SetTitleAlignment(int32_t horizontal, int32_t vertical) {
    m_titleHorizontal = horizontal;
    m_titleVertical = vertical;
  }

 protected:
  // The title and client rectangles from the window's client area.
  void SplitClientArea(int32_t titleHeight);

  fwRect m_titleRect;
  fwRect m_clientRect;
  fwString m_title;
  uiPanel* m_panel = nullptr;         // owned
  uiWindow* m_titleObject = nullptr;  // not owned
  uint32_t m_titleTextColor = 0;
  uint32_t m_titleBackgroundColor = 0xffffff;
  int32_t m_titleHorizontal = 0;  // left
  int32_t m_titleVertical = 3;    // top
};
