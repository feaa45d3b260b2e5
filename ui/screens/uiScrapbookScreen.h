// The "Scrapbook" overlay (SCREEN_SCRAPBOOK): the main frame's saved scrap
// pictures ("scrap/scrapimg<N>.png") as a strip of at most eight cards,
// each labelled with its path; a picture that cannot be read is left out.
// Opening a card has the active view write and load the page that shows
// the picture.
//
// Owned by the screen factory (slot 15). UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiPageStripScreen.h"

struct uiScreenRequest;

// A card of a scrap picture: the picture on white, scaled into the
// picture rectangle keeping its proportions; its value is its position in
// the frame's scrap list.
struct uiScreenMaker;
class uiScrapbookEntry : public uiStripCard {
 public:
  uiScrapbookEntry(const char* path, IBase* picture, int32_t position)
      : uiStripCard(path, path, picture, position) {}
  // Where the picture goes inside the picture rectangle.
  static fwRect FitPicture(const fwRect& area, int32_t width, int32_t height);

 protected:
  void DrawImage(uiPainter* painter, uint32_t alpha) override;
};

class uiScrapbookScreen : public uiPageStripScreen {
 public:
  static constexpr int32_t kMaxEntries = 8;

  uiScrapbookScreen();
  ~uiScrapbookScreen() override;
  fwResult OnEvent(const uiEvent& event) override;

  int Create(uiWindow* parent, const fwRect* rect, uint32_t style);
  int LoadEntries() override;

  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 protected:
  uint32_t FirstLayoutId() const override { return 288; }
  uint32_t DropLineLayout() const override { return 287; }
  uint32_t StripLayout() const override { return 286; }
  int32_t EntryGap() const override;
  int32_t MaxEntries() const override { return kMaxEntries; }
  fwRect ClosePressArea() const override { return CloseRect(); }
  void OpenEntry(uiStripCard* entry) override;
};
