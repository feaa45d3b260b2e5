// The library's table of storable factories: up to 16 pairs {name,
// factory} kept in the middleware's graphics globals. A factory's place in
// the table (1-based) is the code that flattened bytes carry in place of
// its address. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/gxRefCounted.h"

constexpr int GX_MAX_FACTORIES = 16;

// Appends a pair; false when the table is full or cannot be made. The name
// is kept by address (a constant text).
bool gx_RegisterFactory(const char* name, gxFactory factory);
// The latest registration under a name, or null.
gxFactory gx_FindFactoryByName(const char* name);
// The name of the latest registration of a factory, or null.
const char* gx_FindFactoryName(gxFactory factory);
// The factory's code (1..16), 0 when it is not registered.
uint32_t gx_FactoryCode(gxFactory factory);
// The factory of a code, null for 0 or a code without a registration.
gxFactory gx_FactoryFromCode(uint32_t code);
// Number of registered pairs.
int gx_FactoryCount();
