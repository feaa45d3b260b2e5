// The server certificate check on chains made by the openssl command,
// under each VERIFYSERVER mode; the question to the user and its answers;
// the details record; the host-name rules.
#include <ctime>
#include <map>
#include <string>

#include "crypto/clCertStore.h"
#include "crypto/clCertFileStore.h"
#include "framework/ids/clClassIds.h"
#include "framework/ids/clResultCodes.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/spResultCodes.h"
#include "framework/port/fwTime.h"
#include "security/spCertificatePrompt.h"
#include "security/spHostName.h"
#include "security/spPluginObject.h"
#include "tests/security/prompt_double.h"
#include "tests/crypto/cert/folder_io.h"
#include "tests/crypto/pk/pk_test_util.h"
#include "tests/security/secure_fixture.h"

using namespace sptest;

namespace {

enum { UP1 = 0, UP2 = 1, UP5 = 4, UP6 = 5, UP7 = 6, UP9 = 8, UP12 = 11 };
enum { DN7 = 6, DN8 = 7 };

uintptr_t W(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// The chains, made once per run.
class Chains {
 public:
  static Chains& Get() {
    static Chains c;
    return c;
  }
  const std::string& Der(const std::string& name) { return der_[name]; }

 private:
  Chains() {
    Ca("ca", "Corvane Secure CA");
    Ca("ca2", "Corvane Secure CA");  // the same name, another key
    Ca("ca3", "Corvane Other CA");   // never trusted
    Leaf("leaf", "secure.test", "ca", "DNS:secure.test,DNS:*.wild.test");
    Leaf("leaf_cn", "cn.test", "ca", "");
    Leaf("leaf_bad", "secure.test", "ca2", "DNS:secure.test");
    Leaf("leaf_unknown", "secure.test", "ca3", "DNS:secure.test");
    Leaf("leaf_of_leaf", "deep.test", "leaf", "DNS:deep.test");
    Leaf("leaf_ip", "127.0.0.1", "ca", "IP:127.0.0.1,IP:::1,DNS:secure.test");
    Leaf("leaf_ip_cn", "127.0.0.1", "ca", "");
    Leaf("leaf_star_com", "*.test", "ca", "DNS:*.test");
  }
  void Run(const std::string& cmd) {
    int status = -1;
    pktest::Run(cmd + " 2>/dev/null", &status);
    EXPECT_EQ(status, 0) << cmd;
  }
  void ToDer(const std::string& name) {
    Run("openssl x509 -in " + dir_.File(name + ".pem") + " -outform DER -out " + dir_.File(name + ".der"));
    const pktest::Bytes b = pktest::ReadFile(dir_.File(name + ".der"));
    der_[name].assign(b.begin(), b.end());
  }
  void Ca(const std::string& name, const std::string& cn) {
    Run("openssl req -x509 -newkey rsa:1024 -nodes -sha1 -days 400 -keyout " + dir_.File(name + ".key") + " -out " +
        dir_.File(name + ".pem") + " -subj '/O=Corvane/CN=" + cn +
        "' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign");
    ToDer(name);
  }
  void Leaf(const std::string& name, const std::string& cn, const std::string& ca, const std::string& san) {
    Run("openssl req -new -newkey rsa:1024 -nodes -keyout " + dir_.File(name + ".key") + " -out " +
        dir_.File(name + ".csr") + " -subj '/O=Corvane/OU=Unit A/OU=Unit B/CN=" + cn + "'");
    std::string ext;
    if (!san.empty()) {
      pktest::Bytes text;
      const std::string t = "[v3]\nsubjectAltName=" + san + "\nbasicConstraints=CA:FALSE\n";
      text.assign(t.begin(), t.end());
      pktest::WriteFile(dir_.File(name + ".cnf"), text);
      ext = " -extfile " + dir_.File(name + ".cnf") + " -extensions v3";
    }
    Run("openssl x509 -req -sha1 -days 30 -set_serial 0x8A0102 -in " + dir_.File(name + ".csr") + " -CA " +
        dir_.File(ca + ".pem") + " -CAkey " + dir_.File(ca + ".key") + ext + " -out " + dir_.File(name + ".pem"));
    ToDer(name);
  }

  pktest::TempDir dir_;
  std::map<std::string, std::string> der_;
};

int64_t g_now = 0;
int64_t Later() { return g_now; }

class VerifyTest : public SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    Chains::Get();
    // The trusted-CA store over a folder of the test.
    io_ = std::make_unique<certtest::FolderIo>(dir_.path());
    fw_DestroyComponentObjects(clCrypto::kName);
    cl_SetCertStoreIo(io_.get());
    IBase* store = E().Create<IBase>(CL_CLSID_TRUSTED_CA_STORE);
    ASSERT_NE(store, nullptr);
    const std::string& ca = Chains::Get().Der("ca");
    ASSERT_EQ(static_cast<ICertStoreBase*>(store)->AddCertificate(
                  CL_CERT_KIND_X509, reinterpret_cast<const uint8_t*>(ca.data()), int32_t(ca.size())),
              CL_OK);
    store->Release();
  }
  void TearDown() override {
    fw_SetClockSource(nullptr);
    fw_DestroyComponentObjects(clCrypto::kName);
    cl_SetCertStoreIo(nullptr);
    SecureTest::TearDown();
  }
  pktest::TempDir dir_;
  std::unique_ptr<certtest::FolderIo> io_;
  // A connection whose engine holds the chain and whose first step writes.
  void Prepare(spConnection* conn, const std::vector<std::string>& chain, const char* host) {
    Connect(conn);
    for (const std::string& name : chain) Log().engine->AddCertificate(1, Chains::Get().Der(name));
    if (host) DownEntry(DN7, W(host), 443);
  }
  std::vector<uint32_t> ErrorsUp() const {
    std::vector<uint32_t> out;
    for (const Call& c : upper.Of(UP12)) {
      EXPECT_EQ(c.a, SP_EVENT_CERTIFICATE);
      if (c.b == 0) out.push_back(uint32_t(c.c));
    }
    return out;
  }
};

}  // namespace

