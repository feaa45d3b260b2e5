// The certificate prompt on a message-box double given out for class 4131:
// its texts, its buttons and window, the keys it swallows, the answers it
// passes on; the accepted-host list it feeds; and the prompt without any
// message box.
#include "framework/ids/fwEventIds.h"
#include "framework/ids/spResultCodes.h"
#include "security/spCertificatePrompt.h"
#include "security/spPluginObject.h"
#include "tests/security/prompt_double.h"
#include "tests/security/secure_fixture.h"

using namespace sptest;

namespace {

class PromptTest : public SecureTest {
 protected:
  void SetUp() override {
    SecureTest::SetUp();
    BoxDouble::last = nullptr;
    sp_Context().messageBoxMaker = &boxes;
  }
  BoxMaker boxes;
};

}  // namespace

TEST_F(PromptTest, AsksByTheErrorCode) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {{0x800D011Bu, "COULT NOT FIND LOCAL CERTIFICATE"},
               {0x800D011Cu, "SIGNATURE DOES NOT MATCH"},
               {0x800D011Du, "CERTIFICATE IS EXPIRED"},
               {0x800D011Fu, "CERTIFICATE IS EXPIRED"},
               {0x800D011Eu, "CERTIFICATE ERROR"},
               {0x80001234u, "CERTIFICATE ERROR"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    spConnection conn;
    spPromptListener listener(&conn);
    spCertificatePrompt* prompt = sp_OpenCertificatePrompt(1, nullptr, &listener, c.code);
    ASSERT_NE(prompt, nullptr);
    BoxDouble* box = BoxDouble::last;
    fwRef keep(box);
    EXPECT_EQ(box->message, c.text);
    EXPECT_EQ(box->kind, 3u);
    EXPECT_EQ(box->buttons, (std::vector<std::pair<std::string, uint32_t>>{{"Yes", 0}, {"No", 1}}));
    EXPECT_EQ(box->userData, reinterpret_cast<uintptr_t>(prompt));
    EXPECT_EQ(box->window.properties, (std::vector<std::pair<uint32_t, uintptr_t>>{{1, 0x9FFFFF}}));
    EXPECT_EQ(box->window.shown, std::vector<int>{1});
    EXPECT_EQ(box->window.focused, 1);
    prompt->Hide();
    EXPECT_EQ(box->window.shown, (std::vector<int>{1, 0}));
    delete prompt;
    EXPECT_EQ(box->window.destroyed, 1);
    EXPECT_EQ(keep.Get()->Release(), FW_OK);  // only this reference was left
    keep.Detach();
  }
  EXPECT_EQ(BoxDouble::alive, 0);
}

// Delete and End cannot dismiss the box; other keys and events take their
// default course.
TEST_F(PromptTest, SwallowsDeleteAndEnd) {
  spConnection conn;
  spPromptListener listener(&conn);
  spCertificatePrompt* prompt = sp_OpenCertificatePrompt(1, nullptr, &listener, 0x800D011Cu);
  ASSERT_NE(prompt, nullptr);
  mwEventHandler filter = BoxDouble::last->window.handler;
  ASSERT_NE(filter, nullptr);
  const struct {
    uint32_t id;
    uintptr_t key;
    fwResult answer;
  } cases[] = {{EV_KEY_DOWN, KC_DELETE, MW_OK},
               {EV_KEY_DOWN, KC_END, MW_OK},
               {EV_KEY_DOWN, 2054, FW_E_EVT_PROCESS_DEF_HANDLER},
               {EV_KEY_DOWN, 13, FW_E_EVT_PROCESS_DEF_HANDLER},
               {0x2008, KC_DELETE, FW_E_EVT_PROCESS_DEF_HANDLER}};
  for (const auto& c : cases) {
    fwEvent e{c.id, 0, c.key, 0};
    EXPECT_EQ(filter(&e, 0), c.answer) << c.id << " " << c.key;
  }
  delete prompt;
}

// A box that has no window, or cannot be created, gives no prompt.
TEST_F(PromptTest, NoPromptWhenTheBoxFails) {
  spConnection conn;
  spPromptListener listener(&conn);
  for (BoxMaker::Kind kind : {BoxMaker::Kind::Windowless, BoxMaker::Kind::Refusing, BoxMaker::Kind::None}) {
    SCOPED_TRACE(int(kind));
    boxes.kind = kind;
    EXPECT_EQ(sp_OpenCertificatePrompt(1, nullptr, &listener, 0x800D011Cu), nullptr);
  }
  UseRealUnits();
  // The real class 4131 asks (test_prompt_box.cpp answers it).
  spCertificatePrompt* real = sp_OpenCertificatePrompt(1, nullptr, &listener, 0x800D011Cu);
  EXPECT_NE(real, nullptr);
  delete real;
  EXPECT_EQ(BoxDouble::alive, 0);
  EXPECT_EQ(sp_OnPromptEvent(nullptr, 0), SP_PROMPT_E_NO_PROMPT);
}

// The accepted-host list binds host, port and the certificate's hash.
TEST_F(PromptTest, AcceptedHosts) {
  uint8_t a[20] = {1}, b[20] = {2};
  EXPECT_FALSE(sp_AddAcceptedHost(nullptr, 443, a));
  EXPECT_TRUE(sp_AddAcceptedHost("secure.test", 443, a));
  EXPECT_FALSE(sp_AddAcceptedHost("secure.test", 443, a));  // one node
  EXPECT_TRUE(sp_AddAcceptedHost("secure.test", 8443, a));
  EXPECT_TRUE(sp_AddAcceptedHost("other.test", 443, a));
  const struct {
    const char* host;
    uint32_t port;
    const uint8_t* hash;
    bool accepted;
  } cases[] = {{"secure.test", 443, a, true},   {"secure.test", 0x100001BBu, a, true},  // low 16 bits
               {"secure.test", 444, a, false},  {"secure.test", 443, b, false},
               {"secure.tes", 443, a, false},   {"other.test", 443, a, true},
               {nullptr, 443, a, false},        {"secure.test", 8443, b, false}};
  for (const auto& c : cases)
    EXPECT_EQ(sp_IsHostAccepted(c.host, c.port, c.hash), c.accepted) << (c.host ? c.host : "null") << c.port;
  // The flag of an open prompt lives with the list; both go with the
  // component.
  sp_Context().SetPromptOpen(true);
  EXPECT_TRUE(sp_Context().PromptOpen());
  ASSERT_NE(sp_Context().plugin, nullptr);
  fw_DestroyComponentObjects("secureprotocolplugin");
  EXPECT_EQ(sp_Context().plugin, nullptr);
  EXPECT_FALSE(sp_Context().PromptOpen());
  EXPECT_FALSE(sp_IsHostAccepted("secure.test", 443, a));
}
