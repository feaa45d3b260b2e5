// A plain HTTP GET through the middleware's socket object (class 4115):
// readiness from the poll thread and message 2033 in a headless host, the
// response head skipped, the body counted and, when asked, hashed (FNV-1a).
// Shared by the network benchmark and the download benchmark, which sets
// the whole HTTP stack beside it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "bench/bench_hash.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwSocket.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine.h"

namespace socketget {

using benchhash::Fnv;

struct Download {
  mwSocket* socket = nullptr;
  std::string request;
  std::string head;
  bool inBody = false;
  uint64_t body = 0;
  uint64_t hash = benchhash::kFnvStart;
  bool hashing = false;
  bool done = false;
  bool failed = false;
};

inline fwResult OnRead(uint32_t, void* context) {
  auto* d = static_cast<Download*>(context);
  static char buffer[256 * 1024];
  for (;;) {
    int32_t n = 0;
    fwResult r = d->socket->Recv(buffer, sizeof buffer, &n);
    if (r == FW_E_WOULD_BLOCK) {
      d->socket->SetEventHandler(SOCK_EV_READ, OnRead, d);
      return MW_OK;
    }
    if (r != FW_PORT_OK) {
      d->failed = d->done = true;
      return MW_FAIL;
    }
    if (n == 0) {
      d->done = true;
      d->socket->Close();
      return MW_OK;
    }
    const char* p = buffer;
    size_t left = size_t(n);
    if (!d->inBody) {
      d->head.append(p, left);
      size_t end = d->head.find("\r\n\r\n");
      if (end == std::string::npos) continue;
      d->inBody = true;
      size_t bodyStart = end + 4;
      p = d->head.data() + bodyStart;
      left = d->head.size() - bodyStart;
      d->body += left;
      if (d->hashing) d->hash = Fnv(p, left, d->hash);
      d->head.resize(bodyStart);
      continue;
    }
    d->body += left;
    if (d->hashing) d->hash = Fnv(p, left, d->hash);
  }
}

inline fwResult OnConnect(uint32_t, void* context) {
  auto* d = static_cast<Download*>(context);
  int32_t sent = 0;
  if (d->socket->Send(d->request.data(), int32_t(d->request.size()), &sent) != FW_PORT_OK ||
      size_t(sent) != d->request.size()) {
    d->failed = d->done = true;
    return MW_FAIL;
  }
  d->socket->SetEventHandler(SOCK_EV_READ, OnRead, d);
  return MW_OK;
}

// GET `path` in HTTP/1.0 from 127.0.0.1:port; the body ends with the close.
inline bool Get(engine::Engine& e, int port, const std::string& path, Download* d) {
  d->socket = e.Create<mwSocket>(CLSID_SOCKET);
  if (!d->socket || d->socket->Open(0) != MW_OK) return false;
  d->request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  fwSocketAddress to{htonl(INADDR_LOOPBACK), htons(uint16_t(port))};
  fwResult r = d->socket->Connect(&to);
  if (r != FW_E_WOULD_BLOCK && r != FW_PORT_OK) return false;
  d->socket->SetEventHandler(SOCK_EV_CONNECT, OnConnect, d);
  bool finished = e.host().PumpUntil([d] { return d->done; }, 600000);
  if (d->socket->IsOpen() == MW_OK) d->socket->Close();
  d->socket->Release();
  return finished && !d->failed;
}

}  // namespace socketget
