// The offline favorites screens' shared part (see uiOfflinePickDialog.h).
#include "ui/screens/uiOfflinePickDialog.h"

#include "framework/ids/fwEventIds.h"
#include "framework/fwComponentManager.h"
#include "middleware/services/mwTimer.h"
#include "ui/app/base/uiBrowserAppInterface.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/view/uiMessageBox.h"
#include "ui/app/base/uiPort.h"
#include "ui/app/base/uiFavorites.h"
#include "ui/pages/uiPageStorageApi.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiGridRows.h"
#include "ui/toolkit/uiListItem.h"

namespace {

// Gives the offline favorites screens their tiles, their command bar and the way from a chosen
// bookmark to the end of the application. ExportBookmark shows its outcome in a timed box; when
// that box goes, the screen passes it to OnChildGone, which calls StopApplication, and a short
// timer then stops the application from OnStopTimer. The linked state is asked both when a tile is
// built and when its bookmark is exported.
constexpr uint32_t kTextOk = 1;
constexpr uint32_t kTextCancel = 4;
constexpr uint32_t kPlainTile = 1;
constexpr uint32_t kStopDelayMs = 1;
constexpr uint8_t kTimerClass = 1;

}  // namespace

uiOfflinePickDialog::uiOfflinePickDialog() = default;
// The timer holds this object as its context, so it must not fire after the object is gone.
uiOfflinePickDialog::~uiOfflinePickDialog() { m_stopTimer.Stop(); }

bool uiOfflinePickDialog::IsLinked(int32_t item) {
  // Only the low byte of the store key counts: 0x1203 asks the platform about 3, while 0x1200
  // gives 0 and is answered as not linked without asking.
  const uint32_t lowByte = uint32_t(ui_PageStorage_GetStoreKey(item)) & 0xffu;
  return lowByte != 0 && ui_PortIsBookmarkLinked(lowByte, 0, 0);
}

void uiOfflinePickDialog::StopApplication() {
  // On a timer: the stop ends every window at once, also the command bar,
  // the box or the window whose event is being handled now.
  if (m_stopTimer.Start(kStopDelayMs, &uiOfflinePickDialog::OnStopTimer, this, kTimerClass)) return;
  // Reached only when the timer could not be started; the application then stops at once rather
  // than not at all.
  if (uiBrowserAppInterface* app = ui_RunningBrowserApp()) app->Stop();
}

fwResult uiOfflinePickDialog::OnStopTimer(void* context) {
  auto* dialog = static_cast<uiOfflinePickDialog*>(context);
  // The dialog is used only before app->Stop(), because the stop takes down the windows, this one
  // included.
  if (dialog) dialog->m_stopTimer.Stop();
  if (uiBrowserAppInterface* app = ui_RunningBrowserApp()) app->Stop();
  return FW_OK;
}

void uiOfflinePickDialog::OnActivate() {
  ui_SetScreenCommandBar(this, ui_CommandItem(0, 0, ""),
                         KeyMode() ? ui_CommandItem(kCommandOpen, kTextOk, "OK") : ui_CommandItem(0, 0, ""),
                         ui_CommandItem(kCommandCancel, kTextCancel, "Cancel"));
  // Without a browser window nothing else shows the bar.
  uiMainFrame* frame = uiMainFrame::Current();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  // A bar that is already visible, or that has no native window, is left alone.
  if (bar && bar->Native() && !bar->IsVisible()) bar->Show(1, 0, 1);
}

uiBookmarkRow* uiOfflinePickDialog::AddPickTile(int32_t item, const char* title, bool folder) {
  uiBookmarkRow* tile = AddTile(item, title, folder ? kFolderImage : kBookmarkImage, kPlainTile, false, !folder, !folder);
  // Taking the selectable flag away is what keeps a linked bookmark from being chosen; folders are
  // never checked for a link.
  if (tile && !folder && IsLinked(item)) tile->SetFlags(tile->Flags() & ~UILI_SELECTABLE);
  return tile;
}

void uiOfflinePickDialog::ExportBookmark(int32_t item) {
  // Linked is asked again because the state may have changed since the tile was built.
  if (item < 1 || IsLinked(item)) return;
  const uint32_t key = ui_PortNewBookmarkKey();
  if (key == 0) return;
  // Only an answer of exactly 1 counts as saved; every other value shows the failure text.
  if (ui_ExportBookmarkToPlatform(item, key) == 1) {
    ShowText(UI_TEXT_MY_MEDIA_SAVED, "My Media Saved!", UI_MSGBOX_TIMED, EV_INFO_POPUP_DONE);
  } else {
    ShowText(UI_TEXT_FAILED_TO_SAVE, "Failed to Save!", UI_MSGBOX_TIMED, 0);
  }
}

bool uiOfflinePickDialog::OnChildGone(uintptr_t child) {
  // Compared before ReleaseChild, which may clear m_box. The cast gives the uiWindow address that
  // the event carries. The match is on the box, not its text, so a failure notice ends the
  // application too.
  const bool notice = m_box && child == reinterpret_cast<uintptr_t>(static_cast<uiWindow*>(m_box));
  ReleaseChild(child);
  if (notice) StopApplication();
  return notice;
}

void uiOfflinePickDialog::OpenCurrent() { OnCommand(kCommandOpenTile); }
