// The push initiator's scenarios (see tests/common/net/push_initiator.py): the
// requests a push proxy plays, written as JSON, and the pushed messages.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pushtest {

inline constexpr char kPage[] = "<html><head><title>Pushed</title></head><body><p>Pushed to you</p></body></html>";

// The initiator's program.
inline std::string InitiatorScript() { return std::string(CORVANE_SOURCE_DIR "/tests/common/net/push_initiator.py"); }

// A pushed message: laid out as an HTTP response.
inline std::string Message(const std::string& status = "200 OK", const std::string& body = kPage,
                           const std::string& type = "text/html") {
  return "HTTP/1.1 " + status + "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A JSON text of the string.
inline std::string Q(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (c == '\r')
      out += "\\r";
    else if (c == '\n')
      out += "\\n";
    else
      out += c;
  }
  return out + "\"";
}

// One request of a scenario: method, header pairs and body.
inline std::string Step(const std::string& method, const std::vector<std::pair<std::string, std::string>>& headers,
                 const std::string& body = "", const std::string& extra = "") {
  std::string h = "[[\"Host\",\"proxy.test\"]";
  for (const auto& [name, value] : headers) h += ",[" + Q(name) + "," + Q(value) + "]";
  h += "]";
  std::string s = "{\"method\":" + Q(method) + ",\"headers\":" + h;
  if (!body.empty()) s += ",\"body\":" + Q(body);
  return s + extra + "}";
}

inline std::string Scenario(const std::vector<std::string>& steps) {
  std::string s = "[";
  for (size_t i = 0; i < steps.size(); ++i) s += (i ? "," : "") + steps[i];
  return s + "]";
}

}  // namespace pushtest
