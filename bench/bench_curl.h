// libcurl in this process, the yardstick of the HTTP benchmarks: the same
// URLs from the same server, through the easy interface (one transfer at a
// time) or the multi interface (many transfers driven together). Bodies are
// counted and, when asked, hashed, so that a benchmark can check that curl
// brought the same bytes as our side. Both interfaces keep their handle, and
// with it curl's connection cache, from one call to the next: the same
// warmth as our connection pool. libcurl's header stays in bench_curl.cpp:
// the system's socket headers it brings cannot meet the engine's Winsock
// declarations in one translation unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/bench_hash.h"

namespace benchcurl {

struct Body {
  uint64_t bytes = 0;
  uint64_t hash = benchhash::kFnvStart;
  bool hashing = false;
};

// One transfer at a time on one easy handle.
class Easy {
 public:
  Easy();
  ~Easy();
  Easy(const Easy&) = delete;
  Easy& operator=(const Easy&) = delete;

  // GETs `url` in HTTP/1.0 (the server closes after the body) or HTTP/1.1
  // (the connection is kept); false unless the transfer ended with status
  // 200.
  bool Get(const std::string& url, Body* body, bool http10);
  // GETs `url` (HTTP/1.1) into the file `path`, as `curl -o` does; the
  // file's size in `bytes`. False unless it ended with status 200 and the
  // file was written.
  bool GetToFile(const std::string& url, const std::string& path, uint64_t* bytes);

 private:
  void* handle_ = nullptr;
};

// Many transfers driven together on one multi handle, at most `connections`
// of them at a time and at most that many connections to a host (HTTP/1.1;
// the connections are kept, and libcurl sends one request at a time on
// each).
class Multi {
 public:
  explicit Multi(long connections);
  ~Multi();
  Multi(const Multi&) = delete;
  Multi& operator=(const Multi&) = delete;

  // GETs every URL, each into its body (hashed when asked); false unless
  // every transfer ended with status 200.
  bool GetAll(const std::vector<std::string>& urls, std::vector<Body>* bodies, bool hashing);

 private:
  size_t connections_;
  void* multi_ = nullptr;
  std::vector<void*> easies_;
};

}  // namespace benchcurl
