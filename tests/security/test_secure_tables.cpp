// The plug-in tables and the secure connection's entries against recording
// network tables and a scripted protocol engine.
#include <cstring>
#include <memory>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"
#include "library/components/lbComponentTable.h"
#include "framework/fwShared.h"
#include "network/http/transport/nwConnectionTargets.h"
#include "security/spHttpsHandler.h"
#include "security/spSsl3Handler.h"
#include "tests/security/secure_fixture.h"

using namespace sptest;

namespace {

// Group 1 / group 2 entries by their names.
enum { UP1 = 0, UP2, UP3, UP4, UP5, UP6, UP7, UP8, UP9, UP10, UP11, UP12 };
enum { DN1 = 0, DN2, DN3, DN4, DN5, DN6, DN7, DN8, DN9, DN10, DN11, DN12 };

uintptr_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

}  // namespace

TEST_F(SecureTest, ComponentEntryAndKinds) {
  EXPECT_EQ(sp_ComponentEntry(nullptr), 0);
  fwInitBlock init{};
  init.sharedBlock = fw_GetSharedContext() ? fw_GetSharedContext()->block : nullptr;
  ASSERT_EQ(sp_ComponentEntry(&init), 1);
  ASSERT_NE(init.component, nullptr);
  fwComponent* c = init.component;
  EXPECT_STREQ(c->Name(), "secureprotocolplugin");

  // Kind 3 is no class: the out word stays as it was.
  IBase* out = reinterpret_cast<IBase*>(uintptr_t(0x1234));
  EXPECT_EQ(c->CreateInstance(3, &out), SP_E_NO_CLASS);
  EXPECT_EQ(out, reinterpret_cast<IBase*>(uintptr_t(0x1234)));

  IBase* handler = nullptr;
  ASSERT_EQ(c->CreateObject(1, &handler), SP_OK);
  uint32_t type = 0;
  EXPECT_EQ(static_cast<INetProtocolPlugin*>(handler)->GetType(&type), NW_OK);
  EXPECT_EQ(type, SP_LAYER_TYPE_HTTPS);
  IBase* stub = nullptr;
  ASSERT_EQ(c->CreateObject(2, &stub), SP_OK);
  EXPECT_EQ(static_cast<IProtocolPlugin*>(stub)->GetType(&type), SP_E_NO_LAYER);
  EXPECT_EQ(c->m_refCount, 2);
  handler->Release();
  stub->Release();
  // At zero the component stays loaded.
  EXPECT_EQ(c->m_refCount, 0);
  EXPECT_EQ(c->CanUnload(), 0);
  --c->m_refCount;
  EXPECT_EQ(c->CanUnload(), 1);
}

// The component makes the shared state of its connections as it loads and
// ends it with itself: the accepted hosts and an open question go with it.
TEST_F(SecureTest, ContextFollowsTheComponent) {
  fw_DestroyComponentObjects("secureprotocolplugin");
  ASSERT_EQ(sp_Context().plugin, nullptr);
  fwInitBlock init{};
  init.sharedBlock = fw_GetSharedContext() ? fw_GetSharedContext()->block : nullptr;
  ASSERT_EQ(sp_ComponentEntry(&init), 1);
  ASSERT_NE(init.component, nullptr);
  EXPECT_NE(sp_Context().plugin, nullptr) << "made as the component loads";
  const uint8_t hash[SP_CERT_HASH_LENGTH] = {7};
  EXPECT_TRUE(sp_AddAcceptedHost("secure.test", 443, hash));
  sp_Context().SetPromptOpen(true);
  EXPECT_TRUE(sp_IsHostAccepted("secure.test", 443, hash));
  fwComponent* c = init.component;
  --c->m_refCount;
  ASSERT_EQ(c->CanUnload(), 1);
  EXPECT_EQ(sp_Context().plugin, nullptr);
  EXPECT_FALSE(sp_Context().PromptOpen());
  EXPECT_FALSE(sp_IsHostAccepted("secure.test", 443, hash));
}

