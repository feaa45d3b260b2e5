// One instance per program file: the instance name (the program's module path
// in lower case, "\" turned into "_"), the window message registered under it
// (whose decimal number is the class name of the running instance's main
// window) and the hand-off of a second start's arguments. UI thread.
#pragma once

#include <QString>
#include <QStringList>

#include "platform/win32/win32.h"

std::u16string hs_InstanceName();
// The class name of the running instance's main window.
QString hs_InstanceWindowClass();
// The hand-off text: "show" without arguments, else the whole argument text.
QByteArray hs_HandOffText(const QStringList& arguments);
// Entry of a start: answers true when another instance runs (it was handed
// the arguments; this start ends with 0). *mutex receives the instance mutex
// of a first start (null when it could not be made).
bool hs_HandOffToRunningInstance(int argc, char** argv, HANDLE* mutex);
