// The WSP capabilities negotiated with a WAP gateway, as the five groups a
// Connect or Resume carries and as a Connect Reply's capability bytes are
// read into a capability block (nwCapabilityBlock, the network's named
// profiles keep them by gateway). Plain functions over caller objects; UI
// thread.
#pragma once

#include <cstdint>

#include "network/wap/nwCapabilityProfiles.h"

class nwWspBuffer;

// Capability identifiers on the wire (0x80 | n).
enum : uint8_t {
  NW_WSP_CAP_CLIENT_SDU = 0x80,
  NW_WSP_CAP_SERVER_SDU = 0x81,
  NW_WSP_CAP_PROTOCOL_OPTIONS = 0x82,
  NW_WSP_CAP_METHOD_MOR = 0x83,
  NW_WSP_CAP_PUSH_MOR = 0x84,
  NW_WSP_CAP_EXTENDED_METHODS = 0x85,
  NW_WSP_CAP_HEADER_CODE_PAGES = 0x86,
  NW_WSP_CAP_ALIASES = 0x87,
  NW_WSP_CAP_CLIENT_MESSAGE = 0x88,
  NW_WSP_CAP_SERVER_MESSAGE = 0x89,
};

// The terminal's own capability set: SDU sizes 0x50000, Protocol Options
// 0xF0, Method-MOR 3, Push-MOR 1, message sizes 256, no header code pages,
// no extended methods (a text the block held is freed).
void wsp_DefaultCapabilities(nwCapabilityBlock* set);

// Appends Client-SDU-Size, Server-SDU-Size, Protocol Options, Method-MOR and
// Push-MOR, each as its length, identifier and value (04 80 94 80 00,
// 04 81 94 80 00, 02 82 F0, 02 83 03, 02 84 01 with the defaults). False
// when memory ran out.
bool wsp_EncodeCapabilities(const nwConnectionBlock* set, nwWspBuffer* buffer);

// Reads capabilities from the read position to the end (at most 9), each
// delimited by its length field, into the set: the sizes as uintvars, the
// options, MORs and code pages as big-endian bytes, the extended methods
// as text; other identifiers and values that do not fit their length are
// passed over.
void wsp_DecodeCapabilities(nwCapabilityBlock* set, nwWspBuffer* buffer);
