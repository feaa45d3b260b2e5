// Capability profiles with the built-in "DEFAULT_PROXY", the capability block
// object, and the registry of gateway sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/fwObject.h"
#include "network/wap/nwCapabilityProfiles.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkStart.h"
#include "network/wap/nwSessionRegistry.h"

namespace {

// Flattens the nine numeric fields into one vector, so a whole block is compared in a single
// EXPECT_EQ. The extendedMethods pointer is left out, so tests check it separately; expected lists
// must follow this field order.
std::vector<uint32_t> Words(const nwConnectionBlock* b) {
  return {b->clientSduSize,     b->serverSduSize,     b->protocolOptions, b->methodMaxOutstanding,
          b->pushMaxOutstanding, b->clientMessageSize, b->serverMessageSize, b->headerCodePages, b->spare};
}

// Each test gets a context built afresh and torn down afterwards, so a profile added in one test
// can't reach the next. The null checks also run after the session test, which has already ended
// the registry itself.
class Profiles : public ::testing::Test {
 protected:
  void SetUp() override { nw_Context().Build(); }
  void TearDown() override {
    nw_Context().Tear();
    EXPECT_EQ(nw_Context().capabilityProfiles, nullptr);
    EXPECT_EQ(nw_Context().sessionRegistry, nullptr);
  }
};

TEST_F(Profiles, TheBuiltInProfileAnswersUnknownNames) {
  nwCapabilityProfiles* p = nw_Context().CapabilityProfiles();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->Count(), 1u);
  const nwConnectionBlock* d = p->FindProfile("DEFAULT_PROXY");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(Words(d), (std::vector<uint32_t>{0x50000, 0x50000, 240, 3, 1, 256, 256, 0, 0}));
  EXPECT_EQ(d->extendedMethods, nullptr);
  // An unknown name yields the very same block as the built-in one, so comparing pointers proves
  // the fallback. An empty or null name gets no fallback.
  EXPECT_EQ(p->FindProfile("gateway.example"), d);
  EXPECT_EQ(p->FindProfile("default_proxy"), d);  // names compare with case
  EXPECT_EQ(p->FindProfile(""), nullptr);
  EXPECT_EQ(p->FindProfile(nullptr), nullptr);
}

TEST_F(Profiles, AddedProfilesKeepTheirOwnCopies) {
  nwCapabilityProfiles* p = nw_Context().CapabilityProfiles();
  ASSERT_NE(p, nullptr);
  nwCapabilityBlock b;
  b.clientSduSize = 1;
  b.headerCodePages = 8;
  b.spare = 10;
  ASSERT_TRUE(b.SetText("GET PUT"));
  char name[] = "gw1";
  p->AddProfile(name, &b);
  // The array now reads "xw1". Had the profile kept the caller's pointer, the lookup of "gw1"
  // below would no longer match.
  name[0] = 'x';
  ASSERT_TRUE(b.SetText("changed"));
  b.clientSduSize = 99;
  const nwConnectionBlock* found = p->FindProfile("gw1");
  ASSERT_NE(found, nullptr);
  // A non-null result proves little, because unknown names are answered with the built-in block;
  // only a different pointer shows that "gw1" was found.
  EXPECT_NE(found, p->FindProfile("DEFAULT_PROXY"));
  EXPECT_EQ(Words(found), (std::vector<uint32_t>{1, 0, 0, 0, 0, 0, 0, 8, 10}));
  ASSERT_NE(found->extendedMethods, nullptr);
  EXPECT_STREQ(found->extendedMethods, "GET PUT");
  EXPECT_NE(found->extendedMethods, b.extendedMethods);

  // An existing name, an empty or null name and a null block change nothing.
  nwCapabilityBlock other;
  other.clientSduSize = 7;
  struct Case {
    const char* name;
    const nwConnectionBlock* block;
  } refused[] = {{"gw1", &other}, {"DEFAULT_PROXY", &other}, {"", &other}, {nullptr, &other}, {"gw2", nullptr}};
  for (const Case& c : refused) p->AddProfile(c.name, c.block);
  // Two are the built-in profile and "gw1". The values below stay 1 and 0x50000 rather than 7, so
  // a repeated name neither adds nor overwrites.
  EXPECT_EQ(p->Count(), 2u);
  EXPECT_EQ(p->FindProfile("gw1")->clientSduSize, 1u);
  EXPECT_EQ(p->FindProfile("DEFAULT_PROXY")->clientSduSize, 0x50000u);
}

