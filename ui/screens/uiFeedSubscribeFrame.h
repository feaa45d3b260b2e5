// The step between a feed found in the page and the feed items screen: an
// invisible frame (empty rectangle) that has the RSS client fetch the feed
// link the active browser view stored as its preview feed, shows
// "Updating..." meanwhile (3 s at most), and then posts EV_COMMAND
// SCREEN_FEED_ITEMS with the preview's record, or 0 when the fetch failed,
// was cancelled or took too long, to the main frame: once only. Opened by
// the screen factory (slot 17), which deletes it when the items screen
// opens. UI thread only.
#pragma once

#include <cstdint>

#include "middleware/services/mwTimerHandle.h"
#include "ui/feeds/uiFeedAdapters.h"
#include "ui/toolkit/uiFrame.h"

struct uiScreenMaker;
class uiMessageBox;
struct uiScreenRequest;

class uiFeedSubscribeFrame : public uiFrame {
 public:
  static constexpr uint32_t kTextUpdating = 125;
  static constexpr uint32_t kUpdatingMs = 3000;

  uiFeedSubscribeFrame();
  ~uiFeedSubscribeFrame() override;
  // Unregisters the progress callback and ends the message box; the
  // window lives until the factory deletes the frame.
  void Destroy() override;
  fwResult OnEvent(const uiEvent& event) override;

  // 1, or 0 when the frame cannot be made.
  int Create(uiWindow* parent);
  // "Updating..." over the main frame, answered to this frame.
  void ShowUpdating();

  uiMessageBox* Popup() const { return m_popup; }
  bool Done() const { return m_done != 0; }
  IRssClient* Client() const { return m_listener.Client(); }

  static int Make(const uiScreenRequest* request, uiWindow** out);
  static void Started(uiWindow* screen);
  // The maker the application's screen table holds for this screen's slot.
  static const uiScreenMaker kMaker;

 private:
  static void OnProgress(int32_t state, int32_t finished, int32_t started, uintptr_t user);
  static fwResult OnTimeout(void* frame);
  // Posts the items screen's request once.
  void Finish(rsFeedInfo* preview);
  void StopTimer();
  void Unregister();

  uiFeedUpdateListener m_listener;
  uiMessageBox* m_popup = nullptr;  // owned
  mwTimerHandle m_timer;
  uint8_t m_done = 0;
  uint8_t m_callbackSet = 0;
};
