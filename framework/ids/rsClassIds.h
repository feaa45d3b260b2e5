// Class id of the feed client component (block 0xB000).
#pragma once

#include <cstdint>

// The RSS client, the one object of the component "rssc" (IRssClient).
constexpr uint32_t CLSID_RSS_CLIENT = 45058;
