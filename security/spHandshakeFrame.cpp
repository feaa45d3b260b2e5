// The hand-over rule and the random bytes of the handshake state frame
// (see spMessage.h). UI thread.
#include "crypto/clRandom.h"
#include "framework/fwWrappers.h"
#include "security/spHandshakeWire.h"
#include "security/spMessage.h"

int32_t sp_HandOver(spMessage* state, int32_t status) {
  spStateHolder* holder = state ? state->Holder() : nullptr;
  if (!holder) return SP_HS_FAILED;
  spMessage* next = state->CreateNext();
  if (!next) return SP_HS_FAILED;
  // Deletes `state`: nothing of it may be touched from here on.
  holder->SetState(next);
  return status;
}

int32_t sp_RandomBytes(uint8_t* buffer, int32_t length, clRandomSource source) {
  if (!buffer || length <= 0) return 0;
  return cl_RandomBytes(buffer, length, source);
}

bool sp_HelloRandom(uint8_t* random, int32_t length) {
  if (!random || length <= 4) return false;
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  sp_PutBe32(random, now);
  return sp_RandomBytes(random + 4, length - 4) == length - 4;
}
