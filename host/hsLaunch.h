// The start of the program before any toolkit is loaded: the instance name
// (the program's module path in lower case, "\" turned into "_"), the window
// message registered under it (whose decimal number is the class name of the
// running instance's main window), and the hand-off of a second start's
// arguments to the running instance. Only the platform layer is used, so a
// second start ends without loading Qt or the browser library. UI thread.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32.h"

std::u16string hs_InstanceName();
// The class name of the running instance's main window.
std::u16string hs_InstanceClassName();
// The hand-off text of an argument list (argument 0 the program): "show"
// without arguments, else the whole argument text as the command line held
// it, arguments with blanks (or empty ones) quoted.
std::string hs_HandOffBytes(const std::vector<std::string>& arguments);
// Entry of a start: answers true when another instance runs (it was handed
// the arguments; this start ends with 0). *mutex receives the instance mutex
// of a first start (null when it could not be made).
bool hs_HandOffToRunningInstance(int argc, char** argv, HANDLE* mutex);
