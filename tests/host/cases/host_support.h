// Shared pieces of the host's tests: the one Qt application of the test
// program (offscreen platform), Python runs, and a folder for database files.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/net/peer.h"

namespace hosttest {

// The application's argument list: the application object keeps these, and
// QCoreApplication::arguments() reads them afresh at every call.
struct Arguments {
  int argc = 1;
  char* argv[4] = {};
  std::string text[4];
};
inline Arguments& TheArguments() {
  static Arguments a;
  return a;
}

// Creates the application object once, under the offscreen platform.
inline QApplication* App() {
  static QApplication* app = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Arguments& a = TheArguments();
    a.text[0] = "test_host";
    a.argv[0] = a.text[0].data();
    return new QApplication(a.argc, a.argv);
  }();
  return app;
}

// Sets argument 1 (none with nullopt-like null) of the running application.
inline void SetArgument1(const char* value) {
  App();
  Arguments& a = TheArguments();
  if (!value) {
    a.argc = 1;
    a.argv[1] = nullptr;
    return;
  }
  a.text[1] = value;
  a.argv[1] = a.text[1].data();
  a.argv[2] = nullptr;
  a.argc = 2;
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

// The whole of a file, empty when it cannot be read.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a program's output that read as a failure (an X error, a
// toolkit's or a library's warning, a step that failed or was refused),
// which a normal start must not print.
inline std::vector<std::string> FailureLines(const std::string& output) {
  static const char* const kWords[] = {"error", "warning", "fail", "cannot", "can't", "could not",
                                       "unable", "not found", "no such", "invalid", "abort"};
  std::vector<std::string> found;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : kWords) {
      if (lower.find(word) != std::string::npos) {
        found.push_back(line);
        break;
      }
    }
  }
  return found;
}

}  // namespace hosttest
