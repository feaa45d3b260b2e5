// CorvaneBrowser: the host program. One instance per program file: a second
// start hands its arguments to the running one and ends, with nothing loaded
// but the platform layer. A first start loads the program's window side
// (libCorvaneBrowserUi.so beside the program: Qt, the main window and the
// library binding, host/hsProgram.cpp) and runs it; the instance mutex stays
// held until it returns. UI thread only.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#if defined(CORVANE_SANITIZED)
#include <dirent.h>
#endif

#include "host/hsLaunch.h"

namespace {

// The window side: the module of that name in the program's own folder.
int RunWindowSide(int argc, char** argv) {
  char self[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string path = n > 0 ? std::string(self, size_t(n)) : std::string(argv[0]);
  path = path.substr(0, path.rfind('/') + 1) + "libCorvaneBrowserUi.so";
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  auto run = module ? reinterpret_cast<int (*)(int, char**)>(dlsym(module, "hs_RunProgram")) : nullptr;
  if (!run) {
    std::fprintf(stderr, "CorvaneBrowser: %s\n", dlerror());
    return 1;
  }
  // Never unloaded: Qt's own objects end at the program's exit.
  return run(argc, argv);
}

#if defined(CORVANE_SANITIZED)
// The sanitizer's leak check at exit stops every thread of the process, and
// fails when it meets one that is half gone. Qt's threads are detached, and
// some end in the destructors of Qt's global objects, just before that check
// (a wait on a QThread returns before its thread is gone). Registered first
// thing in main, this runs after those destructors and before the check, and
// waits (at most three seconds) until the main thread is the only one left.
void AwaitOnlyThread() {
  for (int round = 0; round < 300; ++round) {
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
      if (entry->d_name[0] != '.') ++count;
    }
    closedir(tasks);
    if (count <= 1) return;
    usleep(10000);
  }
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(CORVANE_SANITIZED)
  std::atexit(AwaitOnlyThread);
#endif
  HANDLE mutex = nullptr;
  if (hs_HandOffToRunningInstance(argc, argv, &mutex)) return 0;
  const int rc = RunWindowSide(argc, argv);
  if (mutex) CloseHandle(mutex);
  return rc;
}
