// The storable factories: the library's own, in a fixed table, and up to 16
// pairs {name, factory} registered at run time in the middleware's graphics
// globals (pixel storages are found by name there). Flattened bytes carry a
// factory's code in place of its address: its place in the fixed table
// (1-based), or 0x100 plus its place among the registrations. UI thread.
#pragma once

#include <cstdint>

#include "graphics/raster/pixels/gxRefCounted.h"

constexpr int GX_MAX_FACTORIES = 16;
constexpr uint32_t GX_REGISTERED_FACTORY_CODES = 0x100;

// Appends a pair; false when the table is full or cannot be made. The name
// is kept by address (a constant text).
bool gx_RegisterFactory(const char* name, gxFactory factory);
// The latest registration under a name, or null.
gxFactory gx_FindFactoryByName(const char* name);
// The name of the latest registration of a factory, or null.
const char* gx_FindFactoryName(gxFactory factory);
// The factory's code, 0 when it is neither built in nor registered.
uint32_t gx_FactoryCode(gxFactory factory);
// The factory of a code, null for 0 or a code without a registration.
gxFactory gx_FactoryFromCode(uint32_t code);
// Number of registered pairs.
int gx_FactoryCount();