TEST(HostNames, Patterns) {
  const struct {
    const char* pattern;
    const char* host;
    bool match;
  } cases[] = {
      {"secure.test", "secure.test", true},    {"Secure.TEST", "secure.test", true},
      {"secure.test", "secure.tes", false},    {"secure.test", "xsecure.test", false},
      {"*.wild.test", "a.wild.test", true},    {"*.wild.test", "A.WILD.test", true},
      {"*.wild.test", "wild.test", false},     {"*.wild.test", "a.b.wild.test", false},
      {"*.wild.test", ".wild.test", false},    {"a*.wild.test", "ab.wild.test", false},
      {"*", "test", false},                    {"*.*.test", "a.b.test", false},
      {"www.*.test", "www.a.test", false},     {"secure.test", "", false},
      // A star never stands for a label with nothing but one label after
      // it, and never matches an address; an address is no name.
      {"*.com", "a.com", false},               {"*.com.", "a.com.", false},
      {"*.0.0.1", "127.0.0.1", false},         {"127.0.0.1", "127.0.0.1", false},
      {"*.a.b", "x.a.b", true},                {"::1", "[::1]", false},
      // Nor for a public suffix of more labels; below one it does.
      {"*.co.uk", "x.co.uk", false},           {"*.CO.UK", "x.co.uk", false},
      {"*.github.io", "x.github.io", false},   {"*.com.au", "shop.com.au", false},
      {"*.example.co.uk", "x.example.co.uk", true}, {"*.me.github.io", "a.me.github.io", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sp_HostMatchesPattern(c.pattern, int32_t(std::strlen(c.pattern)), c.host), c.match)
        << c.pattern << " / " << c.host;
  // An embedded NUL in a certificate's name never matches.
  EXPECT_FALSE(sp_HostMatchesPattern("secure.test\0.evil", 17, "secure.test"));
  EXPECT_FALSE(sp_HostMatchesPattern("secure.test", 11, nullptr));
}

// Whole certificates against hosts, side by side with `openssl x509
// -checkhost` / `-checkip` on the same certificate: the subjectAltName's
// names and addresses, the common name only without them, stars.
TEST_F(VerifyTest, CertificateNamesAgreeWithOpenSsl) {
  const struct {
    const char* cert;
    const char* host;
  } cases[] = {
      {"leaf", "secure.test"},      {"leaf", "a.wild.test"},    {"leaf", "a.b.wild.test"},
      {"leaf", "wild.test"},        {"leaf", "other.test"},     {"leaf", "127.0.0.1"},
      {"leaf_cn", "cn.test"},       {"leaf_cn", "x.cn.test"},   {"leaf_ip", "127.0.0.1"},
      {"leaf_ip", "::1"},           {"leaf_ip", "127.0.0.2"},   {"leaf_ip", "secure.test"},
      {"leaf_ip_cn", "127.0.0.1"},  {"leaf_star_com", "a.test"}, {"leaf_star_com", "test"},
  };
  pktest::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.cert) + " / " + c.host);
    const std::string& der = Chains::Get().Der(c.cert);
    const std::string file = dir.File(std::string(c.cert) + ".der");
    pktest::WriteFile(file, pktest::Bytes(der.begin(), der.end()));
    uint8_t address[16];
    const bool ip = sp_HostAddress(c.host, address) > 0;
    const std::string answer = pktest::Run("openssl x509 -inform DER -in " + file + " -noout " +
                                           (ip ? "-checkip " : "-checkhost ") + c.host + " 2>&1");
    ASSERT_NE(answer.find("match"), std::string::npos) << answer;
    const bool openssl = answer.find("does match") != std::string::npos;
    EXPECT_EQ(sp_CertificateNamesHost(reinterpret_cast<const uint8_t*>(der.data()), int32_t(der.size()), c.host),
              openssl)
        << answer;
  }
}

