// The grammar engine that consumes the lexer's tokens: productions of states,
// each state a byte string of (token, next state, action) triples ended by a
// token byte 0. The engine walks the active production one token at a time
// and reports every transition's action code to its owner, which alone gives
// the codes a meaning. Runs on the UI thread.
#pragma once

#include <cstdint>

// A state: triples (token, next state, action), then a 0 token byte.
typedef const uint8_t* nwGrammarState;
// A production: its states, state 0 being the entry state.
typedef const nwGrammarState* nwGrammarProduction;

// Next state that ends the production.
constexpr uint8_t NW_GRAMMAR_END = 255;
// A triple with this token takes any token that no other triple of its
// state takes (no list's lexer yields it).
constexpr uint8_t NW_GRAMMAR_ANY_TOKEN = 255;
// Action codes the engine itself interprets.
constexpr uint8_t NW_ACTION_NONE = 0;       // no action (reported as a repeat)
constexpr uint8_t NW_ACTION_REPEAT = 1;     // the last action code again
constexpr uint8_t NW_ACTION_END = 109;      // "m": ends the production

// The entry table of a production list: for each token byte, 1 + the index
// of the first production whose entry state's first triple takes that token,
// 0 when none does. With it a parser starts a production without walking the
// list.
constexpr int NW_GRAMMAR_ENTRY_TABLE_SIZE = 256;
// Fills table[0 .. 256) for the list (null: all 0). False, and the table all
// 0, when the list holds more productions than a byte can number.
bool nw_BuildGrammarEntryTable(const nwGrammarProduction* productions, uint8_t* table);

class nwLexerParser;

// Receives the engine's transitions: the index of the production in its
// list, the token's text and the action code.
class nwGrammarSink {
 public:
  virtual void OnAction(nwLexerParser* parser, int32_t production, char* text, uint8_t action) = 0;

 protected:
  ~nwGrammarSink() = default;
};

class nwLexerParser {
 public:
  // `productions` ends with a null production.
  nwLexerParser(nwGrammarSink* sink, const nwGrammarProduction* productions)
      : m_sink(sink), m_productions(productions) {}

  // Feeds one token (ids from 256 on never take part in a grammar).
  void Step(uint8_t token, char* text);
  // Leaves any active production (state 0, last action 1).
  void Reset();

  bool IsActive() const { return m_state != 0; }
  int32_t Production() const { return m_production; }
  uint8_t State() const { return m_state; }
  uint8_t LastAction() const { return m_lastAction; }
  // `entries`: the list's entry table (see nw_BuildGrammarEntryTable), or
  // null to walk the list for each production start.
  void SetProductions(const nwGrammarProduction* productions, const uint8_t* entries = nullptr) {
    Reset();
    m_productions = productions;
    m_entries = entries;
  }

 private:
  void End();

  nwGrammarSink* m_sink;
  int32_t m_production = 0;
  uint8_t m_state = 0;
  uint8_t m_lastAction = NW_ACTION_REPEAT;
  const nwGrammarProduction* m_productions;
  const uint8_t* m_entries = nullptr;
  nwGrammarProduction m_current = nullptr;
};
