// A scripted server of this folder (a Python program run by /usr/bin/python3
// through the peer launcher of tests/common/net) started with a JSON job file, and
// the helpers the peer tests read its log lines with. Test thread only.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tests/crypto/pk/pk_test_util.h"
#include "tests/common/net/peer.h"

namespace sptest {

class ScriptPeer {
 public:
  // `script` is the file name under tests/security, `job` the whole JSON
  // object handed to it; the peer prints its port first and is stopped
  // after 60 s at the latest.
  ScriptPeer(const std::string& script, const std::string& job) {
    const std::string path = dir_.File("job.json");
    std::ofstream(path) << job;
    process_ = std::make_unique<peer::Process>(
        std::vector<std::string>{std::string(CORVANE_SOURCE_DIR "/tests/security/") + script, path}, 60);
    port_ = peer::ReadPort(*process_);
  }
  int port() const { return port_; }
  // Its lines up to "done", "eof..." or "bad..." (or a pause of `waitMs`).
  std::vector<std::string> Lines(int waitMs) {
    std::vector<std::string> lines;
    for (;;) {
      const std::string line = process_->ReadLine(waitMs);
      if (line.empty()) break;
      lines.push_back(line);
      if (line == "done" || line.rfind("eof", 0) == 0 || line.rfind("bad", 0) == 0) break;
    }
    return lines;
  }

 private:
  pktest::TempDir dir_;
  std::unique_ptr<peer::Process> process_;
  int port_ = 0;
};

inline bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}
inline bool HasPrefix(const std::vector<std::string>& lines, const std::string& prefix) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}
// The lines for a failure message, each cut to `width` characters.
inline std::string Joined(const std::vector<std::string>& lines, size_t width = 200) {
  std::string out;
  for (const auto& l : lines) out += l.substr(0, width) + "\n";
  return out;
}
// An HTTP/1.0 answer carrying `body`.
inline std::string Response(const std::string& body) {
  return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace sptest
