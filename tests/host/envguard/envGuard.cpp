// A library that a test preloads into a program to hold it to one rule: the
// process's environment is changed only while the process has one thread.
// setenv, putenv and unsetenv may move and free the array that getenv walks,
// so a change made while another thread may read it can crash that thread.
// A change made with more threads running names itself on standard error and
// aborts the program; otherwise the call goes on to the C library's own.
#include <dirent.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace {

int ThreadCount() {
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  int count = 0;
  while (const dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] != '.') ++count;
  }
  closedir(tasks);
  return count;
}

void Check(const char* call, const char* name) {
  const int threads = ThreadCount();
  if (threads <= 1) return;
  std::fprintf(stderr, "env guard: %s(%s) with %d threads running\n", call, name ? name : "", threads);
  std::abort();
}

template <typename Function>
Function Next(const char* symbol) {
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int setenv(const char* name, const char* value, int overwrite) {
  Check("setenv", name);
  static const auto next = Next<int (*)(const char*, const char*, int)>("setenv");
  return next(name, value, overwrite);
}

extern "C" __attribute__((visibility("default"))) int unsetenv(const char* name) {
  Check("unsetenv", name);
  static const auto next = Next<int (*)(const char*)>("unsetenv");
  return next(name);
}

extern "C" __attribute__((visibility("default"))) int putenv(char* text) {
  Check("putenv", text);
  static const auto next = Next<int (*)(char*)>("putenv");
  return next(text);
}
