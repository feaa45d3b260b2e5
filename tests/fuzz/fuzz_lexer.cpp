// The lexer over one rule list (FUZZ_LEXER_LIST): every run ends, its tokens
// follow each other without gaps from the start of the text to its end, no
// token reaches past the end, and the text is given back unchanged. Over the
// header list, the head scan (nwHeadScan) gives the list's tokens less the
// blanks and carriage returns, and gives the text back unchanged too.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "network/http/text/nwHeadScan.h"
#include "network/http/text/nwLexer.h"
#include "tests/fuzz/fuzz_check.h"

#ifndef FUZZ_LEXER_LIST
#error "FUZZ_LEXER_LIST names the rule list"
#endif

namespace {

struct Checker : nwTokenSink {
  const char* next = nullptr;
  const char* end = nullptr;
  uint32_t count = 0;
  int lastId = 0;
  void OnToken(int16_t id, char* text, uint32_t counter) override {
    ++count;
    if (counter != count) fuzz::Fail();
    if (text != next) fuzz::Fail();  // no gap, no overlap
    size_t n = std::strlen(text);
    if (n == 0 || text + n > end) fuzz::Fail();
    // Two unrecognised runs never follow each other.
    if (id == NW_TOKEN_TEXT && lastId == NW_TOKEN_TEXT) fuzz::Fail();
    if (id < 1 || id > 319) fuzz::Fail();
    lastId = id;
    next = text + n;
  }
};

// The tokens of a run but the blanks and carriage returns, in order.
struct Kept : nwTokenSink {
  std::vector<std::pair<int16_t, std::string>> tokens;
  void OnToken(int16_t id, char* text, uint32_t) override {
    if (id != int16_t(nwToken::Blank) && id != int16_t(nwToken::CarriageReturn)) tokens.emplace_back(id, text);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool built = nw_BuildLexerRules();
  if (!built) fuzz::Fail();
  fuzz::Text text(data, size);
  std::vector<char> original(text.data(), text.data() + size);
  Checker checker;
  checker.next = text.data();
  checker.end = text.end();
  nwLexerRun run;
  if (!nwLexer::Run(&run, FUZZ_LEXER_LIST, text.data(), text.size(), &checker)) fuzz::Fail();
  if (checker.next != checker.end) fuzz::Fail();  // the whole text was reported
  if (!text.GuardIntact()) fuzz::Fail();
  if (size && std::memcmp(original.data(), text.data(), size) != 0) fuzz::Fail();
  if (FUZZ_LEXER_LIST == NW_LEX_HEADER) {
    Kept listed;
    Kept scanned;
    nwLexerRun again;
    if (!nwLexer::Run(&again, NW_LEX_HEADER, text.data(), text.size(), &listed)) fuzz::Fail();
    if (!nw_LexResponseHead(text.data(), text.size(), &scanned)) fuzz::Fail();
    if (scanned.tokens != listed.tokens) fuzz::Fail();
    if (!text.GuardIntact()) fuzz::Fail();
    if (size && std::memcmp(original.data(), text.data(), size) != 0) fuzz::Fail();
  }
  return 0;
}
