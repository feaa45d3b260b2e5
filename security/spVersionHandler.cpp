// The choice of the version handler by PROTOVER, the MAC comparison of the
// record layers and the handshake states the handlers start with. UI
// thread.
#include "security/spVersionHandler.h"

#include <new>

#include "security/spSecurityContext.h"
#include "security/spSsl2Handler.h"
#include "security/spSsl3Handler.h"
#include "security/spWtlsHandler.h"

// PROTOVER bits.
constexpr uint32_t kSsl2Hello = 0x01;
constexpr uint32_t kSsl3 = 0x02;
constexpr uint32_t kTls1 = 0x04;
constexpr uint32_t kWtls = 0x08;

spVersionHandler* sp_CreateVersionHandler(uint32_t protover, spStateHolder* holder) {
  // Exactly one version is tried per connection: the first of these set.
  if (protover & kSsl2Hello) return new (std::nothrow) spSsl2Handler(holder);
  if (protover & kTls1) return new (std::nothrow) spTls1Handler(holder);
  if (protover & kSsl3) return new (std::nothrow) spSsl3Handler(holder);
  if (protover & kWtls) return new (std::nothrow) spWtlsHandler(holder);
  return nullptr;
}

bool sp_MacEqual(const uint8_t* a, const uint8_t* b, int32_t length) {
  if (!a || !b || length < 0) return false;
  // Every byte is looked at, whatever differs first.
  volatile uint8_t diff = 0;
  for (int32_t i = 0; i < length; ++i) diff = uint8_t(diff | (a[i] ^ b[i]));
  return diff == 0;
}

spMessage* sp_CreateHandshakeState(spStateKind kind, spStateHolder* holder) {
  return sp_Context().States().MakeState(kind, holder);
}
