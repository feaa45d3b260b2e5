// The RTSP messages of the streaming client over any bytes, as a server
// may send them on the dialogue's connection: answers to each request the
// client writes (OPTIONS, DESCRIBE, SETUP, PLAY, PAUSE, TEARDOWN) and the
// server's own requests (OPTIONS, ANNOUNCE, REDIRECT, GET_PARAMETER,
// SET_PARAMETER), fed in pieces cut where the input says. A feed consumes
// no more than it is given and a message ends once; a server request that
// is whole has an answer (or none when it carries no CSeq), which is a
// status line with its CSeq and, for a question left to the user, none
// until the refusal; the user sees a body no larger than the limit.
#include <cstdio>
#include <cstring>
#include <string>

#include <ctime>

#include "framework/fwISystem.h"
#include "framework/fwWrappers.h"
#include "network/auth/nwWriterServices.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/url/nwUrl.h"
#include "network/http/nwSessionHeads.h"
#include "network/http/transport/nwLayerServices.h"
#include "network/rtsp/nwRtspDescription.h"
#include "network/rtsp/nwRtspRequest.h"
#include "network/rtsp/nwRtspServices.h"
#include "tests/fuzz/fuzz_check.h"

// What the units reach beyond the messages: the clock, the real body
// receiver and parser with the component's head observer and no cookie
// store, and no system values (no User-Agent is written).
fwResult fw_GetCurrentTime(uint32_t* seconds) {
  if (seconds) *seconds = uint32_t(std::time(nullptr));
  return FW_OK;
}
uint32_t fw_Ticks() { return uint32_t(std::clock()); }
void fw_DebugPrintf(const char*, ...) {}
ISystem* fw_GetSystem() { return nullptr; }

