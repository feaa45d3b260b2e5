// The sanitizer build: leak reports of the system libraries under Qt (font
// configuration, the session bus, the offscreen platform's screen, which the
// platform plug-in keeps for the application's life) are not ours. The same
// list is in tests/host/lsan.supp for the programs the tests start. Stacks
// of allocations are unwound in full, so that an allocation made inside Qt
// is still seen with the plug-in that asked for it.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\nleak:libqoffscreen.so\n";
}

extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
