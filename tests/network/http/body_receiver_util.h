// Shared pieces of the body receiver tests: a listener that records what
// the receiver and its handlers report, feeding bytes through the holder in
// pieces of any size, and a Python peer on loopback that serves responses
// made at test time (gzip and deflate bodies, MIME multipart bodies built
// with the email package).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "network/http/nwBodyReceiver.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/exchange/nwResponseListener.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/url/nwUrl.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/net/peer.h"

namespace body {

constexpr const char* kRequestUrl = "http://www.site.example/dir/page.html";

// One part of a multipart body as the listener saw it.
struct Part {
  std::string head;
  int32_t root = -1;
  std::string data;
  bool ended = false;
};

// Records every report in order. Consecutive body pieces and consecutive
// part-data pieces are joined, so that the log does not depend on how the
// bytes were split.
class Recorder final : public nwResponseListener {
 public:
  explicit Recorder(nwRequestInfoHolder* holder) : holder_(holder) {}

  void GetRequestUrl(nwUrl* url) override { url->Parse(kRequestUrl); }
  void OnHeaders() override { Add("headers " + std::to_string(holder_->GetInfo()->statusCode)); }
  void OnRawHeaders(const char* text) override { raw.push_back(text ? text : ""); }
  void OnBody(const uint8_t* data, int32_t length, int32_t received, int32_t) override {
    bodyBytes.append(reinterpret_cast<const char*>(data), size_t(length));
    // The running count includes this piece.
    if (received != int32_t(bodyBytes.size())) badCounts++;
    Join("body:", data, length);
  }
  void OnComplete(int32_t received) override {
    Add("complete " + std::to_string(received));
    if (onComplete) onComplete();
  }
  void OnMultipartBegin() override { Add("begin"); }
  void OnPartRawHead(const char* text, int32_t length) override {
    pendingHead.assign(text, size_t(length));
    Add("head:" + pendingHead);
  }
  void OnPartHeaders(int32_t root) override {
    parts.push_back(Part{pendingHead, root, {}, false});
    pendingHead.clear();
    Add("root " + std::to_string(root));
  }
  void OnPartData(const uint8_t* data, int32_t length, int32_t, int32_t) override {
    if (!parts.empty() && !parts.back().ended) parts.back().data.append(reinterpret_cast<const char*>(data), size_t(length));
    else preamble.append(reinterpret_cast<const char*>(data), size_t(length));
    Join("data:", data, length);
  }
  void OnPartDataEnd() override {
    if (!parts.empty()) parts.back().ended = true;
    Add("end");
  }
  void OnMultipartEnd() override { Add("close"); }
  void OnParseError(int32_t code) override { Add("error " + std::to_string(code)); }
  int32_t AddPart(nwUrl*, const char*) override { return 0; }
  void MarkMainPart(nwUrl*) override {}

  // Runs after the completion is recorded (a session ending its exchange).
  std::function<void()> onComplete;
  std::vector<std::string> log;
  std::vector<std::string> raw;
  std::vector<Part> parts;
  std::string preamble;
  std::string bodyBytes;
  std::string pendingHead;
  int badCounts = 0;

 private:
  void Add(const std::string& e) { log.push_back(e); }
  void Join(const char* tag, const uint8_t* data, int32_t length) {
    const std::string piece(reinterpret_cast<const char*>(data), size_t(length));
    if (!log.empty() && log.back().rfind(tag, 0) == 0)
      log.back() += piece;
    else
      log.push_back(tag + piece);
  }
  nwRequestInfoHolder* holder_;
};

// Where two long byte strings differ: empty when equal, else the sizes and
// the first differing offset (failure messages stay short).
inline std::string Difference(const std::string& got, const std::string& want) {
  if (got == want) return "";
  size_t i = 0;
  while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
  return "got " + std::to_string(got.size()) + " bytes, want " + std::to_string(want.size()) + ", first difference at " +
         std::to_string(i);
}

// How the bytes are handed over.
enum class Split { Whole, Bytes, Thirds, Sevens };
inline const char* SplitName(Split s) {
  switch (s) {
    case Split::Whole: return "whole";
    case Split::Bytes: return "byte by byte";
    case Split::Thirds: return "in thirds";
    default: return "in pieces of 7";
  }
}
constexpr Split kSplits[] = {Split::Whole, Split::Bytes, Split::Thirds, Split::Sevens};

// The real receiver and parser, the receiver's decode handler taking its
// blocks from `blocks`.
class BlockParts final : public nwHolderParts {
 public:
  explicit BlockParts(nwBlockAllocator blocks) : blocks_(blocks) {}
  nwBodyReceiver* NewReceiver(nwRequestInfoHolder* holder, nwRequestInfo*, int32_t) override {
    return nwBodyReceiver::Create(holder, blocks_);
  }
  int32_t ReceiverData(nwBodyReceiver* r, const uint8_t* data, int32_t length, int32_t flag) override {
    return real().ReceiverData(r, data, length, flag);
  }
  void ReceiverFlush(nwBodyReceiver* r) override { real().ReceiverFlush(r); }
  void ReceiverRelease(nwBodyReceiver* r) override { real().ReceiverRelease(r); }
  nwResponseParser* NewParser() override { return real().NewParser(); }
  void DestroyParser(nwResponseParser* parser) override { real().DestroyParser(parser); }