// Every chain under every mode: what goes up, whether the user is asked,
// whether the handshake goes on.
TEST_F(VerifyTest, ChainsUnderEachMode) {
  constexpr uint32_t kGood = 0, kNoCa = 1;  // kNoCa: fails at once, nothing reported
  const struct {
    const char* name;
    std::vector<std::string> chain;
    const char* host;
    uint32_t code;
    bool expired = false;
  } cases[] = {
      {"good leaf", {"leaf"}, "secure.test", kGood},
      {"good chain", {"leaf", "ca"}, "SECURE.test", kGood},
      {"wildcard", {"leaf", "ca"}, "a.wild.test", kGood},
      {"common name", {"leaf_cn", "ca"}, "cn.test", kGood},
      {"unknown issuer", {"leaf_unknown"}, "secure.test", 0x800D011Bu},
      {"bad signature", {"leaf_bad", "ca"}, "secure.test", 0x800D011Cu},
      {"expired", {"leaf", "ca"}, "secure.test", 0x800D011Du, true},
      {"wrong host", {"leaf", "ca"}, "other.test", CL_E_HOST_MISMATCH},
      {"two labels for one star", {"leaf", "ca"}, "a.b.wild.test", CL_E_HOST_MISMATCH},
      {"no host", {"leaf"}, nullptr, CL_E_HOST_MISMATCH},
      {"leaf as issuer", {"leaf_of_leaf", "leaf"}, "deep.test", kNoCa},
      {"address in iPAddress", {"leaf_ip", "ca"}, "127.0.0.1", kGood},
      {"IPv6 address in iPAddress", {"leaf_ip", "ca"}, "[::1]", kGood},
      {"another address", {"leaf_ip", "ca"}, "127.0.0.2", CL_E_HOST_MISMATCH},
      {"address only in the common name", {"leaf_ip_cn", "ca"}, "127.0.0.1", CL_E_HOST_MISMATCH},
      {"star for a single label", {"leaf_star_com", "ca"}, "a.test", CL_E_HOST_MISMATCH},
  };
  for (int mode = 0; mode <= 2; ++mode) {
    SetSetting("VERIFYSERVER", mode);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(mode));
      upper.calls.clear();
      Log().promptCodes.clear();
      g_now = int64_t(time(nullptr)) + 60 * 86400;
      fw_SetClockSource(c.expired ? Later : nullptr);
      Log().script = {SP_ENGINE_WRITE};
      {
        spConnection conn;
        Prepare(&conn, c.chain, c.host);
        const fwResult r = UpEntry(UP1);
        EXPECT_EQ(conn.VerifyMode(), mode);
        const std::vector<uint32_t> errors = ErrorsUp();
        if (c.code == kNoCa) {
          EXPECT_EQ(r, SP_FAIL);
          EXPECT_TRUE(errors.empty());
          EXPECT_EQ(upper.Of(UP5).size(), 1u);
          EXPECT_TRUE(Log().promptCodes.empty());
          continue;
        }
        EXPECT_EQ(r, SP_WOULD_BLOCK);
        EXPECT_TRUE(upper.Of(UP5).empty());
        if (c.code == kGood) {
          EXPECT_TRUE(errors.empty());
          EXPECT_TRUE(Log().promptCodes.empty());
          continue;
        }
        ASSERT_EQ(errors.size(), 1u);
        if (c.expired) {
          EXPECT_TRUE((errors[0] & 0xFFFFF) == 0xD011D || (errors[0] & 0xFFFFF) == 0xD011F) << std::hex << errors[0];
        } else {
          EXPECT_EQ(errors[0] & 0xFFFFF, c.code & 0xFFFFF) << std::hex << errors[0];
        }
        EXPECT_EQ(Log().promptCodes.size(), mode == 0 ? 0u : 1u);
        EXPECT_EQ(conn.PromptOpen(), mode != 0);
        EXPECT_EQ(sp_Context().PromptOpen(), mode != 0);
        // While the question is open every step waits.
        if (mode != 0) {
          EXPECT_EQ(conn.HandshakeStep(), SP_WOULD_BLOCK);
        }
      }
      // The connection went with its question.
      EXPECT_FALSE(sp_Context().PromptOpen());
    }
  }
}

