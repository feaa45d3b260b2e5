// The certificate question on the real message box (class 4131) of a
// started window shell: the user answers it with the host's keys and the
// connection hears "accepted" or "refused".
#include "framework/ids/fwEventIds.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwMessageBox.h"
#include "middleware/windows/mwWindow.h"
#include "security/spCertificatePrompt.h"
#include "security/spConnection.h"
#include "security/spSecurityContext.h"
#include "tests/security/secure_fixture.h"

using namespace sptest;

namespace {

class PromptBoxTest : public SecureTest {
 protected:
  // The base fixture must be set up first; the shell has to run before a prompt is opened, since
  // the box appears in it.
  void SetUp() override {
    SecureTest::SetUp();
    shell_ = E().StartShell(&PassOn);
    ASSERT_NE(shell_, nullptr);
  }
  void TearDown() override {
    // The check is needed because TearDown also runs after a failed SetUp. The shell is released
    // before the base fixture goes.
    if (shell_) shell_->Release();
    shell_ = nullptr;
    SecureTest::TearDown();
  }
  // Declines each event, so the shell's default handling applies.
  static fwResult PassOn(fwEvent*, void*, uintptr_t) { return FW_E_EVT_PROCESS_DEF_HANDLER; }
  void Key(WPARAM vk) {
    E().Send(WM_KEYDOWN, vk, 1);
    // The key-up value carries a repeat count of 1 and sets bits 30 and 31: the key was down and
    // is now released.
    E().Send(WM_KEYUP, vk, 0xC0000001);
  }
  mwEventManager* shell_ = nullptr;
};

}  // namespace

TEST_F(PromptBoxTest, TheQuestionIsARealBoxAnsweredByKeys) {
  struct Case {
    std::vector<WPARAM> keys;
    bool accepted;
  };
  // Return alone picks "Yes", the button selected at the start; Right moves to "No" first.
  const Case cases[] = {{{VK_RETURN}, true}, {{VK_RIGHT, VK_RETURN}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    spConnection conn;
    Connect(&conn);
    spPromptListener listener(&conn);
    spCertificatePrompt* prompt = sp_OpenCertificatePrompt(1, nullptr, &listener, 0x800D011Du);
    ASSERT_NE(prompt, nullptr) << "the message box of class 4131 asks the question";
    ASSERT_NE(prompt->Box(), nullptr);
    auto* box = static_cast<IMessageBox*>(prompt->Box());
    // GetField returns each field as an integer: field 8 holds a text pointer, field 6 a plain
    // number.
    uintptr_t field = 0;
    ASSERT_EQ(box->GetField(8, &field), MW_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(field), SP_PROMPT_EXPIRED);
    ASSERT_EQ(box->GetField(6, &field), MW_OK);
    EXPECT_EQ(field, MSGBOX_KIND_QUESTION);
    EXPECT_EQ(shell_->CurrentMessageBox(), static_cast<void*>(box));
    for (WPARAM vk : c.keys) Key(vk);
    mwMessageBoxResult result{};
    ASSERT_EQ(box->GetResult(&result), MW_OK);
    EXPECT_EQ(result.value, c.accepted ? 0u : 1u);
    EXPECT_STREQ(result.text, c.accepted ? "Yes" : "No");
    if (c.accepted) {
      EXPECT_EQ(upper.Of(6).size(), 1u) << "an accepted certificate lets the connection go on";
      EXPECT_TRUE(upper.Of(4).empty());
    } else {
      ASSERT_EQ(upper.Of(4).size(), 1u) << "a refused certificate ends the request";
      EXPECT_EQ(upper.Of(4)[0].a, NW_PLUGIN_ERROR_REFUSED);
    }
    // The recorder is shared by both cases, so the calls are cleared to let the next case count
    // from zero.
    upper.calls.clear();
    delete prompt;
    EXPECT_EQ(shell_->CurrentMessageBox(), nullptr) << "the prompt's box is gone";
  }
}
