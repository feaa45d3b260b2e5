// The network component's service interface as its callers see it: the
// object that fw_GetNetworkService() answers is an ICache, and the cache,
// cookie and proxy operations are reached through its table. Only the
// operations used outside the network component so far are declared by
// name; the slots between them keep their positions and answer a failure
// until the component fills them in.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"


// Proxy kinds.
constexpr int32_t NW_PROXY_HTTP = 1;
constexpr int32_t NW_PROXY_WAP = 2;

class ICache {
 public:
  // 0: removes every entry of the HTTP cache; NW_OK.
  virtual fwResult DeleteAllCache() = 0;
  virtual fwResult Slot1() { return NW_FAIL; }
  virtual fwResult Slot2() { return NW_FAIL; }
  virtual fwResult Slot3() { return NW_FAIL; }
  virtual fwResult Slot4() { return NW_FAIL; }
  virtual fwResult Slot5() { return NW_FAIL; }
  virtual fwResult Slot6() { return NW_FAIL; }
  virtual fwResult Slot7() { return NW_FAIL; }
  virtual fwResult Slot8() { return NW_FAIL; }
  virtual fwResult Slot9() { return NW_FAIL; }
  virtual fwResult Slot10() { return NW_FAIL; }
  virtual fwResult Slot11() { return NW_FAIL; }
  virtual fwResult Slot12() { return NW_FAIL; }
  virtual fwResult Slot13() { return NW_FAIL; }
  virtual fwResult Slot14() { return NW_FAIL; }
  virtual fwResult Slot15() { return NW_FAIL; }
  virtual fwResult Slot16() { return NW_FAIL; }
  virtual fwResult Slot17() { return NW_FAIL; }
  virtual fwResult Slot18() { return NW_FAIL; }
  virtual fwResult Slot19() { return NW_FAIL; }
  virtual fwResult Slot20() { return NW_FAIL; }
  virtual fwResult Slot21() { return NW_FAIL; }
  virtual fwResult Slot22() { return NW_FAIL; }
  virtual fwResult Slot23() { return NW_FAIL; }
  // 24: kinds 1 and 2 set the host and port of the kind's first proxy entry
  // and mark the kind as set; other kinds change nothing. NW_OK.
  virtual fwResult SetProxy(int32_t kind, const char* host, int16_t port) = 0;
  // 25: the port (0 for other kinds) and host of the kind's first proxy
  // entry. *size in is the buffer's capacity, out the host's length without
  // its zero byte. A buffer larger than the host gets a copy (NW_OK); a
  // smaller one an empty text (NW_E_BUFFER_TOO_SMALL); no host gives size 0
  // and an empty text (NW_OK); a null size or port answers NW_FAIL.
  virtual fwResult GetProxy(int32_t kind, char* buffer, int32_t* size, uint16_t* port) = 0;

 protected:
  ~ICache() = default;
};
