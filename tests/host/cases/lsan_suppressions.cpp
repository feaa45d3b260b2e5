// The sanitizer build: leak reports of the system libraries under Qt (font
// configuration, the session bus) are not ours. The same list is in
// tests/host/lsan.supp for the programs the tests start.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
