// Set-Cookie parsing (see nwSetCookieParser.h).
#include "network/auth/nwSetCookieParser.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"

// ------------------------------------------------------------ the parser

nwSetCookieParser::nwSetCookieParser() : m_parser(this, nullptr) {}

nwSetCookieParser::~nwSetCookieParser() { delete m_cookie; }

// Clears the member so that the destructor does not delete a record the caller now owns; a second
// call gives null.
nwCookieFields* nwSetCookieParser::Take() {
  nwCookieFields* c = m_cookie;
  m_cookie = nullptr;
  return c;
}

void nwSetCookieParser::Parse(const char* value) {
  if (!value) return;
  // The grammar is shared and built on first use; it is asked for again below because building may
  // leave none.
  if (!nw_GetSetCookieGrammar()) nw_BuildGrammar();
  m_parser.SetProductions(nw_GetSetCookieGrammar());
  if (!nw_GetSetCookieGrammar()) return;
  const size_t n = std::strlen(value);
  // 12 bytes of prefix, the value, a newline and the terminator: "a=b" (n = 3) takes 17 bytes,
  // with the newline at 15 and the terminator at 16.
  auto* text = static_cast<char*>(fw_Alloc(n + 14));
  if (!text) return;
  std::memcpy(text, "set-cookie: ", 12);
  std::memcpy(text + 12, value, n);
  text[12 + n] = '\n';
  text[13 + n] = 0;
  nwLexerRun run;
  // Runs with this object as the token sink: tokens arrive in OnToken, which steps the grammar
  // parser, and its actions come back through OnAction.
  nwLexer::Run(&run, NW_LEX_HEADER, text, this);
  m_parser.Reset();
  m_held.Take(m_cookie);
  fw_Free(text);
}

void nwSetCookieParser::OnToken(int16_t tokenId, char* text, uint32_t) {
  if (tokenId < 0 || tokenId > 255) return;
  // While a rule is active the token is first offered for re-lexing; true means it was dealt with
  // there and must not be stepped again.
  if (m_parser.IsActive() && nw_RelexCookieToken(this, tokenId, text)) return;
  switch (nwToken(tokenId)) {
    case nwToken::Blank:
    case nwToken::CarriageReturn:
    case nwToken::FoldedLine:
    case nwToken::Bracketed:
      return;
    case nwToken::Value: {  // "=" and a value
      char* v = text + 1;
      while (*v == ' ' || *v == '\t') ++v;
      m_parser.Step(uint8_t(nwToken::Value), v);
      return;
    }
    case nwToken::QuotedString: {  // quoted text: its inside as a word
      const size_t length = std::strlen(text);
      if (length < 2) {
        // A lone quote has no inside, so the word passed is the empty text at its terminator.
        m_parser.Step(uint8_t(nwToken::Word), text + length);
        return;
      }
      const char saved = text[length - 1];
      // The closing quote is overwritten only during the step, then put back in the lexer's text:
      // "ab" with its quotes has length 4, and index 3 is cut.
      text[length - 1] = 0;
      m_parser.Step(uint8_t(nwToken::Word), text + 1);
      text[length - 1] = saved;
      return;
    }
    default:
      m_parser.Step(uint8_t(tokenId), text);
  }
}

void nwSetCookieParser::OnAction(nwLexerParser*, int32_t, char* text, uint8_t code) {
  const nwAction action = nwAction(code);
  if (action == nwAction::HeaderStart) {
    // The held attribute belongs to the old cookie, so it is dropped before that cookie is
    // deleted.
    m_held.Drop();
    delete m_cookie;
    m_cookie = new (std::nothrow) nwCookieFields();
    return;
  }
  // Without a record, because no header has started or memory ran out, later actions are ignored.
  if (!m_cookie) return;
  if (!text) {
    m_held.OnAction(m_cookie, action, "");
    return;
  }
  size_t length = std::strlen(text);
  switch (action) {
    case nwAction::CookieName:
      // A word ending in "=" loses it (and the blanks around it).
      while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
      // For "sid =" the length goes from 5 to 4 here, and the next loop takes it to 3, leaving
      // "sid".
      if (length && text[length - 1] == '=') --length;
      while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
      break;
    case nwAction::CookieValue:
      while (length && (text[length - 1] == ' ' || text[length - 1] == '\t')) --length;
      // A value in double quotes is kept without them.
      if (length >= 2 && text[0] == '"' && text[length - 1] == '"') {
        ++text;
        length -= 2;
      }
      break;
    default:
      break;
  }
  // The shared events work on the cut text, ended for the time of the call.
  const char saved = text[length];
  text[length] = 0;
  m_held.OnAction(m_cookie, action, text);
  text[length] = saved;
}

