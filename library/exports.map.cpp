// The library's code lives in the subsystem archives; this unit only gives
// the shared library target a source of its own.
