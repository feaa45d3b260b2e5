// The LZW tables of the GIF and LZW-image decoders: three process-wide
// arrays of 16-bit entries with one shared capacity (in entries), grown on
// demand and never shrunk, and one further word that is only ever cleared.
// UI thread only; one decode uses them at a time.
#pragma once

#include <cstdint>

// The address of the three table pointers, each holding at least n entries:
// all three grow (engine heap Realloc) when n exceeds the shared capacity,
// which then becomes n. Null when a table cannot grow: the capacity stays
// what it was, every table keeps at least that many entries, and the
// decode asking for n entries must fail.
uint16_t** gx_GetLzwTables(int32_t n);
// Frees the three tables and clears the capacity and the further word.
void gx_FreeLzwTables();
// The shared capacity in entries (0 before the first growth).
int32_t gx_LzwTableCapacity();
// The further word (cleared by gx_FreeLzwTables).
int32_t gx_LzwTableWord();