// Under mode 1 a host the user accepted before is not asked about again, but
// the error still goes up; an unreadable mode means 1.
TEST_F(VerifyTest, AcceptedHostsAndUnreadableMode) {
  const struct {
    const char* what;
    bool accepted;
    bool unreadable;
    size_t prompts;
  } cases[] = {{"asked", false, false, 1}, {"accepted before", true, false, 0}, {"unreadable", false, true, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    upper.calls.clear();
    Log().promptCodes.clear();
    Log().accepted.clear();
    Log().acceptedHashes.clear();
    SetSetting("VERIFYSERVER", 1);
    if (c.unreadable) {
      mwSettingsEntry* e = nullptr;
      ASSERT_TRUE(fw_Succeeded(mwSettingsStore::GetInstance()->Find("SECURITY_SETTING", "VERIFYSERVER", &e)));
      ASSERT_TRUE(fw_Succeeded(mwSettingsStore::GetInstance()->Write(e, CFG_TYPE_STRING, "x", 1)));
    }
    Log().script = {SP_ENGINE_WRITE};
    spConnection conn;
    Prepare(&conn, {"leaf", "ca"}, "other.test");
    if (c.accepted) {
      // Accepted before: this certificate of this host and port.
      Log().accepted.push_back({"other.test", 443});
      Log().acceptedHashes.push_back(Sha1Of(Log().engine->CertificateAt(0)));
    }
    EXPECT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);
    EXPECT_EQ(conn.VerifyMode(), 1);
    EXPECT_EQ(ErrorsUp(), std::vector<uint32_t>{CL_E_HOST_MISMATCH});
    EXPECT_EQ(Log().promptCodes.size(), c.prompts);
  }
}