 private:
  static nwHolderParts& real() { return nw_BodyReceiverParts(); }
  nwBlockAllocator blocks_;
};

// One exchange: a holder with a recording listener, fed as the HTTP
// handler feeds it (each piece offered until it is taken or refused); the
// holder's parts are the real ones unless given.
class Exchange {
 public:
  explicit Exchange(nwHolderParts& parts = nw_BodyReceiverParts()) {
    holder = nwRequestInfoHolder::Create(parts);
    holder->AddRef();
    listener = std::make_unique<Recorder>(holder);
    holder->SetListener(listener.get());
  }
  ~Exchange() {
    holder->SetListener(nullptr);
    holder->Release();
  }
  // Offers one piece; the bytes the holder did not take.
  int32_t Offer(const uint8_t* data, int32_t length) {
    int32_t left = length;
    while (left > 0) {
      const int32_t taken = holder->OnData(data, left, -1);
      if (taken <= 0) break;
      data += taken;
      left -= taken;
    }
    return left;
  }
  // Feeds the bytes split as asked; answers the bytes not taken.
  int32_t Feed(const std::string& bytes, Split split) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    size_t step = n ? n : 1;
    if (split == Split::Bytes) step = 1;
    if (split == Split::Thirds) step = n / 3 + 1;
    if (split == Split::Sevens) step = 7;
    int32_t refused = 0;
    for (size_t at = 0; at < n; at += step) {
      const size_t len = std::min(step, n - at);
      refused += Offer(p + at, int32_t(len));
    }
    return refused;
  }
  // The end of the stream.
  void End() { holder->OnData(nullptr, 0, -1); }
  nwRequestInfo& Info() { return *holder->GetInfo(); }
  nwBodyReceiver* Receiver() { return holder->GetReceiver(); }
  Recorder& L() { return *listener; }

  nwRequestInfoHolder* holder = nullptr;
  std::unique_ptr<Recorder> listener;
};

// A fixture with a started engine whose holder reaches the real receiver
// and parser.
class BodyTest : public engine::EngineTest {
 protected:
  void SetUp() override { engine::EngineTest::SetUp(); }
};

// A Python server on 127.0.0.1 that answers "GET /<name>" with the named
// response of its table and closes the connection.
// A Python peer that answers GET /name with CASES[name] (bytes; 404
// without one) and closes: the script defines CASES (and imports socket
// and threading), the serving loop is added here.
inline constexpr char kServeCases[] = R"PY(
from peer_socket import listen, read_head
srv = listen(16)

def serve(conn):
    with conn:
        head, _ = read_head(conn)
        if head is None:
            return
        name = head.split(b' ')[1][1:].decode()
        conn.sendall(CASES.get(name, b'HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n'))

while True:
    c, _ = srv.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";

class ResponsePeer {
 public:
  explicit ResponsePeer(const char* cases) : process_({"-c", std::string(cases) + kServeCases}, 120) {
    port_ = peer::ReadPort(process_);
  }
  int port() const { return port_; }
  // The whole response to GET /name, read until the peer closes.
  std::string Fetch(const std::string& name, int timeoutMs = 10000) const {
    return peer::FetchAll(port_, "GET /" + name + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", timeoutMs);
  }

 private:
  peer::Process process_;
  int port_ = 0;
};

}  // namespace body
