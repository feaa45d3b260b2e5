// The cookie tests' fixture: the cache tests' started engine with the real
// "wps:/" storage (tests/network/cache/cache_fixture.h), the cookie jar's index
// file read by an independent Python reader (cookie_index.py), parsed
// cookies made by the tests, and settings written by a test put back when
// it ends.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "network/auth/nwCookieJar.h"
#include "tests/network/cache/cache_fixture.h"

namespace cookietest {

constexpr char kJarPath[] = "wps://cookie/COOKIE.INDEX";

// One record as the Python reader saw it.
struct PyCookie {
  int32_t offset = 0;
  uint32_t use = 0, length = 0, capacity = 0, prev = 0, next = 0, expiry = 0, run = 0, flags = 0;
  bool ok = false;  // fields 0-8 and the closing 0 byte, exactly the length
  std::string field[9];
};

struct PyJar {
  bool read = false;
  std::string tag;
  int32_t length = 0;
  uint32_t openFlag = 0, writes = 0, count = 0, head = 0, free = 0, tail = 0;
  std::vector<PyCookie> records;                    // list order, newest first
  std::vector<std::pair<int32_t, int32_t>> freeBlocks;  // offset, capacity
  std::string listEnd, freeEnd;

  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const PyCookie& r : records) out.push_back(r.field[2]);
    return out;
  }
};

// A parsed cookie as the response parser leaves it.
struct Cookie {
  nwCookieFields f;
  explicit Cookie(const char* name, const char* value = "v") {
    f.name = name;
    f.value = value;
  }
  Cookie& Path(const char* p) {
    f.path = p;
    f.flags |= NW_COOKIE_PATH;
    return *this;
  }
  Cookie& DefaultPath(const char* p) {
    f.path = p;
    f.flags |= NW_COOKIE_PATH_FROM_URL;
    return *this;
  }
  Cookie& Domain(const char* d) {
    f.domain = d;
    f.flags |= NW_COOKIE_DOMAIN;
    return *this;
  }
  Cookie& Expires(uint32_t t) {
    f.expires = t;
    f.flags |= NW_COOKIE_EXPIRES;
    return *this;
  }
  Cookie& MaxAge(int32_t s) {
    f.maxAge = s;
    f.flags |= NW_COOKIE_MAX_AGE;
    return *this;
  }
  Cookie& Flags(uint32_t bits) {
    f.flags |= bits;
    return *this;
  }
};

class CookieTest : public cachetest::CacheTest {
 protected:
  void TearDown() override;

  // The index file read by cookie_index.py.
  PyJar Jar();
  // The file's bytes, and the file written back with a word changed.
  std::string JarBytes() { return ReadFile(kJarPath); }
  bool PatchWord(int32_t at, uint32_t value);
  // Seconds of the system clock.
  static uint32_t Now();
  // HTTP_SETTING / COOKIE values, put back at the end.
  void SetInt(const char* section, const char* key, int32_t value);
  void SetText(const char* section, const char* key, const char* value);

 private:
  struct Saved {
    std::string section, key;
    bool wasInt = false, wasText = false;
    int32_t number = 0;
    std::string text;
  };
  void Save(const char* section, const char* key);
  std::vector<Saved> saved_;
};

}  // namespace cookietest