// The answers to the question, and what removes it.
TEST_F(VerifyTest, PromptAnswersAndRemoval) {
  SetSetting("VERIFYSERVER", 2);
  enum Action { kYes, kNo, kClose, kTimeout, kPeerClose };
  const struct {
    const char* what;
    Action action;
    bool connectSeen;
  } cases[] = {{"yes", kYes, true},         {"yes before connect", kYes, false}, {"no", kNo, true},
               {"close", kClose, true},     {"time-out", kTimeout, true},      {"peer close", kPeerClose, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    upper.calls.clear();
    lower.calls.clear();
    Log().accepted.clear();
    Log().acceptedHashes.clear();
    Log().script = {SP_ENGINE_WRITE, SP_ENGINE_WANT_READ};
    spConnection conn;
    Prepare(&conn, {"leaf_bad", "ca"}, "secure.test");
    // The first step runs from a send when no connect was seen.
    EXPECT_EQ(c.connectSeen ? UpEntry(UP1) : DownEntry(1, W("x"), 1, 0), SP_WOULD_BLOCK);
    ASSERT_TRUE(conn.PromptOpen());
    ASSERT_TRUE(sp_Context().PromptOpen());
    ScriptedEngine* engine = Log().engine;
    ScriptedPrompt* prompt = Log().prompt;
    const int deleted = ScriptedPrompt::deleted;
    switch (c.action) {
      case kYes:
        {
          const std::string own = Sha1Of(engine->CertificateAt(0));
          prompt->listener->OnAnswer(1);
          EXPECT_EQ(Log().accepted, (std::vector<std::pair<std::string, uint32_t>>{{"secure.test", 443}}));
          // The acceptance is bound to the server's own certificate.
          EXPECT_EQ(Log().acceptedHashes, std::vector<std::string>{own});
        }
        EXPECT_EQ(engine->CertificateCount(), 0);
        if (c.connectSeen) {
          EXPECT_EQ(engine->steps, 2);  // the handshake went on at once
        } else {
          EXPECT_EQ(upper.Of(UP7).size(), 1u);
        }
        EXPECT_TRUE(upper.Of(UP5).empty());
        break;
      case kNo:
        // The refusal goes up with its own code (the exchange ends without
        // a retry that would only ask again); a layer above that fails the
        // event leaves the connection to close itself.
        upper.answers[UP5] = NW_FAIL;
        prompt->listener->OnAnswer(0);
        upper.answers[UP5] = NW_OK;
        EXPECT_EQ(conn.Engine(), nullptr);
        ASSERT_EQ(upper.Of(UP5).size(), 1u);
        EXPECT_EQ(upper.Of(UP5)[0].a, NW_PLUGIN_ERROR_REFUSED);
        EXPECT_EQ(lower.Of(DN8).size(), 1u);
        break;
      case kClose:
        EXPECT_EQ(DownEntry(DN8), NW_OK);
        break;
      case kTimeout:
        EXPECT_EQ(UpEntry(UP6), SP_OK);
        EXPECT_EQ(conn.Host(), nullptr);
        break;
      case kPeerClose:
        EXPECT_EQ(UpEntry(UP9, 0), SP_OK);
        EXPECT_FALSE(conn.ConnectSeen());
        break;
    }
    EXPECT_FALSE(conn.PromptOpen());
    EXPECT_FALSE(sp_Context().PromptOpen());
    EXPECT_EQ(ScriptedPrompt::deleted, deleted + 1);
  }
}

// No check is skipped: while another connection asks, a handshake that
// would need a question fails (its error reported); one that needs none
// goes on. With no question to be had, the handshake fails too; and so does
// the client's turn without any server certificate.
TEST_F(VerifyTest, NothingGoesOnUnchecked) {
  SetSetting("VERIFYSERVER", 1);
  Log().script = {SP_ENGINE_WRITE};
  spConnection asking;
  Prepare(&asking, {"leaf_bad", "ca"}, "secure.test");
  ASSERT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);
  ASSERT_TRUE(sp_Context().PromptOpen());

  const struct {
    const char* what;
    std::vector<std::string> chain;
    fwResult expect;
    size_t errors;
  } cases[] = {{"needs a question", {"leaf_unknown"}, SP_FAIL, 1}, {"good chain", {"leaf", "ca"}, SP_WOULD_BLOCK, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    upper.calls.clear();
    Log().script = {SP_ENGINE_WRITE};
    spConnection other;
    Prepare(&other, c.chain, "secure.test");
    EXPECT_EQ(UpEntry(UP1), c.expect);
    EXPECT_EQ(ErrorsUp().size(), c.errors);
    EXPECT_FALSE(other.PromptOpen());
  }
  asking.Close();
  EXPECT_FALSE(sp_Context().PromptOpen());

  upper.calls.clear();
  Log().promptsAvailable = false;
  Log().script = {SP_ENGINE_WRITE};
  {
    spConnection noPrompt;
    Prepare(&noPrompt, {"leaf_unknown"}, "secure.test");
    EXPECT_EQ(UpEntry(UP1), SP_FAIL);
    EXPECT_EQ(ErrorsUp().size(), 1u);
    EXPECT_EQ(upper.Of(UP5).size(), 1u);
  }
  upper.calls.clear();
  Log().script = {SP_ENGINE_WRITE, SP_ENGINE_WRITE};
  spConnection bare;
  Prepare(&bare, {}, "secure.test");
  EXPECT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);  // the client's hello
  EXPECT_EQ(UpEntry(UP1 + 1), SP_FAIL);     // its next turn, still no certificate
  EXPECT_EQ(upper.Of(UP5).size(), 1u);
}

