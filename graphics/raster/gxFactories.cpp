// Factory registrations in the graphics globals' factory table.
#include "graphics/raster/gxFactories.h"

#include <cstring>

#include "middleware/mwComponent.h"

namespace {

typedef mwGraphicsGlobals::FactoryPair Pair;

// Registration checks its bound against GX_MAX_FACTORIES, so a smaller table in the globals would
// be written past its end.
static_assert(mwGraphicsGlobals::kFactoryPairs == GX_MAX_FACTORIES);

// The table and its count, made on first use; false without memory.
bool Table(Pair** pairs, int32_t** count) {
  mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
  if (!globals) return false;
  *pairs = globals->FactoryTable();
  *count = globals->FactoryCount();
  return *pairs && *count;
}

// Casting a function pointer to another function type and back yields the same pointer, which the
// comparison in gx_FactoryCode relies on.
gxFactory ToFactory(mwGraphicsGlobals::AnyProc p) { return reinterpret_cast<gxFactory>(p); }

}  // namespace

bool gx_RegisterFactory(const char* name, gxFactory factory) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!name || !factory || !Table(&pairs, &count)) return false;
  if (*count < 0 || *count >= GX_MAX_FACTORIES) return false;
  pairs[*count].name = name;
  pairs[*count].factory = reinterpret_cast<mwGraphicsGlobals::AnyProc>(factory);
  // The new count is also the code of this pair: the third registration sits at pairs[2] and has
  // code 3. Codes thus follow the order of registration, and bytes flattened under one order need
  // the same order to be read.
  ++*count;
  return true;
}

gxFactory gx_FindFactoryByName(const char* name) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!name || !Table(&pairs, &count)) return nullptr;
  // Searched from the end so that a later registration hides an earlier one.
  for (int32_t i = *count - 1; i >= 0; --i)
    if (pairs[i].name && std::strcmp(pairs[i].name, name) == 0) return ToFactory(pairs[i].factory);
  return nullptr;
}

const char* gx_FindFactoryName(gxFactory factory) {
  uint32_t code = gx_FactoryCode(factory);
  if (!code) return nullptr;
  // A nonzero code proves that the globals and the table exist, so neither is tested again.
  return mw_GetGraphicsGlobals()->FactoryTable()[code - 1].name;
}

uint32_t gx_FactoryCode(gxFactory factory) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  if (!factory || !Table(&pairs, &count)) return 0;
  for (int32_t i = *count - 1; i >= 0; --i)
    if (ToFactory(pairs[i].factory) == factory) return uint32_t(i + 1);
  return 0;
}

gxFactory gx_FactoryFromCode(uint32_t code) {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  // The count is compared last because Table has to set its pointer first.
  if (code == 0 || !Table(&pairs, &count) || code > uint32_t(*count)) return nullptr;
  return ToFactory(pairs[code - 1].factory);
}

int gx_FactoryCount() {
  Pair* pairs = nullptr;
  int32_t* count = nullptr;
  return Table(&pairs, &count) ? *count : 0;
}
