// Shared pieces of the RTSP tests: a sink that records what requests
// report, and a started library with a presentation description per test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "network/http/exchange/nwRequest.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/url/nwUrl.h"
#include "network/rtsp/nwRtspDescription.h"
#include "network/rtsp/nwRtspRequest.h"
#include "network/rtsp/nwSdp.h"
#include "tests/common/net/engine_fixture.h"

namespace rtsp {

// Records every report as a line ("done 2", "error 4 404", "range 0:12.5-",
// "rtpinfo 1 12958 532283141", ...) and keeps the requests reported done.
class Sink final : public IRtspRequestSink {
 public:
  fwResult NotifyConnecting() override { return Log("connecting"); }
  fwResult NotifyDescription(nwSdpSession* session) override {
    return Log(std::string("description ") + (session && session->baseUrl ? session->baseUrl : "-"));
  }
  fwResult NotifyTrack(int32_t track, nwSdpMedia* media) override {
    return Log("track " + std::to_string(track) + " " + (media && media->control ? media->control : "-"));
  }
  fwResult NotifyPlayRange(nwRtspTime* start, nwRtspTime* end) override {
    fwString text;
    nwRtspTime s = start ? *start : nwRtspTime{}, e = end ? *end : nwRtspTime{};
    nw_WriteRtspRange(start ? &s : nullptr, end ? &e : nullptr, &text);
    return Log(std::string("range ") + text.GetString());
  }
  fwResult NotifyRtpInfo(int32_t track, int32_t sequence, uint32_t rtpTime) override {
    return Log("rtpinfo " + std::to_string(track) + " " + std::to_string(sequence) + " " + std::to_string(rtpTime));
  }
  fwResult NotifyReserved(uintptr_t, uintptr_t) override { return Log("reserved"); }
  fwResult NotifyEvent(int32_t id, int32_t, int32_t code, int32_t detail) override {
    return Log("event " + std::to_string(id) + " " + std::to_string(code) + " " + std::to_string(detail));
  }
  fwResult NotifyGetParameter(const uint8_t* data, int32_t length, int32_t cseq) override {
    return Log("get " + std::to_string(cseq) + " " + std::string(reinterpret_cast<const char*>(data), size_t(length)));
  }
  fwResult NotifySetParameter(const uint8_t* data, int32_t length, int32_t cseq) override {
    return Log("set " + std::to_string(cseq) + " " + std::string(reinterpret_cast<const char*>(data), size_t(length)));
  }
  fwResult OnRequestError(int32_t code, int32_t detail) override {
    return Log("error " + std::to_string(code) + " " + std::to_string(detail));
  }
  fwResult OnRequestDone(nwRtspRequest* request) override {
    done.push_back(request);
    return Log("done " + std::to_string(request->Type()));
  }

  std::vector<std::string> log;
  std::vector<nwRtspRequest*> done;

 private:
  fwResult Log(const std::string& line) {
    log.push_back(line);
    return FW_OK;
  }
};

// A started library, a description of a presentation URL, a sink and the
// client's request list.
class RtspTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    description_ = std::make_unique<nwRtspDescription>(nw_Context().RtspServices());
    requests_ = std::make_unique<nwRtspRequestList>();
  }
  void TearDown() override {
    requests_.reset();
    description_.reset();
    engine::EngineTest::TearDown();
  }
  void Present(const std::string& url) {
    auto* request = new nwRequest();
    nwUrl parsed;
    parsed.Parse(url.c_str());
    ASSERT_TRUE(fw_Succeeded(request->Init(&parsed, nullptr, 0, nullptr, 0)));
    description_->SetRequest(request);
  }
  // A client request of the type, kept in the list.
  nwRtspRequest* Make(int32_t type, int32_t direction = NW_RTSP_CLIENT_REQUEST) {
    nwRtspRequest* r = nw_CreateRtspRequest(direction, type, &sink_, description_.get());
    EXPECT_NE(r, nullptr);
    requests_->Add(r);
    return r;
  }
  // The request's text as Build writes it ("" when it is not built).
  static std::string Text(nwRtspRequest* r) {
    if (!r->Build() || !r->SendBuffer()) return "";
    return std::string(r->SendBuffer()->Data(), r->SendBuffer()->Length());
  }
  // Feeds the bytes as the client does: consumed counts.
  static int32_t Feed(nwRtspRequest* r, const std::string& bytes) {
    return r->Feed(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  }

  Sink sink_;
  std::unique_ptr<nwRtspDescription> description_;
  std::unique_ptr<nwRtspRequestList> requests_;
};

}  // namespace rtsp
