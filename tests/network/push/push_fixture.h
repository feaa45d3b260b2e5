// The OTA push tests' fixture: a started library whose network takes
// "push://" requests, the device-info plug-in "Push:OEMDependency:DeviceInfo"
// as a double registered under its name (or, with withDouble_ false, the
// library's own plug-in as its component table registers it), and the push
// initiator of tests/common/net playing a push proxy on loopback.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/fwRegistry.h"
#include "framework/fwText.h"
#include "framework/port/fwFile.h"
#include "network/push/nwOTAResponder.h"
#include "network/cache/nwCacheEntry.h"
#include "network/push/nwPushStorage.h"
#include "storage/stStorage.h"
#include "tests/network/http/e2e_fixture.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/network/push/device_double.h"
#include "tests/network/push/push_scenario.h"

namespace pushtest {

// One exchange with the push initiator: its printed lines (answers as JSON
// texts) and what the browser's request delivered.
struct Push {
  std::vector<std::string> answers;
  std::vector<std::string> lines;  // all but the port
  e2e::Fetch fetch;
};

class PushTest : public e2e::EndToEndTest {
 protected:
  void SetUp() override {
    e2e::EndToEndTest::SetUp();
    // The program folder holds the spool "OTA.temp".
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    std::filesystem::create_directories(folder);
    programFolder_ = folder;
    if (withDouble_) {
      ASSERT_TRUE(RegisterDevice(rows_));
    }
  }
  void TearDown() override {
    e2e::EndToEndTest::TearDown();
    lb_InstallComponentTable();
    EXPECT_EQ(g_device.live, 0) << "every device-info object was released";
  }

  // Plays the scenario (JSON, see tests/common/net/push_initiator.py) against the
  // browser's request for "push://127.0.0.1:<port>/<path>".
  Push Run(const std::string& scenario, const std::string& path = "") {
    Push p;
    peer::Process initiator({InitiatorScript(), scenario}, 60);
    const int port = peer::ReadPort(initiator);
    EXPECT_NE(port, 0) << "the push initiator did not start";
    if (!port) return p;
    url_ = "push://127.0.0.1:" + std::to_string(port) + "/" + path;
    // A normal load: its body store is the inbox's message.
    p.fetch = Get(url_, kNormal, 30000);
    for (;;) {
      std::string line = initiator.ReadLine(8000);
      if (line.empty()) break;
      p.lines.push_back(line);
      if (std::getenv("PUSH_TRACE")) std::printf("%s\n", line.c_str());
      if (line.rfind("answer ", 0) == 0) p.answers.push_back(Json(line.substr(7)));
      if (line == "closed" || line == "open") break;
    }
    return p;
  }

  // A JSON string's text (the initiator's escapes: \r \n \" \\ \uXXXX).
  static std::string Json(const std::string& s) {
    std::string out;
    for (size_t i = 1; i + 1 < s.size(); ++i) {
      if (s[i] != '\\') {
        out += s[i];
        continue;
      }
      const char c = s[++i];
      if (c == 'r') out += '\r';
      else if (c == 'n') out += '\n';
      else if (c == 't') out += '\t';
      else if (c == 'u') {
        out += char(std::stoi(s.substr(i + 1, 4), nullptr, 16));
        i += 4;
      } else out += c;
    }
    return out;
  }

  bool withDouble_ = true;
  std::vector<fwStaticComponent> rows_;
  std::string url_;
  std::string programFolder_;
};

}  // namespace pushtest