namespace {

class NoWriterServices final : public nwWriterServices {
 public:
  fwResult SystemValue(uint32_t, char*) override { return FW_FAIL; }
  nwWriterCookie* CookiesForUrl(nwUrl*) override { return nullptr; }
  void FreeCookie(nwWriterCookie*) override {}
  char* ApplyCredentials(nwSessionConfig*, int32_t, nwUrl*, nwRequestHead*) override { return nullptr; }
  void Remember(nwSessionConfig*, uint8_t, nwUrl*, const char*, nwFieldSet*) override {}
  char* BuildDigest(nwRequestHead*, nwFieldSet*, nwUrl*, uint8_t) override { return nullptr; }
  char* NtlmNegotiate() override { return nullptr; }
  char* NtlmAuthenticate(const char*, const char*, const char*, const char*) override { return nullptr; }
  int32_t ProxyCredentials(const nwSessionProxy*, char*, int32_t, char*, int32_t) override { return 0; }
  int32_t ProxyOption(const nwSessionProxy*) override { return 0; }
  char* StorageContentType(const char*) override { return nullptr; }
};

// The layers' services as a lone harness has them (see
// fuzz_context_standins.cpp): no settings, no observers, no resolver. The
// harness makes no layer; the streaming services hand this on all the same.
class NoLayerServices final : public nwLayerServices {
 public:
  int32_t IdleTimeout() override { return 20; }
  void OnConnectStarted(uint32_t, uint16_t) override {}
  fwResult ResolveHost(const char*, uint32_t*, nwHostLookup**, uintptr_t) override { return FW_FAIL; }
};

class HarnessRtspServices final : public nwRtspServices {
 public:
  nwWriterServices& Writer() override { return writer; }
  nwCookieStore* CookieStore() override { return nullptr; }
  nwHeadObserver* SessionHeads() override { return nw_Context().SessionHeads(); }
  nwScheduler* Scheduler() override { return nullptr; }
  char* SendBuffer(uint32_t* size) override {
    *size = 0;
    return nullptr;
  }
  nwLayerServices& LayerServices() override { return layers; }
  NoWriterServices writer;
  NoLayerServices layers;
};



class Sink final : public IRtspRequestSink {
 public:
  fwResult NotifyConnecting() override { return FW_OK; }
  fwResult NotifyDescription(nwSdpSession*) override { return FW_OK; }
  fwResult NotifyTrack(int32_t, nwSdpMedia*) override { return FW_OK; }
  fwResult NotifyPlayRange(nwRtspTime*, nwRtspTime*) override { return FW_OK; }
  fwResult NotifyRtpInfo(int32_t, int32_t, uint32_t) override { return FW_OK; }
  fwResult NotifyReserved(uintptr_t, uintptr_t) override { return FW_OK; }
  fwResult NotifyEvent(int32_t, int32_t, int32_t, int32_t) override { return FW_OK; }
  fwResult NotifyGetParameter(const uint8_t* data, int32_t length, int32_t) override { return Body(data, length); }
  fwResult NotifySetParameter(const uint8_t* data, int32_t length, int32_t) override { return Body(data, length); }
  fwResult OnRequestError(int32_t, int32_t) override { return FW_OK; }
  fwResult OnRequestDone(nwRtspRequest*) override {
    ++done;
    return FW_OK;
  }
  fwResult Body(const uint8_t* data, int32_t length) {
    if (!data || length < 0 || length > NW_RTSP_MAX_BODY) fuzz::Fail();
    // Every byte of the body is readable.
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum = uint8_t(sum + data[i]);
    (void)sum;
    return FW_OK;
  }
  int done = 0;
};

// The answer a server request built: a status line and its CSeq.
void CheckAnswer(nwRtspRequest* request) {
  const nwRtspSendBuffer* text = request->SendBuffer();
  if (!text || text->Length() == 0) return;
  const std::string answer(text->Data(), text->Length());
  char head[48];
  std::snprintf(head, sizeof head, "RTSP/1.0 ");
  if (answer.compare(0, 9, head) != 0) fuzz::Fail();
  std::snprintf(head, sizeof head, "\r\nCSeq: %d\r\n", int(request->CSeq()));
  if (request->CSeq() < 0 || answer.find(head) == std::string::npos) fuzz::Fail();
  if (answer.find("\r\n\r\n") == std::string::npos) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 65536) return 0;
  // The first byte picks the request and its direction, the second where
  // the bytes are cut into two feeds.
  const int32_t type = 1 + data[0] % 10;
  const int32_t direction = type >= NW_RTSP_ANNOUNCE || (data[0] & 0x80) ? NW_RTSP_SERVER_REQUEST
                                                                          : NW_RTSP_CLIENT_REQUEST;
  const size_t length = size - 2;
  const size_t cut = length ? data[1] % (length + 1) : 0;
  fuzz::Text text(data + 2, length);
  Sink sink;
  HarnessRtspServices services;
  nwRtspDescription description(services);
  nwRtspRequest* request = nw_CreateRtspRequest(direction, type, &sink, &description);
  if (!request) return 0;
  int32_t consumed = 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(text.data());
  for (const auto& [from, count] : {std::pair<size_t, size_t>{0, cut}, std::pair<size_t, size_t>{cut, length - cut}}) {
    if (count == 0) continue;
    const size_t start = from > size_t(consumed) ? from : size_t(consumed);
    if (start >= from + count) continue;
    const int32_t n = request->Feed(bytes + start, int32_t(from + count - start));
    if (n < 0 || size_t(n) > from + count - start) fuzz::Fail();
    consumed = int32_t(start) + n;
    if (request->Answer() && request->Answer()->Complete()) break;
  }
  if (!text.GuardIntact()) fuzz::Fail();
  if (sink.done > 1) fuzz::Fail();
  if (direction == NW_RTSP_SERVER_REQUEST && request->Answer() && request->Answer()->Complete()) {
    if (request->Build()) {
      CheckAnswer(request);
    } else if (request->BuildRefusal()) {
      CheckAnswer(request);
    }
    request->SetState(NW_RTSP_SENT, NW_RTSP_SENT);
  }
  delete request;
  return 0;
}
