// Shared helpers of the response parser tests: parsing a head for a request
// URL, writing "HTTP_SETTING" values, and catching the cookies the parser
// hands on.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/auth/nwCookiePolicy.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSessionHeads.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/url/nwUrl.h"
#include "tests/network/http/context_fakes.h"
#include "tests/common/net/engine_fixture.h"

namespace rp {

inline void WriteHttpSetting(const char* key, uint32_t type, const void* value, uint32_t size) {
  fwRef store;
  ASSERT_TRUE(fw_CreateInstance(&store, CLSID_SETTINGS_STORE));
  mwSettingsEntry* entry = nullptr;
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Find("HTTP_SETTING", key, &entry)));
  ASSERT_TRUE(fw_Succeeded(store.As<ISettingsStore>()->Write(entry, type, value, size)));
}
inline void SetBool(const char* key, bool on) {
  uint8_t v = on ? 1 : 0;
  WriteHttpSetting(key, CFG_TYPE_BOOL, &v, 1);
}
inline void SetInt(const char* key, int32_t v) { WriteHttpSetting(key, CFG_TYPE_INT, &v, 4); }

inline uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

struct Cookie {
  std::string name, value, domain, path;
  uint32_t flags = 0;
  uint32_t expires = 0;
  uint32_t readOnly = 0;
};
struct Refusal {
  std::string domain, name, value;
};
struct CookieCatch {
  std::vector<Cookie> accepted;
  std::vector<Refusal> refused;
  int accepting = 1;
};
inline CookieCatch*& Catch() {
  static CookieCatch* c = nullptr;
  return c;
}

// A fake cookie policy: the policy's rules for the records of a response,
// and what passes them (or is refused by them) caught.
class CookiePolicyFake final : public nwCookieRules {
 public:
  CookiePolicyFake() { Catch() = &catch_; }
  ~CookiePolicyFake() { Catch() = nullptr; }
  CookieCatch& operator*() { return catch_; }
  CookieCatch* operator->() { return &catch_; }

  bool AcceptsCookies() override { return catch_.accepting != 0; }
  void TakeCookie(nwUrl*, const nwCookieFields* r, bool currentRun) override {
    catch_.accepted.push_back(Cookie{r->name.GetString(), r->value.GetString(), r->domain.GetString(),
                                     r->path.GetString(), r->flags, r->expires, currentRun ? 1u : 0u});
  }
  void CookieRefused(const char* domain, const char* name, const char* value, uint32_t) override {
    catch_.refused.push_back(Refusal{domain ? domain : "", name ? name : "", value ? value : ""});
  }

 private:
  CookieCatch catch_;
};

// A started library, a request URL and a parser per test (all made after the
// library started and gone before it stops: their texts live on its heap).
// The parsers are built as the sessions build them, with the network's
// cookie store, unless the test hands them its own (UseCookies).
class ResponseParserTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    engine::EngineTest::SetUp();
    request_ = std::make_unique<nwUrl>();
    info_ = std::make_unique<nwRequestInfo>();
    cookies_ = nw_Context().CookieStore();
    parser_ = std::make_unique<nwResponseParser>(cookies_, nw_Context().SessionHeads());
  }
  void TearDown() override {
    parser_.reset();
    info_.reset();
    request_.reset();
    engine::EngineTest::TearDown();
  }
  // Parses `head` (header lines) as the answer to `url` with the status and
  // version the status line gave.
  void Parse(const std::string& head, const char* url = "http://www.site.example/dir/page.html",
             uint16_t status = 200, uint8_t version = 11) {
    request_->Parse(url);
    info_->statusCode = status;
    info_->httpVersion = version;
    text_ = head;
    parser_->ProcessHeaders(request_.get(), text_.data(), info_.get());
  }
  // A fresh parser and description, as for the next response.
  void Fresh() {
    parser_ = std::make_unique<nwResponseParser>(cookies_, nw_Context().SessionHeads());
    info_ = std::make_unique<nwRequestInfo>();
  }
  // This parser and the next ones hand their cookies to `cookies`.
  void UseCookies(nwCookieStore* cookies) {
    cookies_ = cookies;
    parser_ = std::make_unique<nwResponseParser>(cookies_, nw_Context().SessionHeads());
  }
  // Parses more header lines with the same parser.
  void ParseMore(const std::string& head) {
    text_ = head;
    parser_->ProcessHeaders(request_.get(), text_.data(), info_.get());
  }
  nwRequestInfo& I() { return *info_; }

  std::unique_ptr<nwUrl> request_;
  std::unique_ptr<nwRequestInfo> info_;
  nwCookieStore* cookies_ = nullptr;
  std::unique_ptr<nwResponseParser> parser_;
  std::string text_;
};

}  // namespace rp
