// A client of the network component as the browser is one: a session of
// class 0x3005, requests of class 0x3008 with a URL of class 0x3007,
// submitted through the session, and a record of what reaches the caller's
// callbacks: the delivered body bytes (event 1), the notifications (event
// 4: 5 the status, 6 locations, 20 retries, 21 errors, 15 the end), drops
// and the close. Used by the end-to-end tests and the download benchmark;
// free of the test framework.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/clHash.h"
#include "framework/fwComponentManager.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/nwHttpSession.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/nwSession.h"
#include "network/http/url/nwUrl.h"
#include "tests/common/net/engine.h"
#include "tests/common/support/hex.h"

namespace e2e {

// Request kinds the tests submit: the cache modes that store nothing.
constexpr int32_t kGet = 4;
constexpr int32_t kHead = 11;
constexpr int32_t kPost = 8;  // a form POST that opens no body store

struct Notice {
  uint32_t code;
  uintptr_t p1, p2, p3;
  std::string text;  // p1 as text for the events that carry one (6, 7, 17, 28, 29, 30)
};

// What one request brought to its caller.
struct Fetch {
  std::string body;
  bool keepBody = true;  // false: the bytes are only counted
  uint64_t bytes = 0;    // body bytes delivered
  std::vector<Notice> notices;
  int started = 0;
  int dropped = 0;
  int closed = 0;
  int dataCalls = 0;
  bool unterminated = false;  // a data call whose bytes were not followed by 0
  bool submitted = false;
  bool finished = false;  // closed within the time limit

