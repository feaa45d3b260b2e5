#include "network/http/text/nwLexerParser.h"

#include <cstring>

namespace {

// True when the production's entry state begins with the token.
bool StartsWith(nwGrammarProduction production, uint8_t token) {
  const uint8_t* entry = production[0];
  return entry && entry[0] != 0 && entry[0] == token;
}

}  // namespace

bool nw_BuildGrammarEntryTable(const nwGrammarProduction* productions, uint8_t* table) {
  std::memset(table, 0, NW_GRAMMAR_ENTRY_TABLE_SIZE);
  if (!productions) return true;
  int32_t count = 0;
  while (productions[count]) ++count;
  if (count > 255) return false;
  // From the last to the first, so that the first production of a token wins.
  for (int32_t i = count - 1; i >= 0; --i) {
    const uint8_t* entry = productions[i][0];
    if (StartsWith(productions[i], entry ? entry[0] : 0)) table[entry[0]] = uint8_t(i + 1);
  }
  return true;
}

void nwLexerParser::End() {
  m_state = 0;
  m_current = nullptr;
  m_lastAction = NW_ACTION_REPEAT;
}

void nwLexerParser::Reset() { End(); }

void nwLexerParser::Step(uint8_t token, char* text) {
  if (m_state == 0 || !m_current) {
    // No production is active: the first one whose entry state begins with
    // this token starts.
    m_lastAction = NW_ACTION_REPEAT;
    m_production = 0;
    m_current = nullptr;
    if (!m_productions) return;
    if (m_entries) {
      if (const uint8_t first = m_entries[token]) {
        m_production = first - 1;
        m_current = m_productions[m_production];
      }
    } else {
      for (int32_t i = 0; m_productions[i]; ++i) {
        if (StartsWith(m_productions[i], token)) {
          m_production = i;
          m_current = m_productions[i];
          break;
        }
      }
    }
    if (!m_current) return;
    const uint8_t* triple = m_current[0];
    m_state = triple[1];
    m_lastAction = triple[2];
    if (m_sink) m_sink->OnAction(this, m_production, text, triple[2]);
    // A production that ends on its first token leaves no state behind
    // (state 255 has no triples to look at).
    if (m_state == NW_GRAMMAR_END || triple[2] == NW_ACTION_END) End();
    return;
  }

  const uint8_t* state = m_current[m_state];
  const uint8_t* match = nullptr;
  for (const uint8_t* triple = state; triple && triple[0] != 0; triple += 3) {
    if (triple[0] == token) {
      match = triple;
      break;
    }
  }
  // A token the state names nowhere takes its any-token triple, if it has one.
  for (const uint8_t* triple = state; !match && triple && triple[0] != 0; triple += 3) {
    if (triple[0] == NW_GRAMMAR_ANY_TOKEN) match = triple;
  }
  if (const uint8_t* triple = match) {
    uint8_t next = triple[1];
    uint8_t action = triple[2];
    m_state = next;
    if (action == NW_ACTION_NONE) {
      m_lastAction = NW_ACTION_REPEAT;
    } else if (action == NW_ACTION_END) {
      int32_t production = m_production;
      End();
      if (m_sink) m_sink->OnAction(this, production, text, NW_ACTION_END);
      m_lastAction = NW_ACTION_REPEAT;
      return;
    } else if (action != NW_ACTION_REPEAT) {
      m_lastAction = action;
    }
    if (m_sink) m_sink->OnAction(this, m_production, text, m_lastAction);
    if (next == NW_GRAMMAR_END) End();
    return;
  }
  // No transition for this token: the production ends silently and the
  // token is not offered to the others.
  End();
}
