// The token scanner of URL text: the URL-part rules (list 1) and the
// "data:" rules (list 4) of the network's lexer, matched with the lexer's
// rules (first rule in list order wins, greedy without backtracking, A-Z
// folded, bytes from 0x80 as character 127, text that no rule takes reported
// as token 1). Each token is handed to the sink with the text cut by a zero
// byte at its end for the time of the call. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

enum : int {
  NW_URL_LIST_URL = 1,   // scheme, authority, path, query, fragment
  NW_URL_LIST_DATA = 4,  // the parts of a "data:" URL
};

class nwUrlTokenSink {
 public:
  virtual void OnToken(int16_t tokenId, char* text, uint32_t counter) = 0;

 protected:
  ~nwUrlTokenSink() = default;
};

// Runs the list over text[0 .. length) (stopping at a zero byte before);
// text[length] must be writable. Answers the number of tokens reported.
uint32_t nw_RunUrlLexer(int list, char* text, size_t length, nwUrlTokenSink* sink);
