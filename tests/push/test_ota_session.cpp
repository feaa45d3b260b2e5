// Whole OTA push sessions: the browser opens "push://127.0.0.1:<port>/", the
// push initiator of tests/net plays a push proxy on that connection, and
// its answers, the delivered message and the inbox are checked.
#include "tests/push/push_fixture.h"

namespace {

using pushtest::g_device;
using pushtest::Push;

constexpr char kPage[] = "<html><body><p>Pushed to you</p></body></html>";

std::string Message(const std::string& status = "200 OK", const std::string& body = kPage) {
  return "HTTP/1.1 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A JSON text of the string (the scenario's).
std::string Q(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r') {
      out += "\\r";
      continue;
    }
    if (c == '\n') {
      out += "\\n";
      continue;
    }
    out += c;
  }
  return out + "\"";
}

class OtaSession : public pushtest::PushTest {};

TEST_F(OtaSession, OptionsThenPostDeliversTheMessage) {
  const std::string scenario = "[{\"method\":\"OPTIONS\",\"headers\":[[\"Host\",\"t\"]]},"
                               "{\"method\":\"POST\",\"headers\":[[\"Host\",\"t\"]],\"body\":" +
                               Q(Message()) + "}]";
  Push p = Run(scenario);
  for (auto& l : p.lines) std::printf("%s\n", l.c_str());
  ASSERT_EQ(p.answers.size(), 2u);
  EXPECT_EQ(p.answers[0], "HTTP/1.1 204 No Content\r\nX-Wap-Terminal-Id: T-100\r\nX-Wap-Push-Status: 500\r\n\r\n");
  EXPECT_EQ(p.answers[1], "HTTP/1.1 204 No Content\r\nX-Wap-Push-Status: 400\r\n\r\n");
  EXPECT_EQ(p.lines.back(), "closed");
  EXPECT_TRUE(p.fetch.finished);
  EXPECT_EQ(p.fetch.body, kPage);
}

}  // namespace
