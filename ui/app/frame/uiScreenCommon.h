// What the screens share of the main frame: the command bar of a screen in
// front and the way back from a screen to the page (the active browser view
// is ui_ActiveBrowser, uiViewHost.h).
// UI thread only.
#pragma once

class uiWindow;
struct uiCommandItem;

// The main frame's command bar for a screen in front: the three items, the
// owner hearing their commands at once (screen mode, no label bubble).
void ui_SetScreenCommandBar(uiWindow* owner, const uiCommandItem& left, const uiCommandItem& middle,
                            const uiCommandItem& right);
// Back to browser-view mode; the active view fades in.
void ui_CloseScreenToBrowser();
