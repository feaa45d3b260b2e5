// The shared LZW tables of the GIF and LZW-image decoders, on the engine
// heap. UI thread.
#include "graphics/images/gxLzwTables.h"

#include "graphics/raster/pixels/gxMemory.h"

namespace {

uint16_t* g_tables[3] = {nullptr, nullptr, nullptr};
int32_t g_capacity = 0;
int32_t g_word = 0;

}  // namespace

uint16_t** gx_GetLzwTables(int32_t n) {
  if (n > g_capacity) {
    // Each table is replaced only once its larger block is had, so after a
    // refusal every table still holds at least the old capacity.
    for (uint16_t*& table : g_tables) {
      void* grown = gx_Realloc(table, static_cast<size_t>(n) * sizeof(uint16_t));
      if (!grown) return nullptr;
      table = static_cast<uint16_t*>(grown);
    }
    g_capacity = n;
  }
  return g_tables;
}

void gx_FreeLzwTables() {
  for (uint16_t*& table : g_tables) {
    gx_Free(table);
    table = nullptr;
  }
  g_capacity = 0;
  g_word = 0;
}

int32_t gx_LzwTableCapacity() { return g_capacity; }

int32_t gx_LzwTableWord() { return g_word; }
