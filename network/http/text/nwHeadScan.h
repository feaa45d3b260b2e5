// The header list of the lexer over a response head, with the lines of the
// common shape read by a direct scan instead of the rules: a line of a
// known name ("Name: value" and CR LF, the value of the simple form its
// header mostly has) gives at once the tokens the list gives it, and every
// other line (an unknown or unusual name, a value of another form, a folded
// or bare-LF line) is lexed by the list on its own. Lines are independent
// for the list: no token of a line reaches past its LF unless the next line
// is folded, which the scan leaves to the list with the rest of the head
// (and the list's header-line token takes the text's last LF along, which
// the scan does too). Stateless; any thread.
#pragma once

#include <cstddef>

#include "network/http/text/nwLexer.h"

// Reports to the sink the tokens nwLexer::Run(NW_LEX_HEADER) reports over
// text[0 .. length), except the single blanks and the carriage returns of
// the lines the scan reads itself (tokens a header parser passes over). The
// text is cut by a zero byte at each token's end for the time of the call
// and put back; text[length] must be writable, as for the lexer, and the
// counter counts the sink's calls. False when the lexer's tables cannot be
// built.
bool nw_LexResponseHead(char* text, size_t length, nwTokenSink* sink);
