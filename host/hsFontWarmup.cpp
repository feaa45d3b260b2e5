// hsFontWarmup (see hsFontWarmup.h).
#include "host/hsFontWarmup.h"

#include <dlfcn.h>

namespace {

// fontconfig's stable file name; Qt's X platform links the same one.
constexpr char kFontconfig[] = "libfontconfig.so.1";

bool LoadConfiguration() {
  // Never closed: the configuration stays with the library for the rest of
  // the process, as it does when Qt loads it.
  void* module = dlopen(kFontconfig, RTLD_NOW | RTLD_LOCAL);
  if (!module) return false;
  // FcBool FcInit(void): loads the default configuration and the caches of
  // its font folders, once per process.
  auto init = reinterpret_cast<int (*)()>(dlsym(module, "FcInit"));
  return init && init() != 0;
}

}  // namespace

hsFontWarmup::hsFontWarmup() : thread_([this] { loaded_ = LoadConfiguration(); }) {}

hsFontWarmup::~hsFontWarmup() { Wait(); }

bool hsFontWarmup::Wait() {
  if (thread_.joinable()) thread_.join();
  return loaded_;
}
