// The authentication store, the Digest computations and header against
// RFC 2617 and Python's hashlib, and the NTLM messages against the
// published [MS-NLMP] values and their documented layout.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "network/auth/nwAuthStore.h"
#include "network/auth/nwNtlm.h"
#include "network/http/text/nwBase64.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/nwSession.h"
#include "tests/common/support/hex.h"
#include "tests/network/cache/cache_fixture.h"
#include "tests/common/net/engine_fixture.h"

namespace {

std::string Hex(const uint8_t* b, size_t n) { return testbytes::ToHex(b, n); }

// MD5 hex of a text, by Python.
std::string PyMd5(const std::string& text) {
  std::string escaped;
  for (unsigned char c : text) {
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02x", c);
    escaped += b;
  }
  return cachetest::PythonBytes("__import__('hashlib').md5(b'" + escaped + "').hexdigest().encode()");
}

// The fields of a Digest line (quotes removed).
std::map<std::string, std::string> DigestFields(const std::string& line, std::string* prefix) {
  std::map<std::string, std::string> out;
  const size_t start = line.find("Digest ") + 7;
  *prefix = line.substr(0, start);
  std::string rest = line.substr(start);
  if (rest.size() >= 2 && rest.compare(rest.size() - 2, 2, "\r\n") == 0) rest.resize(rest.size() - 2);
  size_t at = 0;
  while (at < rest.size()) {
    while (at < rest.size() && (rest[at] == ',' || rest[at] == ' ')) ++at;
    const size_t eq = rest.find('=', at);
    if (eq == std::string::npos) break;
    const std::string name = rest.substr(at, eq - at);
    std::string value;
    at = eq + 1;
    if (at < rest.size() && rest[at] == '"') {
      const size_t end = rest.find('"', at + 1);
      value = rest.substr(at + 1, end - at - 1);
      at = end + 1;
    } else {
      const size_t end = rest.find(',', at);
      value = rest.substr(at, end == std::string::npos ? std::string::npos : end - at);
      at = end == std::string::npos ? rest.size() : end;
    }
    out[name] = value;
  }
  return out;
}

nwFieldSet* Challenge(const char* realm, const char* nonce, const char* qop, const char* algorithm,
                      const char* opaque) {
  auto* set = new nwFieldSet();
  set->fields[NW_DIGEST_REALM] = realm;
  set->fields[NW_DIGEST_NONCE] = nonce;
  set->fields[NW_DIGEST_QOP] = qop;
  set->fields[NW_DIGEST_ALGORITHM] = algorithm;
  set->fields[NW_DIGEST_OPAQUE] = opaque;
  return set;
}

class AuthStoreTest : public engine::EngineTest {
 protected:
  void TearDown() override {
    nw_Context().Tear();
    engine::EngineTest::TearDown();
  }
};

TEST(Digest, Rfc2617Section35) {
  char ha1[33];
  char response[33];
  nw_DigestHA1("MD5", "Mufasa", "testrealm@host.com", "Circle Of Life", "dcd98b7102dd2f0e8b11d0f600bfb0c093",
               "0a4f113b", ha1);
  nw_DigestResponse(ha1, "dcd98b7102dd2f0e8b11d0f600bfb0c093", "00000001", "0a4f113b", "auth", "GET",
                    "/dir/index.html", "", response);
  EXPECT_STREQ(response, "6629fae49393a05397450978507c4ef1");
}

TEST(Digest, SessionAndIntegrityFormsAgreeWithHashlib) {
  char ha1[33];
  nw_DigestHA1("MD5-sess", "u", "r", "p", "n", "c", ha1);
  const std::string first = PyMd5("u:r:p");
  EXPECT_EQ(std::string(ha1), PyMd5(first + ":n:c"));
  char response[33];
  const std::string body = PyMd5("form=1");
  nw_DigestResponse(ha1, "n", "00000002", "c", "auth-int", "POST", "/x", body.c_str(), response);
  EXPECT_EQ(std::string(response),
            PyMd5(std::string(ha1) + ":n:00000002:c:auth-int:" + PyMd5("POST:/x:" + body)));
  nw_DigestResponse(ha1, "n", "", "", "", "GET", "/x", "", response);
  EXPECT_EQ(std::string(response), PyMd5(std::string(ha1) + ":n:" + PyMd5("GET:/x")));
}

TEST(Digest, QopIsChosenFromTheList) {
  const struct {
    const char* list;
    bool hashable;
    const char* chosen;
  } cases[] = {{"auth", true, "auth"},         {"auth-int,auth", true, "auth"}, {"auth-int", true, "auth-int"},
               {"auth-int", false, ""},        {"", true, ""},                  {"AUTH", true, "auth"},
               {"token, auth", true, "auth"}};
  for (const auto& c : cases) EXPECT_STREQ(nw_DigestChooseQop(c.list, c.hashable), c.chosen) << c.list;
}

TEST_F(AuthStoreTest, DigestHeadersCountPerNonceWithFreshClientNonces) {
  nwAuthStore* store = nw_Context().AuthStore();
  ASSERT_NE(store, nullptr);
  constexpr char kUrl[] = "http://user:secret@127.0.0.1:8080/dir/a.html?q=1";
  {
    nwUrl answered;
    ASSERT_TRUE(fw_Succeeded(answered.Parse(kUrl)));
    nwFieldSet* challenge = Challenge("realm", "NONCE", "auth-int,auth", "MD5-sess", "OPQ");
    store->Remember(nullptr, 0, &answered, nullptr, challenge, 1);
    nwFieldSet::Clear(challenge);
  }

  std::string lastCnonce;
  for (int n = 2; n <= 4; ++n) {
    // One head record per request sent.
    nwRequestHead head;
    head.kind = NW_KIND_HEAD;
    ASSERT_TRUE(fw_Succeeded(head.url.Parse(kUrl)));
    const char* line = store->ApplyCredentials(nullptr, 0, &head.url, &head);
    ASSERT_NE(line, nullptr);
    std::string prefix;
    auto f = DigestFields(line, &prefix);
    EXPECT_EQ(prefix, "Authorization: Digest ");
    char nc[9];
    std::snprintf(nc, sizeof nc, "%.8x", n);
    EXPECT_EQ(f["nc"], nc);
    EXPECT_EQ(f["qop"], "auth");
    EXPECT_EQ(f["algorithm"], "md5-sess");
    EXPECT_EQ(f["uri"], "/dir/a.html?q=1");
    EXPECT_EQ(f["opaque"], "OPQ");
    EXPECT_EQ(f["username"], "user");
    EXPECT_EQ(f["cnonce"].size(), 16u);
    EXPECT_NE(f["cnonce"], lastCnonce);
    lastCnonce = f["cnonce"];
    // The response, recomputed by Python: md5-sess HA1, the HEAD method.
    const std::string ha1 = PyMd5(PyMd5("user:realm:secret") + ":NONCE:" + f["cnonce"]);
    EXPECT_EQ(f["response"], PyMd5(ha1 + ":NONCE:" + nc + ":" + f["cnonce"] + ":auth:" + PyMd5("HEAD:/dir/a.html?q=1")));
    // The order of the fields as written.
    const std::string text = line;
    EXPECT_LT(text.find("username="), text.find(",realm="));
    EXPECT_LT(text.find(",realm="), text.find(", algorithm="));
    EXPECT_LT(text.find(", algorithm="), text.find(",nonce="));
    EXPECT_LT(text.find(",nonce="), text.find(",uri="));
    EXPECT_LT(text.find(",uri="), text.find(",qop="));
    EXPECT_LT(text.find(",qop="), text.find(",nc="));
    EXPECT_LT(text.find(",nc="), text.find(",cnonce="));
    EXPECT_LT(text.find(",cnonce="), text.find(",response="));
    EXPECT_LT(text.find(",response="), text.find(",opaque="));
    // Asked again for the same request (what was applied to it), the
    // count stays: the next request still gets the next count.
    const char* again = store->ApplyCredentials(nullptr, 0, &head.url, &head);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(DigestFields(again, &prefix)["nc"], nc);
  }
}

TEST_F(AuthStoreTest, WithoutQopThereIsNoCountAndTheBodyIsHashedForAuthInt) {
  nwRequestHead head;
  head.kind = NW_KIND_POST;
  ASSERT_TRUE(fw_Succeeded(head.url.Parse("http://u:p@h/x")));
  static const char kBody[] = "form=1";
  head.body = static_cast<uint8_t*>(fw_Alloc(sizeof kBody));
  std::memcpy(head.body, kBody, sizeof kBody);
  head.bodyLength = int32_t(sizeof kBody - 1);
  nwFieldSet* plain = Challenge("r", "n", "", "", "");
  fwString out;
  ASSERT_TRUE(nw_BuildDigestAuthorization(&head, plain, &out, &head.url, 0, 1));
  std::string prefix;
  auto f = DigestFields(out.GetString(), &prefix);
  EXPECT_EQ(f.count("nc"), 0u);
  EXPECT_EQ(f.count("cnonce"), 0u);
  EXPECT_EQ(f["response"], PyMd5(PyMd5("u:r:p") + ":n:" + PyMd5("POST:/x")));
  nwFieldSet::Clear(plain);

  nwFieldSet* integrity = Challenge("r", "n", "auth-int", "", "");
  ASSERT_TRUE(nw_BuildDigestAuthorization(&head, integrity, &out, &head.url, 1, 1));
  f = DigestFields(out.GetString(), &prefix);
  EXPECT_EQ(prefix, "Proxy-Authorization: Digest ");
  EXPECT_EQ(f["qop"], "auth-int");
  // Through a proxy the target is the URL's text, as the writer sends it.
  EXPECT_EQ(f["uri"], "http://h/x");
  EXPECT_EQ(f["response"], PyMd5(PyMd5("u:r:p") + ":n:00000001:" + f["cnonce"] + ":auth-int:" +
                                 PyMd5("POST:http://h/x:" + PyMd5("form=1"))));
  nwFieldSet::Clear(integrity);
}

TEST_F(AuthStoreTest, BasicLinesReplayWithinTheirSpaceOnly) {
  nwAuthStore* store = nw_Context().AuthStore();
  nwUrl space;
  ASSERT_TRUE(fw_Succeeded(space.Parse("http://h:81/private/a.txt")));
  store->Remember(nullptr, 0, &space, "Authorization: Basic AAA\r\n", nullptr);
  store->Remember(nullptr, 0, &space, "Authorization: Basic BBB\r\n", nullptr);  // kept as it was
  EXPECT_EQ(store->Count(), 1);
  const struct {
    const char* url;
    bool sent;
  } cases[] = {{"http://h:81/private/b.txt", true},  {"http://h:81/private/sub/c", true},
               {"http://h:82/private/b.txt", false}, {"https://h:81/private/b.txt", false},
               {"http://g:81/private/b.txt", false}, {"http://h:81/public/b.txt", false}};
  for (const auto& c : cases) {
    nwUrl u;
    ASSERT_TRUE(fw_Succeeded(u.Parse(c.url)));
    const char* line = store->ApplyCredentials(nullptr, 0, &u, nullptr);
    if (c.sent) {
      ASSERT_NE(line, nullptr) << c.url;
      EXPECT_STREQ(line, "Authorization: Basic AAA\r\n");
    } else {
      EXPECT_EQ(line, nullptr) << c.url;
    }
  }
  store->RemoveForUrl(nullptr, 0, &space);
  EXPECT_EQ(store->Count(), 0);
}

TEST_F(AuthStoreTest, ClearingCredentialsByKind) {
  nwAuthStore* store = nw_Context().AuthStore();
  nwSessionConfig config;
  ASSERT_TRUE(config.firstProxy.SetHost("proxy.example", 3128));
  config.proxySelector = 1;
  nwUrl a, b;
  ASSERT_TRUE(fw_Succeeded(a.Parse("http://a/x")));
  ASSERT_TRUE(fw_Succeeded(b.Parse("http://b/x")));
  store->Remember(&config, 0, &a, "Authorization: Basic A\r\n", nullptr);
  store->Remember(&config, 0, &b, "Authorization: Basic B\r\n", nullptr);
  store->Remember(&config, 1, &a, "Proxy-Authorization: Basic P\r\n", nullptr);
  ASSERT_EQ(store->Count(), 3);
  const char* proxyLine = store->ApplyCredentials(&config, 1, &b, nullptr);
  ASSERT_NE(proxyLine, nullptr);
  EXPECT_STREQ(proxyLine, "Proxy-Authorization: Basic P\r\n");
  store->RemoveCredentials("http://a/x", nullptr);
  EXPECT_EQ(store->Count(), 2);
  store->RemoveCredentials(nullptr, nullptr);  // every server entry
  EXPECT_EQ(store->Count(), 1);
  EXPECT_NE(store->ApplyCredentials(&config, 1, &a, nullptr), nullptr);
  store->RemoveCredentials(nullptr, "http://proxy.example/");
  EXPECT_EQ(store->Count(), 0);
}

// Proxy credentials belong to one proxy: its host and its port. Another
// port of the same host, or a host whose name merely contains the proxy's,
// gets none of them.
TEST_F(AuthStoreTest, ProxyCredentialsAreKeyedByProxyHostAndPort) {
  nwAuthStore* store = nw_Context().AuthStore();
  nwUrl page;
  ASSERT_TRUE(fw_Succeeded(page.Parse("http://origin.example/x")));
  nwSessionConfig remembered;
  ASSERT_TRUE(remembered.firstProxy.SetHost("px.example", 3128));
  remembered.proxySelector = 1;
  store->Remember(&remembered, 1, &page, "Proxy-Authorization: Basic P\r\n", nullptr);
  ASSERT_EQ(store->Count(), 1);
  const struct {
    const char* host;
    uint16_t port;
    bool applied;
  } cases[] = {{"px.example", 3128, true}, {"px.example", 8080, false}, {"ppx.example", 3128, false},
               {"px.exampl", 3128, false}};
  for (const auto& c : cases) {
    nwSessionConfig config;
    ASSERT_TRUE(config.firstProxy.SetHost(c.host, c.port));
    config.proxySelector = 1;
    const char* line = store->ApplyCredentials(&config, 1, &page, nullptr);
    EXPECT_EQ(line != nullptr, c.applied) << c.host << ":" << c.port;
    // Removing for another proxy leaves the entry.
    if (!c.applied) {
      store->RemoveForUrl(&config, 1, &page);
      EXPECT_EQ(store->Count(), 1) << c.host << ":" << c.port;
    }
  }
  store->RemoveCredentials("http://unused/", "http://px.example:8080/");
  EXPECT_EQ(store->Count(), 1);
  store->RemoveCredentials("http://unused/", "http://px.example:3128/");
  EXPECT_EQ(store->Count(), 0);
  store->Remember(&remembered, 1, &page, "Proxy-Authorization: Basic P\r\n", nullptr);
  store->RemoveForUrl(&remembered, 1, &page);
  EXPECT_EQ(store->Count(), 0);
}

// ------------------------------------------------------------------- NTLM

std::string Decode(const fwString& text) {
  const char* t = text.GetString() ? text.GetString() : "";
  std::string out(std::strlen(t) + 1, '\0');
  nwBase64State state;
  const int32_t n = nw_Base64Decode(&state, t, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size_t(n));
  return out;
}

std::string ChallengeToken(size_t length, uint32_t type = 2) {
  std::string m(length, '\0');
  std::memcpy(m.data(), "NTLMSSP", 8);
  m[8] = char(type);
  const uint8_t challenge[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  std::memcpy(m.data() + 24, challenge, 8);
  fwString text;
  nw_Base64Encode(&text, reinterpret_cast<const uint8_t*>(m.data()), int32_t(m.size()));
  return text.GetString();
}

uint32_t Word(const std::string& m, size_t at) {
  return uint32_t(uint8_t(m[at])) | uint32_t(uint8_t(m[at + 1])) << 8 | uint32_t(uint8_t(m[at + 2])) << 16 |
         uint32_t(uint8_t(m[at + 3])) << 24;
}

TEST(Ntlm, PublishedNtlmV1Values) {
  const uint8_t challenge[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
  uint8_t hash[16];
  nw_NtlmHash("Password", hash);
  EXPECT_EQ(Hex(hash, 16), "a4f49c406510bdcab6824ee7c30fd852");
  uint8_t nt[24], lm[24];
  nw_NtlmResponses("Password", challenge, nt, lm);
  EXPECT_EQ(Hex(nt, 24), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
  EXPECT_EQ(Hex(lm, 24), "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
  // A null password leaves the outputs as they were.
  std::memset(nt, 0x5a, sizeof nt);
  nw_NtlmResponses(nullptr, challenge, nt, lm);
  EXPECT_EQ(nt[0], 0x5a);
}

TEST(Ntlm, LmHashTakesFourteenCharactersAndRaisesOnlySmallLetters) {
  const uint8_t challenge[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t nt1[24], lm1[24], nt2[24], lm2[24];
  nw_NtlmResponses("abcdefghijklmnXYZ", challenge, nt1, lm1);
  nw_NtlmResponses("ABCDEFGHIJKLMNxyz", challenge, nt2, lm2);
  EXPECT_EQ(Hex(lm1, 24), Hex(lm2, 24));  // the first 14, raised
  EXPECT_NE(Hex(nt1, 24), Hex(nt2, 24));  // every character, as it is
  nw_NtlmResponses("aB3$", challenge, nt1, lm1);
  nw_NtlmResponses("AB3$", challenge, nt2, lm2);
  EXPECT_EQ(Hex(lm1, 24), Hex(lm2, 24));
  uint8_t key[8];
  const uint8_t seven[7] = {0xff, 0x00, 0xff, 0x00, 0xff, 0x00, 0xff};
  nw_DesKeyFromBytes(seven, key);
  EXPECT_EQ(Hex(key, 8), "ff803fe00ff803fe");
}

TEST(Ntlm, TheNegotiateMessage) {
  fwString text;
  ASSERT_TRUE(nw_NtlmNegotiateMessage(&text));
  EXPECT_STREQ(text.GetString(), "TlRMTVNTUAABAAAAA7IAAAAAAAAAAAAAAAAAAAAAAAA=");
  const std::string m = Decode(text);
  ASSERT_EQ(m.size(), 32u);
  EXPECT_EQ(Word(m, 12), 0x0000B203u);
}

TEST(Ntlm, TheAuthenticateMessageLayout) {
  fwString text;
  nw_NtlmAuthenticateMessage(&text, "D", 0, ChallengeToken(48).c_str(), "U", "Password");
  const std::string m = Decode(text);
  ASSERT_EQ(m.size(), 116u);
  EXPECT_EQ(m.substr(0, 8), std::string("NTLMSSP\0", 8));
  EXPECT_EQ(Word(m, 8), 3u);
  const struct {
    size_t at;
    uint32_t length, offset;
  } buffers[] = {{12, 24, 68}, {20, 24, 92}, {28, 2, 64}, {36, 2, 66}, {44, 0, 0}, {52, 0, 116}};
  for (const auto& b : buffers) {
    EXPECT_EQ(Word(m, b.at) & 0xffff, b.length) << b.at;
    EXPECT_EQ(Word(m, b.at) >> 16, b.length) << b.at;
    EXPECT_EQ(Word(m, b.at + 4), b.offset) << b.at;
  }
  EXPECT_EQ(Word(m, 60), 0x00008201u);
  EXPECT_EQ(m.substr(64, 4), std::string("D\0U\0", 4));
  // The LM slot carries the NT response; the LM response never leaves.
  EXPECT_EQ(cachetest::ToHex(m.substr(92, 24)), "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
  EXPECT_EQ(m.substr(68, 24), m.substr(92, 24));
  EXPECT_EQ(m.find(cachetest::FromHex("98def7b87f88aa5d")), std::string::npos);

  // Without a password: names only.
  nw_NtlmAuthenticateMessage(&text, nullptr, 0, ChallengeToken(48).c_str(), "user", nullptr);
  const std::string bare = Decode(text);
  ASSERT_EQ(bare.size(), 72u);
  EXPECT_EQ(Word(bare, 28) & 0xffff, 0u);
  EXPECT_EQ(Word(bare, 36 + 4), 64u);
  EXPECT_EQ(Word(bare, 12), 0u);
  EXPECT_EQ(Word(bare, 52 + 4), 72u);
}

TEST(Ntlm, ChallengesThatAreNotOrTooLongAreRefused) {
  fwString text;
  const std::string cases[] = {ChallengeToken(48, 1), ChallengeToken(513), ChallengeToken(4000), "", "!!!!",
                               std::string(100000, 'A')};
  for (const std::string& token : cases) {
    nw_NtlmAuthenticateMessage(&text, "D", 0, token.c_str(), "U", "p");
    EXPECT_TRUE(text.IsEmpty()) << token.size();
  }
  nw_NtlmAuthenticateMessage(&text, "D", 0, ChallengeToken(512).c_str(), "U", "p");
  EXPECT_FALSE(text.IsEmpty());
}

}  // namespace