TEST_F(SecureTest, NetworkFindsTheHandlerByItsNames) {
  nwPluginHolders holders;
  EXPECT_EQ(nw_LookupPlugin(&holders, 1, NW_PLUGIN_SLOT_SCHEME, "https:"), SP_LAYER_TYPE_HTTPS);
  ASSERT_NE(holders.scheme, nullptr);
  // The test-suite object refuses its type, so the network has no plug-in.
  nwPluginHolders other;
  EXPECT_EQ(nw_LookupPlugin(&other, 1, NW_PLUGIN_SLOT_SCHEME, "sectestsuite:"), 0u);
  holders.scheme->Release();
  if (other.scheme) other.scheme->Release();
}

TEST_F(SecureTest, HandlerTablesAndNullContexts) {
  auto* h = new spHttpsHandler();
  h->AddRef();
  uintptr_t mode = W(h);
  EXPECT_EQ(h->SetMode(&mode), NW_OK);
  EXPECT_EQ(h->SetTransportTable(upper.Table()), NW_OK);
  nwPluginTable a, b;
  std::memset(&a, 0xA5, sizeof a);
  std::memset(&b, 0xA5, sizeof b);
  EXPECT_EQ(h->GetFunctionTable(&a), NW_OK);
  EXPECT_EQ(h->GetFunctionTable(&b), NW_OK);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  EXPECT_EQ(a.version, 2u);
  EXPECT_EQ(a.mode, W(h));
  EXPECT_EQ(a.type, SP_LAYER_TYPE_HTTPS);
  EXPECT_EQ(a.reserved, 0xA5A5A5A5u);  // word 2 is left as it was
  EXPECT_EQ(a.layer.reserved, 0xA5A5A5A5u);  // and so is word 17
  EXPECT_EQ(a.layer.context1, W(h->Connection()));
  EXPECT_EQ(a.layer.context2, W(h->Connection()));
  uint8_t share = 0;
  EXPECT_EQ(h->NeedsUrl(&share), NW_OK);
  EXPECT_EQ(share, 1);
  EXPECT_EQ(h->SetUrl("https://example.test/"), SP_OK);

  // A notify table with version 0 is ignored; the transport table reads
  // back as given.
  nwPluginTable zero{};
  EXPECT_EQ(h->SetNotifyTable(&zero), NW_OK);
  nwPluginTable back{};
  EXPECT_EQ(h->GetNotifyTable(&back), NW_OK);
  EXPECT_EQ(back.version, 0u);
  EXPECT_EQ(h->GetTransportTable(&back), NW_OK);
  EXPECT_EQ(std::memcmp(&back, upper.Table(), sizeof back), 0);
  EXPECT_EQ(h->SetTransportTable(nullptr), NW_OK);
  EXPECT_EQ(h->Connection()->Upper().Get(), nullptr);

  // Every entry with a null context.
  for (int k = 0; k < NW_PLUGIN_LAYER_GROUP; ++k) {
    EXPECT_EQ(a.layer.group1[k](0, 1, 2, 3, 4), NW_PLUGIN_NO_CONTEXT) << "up " << k;
    EXPECT_EQ(a.layer.group2[k](0, 1, 2, 3, 4), k >= DN11 ? FW_OK : NW_PLUGIN_NO_CONTEXT) << "down " << k;
  }
  h->Release();
}

