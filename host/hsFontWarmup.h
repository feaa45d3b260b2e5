// hsFontWarmup: the program's window side loads fontconfig's configuration
// and font caches on a thread of its own while the UI thread makes the
// application object, so that the first font lookups of the main window find
// them loaded instead of reading some sixty configuration files then.
// fontconfig keeps one current configuration per process, made once by
// whichever thread asks first, and Qt's font database reads that one. The
// library is reached at run time, as Qt's X platform loads it.
// Made and destroyed on the UI thread; the work runs on the warm-up's own
// thread, which ends by itself. fontconfig reads its settings from the
// environment there: nothing may set a variable while the warm-up runs
// (setenv may move and free the array that getenv walks).
#pragma once

#include <thread>

class hsFontWarmup {
 public:
  hsFontWarmup();
  // Waits for the thread.
  ~hsFontWarmup();
  hsFontWarmup(const hsFontWarmup&) = delete;
  hsFontWarmup& operator=(const hsFontWarmup&) = delete;

  // Waits for the thread; true when the configuration was loaded.
  bool Wait();

 private:
  std::thread thread_;
  bool loaded_ = false;  // written by the thread, read after the join
};