// The details of a completed handshake, read while they are raised.
TEST_F(VerifyTest, DetailsRecord) {
  struct Seen {
    int records = 0;
    std::string serverCn, topCn, firstUnit, secondUnit, validFrom, verification;
    uintptr_t serialLength = 0, keyLength = 0, version = 9, algorithm = 0;
  };
  static Seen seen;
  seen = Seen();
  upper.onCall = [](Recorder*, const Call& c) {
    if (c.entry != UP12 || c.b == 0) return;
    const auto* d = reinterpret_cast<const spCertificateDetails*>(c.b);
    ++seen.records;
    seen.serverCn = d->server.subject->texts[4] ? d->server.subject->texts[4] : "";
    seen.topCn = d->top.subject->texts[4] ? d->top.subject->texts[4] : "";
    const spNameNode* unit = d->server.subject->lists[0];
    seen.firstUnit = unit ? unit->text : "";
    seen.secondUnit = unit && unit->next ? unit->next->text : "";
    seen.validFrom = d->server.validFrom ? d->server.validFrom : "";
    seen.verification = d->verification ? d->verification : "";
    seen.serialLength = d->server.serialLength;
    seen.keyLength = d->server.keyLength;
    seen.version = d->server.version;
    seen.algorithm = d->server.signatureAlgorithm;
  };
  Log().script = {SP_ENGINE_WRITE, SP_ENGINE_OK};
  spConnection conn;
  Prepare(&conn, {"leaf", "ca"}, "secure.test");
  EXPECT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);
  EXPECT_EQ(UpEntry(UP1 + 1), NW_OK);
  EXPECT_EQ(upper.Of(UP1).size(), 1u);
  ASSERT_EQ(seen.records, 1);
  EXPECT_EQ(seen.serverCn, "secure.test");
  EXPECT_EQ(seen.topCn, "Corvane Secure CA");
  EXPECT_EQ(seen.firstUnit, "Unit A");
  EXPECT_EQ(seen.secondUnit, "Unit B");
  EXPECT_EQ(seen.validFrom.size(), 13u);
  EXPECT_EQ(seen.validFrom.back(), 'Z');
  EXPECT_EQ(seen.serialLength, 4u);  // 0x8A0102 keeps its leading zero
  EXPECT_EQ(seen.keyLength, 128u);  // a 1024-bit modulus
  EXPECT_EQ(seen.version, 2u);
  EXPECT_EQ(seen.algorithm, 3u);  // SHA-1 with RSA
  EXPECT_NE(seen.verification.find("CertTrustedCA"), std::string::npos) << seen.verification;
  upper.onCall = nullptr;

  // A chain of another kind is checked but not described.
  upper.calls.clear();
  Log().script = {SP_ENGINE_OK};
  spConnection wtls;
  Connect(&wtls);
  Log().engine->AddCertificate(2, "not described");
  EXPECT_EQ(UpEntry(UP1), NW_OK);
  EXPECT_TRUE(upper.Of(UP12).empty());
}