TEST_F(Profiles, SetTextKeepsTheTextForNullOrEmpty) {
  nwCapabilityBlock b;
  EXPECT_TRUE(b.SetText(nullptr));
  EXPECT_EQ(b.extendedMethods, nullptr);
  ASSERT_TRUE(b.SetText("A"));
  // Both inputs report success yet leave "A" in place, so a true result doesn't mean the text was
  // replaced.
  for (const char* t : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_TRUE(b.SetText(t));
    EXPECT_STREQ(b.extendedMethods, "A");
  }
  ASSERT_TRUE(b.SetText("B"));
  EXPECT_STREQ(b.extendedMethods, "B");
}

// A gateway session that records its close.
class Gateway : public nwGatewaySession {
 public:
  // Keeps the pointers as given, so the host text, the name and the vector must outlive the
  // session. The host may be null.
  Gateway(const char* host, std::vector<std::string>* closed, const char* name)
      : host_(host), closed_(closed), name_(name) {}
  ~Gateway() override = default;
  const char* ActiveProxyHost() override { return host_; }
  void Close() override {
    closed_->push_back(name_);
    // A closing member finds the registry gone.
    EXPECT_EQ(nw_Context().sessionRegistry, nullptr);
  }

 private:
  const char* host_;
  std::vector<std::string>* closed_;
  const char* name_;
};

TEST_F(Profiles, SessionsLeaveByTheHostOfTheirActiveProxy) {
  std::vector<std::string> closed;
  Gateway a("10.0.0.1", &closed, "a"), none(nullptr, &closed, "none"), b("10.0.0.2", &closed, "b"),
      a2("10.0.0.1", &closed, "a2");
  nwSessionRegistry* r = nw_Context().SessionRegistry();
  ASSERT_NE(r, nullptr);
  // The order of adding matters: a, none, b, a2 is the age order that the closing check relies on.
  for (Gateway* g : {&a, &none, &b, &a2}) ASSERT_TRUE(r->Add(g));
  EXPECT_FALSE(r->Add(nullptr));
  struct Case {
    const char* host;
    int removed;
    uint32_t left;
  } cases[] = {{"10.0.0.9", 0, 4}, {nullptr, 0, 4}, {"10.0.0.1", 1, 3}, {"10.0.0.1", 1, 2},
               {"10.0.0.1", 0, 2}, {"10.0.0.2 ", 0, 2}};
  // The rows share one registry, so their order counts. Sessions a and a2 have the same host, yet
  // each call removes one: 4 falls to 3, then 2, and a third call finds none. A null host doesn't
  // match the session whose own host is null, and a trailing space prevents a match.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host ? c.host : "null");
    EXPECT_EQ(r->RemoveByProxyHost(c.host), c.removed);
    EXPECT_EQ(r->Count(), c.left);
  }
  EXPECT_TRUE(closed.empty());  // leaving is no close
  // The network's stop closes the rest, oldest first, and ends the registry.
  nwSessionRegistry::ClearAll(&nw_Context().sessionRegistry);
  EXPECT_EQ(closed, (std::vector<std::string>{"none", "b"}));
  EXPECT_EQ(nw_Context().sessionRegistry, nullptr);
  // The pointer is already null here, and the unchanged size of 2 shows that no session is closed
  // twice.
  nwSessionRegistry::ClearAll(&nw_Context().sessionRegistry);  // nothing left to do
  EXPECT_EQ(closed.size(), 2u);
}

}  // namespace
