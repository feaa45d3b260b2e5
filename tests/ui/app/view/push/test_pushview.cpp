// The push address as a user reaches it: typed into the main frame's URL
// input, loaded by the stand-in core through the network, the pushed page
// shown and kept in the push inbox.
#include "network/http/nwNetworkContext.h"
#include "network/push/nwPushStorage.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "tests/common/net/peer.h"
#include "tests/network/push/device_double.h"
#include "tests/network/push/push_scenario.h"
#include "tests/common/testhost/testhost.h"
#include "middleware/windows/mwWindow.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/toolkit/uiEdit.h"
#include "ui/app/frame/uiMainFrame.h"

namespace {

class PushViewTest : public viewtest::ViewTest {
 protected:
  void SetUp() override {
    viewtest::ViewTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(pushtest::RegisterDevice(rows_));
  }
  void TearDown() override {
    viewtest::ViewTest::TearDown();
    lb_InstallComponentTable();
  }
  void Post(uint32_t id) {
    fwEvent event = {id, 0, 0, 0};
    Frame()->Native()->PostEvent(&event);
  }
  std::vector<fwStaticComponent> rows_;
};

TEST_F(PushViewTest, APushAddressTypedInTheUrlBarShowsThePushedMessage) {
  using pushtest::Step;
  peer::Process initiator(
      {pushtest::InitiatorScript(), pushtest::Scenario({Step("OPTIONS", {}), Step("POST", {}, pushtest::Message())})},
      60);
  const int port = peer::ReadPort(initiator);
  ASSERT_NE(port, 0);
  const std::string url = "push://127.0.0.1:" + std::to_string(port) + "/";

  // The URL input opens on the frame's keyboard; the address is typed and
  // committed as a user does.
  Post(EV_NAVIGATE_URL);
  auto& host = engine_->host();
  ASSERT_TRUE(host.PumpUntil([&] { return Frame()->InputKeyboard() != nullptr; }, 3000));
  auto* keyboard = dynamic_cast<uiKeyboardPanel*>(Frame()->InputKeyboard());
  ASSERT_NE(keyboard, nullptr);
  uiEdit* line = keyboard->OwnLine();
  ASSERT_NE(line, nullptr);
  line->SetText(url.c_str());
  keyboard->Commit(EV_TEXT_INPUT_DONE);

  ASSERT_TRUE(host.PumpUntil([&] { return UrlOf(Active()) == url; }, 10000)) << UrlOf(Active());
  ASSERT_TRUE(WaitIdle(Active(), 15000));
  EXPECT_EQ(TitleOf(Active()), "Pushed");
  EXPECT_EQ(initiator.ReadLine(5000).rfind("answer \"HTTP/1.1 204 No Content", 0), 0u);
  EXPECT_EQ(initiator.ReadLine(5000), "answer \"HTTP/1.1 204 No Content\\r\\nX-Wap-Push-Status: 400\\r\\n\\r\\n\"");

  // The message stays in the inbox.
  nwPushRecord record;
  ASSERT_TRUE(nw_Context().PushStorage()->Store().ReadMessage(url.c_str(), &record));
  EXPECT_EQ(record.bodySize, int32_t(sizeof pushtest::kPage - 1));
}

}  // namespace