// The real prompt on a message box given out for class 4131: the question
// for the chain's error, the steps waiting while it is open, and the two
// answers; "Yes" accepts this certificate of this host and port only.
TEST_F(VerifyTest, PromptThroughTheMessageBox) {
  BoxMaker boxes;
  sp_Context().promptUi = nullptr;
  sp_Context().messageBoxMaker = &boxes;
  sp_Context().hostTrust = nullptr;
  // Button 2 stands for a cancelled box, which counts as "No".
  for (uint32_t button : {0u, 1u, 2u}) {
    SCOPED_TRACE(button == 0 ? "Yes" : button == 1 ? "No" : "cancelled");
    fw_DestroyComponentObjects("secureprotocolplugin");
    SetSetting("VERIFYSERVER", 2);
    upper.calls.clear();
    lower.calls.clear();
    Log().script = {SP_ENGINE_WRITE, SP_ENGINE_WANT_READ};
    spConnection conn;
    Prepare(&conn, {"leaf_bad", "ca"}, "secure.test");
    ScriptedEngine* engine = Log().engine;
    const std::string own = Sha1Of(engine->CertificateAt(0));
    EXPECT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);
    BoxDouble* box = BoxDouble::last;
    ASSERT_NE(box, nullptr);
    fwRef keep(box);
    EXPECT_EQ(box->message, "SIGNATURE DOES NOT MATCH");
    EXPECT_TRUE(conn.PromptOpen());
    EXPECT_TRUE(sp_Context().PromptOpen());
    // While the question is open the handshake waits.
    EXPECT_EQ(UpEntry(UP2), SP_WOULD_BLOCK);
    EXPECT_EQ(engine->steps, 1);
    EXPECT_EQ(button == 2 ? box->Cancel() : box->Press(button), SP_PROMPT_HANDLED);
    EXPECT_FALSE(conn.PromptOpen());
    EXPECT_FALSE(sp_Context().PromptOpen());
    EXPECT_EQ(box->window.destroyed, 1);
    const auto* hash = reinterpret_cast<const uint8_t*>(own.data());
    if (button == 0) {
      EXPECT_TRUE(sp_IsHostAccepted("secure.test", 443, hash));
      EXPECT_FALSE(sp_IsHostAccepted("secure.test", 444, hash));
      EXPECT_EQ(engine->steps, 2);
      EXPECT_TRUE(upper.Of(UP5).empty());
      // Under mode 1 the same certificate of the same host is not asked
      // about again; on another port it is.
      SetSetting("VERIFYSERVER", 1);
      for (uint32_t port : {443u, 444u}) {
        BoxDouble::last = nullptr;
        Log().script = {SP_ENGINE_WRITE};
        spConnection again;
        Prepare(&again, {"leaf_bad", "ca"}, nullptr);
        DownEntry(DN7, W("secure.test"), port);
        EXPECT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);
        EXPECT_EQ(BoxDouble::last != nullptr, port != 443) << port;
        fwRef drop(BoxDouble::last);
      }
    } else {
      EXPECT_FALSE(sp_IsHostAccepted("secure.test", 443, hash));
      EXPECT_EQ(conn.Engine(), nullptr);
      ASSERT_EQ(upper.Of(UP5).size(), 1u);
      EXPECT_EQ(upper.Of(UP5)[0].a, NW_PLUGIN_ERROR_REFUSED);
    }
  }
}

// Without a message box (class 4131 gives no object) the question cannot
// be shown: the error is reported and the handshake fails at once instead
// of waiting for an answer that never comes.
TEST_F(VerifyTest, PromptOnTheRealMessageBox) {
  // The real prompt, with the message box of class 4131: the handshake
  // waits for the question, and the user's "Yes" (the OK key) lets it on.
  sp_Context().promptUi = nullptr;
  SetSetting("VERIFYSERVER", 2);
  Log().script = {SP_ENGINE_WRITE, SP_ENGINE_WANT_READ};
  spConnection conn;
  Prepare(&conn, {"leaf_bad", "ca"}, "secure.test");
  EXPECT_EQ(UpEntry(UP1), SP_WOULD_BLOCK);
  const std::vector<uint32_t> errors = ErrorsUp();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0] & 0xFFFFFu, 0xD011Cu);
  ASSERT_TRUE(conn.PromptOpen());
  EXPECT_TRUE(sp_Context().PromptOpen());
  EXPECT_TRUE(upper.Of(UP5).empty());
  E().Send(WM_KEYDOWN, VK_RETURN, 1);
  E().Send(WM_KEYUP, VK_RETURN, 0xC0000001);
  EXPECT_FALSE(conn.PromptOpen());
  EXPECT_FALSE(sp_Context().PromptOpen());
  EXPECT_EQ(Log().accepted, (std::vector<std::pair<std::string, uint32_t>>{{"secure.test", 443}}));
  EXPECT_TRUE(upper.Of(UP5).empty());
  EXPECT_EQ(Log().engine->steps, 2) << "the handshake went on";
}
