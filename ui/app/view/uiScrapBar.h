// The scrap bar: the dialog over the main frame that shows a captured page
// area, scaled to fit between its header band and a band of the same height
// at the bottom, framed in green, and offers Save and Cancel on the main
// frame's command bar. Save writes the picture under the name the main
// frame makes for the next scrap ("scrap/scrapimgN.png"); Cancel drops the
// capture. The scrap selector makes it and owns it; the bar only borrows the
// captured image. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class IBase;

class uiScrapBar : public uiDialog {
 public:
  static constexpr uint32_t kLayoutBar = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kTextTitle = 86;
  static constexpr uint32_t kTextSave = 17;
  static constexpr uint32_t kTextCancel = 4;
  static constexpr uint32_t kHeaderImage = 491;
  static constexpr int32_t kFontHeight = 24;
  static constexpr int32_t kCommandSave = 28;
  static constexpr uint32_t kFrameColour = 0x00ff78;
  static constexpr uint16_t kFrameWidth = 2;

  uiScrapBar() = default;
  ~uiScrapBar() override;                                                   // 0
  void Destroy() override;                                                  // 1
  void OnLayoutChanged(uint32_t value) override;                           // 9
  fwResult OnPaint(const fwRect* update) override;                           // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                               // 41
  fwResult OnCommand(int32_t commandId) override;                           // 42
  // Keeps the image (borrowed), width and height and makes the dialog with
  // its "Scrap" header. Always 1 (a dialog that cannot be made with style 1
  // is made with style 0).
  virtual int Create(uiWindow* parent, const fwRect* rect, IBase* image, int32_t width, int32_t height);  // 45

  IBase* Image() const { return m_image; }
  int32_t ImageWidth() const { return m_width; }
  int32_t ImageHeight() const { return m_height; }
  // Where the last paint put the picture (client positions).
  const fwRect& ImageRect() const { return m_imageRect; }
  // The name Save used last ("" before any), for checks.
  const char* LastSavedName() const { return m_savedName; }

  // The picture's place in a client area of `client`: the size fitted into
  // the free height (client height less `header`) and the client width,
  // centred between the header band (bottom `headerBottom`) and an equal
  // band at the bottom. `width` and `height` are updated to the fitted size.
  static fwRect FitImage(const fwRect& client, int32_t header, int32_t headerBottom, int32_t* width,
                         int32_t* height);

 private:
  IBase* m_image = nullptr;  // borrowed from the selector
  int32_t m_width = 0, m_height = 0;
  fwRect m_imageRect;
  char m_savedName[64] = {};
};

// The name the scrap selector knows the bar by.
using uiScrapSaveDialog = uiScrapBar;
