// Helpers of the lexer tests: a sink that records every token, a run over a
// copy of a text, and the output lines of a small Python program.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "network/http/text/nwLexer.h"
#include "tests/common/net/peer.h"

namespace lexertest {

using Token = std::pair<int, std::string>;
using Tokens = std::vector<Token>;

struct Recorder : nwTokenSink {
  Tokens tokens;
  void OnToken(int16_t id, char* text, uint32_t counter) override {
    tokens.emplace_back(id, text);
    EXPECT_EQ(counter, tokens.size()) << "the counter counts the reports";
  }
};

// Runs the list over the text; the buffer behind the text's end holds `tail`
// (a byte the run must neither read as text nor lose).
inline Tokens Lex(int list, const std::string& text, char tail = '\0') {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back(tail);
  Recorder r;
  nwLexerRun run;
  EXPECT_TRUE(nwLexer::Run(&run, list, buffer.data(), text.size(), &r));
  EXPECT_EQ(std::string(buffer.data(), text.size()), text) << "the text is put back";
  EXPECT_EQ(buffer.back(), tail);
  return r.tokens;
}

// The lines a Python program prints (run by /usr/bin/python3, bounded in time).
inline std::vector<std::string> PythonLines(const std::string& program) {
  peer::Process p({"-c", program}, 60);
  std::vector<std::string> lines;
  for (;;) {
    std::string line = p.ReadLine(30000);
    if (line.empty()) break;
    lines.push_back(line);
  }
  EXPECT_EQ(p.Wait(10000), 0);
  return lines;
}

}  // namespace lexertest
