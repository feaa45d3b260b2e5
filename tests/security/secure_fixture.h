// The secure transport's tests: a started engine (settings store, crypto and
// certificate stores, the component manager), recording network tables on
// both sides of a connection, a scripted protocol engine, a logged
// accepted-host list and a scripted prompt in the security context, taken
// out after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "middleware/services/mwSettingsStore.h"
#include "security/spConnection.h"
#include "security/spEngine.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/security/context_units.h"

namespace sptest {

// One call that reached a recording table: the entry (0-11 of its group)
// and its words.
struct Call {
  int entry;
  uintptr_t a, b, c;
  bool operator==(const Call& o) const { return entry == o.entry && a == o.a && b == o.b && c == o.c; }
};

// A network table of one side whose entries record their calls and answer
// per entry (SP-side words: group 1 for the upper table, group 2 for the
// lower one).
class Recorder {
 public:
  explicit Recorder(bool upper);
  const nwPluginTable* Table() const { return &table_; }
  std::vector<Call> calls;
  fwResult answers[NW_PLUGIN_LAYER_GROUP];
  // Calls of one entry.
  std::vector<Call> Of(int entry) const;
  // Whether the lower side's interest requests were exactly these
  // (add/remove, mask) pairs, in order.
  std::vector<std::pair<int, uintptr_t>> Interest() const;
  // Optional behaviour of the lower side's entries 1 and 3 (send, receive).
  fwResult (*onSend)(Recorder* r, const uint8_t* data, int32_t length, int32_t* sent) = nullptr;
  fwResult (*onReceive)(Recorder* r, uint8_t* buffer, int32_t capacity, int32_t* received) = nullptr;
  // Called with every call as it arrives (records raised upward live only
  // for the call).
  void (*onCall)(Recorder* r, const Call& call) = nullptr;
  void* user = nullptr;

 private:
  static fwResult Record(int entry, uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c);
  template <int K>
  static fwResult Fn(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t) {
    return Record(K, context, a, b, c);
  }
  nwPluginTable table_;
};

// A protocol engine that answers from a script.
class ScriptedEngine final : public spEngine {
 public:
  ~ScriptedEngine() override { ++destroyed; }
  int32_t Handshake(int32_t* count) override {
    if (count) *count = 0;
    ++steps;
    if (spConnection* c = owner ? owner->Connection() : nullptr)
      stepTargets.push_back({c->Host() ? c->Host() : "", c->Port()});
    if (script.empty()) return SP_ENGINE_WANT_READ;
    const int32_t s = script.front();
    script.pop_front();
    return s;
  }
  int32_t WriteApplicationData(const uint8_t* data, int32_t length, int32_t* written) override {
    written_.append(reinterpret_cast<const char*>(data), size_t(length));
    if (written) *written = length;
    return writeStatus;
  }
  int32_t ReadApplicationData(uint8_t*, int32_t, int32_t* received) override {
    if (received) *received = 0;
    return readStatus;
  }
  int32_t FlushPendingSend(int32_t* count) override {
    ++flushes;
    if (count) *count = flushStatus == SP_ENGINE_OK ? flushCount : 0;
    return flushStatus;
  }
  void Reset() override { ++resets; }
  int32_t CertificateCount() override { return int32_t(entries_.size()); }
  const spCertificateEntry* CertificateAt(int32_t i) override {
    return i >= 0 && size_t(i) < entries_.size() ? entries_[size_t(i)].get() : nullptr;
  }
  void ClearCertificates() override { entries_.clear(); }
  void AddCertificate(int32_t kind, const std::string& bytes) {
    auto e = std::make_unique<spCertificateEntry>();
    e->kind = kind;
    e->data = static_cast<uint8_t*>(fw_Alloc(bytes.size() + 1));
    std::memcpy(e->data, bytes.data(), bytes.size());
    e->length = int32_t(bytes.size());
    entries_.push_back(std::move(e));
  }

  std::deque<int32_t> script;
  int32_t writeStatus = SP_ENGINE_OK;
  int32_t readStatus = SP_ENGINE_OK;
  int32_t flushStatus = SP_ENGINE_OK;
  int32_t flushCount = 0;
  int steps = 0, resets = 0, flushes = 0;
  std::string written_;
  spEngineOwner* owner = nullptr;
  // The host and port the connection held at each handshake step, of every
  // engine since the test began.
  static inline std::vector<std::pair<std::string, uint32_t>> stepTargets;
  static inline int destroyed = 0;
  static inline int created = 0;

 private:
  std::vector<std::unique_ptr<spCertificateEntry>> entries_;
};

// A question that records how it was asked and whether it was hidden.
class ScriptedPrompt final : public spCertificatePrompt {
 public:
  ScriptedPrompt(spPromptListener* l, uint32_t c) : listener(l), code(c) {}
  ~ScriptedPrompt() override { ++deleted; }
  void Hide() override { ++hidden; }
  spPromptListener* listener;
  uint32_t code;
  static inline int deleted = 0;
  static inline int hidden = 0;
};

// What the fixture's stand-ins recorded: the engine made last, the prompts
// shown, the hosts accepted.
struct UnitLog {
  ScriptedEngine* engine = nullptr;  // the last one made
  spEngineOwner* owner = nullptr;    // and what it was given
  spLowerIo* io = nullptr;
  // Acceptances: host, port and the first bytes of the certificate hash.
  std::vector<std::pair<std::string, uint32_t>> accepted;
  std::vector<std::string> acceptedHashes;
  std::vector<uint32_t> promptCodes;
  ScriptedPrompt* prompt = nullptr;  // the last one shown
  bool promptsAvailable = true;
  // Statuses the next engine starts with.
  std::deque<int32_t> script;
};
UnitLog& Log();
// The SHA-1 of a certificate entry's bytes (empty for none).
std::string Sha1Of(const spCertificateEntry* entry);

class SecureTest : public engine::EngineTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Writes SECURITY_SETTING/<key> as an integer.
  void SetSetting(const char* key, int32_t value);
  // A connection with both recorders as its tables.
  spConnection* Connect(spConnection* c) {
    sp_FillFunctionTable(c, &functions_);
    c->Upper().Set(upper.Table());
    c->Lower().Set(lower.Table());
    return c;
  }
  // The connection's entry k of group 1 (the events from below) / group 2
  // (the requests from above) through its function table.
  fwResult UpEntry(int k, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0) {
    return functions_.layer.group1[k](functions_.layer.context1, a, b, c, 0);
  }
  fwResult DownEntry(int k, uintptr_t a = 0, uintptr_t b = 0, uintptr_t c = 0, uintptr_t d = 0) {
    return functions_.layer.group2[k](functions_.layer.context2, a, b, c, d);
  }

  Recorder upper{true};
  Recorder lower{false};
  nwPluginTable functions_{};
};

}  // namespace sptest
