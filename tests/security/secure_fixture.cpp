/*
 * Surrounds the secure transport with doubles that log what it asks of them. A Recorder fills one
 * side of a plugin table and notes each call that arrives there, while the engine, host-trust and
 * prompt doubles write to the single UnitLog behind Log() and take their scripted behaviour from
 * it. SetUp clears that log and then puts the doubles into the security context, so a test scripts
 * them after SetUp and before the transport asks for one.
 */
#include "tests/security/secure_fixture.h"

#include <cstring>

#include "crypto/clComponent.h"
#include "crypto/clHash.h"
#include "framework/ids/fwResultCodes.h"
#include "storage/stStorage.h"

namespace sptest {

Recorder::Recorder(bool upper) {
  std::memset(&table_, 0, sizeof table_);
  table_.version = NW_PLUGIN_TABLE_VERSION;
  nwPluginFn fns[NW_PLUGIN_LAYER_GROUP] = {&Fn<0>, &Fn<1>, &Fn<2>, &Fn<3>, &Fn<4>,  &Fn<5>,
                                           &Fn<6>, &Fn<7>, &Fn<8>, &Fn<9>, &Fn<10>, &Fn<11>};
  for (int k = 0; k < NW_PLUGIN_LAYER_GROUP; ++k) {
    if (upper) table_.layer.group1[k] = fns[k];
    else table_.layer.group2[k] = fns[k];
    answers[k] = NW_OK;
  }
  // The table carries this object's address as its context, and Record casts it back, so a
  // Recorder must stay in place while its table is in use.
  if (upper) table_.layer.context1 = reinterpret_cast<uintptr_t>(this);
  else table_.layer.context2 = reinterpret_cast<uintptr_t>(this);
}

fwResult Recorder::Record(int entry, uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c) {
  auto* r = reinterpret_cast<Recorder*>(context);
  r->calls.push_back({entry, a, b, c});
  // onCall runs before the answer is chosen, so it can still change answers[entry] for this very
  // call. Entries 1 and 3 use that answer just when onSend or onReceive is unset.
  if (r->onCall) r->onCall(r, r->calls.back());
  if (entry == 1 && r->onSend)
    return r->onSend(r, reinterpret_cast<const uint8_t*>(a), int32_t(b), reinterpret_cast<int32_t*>(c));
  if (entry == 3 && r->onReceive)
    return r->onReceive(r, reinterpret_cast<uint8_t*>(a), int32_t(b), reinterpret_cast<int32_t*>(c));
  return r->answers[entry];
}

std::vector<Call> Recorder::Of(int entry) const {
  std::vector<Call> out;
  for (const Call& c : calls)
    if (c.entry == entry) out.push_back(c);
  return out;
}

std::vector<std::pair<int, uintptr_t>> Recorder::Interest() const {
  std::vector<std::pair<int, uintptr_t>> out;
  // Entry 10 with argument 5 followed by entry 11 with 5 gives {+1, 5}, {-1, 5}, in call order.
  for (const Call& c : calls)
    if (c.entry == 10 || c.entry == 11) out.push_back({c.entry == 10 ? +1 : -1, c.a});
  return out;
}

// The certificate checks need the crypto component and the storage under
// the trusted-CA store: naming their entries links them in.
fwComponentEntry volatile g_cryptoEntry = &cl_ComponentEntry;
fwComponentEntry volatile g_storageEntry = &st_ComponentEntry;

std::string Sha1Of(const spCertificateEntry* e) {
  if (!e) return std::string();
  // The result is 20 raw bytes, not hex; a missing hash object or a failed digest gives an empty
  // string, as a null entry does.
  std::unique_ptr<IHash> h(cl_CreateHash(CL_CLSID_SHA1ALT));
  uint8_t out[20] = {};
  if (!h || fw_Failed(h->Digest(e->data, e->length, out))) return std::string();
  return std::string(reinterpret_cast<const char*>(out), sizeof out);
}

UnitLog& Log() {
  static UnitLog log;
  return log;
}

namespace {

class ScriptedEngines final : public spEngineFactory {
 public:
  spEngine* MakeEngine(uint32_t, spEngineOwner* owner, spLowerIo* io) override {
    auto* e = new ScriptedEngine();
    Log().owner = owner;
    Log().io = io;
    e->script = Log().script;
    e->owner = owner;
    ++ScriptedEngine::created;
    Log().engine = e;
    return e;
  }
};

std::string Hash(const uint8_t* sha1) {
  return sha1 ? std::string(reinterpret_cast<const char*>(sha1), SP_CERT_HASH_LENGTH) : std::string();
}

class LoggedTrust final : public spHostTrust {
 public:
  bool IsAccepted(const char* host, uint32_t port, const uint8_t* sha1) override {
    // accepted and acceptedHashes are parallel lists, so index i must mean the same decision in
    // both; Accept appends to the two together.
    for (size_t i = 0; i < Log().accepted.size(); ++i)
      if (host && Log().accepted[i].first == host && Log().accepted[i].second == port &&
          Log().acceptedHashes[i] == Hash(sha1))
        return true;
    return false;
  }
  bool Accept(const char* host, uint32_t port, const uint8_t* sha1) override {
    if (!host || IsAccepted(host, port, sha1)) return false;
    Log().accepted.push_back({host, port});
    Log().acceptedHashes.push_back(Hash(sha1));
    return true;
  }
};

class ScriptedPrompts final : public spPromptUi {
 public:
  spCertificatePrompt* ShowPrompt(int32_t, IBase*, spPromptListener* listener, uint32_t code) override {
    // The code is logged before the availability test, so a refused prompt still shows up in
    // promptCodes.
    Log().promptCodes.push_back(code);
    if (!Log().promptsAvailable) return nullptr;
    Log().prompt = new ScriptedPrompt(listener, code);
    return Log().prompt;
  }
};

ScriptedEngines g_engines;
LoggedTrust g_trust;
ScriptedPrompts g_prompts;

}  // namespace

void SecureTest::SetUp() {
  EngineTest::SetUp();
  Log() = UnitLog();
  ScriptedEngine::created = ScriptedEngine::destroyed = 0;
  ScriptedEngine::stepTargets.clear();
  ScriptedPrompt::deleted = ScriptedPrompt::hidden = 0;
  UseRealUnits();
  sp_Context().engineFactory = &g_engines;
  sp_Context().hostTrust = &g_trust;
  sp_Context().promptUi = &g_prompts;
  sp_Context().SetPromptOpen(false);
  SetSetting("PROTOVER", 7);
  SetSetting("VERIFYSERVER", 1);
}

void SecureTest::TearDown() {
  UseRealUnits();
  sp_Context().SetPromptOpen(false);
  EngineTest::TearDown();
}

void SecureTest::SetSetting(const char* key, int32_t value) {
  mwSettingsStore* store = mwSettingsStore::GetInstance();
  ASSERT_NE(store, nullptr);
  mwSettingsEntry* entry = nullptr;
  // The key must already be in the store. A failed assertion leaves just this function, so the
  // calling test goes on with the old value.
  ASSERT_TRUE(fw_Succeeded(store->Find("SECURITY_SETTING", key, &entry)));
  ASSERT_TRUE(fw_Succeeded(store->Write(entry, CFG_TYPE_INT, &value, sizeof value)));
}

}  // namespace sptest
