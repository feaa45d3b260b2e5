/*
 * Fetches URLs through libcurl, either one at a time on a kept easy handle or many together on a
 * multi handle. Both ways set a handle up with Prepare, let libcurl push the body through a write
 * callback into a Body or a file, and accept the transfer only if Status200 agrees. Handles
 * outlive the calls, so later requests can reuse open connections.
 */
#include "bench/bench_curl.h"

#include <curl/curl.h>

#include <cstdio>

namespace benchcurl {

namespace {

// Must return the full byte count, since libcurl aborts the transfer on any other value. The hash
// continues from the previous piece, so it doesn't depend on how the body was split.
size_t Take(char* data, size_t size, size_t count, void* context) {
  auto* body = static_cast<Body*>(context);
  const size_t n = size * count;
  body->bytes += n;
  if (body->hashing) body->hash = benchhash::Fnv(data, n, body->hash);
  return n;
}

// Runs before every transfer because a kept handle remembers its options, including the callback
// GetToFile swaps in. `body` is stored by address and must outlive the transfer. The empty proxy
// string overrides proxy settings from the environment.
void Prepare(CURL* handle, const std::string& url, Body* body, bool http10) {
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Take);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, body);
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(http10 ? CURL_HTTP_VERSION_1_0 : CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_PROXY, "");
}

// What `curl -o` does with the body: each piece written to the file.
size_t Write(char* data, size_t size, size_t count, void* context) {
  return std::fwrite(data, size, count, static_cast<std::FILE*>(context)) * size;
}

bool Status200(CURL* handle) {
  long status = 0;
  return curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status == 200;
}

}  // namespace

Easy::Easy() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  handle_ = curl_easy_init();
}

Easy::~Easy() {
  if (handle_) curl_easy_cleanup(static_cast<CURL*>(handle_));
}

bool Easy::Get(const std::string& url, Body* body, bool http10) {
  CURL* handle = static_cast<CURL*>(handle_);
  if (!handle) return false;
  Prepare(handle, url, body, http10);
  return curl_easy_perform(handle) == CURLE_OK && Status200(handle);
}

bool Easy::GetToFile(const std::string& url, const std::string& path, uint64_t* bytes) {
  CURL* handle = static_cast<CURL*>(handle_);
  if (!handle) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  Body unused;
  Prepare(handle, url, &unused, false);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Write);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, file);
  const bool ok = curl_easy_perform(handle) == CURLE_OK && Status200(handle);
  // Taken while the file is still open; a failed ftell gives -1, reported as 0 bytes.
  const long size = std::ftell(file);
  // Closing flushes buffered data, so a late write error shows up only here.
  const bool closed = std::fclose(file) == 0;
  if (bytes) *bytes = size > 0 ? uint64_t(size) : 0;
  return ok && closed;
}

// With a limit of 0, GetAll would add no transfer and its loop would never end.
Multi::Multi(long connections) : connections_(connections < 1 ? 1 : size_t(connections)) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  if (multi_) curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, long(connections_));
}

Multi::~Multi() {
  for (void* e : easies_) curl_easy_cleanup(static_cast<CURL*>(e));
  if (multi_) curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

bool Multi::GetAll(const std::vector<std::string>& urls, std::vector<Body>* bodies, bool hashing) {
  CURLM* multi = static_cast<CURLM*>(multi_);
  if (!multi) return false;
  while (easies_.size() < urls.size()) easies_.push_back(curl_easy_init());
  // Sized before Prepare takes element addresses, as growing the vector later would move the
  // bodies.
  bodies->assign(urls.size(), Body{});
  for (size_t i = 0; i < urls.size(); ++i) {
    if (!easies_[i]) return false;
    (*bodies)[i].hashing = hashing;
    Prepare(static_cast<CURL*>(easies_[i]), urls[i], &(*bodies)[i], false);
  }
  // At most `connections_` transfers in the handle at once; the next is added
  // as one ends, and takes the connection it leaves in the cache.
  size_t added = 0, done = 0;
  bool ok = true;
  while (added < urls.size() && added < connections_) curl_multi_add_handle(multi, static_cast<CURL*>(easies_[added++]));
  // Failed transfers count as done too, so one failure clears `ok` while the rest still run.
  while (done < urls.size()) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      ok = false;
      break;
    }
    int left = 0;
    bool ended = false;
    while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
      if (m->msg != CURLMSG_DONE) continue;
      ended = true;
      ++done;
      // The result is read before the removal below, which invalidates the message.
      if (m->data.result != CURLE_OK || !Status200(m->easy_handle)) ok = false;
      curl_multi_remove_handle(multi, m->easy_handle);
      if (added < urls.size()) curl_multi_add_handle(multi, static_cast<CURL*>(easies_[added++]));
    }
    // Waits up to a second for activity, but only if nothing ended: a newly added transfer needs
    // curl_multi_perform at once.
    if (!ended && running > 0) curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
  }
  return ok;
}

}  // namespace benchcurl
