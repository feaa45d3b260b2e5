// The fixture of the journeys: the built program on an X server of the
// test's own (OnScreen), showing pages of the core tests' page server on
// 127.0.0.1, whose log of requests (and of posted bodies) the test reads.
// A failed journey leaves a picture of the screen in the build's bin folder.
// Test thread only.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "tests/common/net/peer.h"
#include "tests/host/cases/onscreen.h"

namespace journey {

using hosttest::CountPixels;
using hosttest::Near;
using hosttest::OnScreen;

// Places of the browser's screen (OnScreen positions): the page area lies
// between the title bar and the command bar.
constexpr int kCommandBarTop = 434;
constexpr int kPageLeft = 0;

// The first row at x whose colour is `colour`, -1 when none.
int FirstRow(const QImage& s, int x, QRgb colour);

class JourneyTest : public ::testing::Test {
 protected:
  JourneyTest();
  void SetUp() override;
  void TearDown() override;

  // "http://127.0.0.1:<port><path>".
  std::string Url(const std::string& path) const { return server_.Url(path); }
  // Starts the program on the page and waits until it is drawn and still.
  void Open(const std::string& path);
  // The server's lines ("req <method> <path> <headers>", "body <bytes>")
  // until now.
  const std::vector<std::string>& Log() { return server_.Lines(50); }
  // Waits until a log line that `match`es came (at most `limitMs`) and
  // answers it, or "" when none came. Each line is answered once: a later
  // wait looks at the lines no wait took yet, in the order they came.
  std::string WaitForLine(const std::function<bool(const std::string&)>& match, int limitMs = 20000);
  // Waits until a request line of `method` whose path begins with `prefix`
  // came; the path asked for, or "" when none came.
  std::string WaitForRequest(const std::string& method, const std::string& prefix, int limitMs = 20000);
  // Waits until a posted body came; "" when none came in time.
  std::string WaitForBody(int limitMs = 20000);
  // The bytes of a file in the program's folder on the device ("" when it
  // is missing), e.g. "pagestorage/bookmark_list.xml".
  std::string Text(const std::string& name) const;

  peer::ScriptServer server_;
  OnScreen screen_;
  std::vector<bool> used_;  // the log lines a wait answered
};

}  // namespace journey