// The base's forwarding: with no tables, and the close that follows a
// failed answer of the error, timeout and closed events.
TEST_F(SecureTest, FailedUpEventsCloseTheConnection) {
  {
    spConnection bare;  // no tables at all
    EXPECT_EQ(bare.spProtocolLayer::OnError(1), NW_FAIL);
    EXPECT_EQ(bare.OnError(1), NW_FAIL);
  }
  const struct {
    int entry;
    fwResult upAnswer;
    fwResult expect;
    size_t closes;
  } cases[] = {
      {UP5, NW_OK, SP_OK, 0},   {UP5, NW_FAIL, 0x4040beefu, 1}, {UP6, NW_OK, SP_OK, 0},
      {UP6, NW_FAIL, 0x4040beefu, 1}, {UP9, NW_OK, SP_OK, 0},   {UP9, NW_FAIL, 0x4040beefu, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    upper.calls.clear();
    lower.calls.clear();
    upper.answers[c.entry] = c.upAnswer;
    lower.answers[DN8] = 0x4040beefu;
    spConnection conn;
    Connect(&conn);
    EXPECT_EQ(UpEntry(c.entry, 7), c.expect);
    ASSERT_EQ(upper.Of(c.entry).size(), 1u);
    EXPECT_EQ(upper.Of(c.entry)[0].a, 7u);
    EXPECT_EQ(lower.Of(DN8).size(), c.closes);
    upper.answers[c.entry] = NW_OK;
  }
}

TEST_F(SecureTest, PassThroughBothWays) {
  spConnection conn;
  Connect(&conn);
  const char data[] = "GET / HTTP/1.1\r\n\r\n";
  int32_t sent = 0;
  DownEntry(DN12, SP_PASS_THROUGH_BIT | SP_INTEREST_READ);
  EXPECT_TRUE(conn.PassThrough());
  EXPECT_EQ(DownEntry(DN2, W(data), sizeof data - 1, W(&sent)), NW_OK);
  ASSERT_EQ(lower.Of(DN2).size(), 1u);
  EXPECT_EQ(lower.Of(DN2)[0], (Call{DN2, W(data), sizeof data - 1, W(&sent)}));
  // Events go up unchanged, also before any handshake.
  EXPECT_EQ(UpEntry(UP1), NW_OK);
  EXPECT_EQ(UpEntry(UP4, 3, 4), NW_OK);
  EXPECT_EQ(upper.Of(UP1).size(), 1u);
  EXPECT_EQ(upper.Of(UP4)[0], (Call{UP4, 3, 4, 0}));
  uint8_t buffer[16];
  EXPECT_EQ(DownEntry(DN4, W(buffer), sizeof buffer, W(&sent)), NW_OK);
  EXPECT_EQ(lower.Of(DN4).size(), 1u);
  // Bit 64 is passed down as well.
  EXPECT_EQ(lower.Interest().front(), (std::pair<int, uintptr_t>{-1, SP_PASS_THROUGH_BIT | SP_INTEREST_READ}));

  // Off again: the data goes to the engine's handshake, not down.
  DownEntry(DN11, SP_PASS_THROUGH_BIT);
  EXPECT_FALSE(conn.PassThrough());
  lower.calls.clear();
  EXPECT_EQ(DownEntry(DN2, W(data), sizeof data - 1, W(&sent)), SP_WOULD_BLOCK);
  EXPECT_TRUE(lower.Of(DN2).empty());
  EXPECT_EQ(Log().engine->steps, 1);
}

// One handshake step per lower event: the engine's status steers the
// lower layer's interest and the answer.
TEST_F(SecureTest, HandshakeStepsSteerInterest) {
  using Interest = std::vector<std::pair<int, uintptr_t>>;
  const struct {
    int32_t status;
    fwResult answer;
    Interest interest;
    size_t connectedUp, errorsUp;
  } cases[] = {
      {SP_ENGINE_WRITE, SP_WOULD_BLOCK, {{+1, 4}, {-1, 8}}, 0, 0},
      {SP_ENGINE_WANT_READ, SP_WOULD_BLOCK, {{+1, 8}, {-1, 38}}, 0, 0},
      {SP_ENGINE_WANT_MORE, SP_WOULD_BLOCK, {{+1, 8}, {-1, 38}}, 0, 0},
      {SP_ENGINE_OK, NW_OK, {}, 1, 0},
      {SP_ENGINE_FATAL, SP_FAIL, {}, 0, 1},
      {9, SP_FAIL, {}, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    upper.calls.clear();
    lower.calls.clear();
    Log().script = {c.status};
    spConnection conn;
    Connect(&conn);
    EXPECT_EQ(UpEntry(UP1), c.answer);
    EXPECT_TRUE(conn.ConnectSeen());
    EXPECT_EQ(lower.Interest(), c.interest);
    EXPECT_EQ(upper.Of(UP1).size(), c.connectedUp);
    EXPECT_EQ(conn.HandshakeDone(), c.connectedUp == 1);
    ASSERT_EQ(upper.Of(UP5).size(), c.errorsUp);
    if (c.errorsUp) {
      EXPECT_EQ(upper.Of(UP5)[0].a, 1u);
    }
  }
}

TEST_F(SecureTest, WithoutEngineEveryStepFails) {
  const struct {
    const char* what;
    int32_t protover;  // -1: the key is missing
  } cases[] = {{"zero", 0}, {"missing", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    upper.calls.clear();
    if (c.protover >= 0) {
      SetSetting("PROTOVER", c.protover);
    } else {
      // A text in place of the integer cannot be read as one.
      mwSettingsEntry* e = nullptr;
      ASSERT_TRUE(fw_Succeeded(mwSettingsStore::GetInstance()->Find("SECURITY_SETTING", "PROTOVER", &e)));
      ASSERT_TRUE(fw_Succeeded(mwSettingsStore::GetInstance()->Write(e, CFG_TYPE_STRING, "x", 1)));
    }
    const int made = ScriptedEngine::created;
    spConnection conn;
    Connect(&conn);
    EXPECT_EQ(ScriptedEngine::created, made);
    EXPECT_EQ(conn.Engine(), nullptr);
    EXPECT_EQ(conn.HandshakeStep(), SP_FAIL);
    EXPECT_EQ(UpEntry(UP1), SP_FAIL);
    ASSERT_EQ(upper.Of(UP5).size(), 1u);
    EXPECT_EQ(upper.Of(UP5)[0].a, 1u);
    int32_t n = 0;
    EXPECT_EQ(DownEntry(DN2, W("x"), 1, W(&n)), SP_FAIL);
  }
}

// The target check: the first call records, the same target marks the
// channel established only after this connection's own handshake, another
// target starts over with a fresh engine.
TEST_F(SecureTest, TargetChecks) {
  spConnection conn;
  Connect(&conn);
  const struct {
    fwResult lowerAnswer;
    fwResult expect;
  } nulls[] = {{NW_OK, SP_OK}, {NW_FAIL, SP_FAIL}};
  for (const auto& n : nulls) {
    lower.answers[DN7] = n.lowerAnswer;
    EXPECT_EQ(DownEntry(DN7, 0, 0), n.expect);
  }
  EXPECT_EQ(lower.Of(DN7).size(), 2u);

  EXPECT_EQ(DownEntry(DN7, W("secure.test"), 443), SP_FAIL);
  EXPECT_STREQ(conn.Host(), "secure.test");
  // Twice the same target, but no handshake completed: data would go out in
  // clear, so the channel is not established.
  EXPECT_EQ(DownEntry(DN7, W("secure.test"), 443), SP_FAIL);
  EXPECT_FALSE(conn.HandshakeDone());

  Log().engine->script = {SP_ENGINE_OK};
  EXPECT_EQ(UpEntry(UP1), NW_OK);
  EXPECT_TRUE(conn.HandshakeDone());
  EXPECT_EQ(DownEntry(DN7, W("secure.test"), 443), SP_OK);
  EXPECT_TRUE(conn.HandshakeDone());

  // Another target: a reset with a fresh engine, the reset passed down.
  const int destroyed = ScriptedEngine::destroyed;
  const int created = ScriptedEngine::created;
  EXPECT_EQ(DownEntry(DN7, W("other.test"), 443), SP_FAIL);
  EXPECT_EQ(ScriptedEngine::destroyed, destroyed + 1);
  EXPECT_EQ(ScriptedEngine::created, created + 1);
  EXPECT_EQ(conn.Engine(), Log().engine);
  EXPECT_EQ(conn.Host(), nullptr);
  EXPECT_EQ(lower.Of(DN9).size(), 1u);
  EXPECT_FALSE(conn.HandshakeDone());
}

// Application data after the handshake: the engine's answers become the
// connection's, with the interest they call for.
TEST_F(SecureTest, ApplicationData) {
  Log().script = {SP_ENGINE_OK};
  spConnection conn;
  Connect(&conn);
  ASSERT_EQ(UpEntry(UP1), NW_OK);
  ScriptedEngine* e = Log().engine;
  const struct {
    int32_t writeStatus;
    fwResult expect;
    bool pending;
  } writes[] = {{SP_ENGINE_OK, SP_OK, false}, {SP_ENGINE_FATAL, SP_FAIL, false}, {7, SP_WOULD_BLOCK, true}};
  for (const auto& w : writes) {
    SCOPED_TRACE(w.writeStatus);
    lower.calls.clear();
    e->writeStatus = w.writeStatus;
    int32_t sent = -1;
    EXPECT_EQ(DownEntry(DN2, W("abc"), 3, W(&sent)), w.expect);
    EXPECT_EQ(conn.SendPending(), w.pending);
    EXPECT_TRUE(lower.Of(DN2).empty());  // the engine writes, not the entry
    if (w.expect == SP_OK) {
      EXPECT_EQ(sent, 3);
      EXPECT_EQ(lower.Interest(), (std::vector<std::pair<int, uintptr_t>>{{+1, 4}}));
    }
  }
  // With data pending the next send flushes first.
  lower.calls.clear();
  EXPECT_EQ(DownEntry(DN2, W("def"), 3, 0), SP_OK);
  EXPECT_EQ(e->flushes, 1);
  EXPECT_FALSE(conn.SendPending());
  EXPECT_EQ(lower.Interest(), (std::vector<std::pair<int, uintptr_t>>{{+1, 4}, {-1, 8}}));

  const struct {
    int32_t readStatus;
    fwResult expect;
  } reads[] = {{SP_ENGINE_OK, SP_OK}, {SP_ENGINE_WANT_READ, SP_WOULD_BLOCK}, {SP_ENGINE_WANT_MORE, SP_WOULD_BLOCK},
               {SP_ENGINE_FATAL, SP_FAIL}};
  uint8_t buffer[8];
  for (const auto& r : reads) {
    e->readStatus = r.readStatus;
    int32_t got = -1;
    EXPECT_EQ(DownEntry(DN4, W(buffer), sizeof buffer, W(&got)), r.expect) << r.readStatus;
  }
  // A datagram peer: its reads and writes carry the peer word.
  EXPECT_EQ(DownEntry(DN5, W(buffer), sizeof buffer, 0x77, 0), SP_FAIL);  // fatal read status still set
  e->writeStatus = SP_ENGINE_OK;
  EXPECT_EQ(DownEntry(DN3, W("x"), 1, 0x77, 0), SP_OK);
  // Connect is answered at once while the connection is up.
  EXPECT_EQ(DownEntry(DN1, 0, 0), SP_OK);
  EXPECT_TRUE(lower.Of(DN1).empty());
  // Peer close: the channel and the connect state end.
  EXPECT_EQ(UpEntry(UP9, 0), SP_OK);
  EXPECT_FALSE(conn.HandshakeDone());
  EXPECT_FALSE(conn.ConnectSeen());
}

// Entries the connection does not handle itself go to the other side with
// the same words and come back with its answer; detach drops the upper
// table after passing the detach on.
TEST_F(SecureTest, ForwardedEntriesAndDetach) {
  spConnection conn;
  Connect(&conn);
  const struct {
    bool up;
    int entry;
  } cases[] = {{true, UP3}, {true, UP7}, {true, UP8}, {true, UP10}, {true, UP12}, {false, DN6}, {false, DN10}};
  for (const auto& c : cases) {
    SCOPED_TRACE((c.up ? "up " : "down ") + std::to_string(c.entry));
    Recorder& to = c.up ? upper : lower;
    to.calls.clear();
    to.answers[c.entry] = 0x4040abcdu + uint32_t(c.entry);
    const fwResult r = c.up ? UpEntry(c.entry, 11, 22, 33) : DownEntry(c.entry, 11, 22);
    EXPECT_EQ(r, 0x4040abcdu + uint32_t(c.entry));
    ASSERT_EQ(to.calls.size(), 1u);
    EXPECT_EQ(to.calls[0].entry, c.entry);
    EXPECT_EQ(to.calls[0].a, 11u);
    EXPECT_EQ(to.calls[0].b, 22u);
    if (c.entry == UP12) {
      EXPECT_EQ(to.calls[0].c, 33u);
    }
  }
  upper.calls.clear();
  upper.answers[UP11] = 0x40401111u;
  EXPECT_EQ(UpEntry(UP11), 0x40401111u);
  EXPECT_EQ(upper.Of(UP11).size(), 1u);
  EXPECT_EQ(conn.Upper().Get(), nullptr);
  EXPECT_EQ(UpEntry(UP11), NW_FAIL);  // nothing left to detach
  EXPECT_EQ(UpEntry(UP3, 1, 2), NW_FAIL);
}

// What the engine is given: raw I/O to the lower layer (with the datagram
// peer once one was named) and an owner that can replace the engine and
// keep a spare version handler.
TEST_F(SecureTest, EngineSideInterfaces) {
  spConnection conn;
  Connect(&conn);
  spLowerIo* io = Log().io;
  spEngineOwner* owner = Log().owner;
  ASSERT_NE(io, nullptr);
  ASSERT_NE(owner, nullptr);
  uint8_t buffer[4];
  int32_t n = 0;
  lower.answers[DN2] = 0x40400002u;
  lower.answers[DN3] = 0x40400003u;
  lower.answers[DN4] = 0x40400004u;
  lower.answers[DN5] = 0x40400005u;
  EXPECT_EQ(io->WriteLower(buffer, 4, &n), 0x40400002u);
  EXPECT_EQ(io->ReadLower(buffer, 4, &n), 0x40400004u);
  DownEntry(DN5, W(buffer), 0, 0x99, 0);  // names a datagram peer
  lower.calls.clear();
  EXPECT_EQ(io->WriteLower(buffer, 4, &n), 0x40400003u);
  EXPECT_EQ(io->ReadLower(buffer, 4, &n), 0x40400005u);
  EXPECT_EQ(lower.Of(DN3)[0].c, 0x99u);
  EXPECT_EQ(lower.Of(DN5)[0].c, 0x99u);
  lower.answers[DN8] = 0x40400008u;
  EXPECT_EQ(io->RequestClose(), 0x40400008u);

  const int destroyed = ScriptedEngine::destroyed;
  auto* next = new ScriptedEngine();
  owner->ReplaceEngine(next);
  EXPECT_EQ(conn.Engine(), next);
  EXPECT_EQ(ScriptedEngine::destroyed, destroyed + 1);

  struct Handler : spSsl3Handler {
    explicit Handler(int* gone) : spSsl3Handler(nullptr), gone_(gone) {}
    ~Handler() override { ++*gone_; }
    int* gone_;
  };
  int gone = 0;
  owner->SetSpareHandler(new Handler(&gone));
  owner->SetSpareHandler(new Handler(&gone));
  EXPECT_EQ(gone, 1);
  owner->SetSpareHandler(nullptr);
  EXPECT_EQ(gone, 2);

  // Without a lower table the raw I/O has nowhere to go.
  spConnection bare;
  EXPECT_EQ(Log().io->WriteLower(buffer, 4, &n), NW_FAIL);
  EXPECT_EQ(Log().io->ReadLower(buffer, 4, &n), NW_FAIL);
}
