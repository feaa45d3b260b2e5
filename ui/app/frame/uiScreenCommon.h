// What the screens share of the main frame: the command bar of a screen in
// front, the way back from a screen to the page and the active browser view.
// UI thread only.
#pragma once

class uiBrowser;
class uiWindow;
struct uiCommandItem;

// The main frame's command bar for a screen in front: the three items, the
// owner hearing their commands at once (screen mode, no label bubble).
void ui_SetScreenCommandBar(uiWindow* owner, const uiCommandItem& left, const uiCommandItem& middle,
                            const uiCommandItem& right);
// Back to browser-view mode; the active view fades in.
void ui_CloseScreenToBrowser();
// The main frame's active browser view while it lives, else null.
uiBrowser* ui_ActiveBrowser();
