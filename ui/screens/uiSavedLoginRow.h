// A row of the saved-login list: the icon frame with the site's favicon
// (image 335 without one), the label, and in touch style (the main frame's
// key-mode flag clear) a delete button. HitTest: 2 on the delete button
// (touch style), 0 on the row, -1 outside; the part list turns part 2 into
// EV_ROW_EVENT_30 and a tap on the body into UIEV_CLICKED. The row's user
// word is the saved login's page-storage index. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiListRow.h"

class IBase;

constexpr int32_t UISL_PART_NONE = -1;
constexpr int32_t UISL_PART_BODY = 0;
constexpr int32_t UISL_PART_DELETE = 2;

class uiSavedLoginRow : public uiListRow {
 public:
  static constexpr uint32_t kRowLayout = 311;
  static constexpr uint32_t kFaviconLayout = 312;
  static constexpr uint32_t kIconFrameLayout = 313;
  static constexpr uint32_t kTextLayout = 314;
  static constexpr uint32_t kButtonLayout = 315;

  // Asks the favicon cache for the URL's icon.
  uiSavedLoginRow(const char* label, const char* url, int32_t index);
  // Gives the favicon back to the cache.
  ~uiSavedLoginRow() override;                                        // 0
  int HitTest(int32_t x, int32_t y) override;                          // 5
  void DrawText(uiPainter* painter) override;                          // 6
  void DrawBackground(uiPainter* painter) override;                    // 7
  void DrawDecoration(uiPainter* painter) override;                    // 8
  void DrawIcon(uiPainter* painter) override;                          // 10
  void PrepareDraw(uiPainter* painter) override;                       // 12

  // The part rectangles at the row's rectangle.
  void LayoutParts();
  int32_t Index() const { return int32_t(intptr_t(UserWord())); }
  const char* Url() const { return m_url.GetString(); }
  const fwRect& ButtonRect() const { return m_buttonRect; }
  IBase* Favicon() const { return m_favicon; }

 private:
  bool ShowsSelected() const;

  fwString m_url;
  fwRect m_buttonRect;
  fwRect m_faviconRect;
  fwRect m_frameRect;
  IBase* m_favicon = nullptr;  // one reference of the favicon cache
};
