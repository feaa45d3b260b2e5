// The instance name and the hand-off text in the toolkit's types, for the
// main window and the tests; the start itself is host/hsLaunch.h. UI thread.
#pragma once

#include <QString>
#include <QStringList>

#include "host/hsLaunch.h"

// The class name of the running instance's main window.
QString hs_InstanceWindowClass();
// The hand-off text: "show" without arguments, else the whole argument text.
QByteArray hs_HandOffText(const QStringList& arguments);
