// What the record layers use of the engine, as a lone harness has it: no
// component manager (the handshake context gets no transcript hashes and
// offers no algorithms), default seams (no handshake states, no WTLS key
// refresh).
#include "framework/fwObject.h"
#include "security/spSeams.h"

bool fw_CreateInstance(fwRef*, fwClassId) { return false; }

spSecureSeams& sp_Seams() {
  static spSecureSeams seams = {};
  return seams;
}
