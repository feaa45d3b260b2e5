// The "Browser Info" screen (SCREEN_BROWSER_INFO): the browser's picture,
// its name and version and the maker's two-line notice on a static page
// with a single "Close" soft key. It reads nothing but texts, one image and
// the layout table. The screen factory keeps it in slot 3. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

struct uiScreenMaker;
class uiBrowserInfoScreen : public uiDialog {
 public:
  static constexpr uint32_t kTextTitle = 530;
  static constexpr uint32_t kTextName = 532;
  static constexpr uint32_t kTextNotice1 = 535;
  static constexpr uint32_t kTextNotice2 = 536;
  static constexpr uint32_t kImagePicture = 4;
  static constexpr uint32_t kHeaderIcon = 74;
  // Layout rectangles of the picture, the name and the two notice lines.
  static constexpr uint32_t kLayoutPicture = 389;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr int32_t kNameFont = 36;
  static constexpr int32_t kNameFontStyle = 9;
  static constexpr int32_t kNotice1Font = 24;
  static constexpr int32_t kNotice2Font = 28;
  static constexpr uint32_t kNameColour = 0x191919;
  static constexpr uint32_t kNoticeColour = 0x787878;
  static constexpr int32_t kMenuClose = 97;

  uiBrowserInfoScreen();
  ~uiBrowserInfoScreen() override;                                          // 0
  void Destroy() override;                                                  // 1
  void OnLayoutChanged(uint32_t value) override;                           // 9
  fwResult OnPaint(const fwRect* update) override;                           // 13
  void OnActivate() override;                                               // 41
  // 97 destroys the screen (handled); every other command is not handled.
  virtual fwResult OnMenuCommand(int32_t command);

  // 0 for a null parent or when the dialog cannot be made; else 1.
  int Create(uiWindow* parent, const fwRect* rect);

  const fwRect& PictureRect() const { return m_rects[0]; }
  const fwRect& NameRect() const { return m_rects[1]; }
  const fwRect& NoticeRect(int line) const { return m_rects[2 + line]; }

  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  void Layout();

  fwRect m_rects[4];
};