  std::vector<Notice> Of(uint32_t code) const {
    std::vector<Notice> out;
    for (const Notice& n : notices)
      if (n.code == code) out.push_back(n);
    return out;
  }
  // The statuses of the final responses (event 5).
  std::vector<int> Statuses() const {
    std::vector<int> out;
    for (const Notice& n : Of(NW_HEV_RESPONSE)) out.push_back(int(n.p2));
    return out;
  }
  // The error codes of event 21.
  std::vector<int> Errors() const {
    std::vector<int> out;
    for (const Notice& n : Of(NW_HEV_ERROR)) out.push_back(int(n.p2));
    return out;
  }
  int Ends() const { return int(Of(NW_HEV_OVER).size()); }
  std::string Describe() const {
    std::string s = "events:";
    for (const Notice& n : notices) {
      s += " " + std::to_string(n.code);
      if (n.code == NW_HEV_ERROR) s += "(" + std::to_string(n.p2) + "," + std::to_string(n.p3) + ")";
      if (n.code == NW_HEV_RESPONSE) s += "(" + std::to_string(n.p2) + ")";
      if (n.code == NW_HEV_LOCATION) s += "(" + n.text + ")";
    }
    s += " body " + std::to_string(body.size()) + " closed " + std::to_string(closed) + " dropped " +
         std::to_string(dropped);
    return s;
  }
};

namespace detail {
inline Fetch* From(uintptr_t c) { return reinterpret_cast<Fetch*>(c); }
inline void OnStarted(uintptr_t c) { ++From(c)->started; }
inline void OnData(uintptr_t c, int32_t length, const uint8_t* bytes) {
  Fetch* f = From(c);
  ++f->dataCalls;
  if (length > 0 && bytes) {
    f->bytes += uint64_t(length);
    if (f->keepBody) f->body.append(reinterpret_cast<const char*>(bytes), size_t(length));
    if (bytes[length] != 0) f->unterminated = true;
  }
}
inline void OnDropped(uintptr_t c) { ++From(c)->dropped; }
inline void OnAuth(uintptr_t) {}
inline uint32_t OnEvent(uintptr_t c, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  Notice n{code, p1, p2, p3, ""};
  const bool carriesText =
      code == NW_HEV_LOCATION || code == NW_HEV_CACHE_BODY || code == NW_HEV_REFRESH || code == 28 || code == 29 ||
      code == 30;
  if (carriesText && p1) n.text = reinterpret_cast<const char*>(p1);
  From(c)->notices.push_back(n);
  return FW_OK;  // every question is answered yes
}
inline void OnClosed(uintptr_t c) {
  Fetch* f = From(c);
  ++f->closed;
  f->finished = true;
}
}  // namespace detail

// The lower-case hex SHA-256 of bytes, by the library's own digest object.
inline std::string Sha256(engine::Engine& e, const std::string& bytes) {
  IHash* hash = e.Create<IHash>(CL_CLSID_SHA256);
  if (!hash) return "(no digest object)";
  uint8_t out[32] = {};
  hash->Digest(bytes.data(), int32_t(bytes.size()), out);
  hash->Release();
  return testbytes::ToHex(out, sizeof out);
}

// A request object for the URL of that kind, with one reference; null when
// the factory or the URL refuses.
inline IRequest* MakeRequest(const std::string& url, int32_t kind, const char* formData = nullptr) {
  IBase* u = nullptr;
  IBase* r = nullptr;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (fw_Failed(cm->CreateInstance(CLSID_NW_URL, &u)) || !u) return nullptr;
  if (fw_Failed(static_cast<IUrl*>(u)->Parse(url.c_str()))) {
    u->Release();
    return nullptr;
  }
  if (fw_Failed(cm->CreateInstance(CLSID_NW_REQUEST, &r)) || !r) {
    u->Release();
    return nullptr;
  }
  auto* request = static_cast<IRequest*>(r);
  const fwResult init = request->Init(u, nullptr, kind, formData, 0);
  u->Release();
  if (fw_Failed(init)) {
    r->Release();
    return nullptr;
  }
  return request;
}

// A session of the component with one reference, or null.
inline ISession* MakeSession() {
  IBase* object = nullptr;
  if (fw_Failed(fwComponentManager::GetInstance()->CreateInstance(CLSID_NW_SESSION, &object))) return nullptr;
  return static_cast<ISession*>(object);
}

namespace detail {
// Submits the request (its reference is given up) with the record's
// callbacks, credential questions going to `onAuth`, and pumps the engine
// until the record is closed or the time is up, running `step` at each
// turn; then whatever still runs is cancelled and no callback reaches the
// record any more.
template <class Step>
void SubmitAndPump(engine::Engine& e, ISession* session, IRequest* request, void (*onAuth)(uintptr_t), Fetch* f,
                   int timeoutMs, Step step) {
  nwSessionCallbacks cb = {OnStarted, OnData, OnDropped, onAuth, OnEvent, OnClosed, reinterpret_cast<uintptr_t>(f)};
  f->submitted = fw_Succeeded(session->SubmitRequest(request, &cb));
  request->Release();
  if (!f->submitted) return;
  e.host().PumpUntil(
      [&] {
        step();
        return f->finished;
      },
      timeoutMs);
  if (!f->finished) {
    session->Abort(1);
    e.host().PumpFor(20);
  }
}
}  // namespace detail

// Submits the request through the session and pumps the engine until it is
// closed or the time is up; then whatever still runs is cancelled and no
// callback reaches the record any more.
inline void Run(engine::Engine& e, ISession* session, const std::string& url, int32_t kind, Fetch* f,
                int timeoutMs, const char* formData = nullptr) {
  IRequest* request = MakeRequest(url, kind, formData);
  if (!request) return;
  detail::SubmitAndPump(e, session, request, detail::OnAuth, f, timeoutMs, [] {});
}

// A fetch whose credential questions (callback 4) are counted and answered
// by RunWithCredentials.
struct AuthFetch : Fetch {
  int asked = 0;
  bool pending = false;
};

namespace detail {
inline void OnAuthAsked(uintptr_t c) {
  auto* f = reinterpret_cast<AuthFetch*>(c);
  ++f->asked;
  f->pending = true;
}
}  // namespace detail

// As Run; each credential question is answered with user and password
// through the session.
inline void RunWithCredentials(engine::Engine& e, ISession* session, const std::string& url, AuthFetch* f,
                               const char* user, const char* password, int32_t kind = kGet,
                               int timeoutMs = 20000) {
  IRequest* request = MakeRequest(url, kind);
  if (!request) return;
  detail::SubmitAndPump(e, session, request, detail::OnAuthAsked, f, timeoutMs, [&] {
    if (f->pending) {
      f->pending = false;
      session->SetCredentials(user, password);
    }
  });
}

// Submits every URL at once, each through a session of its own, and pumps
// until all are closed or the time is up; then whatever still runs is
// cancelled. fetches[i] receives what URL i brought; `seconds`, when given,
// the time from the first submission to the last close (the cancelling
// after it left out). Without `keepBodies` the bodies are only counted.
inline void RunAll(engine::Engine& e, const std::vector<std::string>& urls, std::vector<Fetch>* fetches,
                   int timeoutMs, double* seconds = nullptr, bool keepBodies = true) {
  const auto start = std::chrono::steady_clock::now();
  Fetch blank;
  blank.keepBody = keepBodies;
  fetches->assign(urls.size(), blank);
  // Each list of events made once large enough for an exchange of a body in
  // pieces (a copy of `blank` would not keep a reserve), so that growing it
  // is not timed as the stack's.
  for (Fetch& f : *fetches) f.notices.reserve(64);
  std::vector<ISession*> sessions;
  for (size_t i = 0; i < urls.size(); ++i) {
    ISession* session = MakeSession();
    if (!session) continue;
    sessions.push_back(session);
    IRequest* request = MakeRequest(urls[i], kGet);
    if (!request) continue;
    Fetch* f = &(*fetches)[i];
    nwSessionCallbacks cb = {detail::OnStarted, detail::OnData,  detail::OnDropped,
                             detail::OnAuth,    detail::OnEvent, detail::OnClosed,
                             reinterpret_cast<uintptr_t>(f)};
    f->submitted = fw_Succeeded(session->SubmitRequest(request, &cb));
    request->Release();
  }
  e.host().PumpUntil(
      [fetches] {
        for (const Fetch& f : *fetches)
          if (!f.finished) return false;
        return true;
      },
      timeoutMs);
  if (seconds) *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  for (ISession* s : sessions) {
    s->Abort(1);
    s->Release();
  }
  e.host().PumpFor(20);
}

}  // namespace e2e
