// The tests' stand-in for the browser application: "browseruiapp" with one
// application class whose shell passes host messages on and which stops on
// EV_EXIT_APP. Linking corvane_testapp replaces the library's placeholder
// entry of "browseruiapp".
#pragma once

#include "framework/fwObject.h"

namespace testapp {
// The component object the entry creates (exposed for tests that need to
// build one themselves).
fwComponent* NewComponent();
}  // namespace testapp
