// The browser's screens: the constant table (UISLOT_ name -> maker) that the
// application hands to its main frame, whose screen factory opens them. The
// table is constant data of the library; it has no constructor and nothing
// to undo when the library is unloaded.
#pragma once

#include "ui/app/frame/uiScreenFactory.h"

// The application's screens and its download listener.
const uiScreenTable* ui_BrowserScreens();
