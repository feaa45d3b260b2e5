// The protocol session's default start on a parsed URL (see nwProtocolSession.h).
#include "network/http/exchange/nwProtocolSession.h"

fwResult nwProtocolSession::StartOn(nwUrl* url, nwTransactionBase* transaction) {
  return Start(url ? url->GetText() : nullptr, transaction);
}
