// What the screens share of the main frame (see uiScreenCommon.h).
#include "ui/app/frame/uiScreenCommon.h"

#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/base/uiScreenTransitions.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiMainFrameHooks.h"

// Fills the current main frame's command bar for a screen in front, and takes the frame back to
// view mode 1 with a fade that runs only if it could be queued. The bar is emptied before the
// items go in at 0, 1 and 2, and is redrawn last, once owner, filter and mode are set. Without a
// frame or a bar nothing changes.
void ui_SetScreenCommandBar(uiWindow* owner, const uiCommandItem& left, const uiCommandItem& middle,
                            const uiCommandItem& right) {
  uiMainFrame* frame = uiMainFrame::Current();
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  if (!bar) return;
  bar->ClearItems();
  const uiCommandItem* items[3] = {&left, &middle, &right};
  for (int32_t i = 0; i < 3; ++i) {
    uiCommandItem item = *items[i];
    bar->InsertItem(i, &item);
  }
  bar->owner = owner;
  bar->filter = nullptr;
  bar->bubbleEnabled = 0;
  bar->mode = 1;
  bar->Redraw();
}

void ui_CloseScreenToBrowser() {
  ui_MainFrame::SetViewMode(1);
  if (ui_AddFadeTransition(ui_MainFrame::ActiveView(), 1)) ui_RunTransition(1);
}
