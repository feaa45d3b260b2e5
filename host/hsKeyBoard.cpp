// LKeyBoard. UI thread.
#include "host/hsKeyBoard.h"

// The browser library's own keyboard panel is the one shown.
void LKeyBoard::showKeyboard() {}
