// The "Recent Pages" overlay (SCREEN_RECENT_PAGES): the active view's
// back/forward history as a strip of at most ten cards, from the ninth
// page back at most, each with the page's stored thumbnail (page-storage
// history query) or the placeholder, and its title or "Untitled". Opening
// a card moves the view to that history entry.
//
// Owned by the screen factory (slot 14). UI thread only.
#pragma once

#include <cstdint>

#include "ui/screens/uiPageStripScreen.h"

struct uiScreenRequest;

// A card of a history entry: its offset from the current page is the
// card's value (negative back, 0 current, positive forward).
struct uiScreenMaker;
class uiRecentPageEntry : public uiStripCard {
 public:
  uiRecentPageEntry(const char* title, const char* url, IBase* thumbnail, int32_t offset)
      : uiStripCard(title, url, thumbnail, offset) {}
  int32_t Offset() const { return Value(); }

 protected:
  // The thumbnail stretched into the picture rectangle.
  void DrawImage(uiPainter* painter, uint32_t alpha) override;
};

class uiRecentPagesScreen : public uiPageStripScreen {
 public:
  static constexpr int32_t kMaxEntries = 10;
  static constexpr int32_t kMaxBack = 9;

  uiRecentPagesScreen();
  ~uiRecentPagesScreen() override;

  int Create(uiWindow* parent, const fwRect* rect, uint32_t style);
  int LoadEntries() override;
  // The offset of the first card for a view with `back` pages behind it,
  // and how many cards a history of `total` pages gives.
  static int32_t FirstOffset(int32_t back) { return back <= kMaxBack ? -back : -kMaxBack; }
  static int32_t CardCount(int32_t total) { return total < kMaxEntries ? total : kMaxEntries; }

  static int Make(const uiScreenRequest* request, uiWindow** out);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 protected:
  uint32_t FirstLayoutId() const override { return 280; }
  uint32_t DropLineLayout() const override { return 279; }
  uint32_t StripLayout() const override { return 278; }
  int32_t EntryGap() const override;
  int32_t MaxEntries() const override { return kMaxEntries; }
  fwRect ClosePressArea() const override;
  void OpenEntry(uiStripCard* entry) override;
};
