// The network settings record: its defaults, its life in the network
// context (built with the context's services, never made on use), and the
// connection block's copies of its text.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "framework/fwMemory.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "tests/network/http/context_fakes.h"

namespace {

// Follows the one settings record reached through the network context from its creation to its
// destruction, and checks that its connection block keeps text of its own. SetUp destroys whatever
// record exists before BuiltContext makes another, so each test starts from defaults and no value
// changed by an earlier test survives. The tests read the record through the Settings() accessor
// and compare it with the raw settings field; both go null after Destroy(). TearDown drops the
// built context first and the record second.
class NetworkSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    nwNetworkSettings::Destroy();
    built_ = std::make_unique<nwtest::BuiltContext>();
  }
  void TearDown() override {
    built_.reset();
    nwNetworkSettings::Destroy();
  }
  std::unique_ptr<nwtest::BuiltContext> built_;
};

TEST_F(NetworkSettingsTest, BuiltWithTheContextWithItsDefaults) {
  nwNetworkSettings* s = nw_Context().Settings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(nw_Context().settings, s);
  nwNetworkSettings::Destroy();
  EXPECT_EQ(nw_Context().Settings(), nullptr) << "never made on use";
  // Building again fills the gap left by Destroy(), so the defaults below are read from a record
  // this call made.
  nw_Context().Build();
  s = nw_Context().Settings();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->started, 0);
  EXPECT_EQ(s->stopped, 1);
  EXPECT_EQ(s->stopComplete, 0);
  EXPECT_EQ(s->maxConnections, 3);
  EXPECT_EQ(s->poolLimit, 1);
  EXPECT_EQ(s->maxOpenSockets, 3);
  EXPECT_EQ(s->sessionValue, 20);
  EXPECT_EQ(s->timeoutMs, 10000);
  EXPECT_EQ(s->proxyKind, 1);
  EXPECT_EQ(s->sendPieceSize, 4096);
  EXPECT_EQ(s->connectionBlock.extendedMethods, nullptr);
  EXPECT_EQ(s->connectionBlock.clientSduSize, 0u);
  EXPECT_EQ(s->connectionBlock.spare, 0u);
}

TEST_F(NetworkSettingsTest, MaxOpenSocketsReadsTheRecordOrTheDefault) {
  EXPECT_EQ(nw_GetMaxOpenSockets(nw_Context().Settings()), 3);
  ASSERT_NE(nw_Context().settings, nullptr);
  // Moves the value off its default of 3, so that the 3 expected after Destroy() can only come
  // from the null-pointer fallback, not from the old record.
  nw_Context().Settings()->maxOpenSockets = 7;
  EXPECT_EQ(nw_GetMaxOpenSockets(nw_Context().Settings()), 7);
  // Without the record: the default.
  nwNetworkSettings::Destroy();
  EXPECT_EQ(nw_Context().settings, nullptr);
  EXPECT_EQ(nw_GetMaxOpenSockets(nw_Context().Settings()), 3);
}

TEST_F(NetworkSettingsTest, ConnectionBlockIsCopiedWithFreshTexts) {
  nwNetworkSettings* s = nw_Context().Settings();
  ASSERT_NE(s, nullptr);
  char text[] = "GET,POST";
  nwConnectionBlock in;
  // Each word gets a different value, so two fields swapped on the way in or out show up as a
  // mismatch at their index below.
  in.clientSduSize = 1;
  in.serverSduSize = 2;
  in.protocolOptions = 3;
  in.methodMaxOutstanding = 4;
  in.pushMaxOutstanding = 5;
  in.clientMessageSize = 6;
  in.serverMessageSize = 7;
  in.headerCodePages = 8;
  in.extendedMethods = text;
  in.spare = 10;
  ASSERT_EQ(s->SetConnectionBlock(&in), NW_OK);
  ASSERT_NE(s->connectionBlock.extendedMethods, nullptr);
  EXPECT_NE(s->connectionBlock.extendedMethods, text);
  text[0] = 'X';  // the record holds its own copy
  EXPECT_STREQ(s->connectionBlock.extendedMethods, "GET,POST");

  nwConnectionBlock out;
  ASSERT_EQ(s->GetConnectionBlock(&out), NW_OK);
  const uint32_t words[] = {out.clientSduSize,     out.serverSduSize,     out.protocolOptions,
                            out.methodMaxOutstanding, out.pushMaxOutstanding, out.clientMessageSize,
                            out.serverMessageSize, out.headerCodePages,   out.spare};
  const uint32_t want[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
  for (size_t i = 0; i < 9; ++i) EXPECT_EQ(words[i], want[i]) << i;
  ASSERT_NE(out.extendedMethods, nullptr);
  EXPECT_NE(out.extendedMethods, s->connectionBlock.extendedMethods);
  EXPECT_STREQ(out.extendedMethods, "GET,POST");
  // The text handed out by GetConnectionBlock belongs to the caller, who releases it with fw_Free;
  // the record's own copy is unaffected.
  fw_Free(out.extendedMethods);

  // A null block changes nothing; a null text leaves none.
  EXPECT_EQ(s->SetConnectionBlock(nullptr), NW_OK);
  EXPECT_EQ(s->connectionBlock.clientSduSize, 1u);
  EXPECT_STREQ(s->connectionBlock.extendedMethods, "GET,POST");
  // Only headerCodePages is set: the checks below rely on a new nwConnectionBlock starting with
  // zero words and a null text. The whole block is replaced, so clientSduSize drops from 1 to 0.
  nwConnectionBlock bare;
  bare.headerCodePages = 99;
  ASSERT_EQ(s->SetConnectionBlock(&bare), NW_OK);
  EXPECT_EQ(s->connectionBlock.extendedMethods, nullptr);
  EXPECT_EQ(s->connectionBlock.headerCodePages, 99u);
  EXPECT_EQ(s->connectionBlock.clientSduSize, 0u);
  // out still holds the pointer freed above, so GetConnectionBlock has to overwrite it with null
  // rather than leave it alone.
  ASSERT_EQ(s->GetConnectionBlock(&out), NW_OK);
  EXPECT_EQ(out.extendedMethods, nullptr);
  // An empty text stays an empty text (not "none").
  char empty[] = "";
  bare.extendedMethods = empty;
  ASSERT_EQ(s->SetConnectionBlock(&bare), NW_OK);
  ASSERT_NE(s->connectionBlock.extendedMethods, nullptr);
  EXPECT_STREQ(s->connectionBlock.extendedMethods, "");
}

}  // namespace
