// Shared pieces of the host's tests: the one Qt application of the test
// program (offscreen platform), Python runs, and a folder for database files.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <cstdlib>
#include <string>

#include "tests/net/peer.h"

namespace hosttest {

// Creates the application object once, under the offscreen platform.
inline QApplication* App() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "test_host";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return app;
}

// Runs a Python program (bounded in time); answers its first output line
// ("" when none) and sets *code to the exit code.
inline std::string RunPython(const std::string& program, int* code = nullptr) {
  peer::Process p({"-c", program}, 30);
  std::string line = p.ReadLine(20000);
  int rc = p.Wait(20000);
  if (code) *code = rc;
  return line;
}

}  // namespace hosttest
