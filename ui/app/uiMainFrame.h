// The main frame: the one top-level frame of the browser user interface. It
// covers the whole screen, owns the browser windows and the bars, keyboards,
// popups and the screen factory around them, and listens to its client
// panel so that the application events of its children reach it first.
// Children that come with later units stay null until their unit makes
// them; the frame's own work (start, layout change, teardown, the list of
// page expiry records) is here. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "framework/fwTypes.h"
#include "ui/toolkit/uiFrame.h"

class ITimer;
class IBase;

// A page's expiry record: URL, "Expires" and "Last-Modified" values.
struct uiExpiryRecord {
  fwString url;
  fwString expires;
  fwString lastModified;
};

class uiMainFrame : public uiFrame {
 public:
  // The frame keeps at most this many expiry records.
  static constexpr uint32_t kMaxExpiryRecords = 51;
  static constexpr uint32_t kWindowLimit = 4;
  static constexpr uint32_t kPopupSlots = 6;
  // The bookmark root's folder of the favorites bar and the carrier home
  // bookmark that the start makes when they are missing.
  static constexpr const char* kFavoriteBarTitle = "FavoriteBar";
  static constexpr const char* kHomeBookmarkTitle = "MRL Home";
  // The home-page marker URL is this UI text.
  static constexpr uint32_t kHomeMarkerTextId = 510;

  uiMainFrame();
  ~uiMainFrame() override;                             // 0
  void Destroy() override;                             // 1
  void OnLayoutChanged(uintptr_t flag) override;       // 9
  fwResult OnPaint(uintptr_t parameter) override;      // 13
  fwResult OnSetFocus() override;                      // 14
  fwResult OnKillFocus() override;                     // 15

  // 1 when started; 0 after a failed start, the window then destroyed.
  int Start(const char* startText, fwHostCallbacks* callbacks);

  // The browser windows (the browser view's unit adds them).
  uint32_t WindowCount() const { return m_windows.GetCount(); }
  uiWindow* ActiveView() const { return m_activeView; }
  bool AddWindow(uiWindow* window);
  // Takes a window out of the list; when the last one goes while the
  // application has ended, asks the system again to end it.
  void RemoveWindow(uiWindow* window);
  // Closes every browser window (the application's stop).
  void CloseAllWindows();
  // Stops the pointer timer (the application lost the focus or stops).
  void SuspendActivity();
  // The pointer timer and the overlay timer: stopped and released.
  void StopPointerTimer();
  void StopOverlayTimer();
  void SetPointerTimer(ITimer* timer) { m_pointerTimer = timer; }
  void SetOverlayTimer(ITimer* timer) { m_overlayTimer = timer; }
  ITimer* PointerTimer() const { return m_pointerTimer; }
  ITimer* OverlayTimer() const { return m_overlayTimer; }
  void SetPointerModeFlag(uint8_t flag) { m_pointerMode = flag; }
  uint8_t PointerModeFlag() const { return m_pointerMode; }

  // Appends a page's expiry record, dropping the oldest when the list is
  // full. False when no record could be made.
  bool AddExpiryRecord(const char* url, const char* expires, const char* lastModified);
  uint32_t ExpiryRecordCount() const { return m_expiry.GetCount(); }
  const uiExpiryRecord* ExpiryRecordAt(uint32_t position) const;
  static void FreeRecord(uiExpiryRecord* record);

  // The size the shared drawing surface was given at start (percentages
  // of the screen from the settings); {0, 0} before the start.
  fwSize SurfaceSize() const { return m_surfaceSize; }
  uint32_t ViewMode() const { return m_viewMode; }

 private:
  void FreeRecordList();

  fwTypedList<uiWindow> m_windows;     // browser windows, not owned here
  uiWindow* m_activeView = nullptr;
  uiWindow* m_previousActiveView = nullptr;
  uint32_t m_windowLimit = kWindowLimit;
  uint32_t m_viewMode = 1;
  ITimer* m_overlayTimer = nullptr;    // one reference
  ITimer* m_pointerTimer = nullptr;    // one reference
  fwSize m_surfaceSize = {0, 0};
  fwTypedList<uiExpiryRecord> m_expiry;  // owned records
  uint8_t m_pointerMode = 0;
  uint8_t m_lowMemoryNoticePending = 1;
  uint8_t m_destroyed = 0;
};
