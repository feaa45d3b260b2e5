// Ring caches of outlines and bitmaps and their files.
#include "graphics/fonts/gxGlyphCaches.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "framework/fwIFile.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFontSettings.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"

namespace {

// The index is the cache kind. The null entry is a kind without a file: gxCacheFile::Open fails
// for it and Delete does nothing.
const char* const kFileNames[5] = {"ftglyphcache.dat", "ftbitmapcache.dat", nullptr, "ftglyphoptioncache.dat",
                                   "ftnohintglyphcache.dat"};

// Assembled from single bytes, so the stored order is low byte first on any host and p needs no
// alignment.
inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
// Works for powers of two only, because the mask comes from a - 1: Align(21, 8) is 28 & ~7 = 24.
inline uint32_t Align(uint32_t v, uint32_t a) { return (v + a - 1) & ~(a - 1); }

// The index and advance caches: a table of keys linked both ways to the
// positions of a ring. Takes a slot for `key` among its 16 probes (an empty
// one first, else one that is in the ring), moves the cursor on and frees
// the slot that held that position, then links the two. The new ring
// position, or 0xFFFF when the key is present or no probe can take it.
template <class Probe>
uint16_t TakeRingPosition(uint32_t key, uint32_t n, uint32_t* keys, uint16_t* slotToRing, uint16_t* ringToSlot,
                          uint16_t* cursor, Probe probe) {
  constexpr uint16_t kNone = 0xFFFF;
  int32_t empty = -1, inRing = -1;
  for (int i = 0; i < 16; ++i) {
    const uint32_t slot = probe(i);
    // The scan does not stop at an empty slot, since the key may sit at a later probe; leaving
    // early would store it twice.
    if (keys[slot] == key) return kNone;
    if (empty < 0 && keys[slot] == 0xFFFFFFFFu) empty = int32_t(slot);
    if (inRing < 0 && slotToRing[slot] != kNone) inRing = int32_t(slot);
  }
  // A key in use is pushed out only if none of the probed slots is empty.
  const int32_t chosen = empty >= 0 ? empty : inRing;
  if (chosen < 0) return kNone;
  const uint32_t slot = uint32_t(chosen);
  // The position that loses its slot becomes a hole. Left linked, it would wipe the slot's new key
  // when the cursor reached it.
  if (slotToRing[slot] != kNone) ringToSlot[slotToRing[slot]] = kNone;  // its pair gives way
  *cursor = uint16_t(uint32_t(*cursor) + 1 >= n ? 0 : *cursor + 1);
  // The cursor now stands on the position filled longest ago, or on a hole. With n = 4 it runs 0,
  // 1, 2, 3, 0, so entries leave in the order they came.
  const uint16_t old = ringToSlot[*cursor];
  if (old != kNone) {
    keys[old] = 0xFFFFFFFFu;
    slotToRing[old] = kNone;
  }
  keys[slot] = key;
  slotToRing[slot] = *cursor;
  ringToSlot[*cursor] = uint16_t(slot);
  return *cursor;
}

}  // namespace

const char* gx_CacheFileName(int kind) { return kind >= 0 && kind < 5 ? kFileNames[kind] : nullptr; }

// ---------------------------------------------------------------- files

bool gxCacheFile::Open(int mode, int kind) {
  // One object holds one open file, so opening a second gives up the first. HasData, Read and
  // Delete also do this and must not be called in the middle of a save.
  Close();
  const char* name = gx_CacheFileName(kind);
  if ((mode != 0 && mode != 1) || !name) return false;
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return false;
  IFile* file = holder.As<IFile>();
  if (fw_Failed(file->Open(name, mode == 0 ? "rb+" : "wb+"))) return false;
  // Reached only after a successful open, so a non-null m_file means an open file. The reference
  // leaves the holder here and is given back by Close.
  m_file = static_cast<IFile*>(holder.Detach());
  return true;
}

void gxCacheFile::Close() {
  if (!m_file) return;
  m_file->Close();
  m_file->Release();
  m_file = nullptr;
}

bool gxCacheFile::HasData(int kind) {
  if (!Open(0, kind)) return false;
  int32_t end = 0;
  // Origin 2 is the end of the file, so the position after the seek is its length. An existing but
  // empty file counts as having no data.
  const bool data = fw_Succeeded(m_file->Seek(2, 0)) && fw_Succeeded(m_file->Tell(&end)) && end > 0;
  Close();
  return data;
}

bool gxCacheFile::Read(int kind, void* buffer, int32_t n) {
  if (!Open(0, kind)) return false;
  // The sign of n picks the end to read from: 64 reads the first 64 bytes, -4096 the last 4096.
  // The caches read their header the first way and their block the second.
  bool ok = n >= 0 ? fw_Succeeded(m_file->Seek(1, 0)) : fw_Succeeded(m_file->Seek(2, n));
  // Negating in 64 bits keeps the most negative int32_t from overflowing.
  const uint32_t want = uint32_t(n >= 0 ? n : -int64_t(n));
  uint32_t got = 0;
  // A short read counts as failure, though the buffer may already be partly filled by then.
  ok = ok && fw_Succeeded(m_file->Read(buffer, want, &got)) && got == want;
  Close();
  return ok;
}

// A field takes 8 bytes whatever its size: the value low byte first, zeros, then 0D 0A. Value
// 0x1234 with size 2 gives 34 12 00 00 00 00 0D 0A. Bits above the size are dropped, so a ring
// index of -1 in two bytes becomes FF FF.
void gxCacheFile::EncodeField(uint32_t value, int size, uint8_t out[8]) {
  std::memset(out, 0, 8);
  for (int i = 0; i < size && i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
  out[6] = 0x0D;
  out[7] = 0x0A;
}

bool gxCacheFile::DecodeField(const uint8_t in[8], int size, uint32_t* value) {
  if (in[6] != 0x0D || in[7] != 0x0A) return false;
  // The bytes between the value and the end mark must be zero, which rejects a field holding a
  // wider value than the reader expects.
  for (int i = size; i < 6; ++i)
    if (in[i]) return false;
  uint32_t v = 0;
  for (int i = 0; i < size && i < 4; ++i) v |= uint32_t(in[i]) << (8 * i);
  *value = v;
  return true;
}

bool gxCacheFile::DecodeHeader(const uint8_t* header, const int* sizes, int count, uint32_t* values) {
  // Values ahead of a bad field are already written when this returns false, so callers must test
  // the result before using any of them.
  for (int i = 0; i < count; ++i)
    if (!DecodeField(header + 8 * i, sizes[i], &values[i])) return false;
  return true;
}

bool gxCacheFile::WriteField(uint32_t value, int size) {
  uint8_t bytes[8];
  EncodeField(value, size, bytes);
  return WriteBlock(bytes, 8);
}

bool gxCacheFile::WriteBlock(const void* block, uint32_t bytes) {
  // An empty block is not passed to the file, but it still fails when no file is open.
  if (bytes == 0) return m_file != nullptr;
  uint32_t written = 0;
  return m_file && fw_Succeeded(m_file->Write(block, bytes, &written)) && written == bytes;
}

// Writes in pieces of up to 16384 bytes from a shared zero array: 40000 bytes go out as 16384,
// 16384 and 7232. Zero bytes succeed without touching the file.
bool gxCacheFile::WriteZeros(uint32_t bytes) {
  static const uint8_t kZeros[16384] = {};
  while (bytes > 0) {
    const uint32_t n = bytes < sizeof kZeros ? bytes : uint32_t(sizeof kZeros);
    if (!WriteBlock(kZeros, n)) return false;
    bytes -= n;
  }
  return true;
}

bool gxCacheFile::WriteFill(uint8_t value, uint32_t bytes) {
  if (value == 0) return WriteZeros(bytes);
  uint8_t fill[4096];
  std::memset(fill, value, sizeof fill);
  while (bytes > 0) {
    const uint32_t n = bytes < sizeof fill ? bytes : uint32_t(sizeof fill);
    if (!WriteBlock(fill, n)) return false;
    bytes -= n;
  }
  return true;
}

void gxCacheFile::Delete(int kind) {
  // The object lets go of its own open file before the name is deleted; the Save methods depend on
  // this when they drop a half-written file.
  Close();
  const char* name = gx_CacheFileName(kind);
  fwRef holder;
  if (!name || !fw_CreateInstance(&holder, CLSID_FILE_SYSTEM) || !holder) return;
  holder.As<IFileSystem>()->DeleteFile(name);
}

// ---------------------------------------------------------- composite parts

void gxCompositePart::Write(uint8_t* out) const {
  // Fields are packed without padding into 30 bytes. The two-byte flags put everything behind them
  // at offsets that are not multiples of four, hence the bytewise stores. Read must use the same
  // offsets.
  gx_StoreLE32(out, uint32_t(index));
  Store16(out + 4, flags);
  gx_StoreLE32(out + 6, uint32_t(arg1));
  gx_StoreLE32(out + 10, uint32_t(arg2));
  gx_StoreLE32(out + 14, uint32_t(xx));
  gx_StoreLE32(out + 18, uint32_t(xy));
  gx_StoreLE32(out + 22, uint32_t(yx));
  gx_StoreLE32(out + 26, uint32_t(yy));
}

gxCompositePart gxCompositePart::Read(const uint8_t* in) {
  gxCompositePart p;
  p.index = int32_t(gx_LoadLE32(in));
  p.flags = Load16(in + 4);
  p.arg1 = int32_t(gx_LoadLE32(in + 6));
  p.arg2 = int32_t(gx_LoadLE32(in + 10));
  p.xx = int32_t(gx_LoadLE32(in + 14));
  p.xy = int32_t(gx_LoadLE32(in + 18));
  p.yx = int32_t(gx_LoadLE32(in + 22));
  p.yy = int32_t(gx_LoadLE32(in + 26));
  return p;
}

// ---------------------------------------------------------------- rings

void gxRingCache::Layout(uint8_t* block, uint32_t blockBytes, uint32_t n, uint32_t reservedBytes, int order) {
  // Places all tables and the data area inside the caller's block and writes nothing to it. With n
  // = 0 the cache is off: Find and Reserve turn every request away.
  m_block = block;
  m_blockBytes = blockBytes;
  m_n = n;
  uint32_t at = 0;
  auto words = [&](uint32_t count) {
    uint32_t* p = reinterpret_cast<uint32_t*>(block + at);
    at += 4 * count;
    return p;
  };
  // The order decides where the tables lie in the block, and the block is saved as raw bytes, so
  // it is part of the file format. The outline cache uses 0, the bitmap cache 1.
  if (order == 0) {
    m_hashKeys = words(n);
    m_hashValues = words(n);
    m_ringKeys = words(n + 1);
  } else {
    m_ringKeys = words(n + 1);
    m_hashKeys = words(n);
    m_hashValues = words(n);
  }
  m_ringOffsets = words(n);
  m_ringSizes = reinterpret_cast<uint16_t*>(block + at);
  // The two-byte sizes come last among the tables; with an odd n they end off a four-byte
  // boundary, which is rounded up here.
  at = Align(at + 2 * n, 4);
  m_data = block + at;
  // An entry costs 18 table bytes: four 4-byte words and a 2-byte size. The extra 18 cover the
  // additional ring key and the rounding. For 10000 bytes, n = 100 and nothing reserved, the
  // tables end at 1804 and the size is 10000 - 1818 = 8182, cut to 8180 below.
  const int64_t size = int64_t(blockBytes) - int64_t(reservedBytes) - 18 * (int64_t(n) + 1);
  // If the tables leave no room the size becomes 0, and Reserve then refuses every entry.
  m_dataSize = size > 0 && at + uint32_t(size) <= blockBytes ? uint32_t(size) & ~3u : 0;
  // m_hashReady has 64 bits, one per chunk of slots, so chunks grow until 64 of them cover n.
  // Chunks of 1024 reach 65536 slots; n = 100000 needs chunks of 2048.
  m_chunkShift = 10;
  while (uint64_t(n) > (uint64_t(64) << m_chunkShift)) ++m_chunkShift;
}

// Resets only counters and marks. The hash arrays keep their old bytes, and Prepare wipes a chunk
// when it is first written to, so clearing a large cache costs little.
void gxRingCache::Clear() {
  m_hashReady = 0;
  m_ringHigh = 0;
  m_dataHigh = 0;
  m_ringCount = 0;
  m_ringIndex = -1;
  m_carried = 0;
}

// Must run before a hash slot is read or written directly, because a chunk that is not marked
// ready may hold leftover bytes.
void gxRingCache::Prepare(uint32_t slot) {
  const uint32_t chunk = slot >> m_chunkShift;
  if ((m_hashReady >> chunk) & 1u) return;
  const uint32_t from = chunk << m_chunkShift;
  // The last chunk may be short: with n = 1500, slot 1200 lies in chunk 1, which starts at 1024
  // and has 476 slots.
  const uint32_t count = std::min(m_n - from, uint32_t(1) << m_chunkShift);
  std::memset(m_hashValues + from, 0, 4 * size_t(count));
  std::fill_n(m_hashKeys + from, count, kEmpty);
  m_hashReady |= uint64_t(1) << chunk;
}

bool gxRingCache::WriteImage(gxCacheFile* file) const {
  // The block's parts in address order, each with the bytes of it that
  // hold what was written; the rest of each part, the padding in front of
  // the data area and the tail behind it are zeros. The hash arrays are
  // written a chunk at a time, a chunk not yet written as cleared (keys
  // empty, values zero).
  struct Part {
    const uint8_t* at;
    uint32_t used;
    uint32_t bytes;
    int hashFill;  // -1: not a hash array, else the byte of a cleared slot
  };
  const uint32_t n = m_n, ring = m_ringHigh;
  auto bytes = [](const void* p) { return static_cast<const uint8_t*>(p); };
  Part parts[] = {{bytes(m_ringKeys), 4 * ring, 4 * (n + 1), -1}, {bytes(m_hashKeys), 4 * n, 4 * n, 0xFF},
                  {bytes(m_hashValues), 4 * n, 4 * n, 0},          {bytes(m_ringOffsets), 4 * ring, 4 * n, -1},
                  {bytes(m_ringSizes), 2 * ring, 2 * n, -1},       {m_data, m_dataHigh, m_dataSize, -1}};
  // The two layouts place the tables differently while the file is written front to back, so the
  // parts are sorted by address rather than listed per layout.
  std::sort(std::begin(parts), std::end(parts), [](const Part& a, const Part& b) { return a.at < b.at; });
  auto writeHash = [&](const Part& p) {
    // Both hash arrays have four bytes a slot, so byte offset and slot number advance together and
    // one readiness bit serves the same chunk of either array.
    const uint32_t chunkBytes = 4u << m_chunkShift;
    for (uint32_t from = 0, slot = 0; from < p.bytes; from += chunkBytes, slot += uint32_t(1) << m_chunkShift) {
      const uint32_t count = std::min(chunkBytes, p.bytes - from);
      if (!(Ready(slot) ? file->WriteBlock(p.at + from, count) : file->WriteFill(uint8_t(p.hashFill), count)))
        return false;
    }
    return true;
  };
  const uint8_t* at = m_block;
  const uint8_t* const end = m_block + m_blockBytes;
  for (const Part& p : parts) {
    if (p.bytes == 0) continue;
    // Parts must follow one another without overlap and stay inside the block, or the gap computed
    // below would wrap around to a huge count.
    if (p.at < at || p.at + p.bytes > end) return false;  // not a layout of this block
    if (!file->WriteZeros(uint32_t(p.at - at))) return false;
    if (p.hashFill >= 0 ? !writeHash(p) : !file->WriteBlock(p.at, p.used) || !file->WriteZeros(p.bytes - p.used))
      return false;
    at = p.at + p.bytes;
  }
  // The tail includes any bytes reserved in Layout. With it the image is exactly m_blockBytes
  // long, as the read from the end of the file requires.
  return file->WriteZeros(uint32_t(end - at));
}

// Counts the sizes of ring entries only; slack between entries is left out. Entries whose hash
// slot was taken over still count until the ring reaches them.
uint32_t gxRingCache::UsedBytes() const {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < m_ringCount; ++i) sum += m_ringSizes[i];
  return sum;
}

int32_t gxRingCache::Find(uint32_t key) const {
  // kEmpty marks a free slot, so looking it up would match one of those.
  if (m_n == 0 || key == kEmpty) return -1;
  uint32_t slot = 0;
  // An empty slot does not end the search: Unhash leaves holes in the middle of probe sequences,
  // and keys behind a hole must still be found.
  for (int i = 0; Probe(key, i, &slot); ++i)
    if (KeyAt(slot) == key) return int32_t(slot);
  return -1;
}

// Key and offset must both match. A key that lost its hash slot can be stored again at another
// offset, leaving two ring entries with that key; evicting the older must not unhash the newer.
void gxRingCache::Unhash(uint32_t key, uint32_t offset) {
  uint32_t slot = 0;
  for (int i = 0; Probe(key, i, &slot); ++i)
    if (KeyAt(slot) == key && m_hashValues[slot] == offset) {
      m_hashKeys[slot] = kEmpty;
      Unhashed(key);
      return;
    }
}

// Takes the first empty probe slot. If there is none, the first probe slot is overwritten: its old
// key can no longer be found, while its data stays in the ring until the space is reused.
void gxRingCache::Hash(uint32_t key, uint32_t offset) {
  uint32_t slot = 0, home = 0;
  for (int i = 0; Probe(key, i, &slot); ++i) {
    if (i == 0) home = slot;
    if (KeyAt(slot) == kEmpty) {
      home = slot;
      break;
    }
  }
  // The key array is read directly from here on, so its chunk has to be in order first.
  Prepare(home);
  if (m_hashKeys[home] != kEmpty) Unhashed(m_hashKeys[home]);
  m_hashKeys[home] = key;
  m_hashValues[home] = offset;
}

// Returns room for one entry, already entered in ring and hash; the caller must fill it at once.
// Sizes have to be multiples of four, because the next entry starts where this one ends and
// Validate rejects unaligned offsets. Callers look the key up first, as nothing here checks for
// duplicates.
uint8_t* gxRingCache::Reserve(uint32_t key, uint32_t size) {
  // Ring sizes are 16 bits wide, hence the upper limit.
  if (m_n == 0 || size == 0 || size >= m_dataSize || size > 0xffff || key == kEmpty) return nullptr;
  const uint32_t lastEnd = m_ringIndex >= 0 ? m_ringOffsets[m_ringIndex] + m_ringSizes[m_ringIndex] : 0;
  // Plain growth: the last written entry is also the last in the ring and space remains behind it.
  // An empty ring qualifies too, with index -1, count 0 and lastEnd 0.
  if (m_ringCount < m_n && m_ringIndex == int32_t(m_ringCount) - 1 && lastEnd + size <= m_dataSize) {
    const uint32_t pos = m_ringCount;
    m_ringOffsets[pos] = lastEnd;
    m_ringSizes[pos] = uint16_t(size);
    m_ringKeys[pos] = key;
    Hash(key, lastEnd);
    m_ringIndex = int32_t(pos);
    ++m_ringCount;
    m_carried = 0;
    Written(lastEnd + size);
    return m_data + lastEnd;
  }
  // Wrap: start behind the last entry (with the slack it left) or at 0.
  uint32_t pos, carried;
  uint32_t start;
  // Starts over at offset 0 if the size would cross the end of the data area or no entry follows
  // the last written one.
  if (m_ringIndex < 0 || lastEnd + size > m_dataSize || uint32_t(m_ringIndex) + 1 >= m_ringCount) {
    pos = 0;
    carried = 0;
    start = 0;
  } else {
    pos = uint32_t(m_ringIndex) + 1;
    carried = m_carried;
    start = lastEnd;
  }
  // Take entries from `pos` on until the room reaches the size; past the
  // last position the room runs to the end of the data area.
  uint32_t end = pos;
  uint32_t room = carried;
  // Room is measured from start to the end of the last entry taken. With start 100, size 60 and 12
  // bytes carried, entries at 112 (20 bytes) and 132 (40 bytes) raise it to 32 and then 72, so
  // both go and 12 bytes are carried on.
  while (room < size && end < m_ringCount) {
    room = m_ringOffsets[end] + m_ringSizes[end] - start;
    ++end;
  }
  if (room < size) {
    // All entries up to the last position are taken, so the unused end of the data area may be
    // counted as well.
    if (end >= m_ringCount && m_dataSize - start >= size) {
      room = m_dataSize - start;
    } else if (pos != 0) {
      // Not even the tail holds it: start over at offset 0.
      pos = 0, start = 0, end = 0, room = 0;
      // With start at 0, the end of an entry is itself the room gained.
      while (room < size && end < m_ringCount) {
        room = m_ringOffsets[end] + m_ringSizes[end];
        ++end;
      }
      if (room < size) room = m_dataSize;
    } else {
      // Here start is 0 and every entry has been taken, so the whole data area is free; the first
      // check made sure that it exceeds the size.
      room = m_dataSize;
    }
  }
  // A full ring gives up at least one position for the new one.
  if (end == pos && m_ringCount >= m_n) {
    if (pos >= m_ringCount) return nullptr;
    room = m_ringOffsets[pos] + m_ringSizes[pos] - start;
    end = pos + 1;
    if (room < size) return nullptr;
  }
  // Up to this point only local variables have changed on this path, so a null return leaves the
  // cache as it was.
  if (start > m_dataSize || size > m_dataSize - start || room > m_dataSize - start) return nullptr;
  // Must come before the ring arrays are shifted, since it reads the old keys and offsets, and
  // before Hash, which can then reuse the freed slots.
  for (uint32_t i = pos; i < end; ++i) Unhash(m_ringKeys[i], m_ringOffsets[i]);
  const uint32_t evicted = end - pos;
  // One eviction reuses its position in place; otherwise the tail moves so that one position
  // remains. With pos 3, end 6 and count 10, entries 6 to 9 move to 4 to 7 and the count becomes
  // 8. With none evicted the tail moves up by one and the count grows.
  if (evicted != 1) {
    const uint32_t tail = m_ringCount - end;
    std::memmove(m_ringKeys + pos + 1, m_ringKeys + end, 4 * tail);
    std::memmove(m_ringOffsets + pos + 1, m_ringOffsets + end, 4 * tail);
    std::memmove(m_ringSizes + pos + 1, m_ringSizes + end, 2 * tail);
    const uint32_t count = pos + 1 + tail;
    for (uint32_t i = count; i < m_ringCount; ++i) m_ringKeys[i] = 0, m_ringOffsets[i] = 0, m_ringSizes[i] = 0;
    m_ringCount = count;
  }
  m_ringOffsets[pos] = start;
  m_ringSizes[pos] = uint16_t(size);
  m_ringKeys[pos] = key;
  Hash(key, start);
  m_ringIndex = int32_t(pos);
  // What is left between this entry and the next is remembered, so the following Reserve can use
  // it before evicting.
  m_carried = room - size;
  Written(start + size);
  return m_data + start;
}

// Checks a loaded block before anything relies on its offsets. Ring fields come first, then the
// hash, whose slots must each lead to a readable entry.
bool gxRingCache::Validate() const {
  if (m_ringCount > m_n || m_ringIndex < -1 || m_ringIndex >= int32_t(m_ringCount) || m_carried > m_dataSize)
    return false;
  // Ring positions follow the data in order, without overlap; the slack
  // behind the last written entry ends before the next one.
  uint32_t end = 0;
  for (uint32_t i = 0; i < m_ringCount; ++i) {
    const uint32_t off = m_ringOffsets[i], size = m_ringSizes[i];
    if ((off & 3) || size == 0 || off < end || off > m_dataSize || size > m_dataSize - off) return false;
    end = off + size;
    if (int32_t(i) == m_ringIndex) {
      // The slack has to end at or before the next entry, or at the end of the data area when
      // there is none; Reserve would otherwise hand out bytes still in use.
      const uint32_t limit = i + 1 < m_ringCount ? m_ringOffsets[i + 1] : m_dataSize;
      if (m_carried > m_dataSize - end || end + m_carried > limit) return false;
    }
  }
  for (uint32_t s = 0; s < m_n; ++s) {
    const uint32_t key = KeyAt(s);
    if (key == kEmpty) continue;
    const uint32_t off = m_hashValues[s];
    if ((off & 3) || off >= m_dataSize) return false;
    // A key outside its own probe sequence could not be found by Find or removed by Unhash, so
    // such a block is refused.
    uint32_t probe = 0;
    bool reachable = false;
    for (int i = 0; Probe(key, i, &probe); ++i)
      if (probe == s) {
        reachable = true;
        break;
      }
    if (!reachable || !ValidEntry(m_data + off, m_dataSize - off)) return false;
  }
  return true;
}

// ---------------------------------------------------------- outline cache

uint32_t gxOutlineCache::BlockBytes(const gxCacheSettings& s, int kind) {
  return kind == GX_CACHE_UNHINTED ? s.unhintedBytes : s.outlineBytes;
}

uint32_t gxOutlineCache::OutlineEntryBytes(bool compact, int contours, int points) {
  if (contours == 0) return 24;
  // Twenty bytes of header, then per point two coordinates and a tag (5 bytes compact, 9
  // otherwise) and two bytes per contour. Ten points and two contours take 74 bytes, rounded to
  // 80, when compact, and 114, rounded to 120, when not.
  return Align(20 + (compact ? 5 : 9) * uint32_t(points) + 2 * uint32_t(contours), 8);
}

// Probe i is the key shifted right by i, modulo the slot count. Key 13 with 10 slots gives 3, 6,
// 3, 1 and stops when the shifted key is 0. Slots may repeat, and m_n must not be 0.
uint32_t gxOutlineCache::Probe(uint32_t key, int i, uint32_t* slot) const {
  // Shifting a 32-bit value by 32 or more is undefined.
  if (i >= 32) return 0;
  const uint32_t v = key >> i;
  if (i > 0 && v == 0) return 0;
  *slot = v % m_n;
  return 1;
}

void gxOutlineCache::Init(const gxCacheSettings& s, int kind, uint8_t* block, gxCacheFile* file) {
  m_kind = kind;
  const bool unhinted = kind == GX_CACHE_UNHINTED;
  const uint32_t bytes = BlockBytes(s, kind);
  m_compact = unhinted ? s.unhintedCompact : s.outlineCompact;
  const uint16_t estimate = unhinted ? s.unhintedEntryEstimate : s.outlineEntryEstimate;
  // An estimate of 0 gives no entries, which turns the cache off.
  uint32_t n = estimate ? bytes / estimate : 0;
  if (m_compact) n /= 2;
  // Must precede loading: LoadBlock compares the header with the sizes set here and Validate uses
  // the table pointers.
  Layout(block, bytes, n, 0, 0);
  uint8_t header[64];
  // The file's block is read straight into its final place. Whichever step fails, Clear makes the
  // cache forget the bytes already read.
  if (!file || !file->HasData(kind) || !file->Read(kind, header, 64) ||
      !file->Read(kind, block, -int32_t(bytes)) || !LoadBlock(header, block, bytes))
    Clear();
}

bool gxOutlineCache::LoadBlock(const uint8_t header[64], const uint8_t* data, uint32_t bytes) {
  uint32_t f[8];
  // Field widths in the order Save writes them; both lists must change together.
  static const int kSizes[8] = {4, 1, 2, 2, 2, 4, 2, 2};
  bool ok = bytes == m_blockBytes && gxCacheFile::DecodeHeader(header, kSizes, 8, f);
  // The entry count is saved in two bytes, so only its low 16 bits can be compared.
  ok = ok && f[0] == m_blockBytes && f[1] == m_compact && f[2] == (m_n & 0xffff);
  if (ok) {
    if (data != m_block) std::memcpy(m_block, data, bytes);
    MarkLoaded();
    m_ringCount = f[3];
    // The index went out as two bytes; the signed conversion turns 0xFFFF back into -1, an empty
    // ring.
    m_ringIndex = int16_t(f[4]);
    m_carried = f[5];
    m_lastSlot = uint16_t(f[6]);
    m_spare = uint16_t(f[7]);
    ok = m_lastSlot < m_n || m_n == 0;
    ok = ok && Validate();
  }
  if (!ok) Clear();
  return ok;
}

bool gxOutlineCache::Store(uint32_t glyphIndex, const gxSlotCopy& g, int option) {
  if (m_n == 0 || g.format != GX_TAG_OUTLINE) return false;
  if (g.nPoints < 0 || g.nPoints > gxSlotCopy::kMaxPoints || g.nContours < 0 ||
      g.nContours > gxSlotCopy::kMaxContours)
    return false;
  // Compact entries hold 16-bit coordinates. An outline that does not fit is refused rather than
  // cut.
  if (m_compact)
    for (int i = 0; i < 2 * g.nPoints; ++i)
      if (g.points[i] < -32768 || g.points[i] > 32767) return false;
  const uint32_t key = Key(glyphIndex, option);
  // A glyph already present counts as stored, and its entry is not rewritten.
  if (Find(key) >= 0) return true;
  const uint32_t size = OutlineEntryBytes(m_compact, g.nContours, g.nPoints);
  uint8_t* p = Reserve(key, size);
  if (!p) return false;
  // Clears the rounding bytes at the end and, for an entry without contours, the unused flags
  // field.
  std::memset(p, 0, size);
  gx_StoreLE32(p, g.format);
  gx_StoreLE32(p + 4, uint32_t(g.advanceX));
  gx_StoreLE32(p + 8, uint32_t(g.advanceY));
  if (g.nContours == 0) {
    Store16(p + 12, 0);
    Store16(p + 14, 0);
    return true;
  }
  Store16(p + 12, uint16_t(g.nContours));
  Store16(p + 14, uint16_t(g.nPoints));
  gx_StoreLE32(p + 16, uint32_t(g.flags));
  // Coordinates, contour ends and tags follow in this order, and Decode finds the ends by skipping
  // the coordinates, so both must agree.
  uint8_t* q = p + 20;
  for (int i = 0; i < 2 * g.nPoints; ++i) {
    if (m_compact) {
      Store16(q, uint16_t(int16_t(g.points[i])));
      q += 2;
    } else {
      gx_StoreLE32(q, uint32_t(int32_t(g.points[i])));
      q += 4;
    }
  }
  for (int i = 0; i < g.nContours; ++i, q += 2) Store16(q, uint16_t(g.contours[i]));
  for (int i = 0; i < g.nPoints; ++i) *q++ = uint8_t(g.tags[i]);
  return true;
}

// Checks an entry against the bytes left in the data area and copies it out if c is given. With a
// null c it only checks, which is how ValidEntry uses it.
bool gxOutlineCache::Decode(const uint8_t* p, uint32_t room, gxSlotCopy* c) const {
  if (room < 16) return false;
  const uint32_t tag = gx_LoadLE32(p);
  if (tag == GX_TAG_COMPOSITE) {
    const uint32_t parts = gx_LoadLE32(p + 12);
    // The part count is limited before it is multiplied, so the size computation cannot wrap.
    if (parts > gxSlotCopy::kMaxParts || Align(16 + gxCompositePart::kBytes * parts, 8) > room) return false;
    if (c) {
      c->format = tag;
      c->advanceX = int32_t(gx_LoadLE32(p + 4));
      c->advanceY = int32_t(gx_LoadLE32(p + 8));
      c->nParts = parts;
      for (uint32_t i = 0; i < parts; ++i) c->parts[i] = gxCompositePart::Read(p + 16 + gxCompositePart::kBytes * i);
      c->nContours = c->nPoints = 0;
    }
    return true;
  }
  if (tag != GX_TAG_OUTLINE) return false;
  if (room < 24) return false;
  const int contours = int16_t(Load16(p + 12));
  const int points = int16_t(Load16(p + 14));
  if (contours < 0 || points < 0 || contours > gxSlotCopy::kMaxContours || points > gxSlotCopy::kMaxPoints)
    return false;
  if (OutlineEntryBytes(m_compact, contours, points) > room) return false;
  if (contours == 0 && points != 0) return false;
  const uint8_t* ends = p + 20 + (m_compact ? 4 : 8) * points;
  int previous = -1;
  // Contour ends must rise strictly and the last must be the last point. For 10 points, 3 and 9
  // pass; 3 and 8 fail, as do 9 and 9.
  for (int i = 0; i < contours; ++i) {
    const int end = int16_t(Load16(ends + 2 * i));
    if (end <= previous || end >= points) return false;
    previous = end;
  }
  if (contours > 0 && previous != points - 1) return false;
  // The copy is first written after all checks, so a rejected entry leaves it unchanged.
  if (!c) return true;
  c->format = tag;
  c->advanceX = int32_t(gx_LoadLE32(p + 4));
  c->advanceY = int32_t(gx_LoadLE32(p + 8));
  c->nContours = int16_t(contours);
  c->nPoints = int16_t(points);
  c->flags = contours ? int32_t(gx_LoadLE32(p + 16)) : 0;
  c->nParts = 0;
  const uint8_t* q = p + 20;
  for (int i = 0; i < 2 * points; ++i) {
    if (m_compact) {
      c->points[i] = int16_t(Load16(q));
      q += 2;
    } else {
      c->points[i] = int32_t(gx_LoadLE32(q));
      q += 4;
    }
  }
  for (int i = 0; i < contours; ++i, q += 2) c->contours[i] = short(Load16(q));
  for (int i = 0; i < points; ++i) c->tags[i] = char(*q++);
  return true;
}

bool gxOutlineCache::ValidEntry(const uint8_t* entry, uint32_t room) const { return Decode(entry, room, nullptr); }

bool gxOutlineCache::Fetch(uint32_t glyphIndex, gxSlotCopy* copy, int option) {
  const int32_t slot = Find(Key(glyphIndex, option));
  if (slot < 0) return false;
  // Remembered on a key match, even if decoding then fails; the value is saved in the file header.
  m_lastSlot = uint16_t(slot);
  const uint32_t off = m_hashValues[slot];
  return off < m_dataSize && Decode(m_data + off, m_dataSize - off, copy);
}

void gxOutlineCache::Save(gxCacheFile* file) const {
  if (!file || !m_block) return;
  // The old file goes first and a failed write is deleted too, so no partial image remains for the
  // next Init.
  file->Delete(m_kind);
  if (!file->Open(1, m_kind)) return;
  const bool ok = file->WriteField(m_blockBytes, 4) && file->WriteField(m_compact, 1) &&
                  file->WriteField(m_n, 2) && file->WriteField(m_ringCount, 2) &&
                  file->WriteField(uint32_t(m_ringIndex), 2) && file->WriteField(m_carried, 4) &&
                  file->WriteField(m_lastSlot, 2) && file->WriteField(m_spare, 2) && WriteImage(file);
  file->Close();
  if (!ok) file->Delete(m_kind);
}

// ----------------------------------------------------------- bitmap cache

uint32_t gxBitmapCache::EntryBytes(bool packed, int width, int rows) {
  // Rows are stored without pitch padding, and packed rows use half a byte per pixel, rounded up.
  // A 13 by 10 glyph takes 12 + 70 = 82, rounded to 84, packed, and 142, rounded to 144,
  // otherwise.
  return Align(12 + uint32_t(rows) * (packed ? (uint32_t(width) + 1) / 2 : uint32_t(width)), 4);
}

// Up to 30 probes spaced m_n / 19 apart. With 100 slots the step is 5, so key 203 tries 3, 8, 13
// and so on, and returns to 3 at the 21st probe. Below 19 slots the step is 0 and one probe is all
// there is.
uint32_t gxBitmapCache::Probe(uint32_t key, int i, uint32_t* slot) const {
  if (i > 29) return 0;
  const uint64_t step = m_n / 19;
  if (i > 0 && step == 0) return 0;
  *slot = uint32_t((uint64_t(key % m_n) + step * uint64_t(i)) % m_n);
  return 1;
}

// Frees just the decoded copies; the block was handed in by the caller of Init and is not released
// here.
gxBitmapCache::~gxBitmapCache() { gx_Free(m_decodedMemory); }

void gxBitmapCache::Init(const gxCacheSettings& s, uint8_t* block, gxCacheFile* file) {
  gx_Free(m_decodedMemory);
  m_decodedMemory = nullptr;
  m_decodedSlots = nullptr;
  m_decoded = nullptr;
  m_decodedBytes = m_decodedMask = 0;
  // Only the size of the decoded ring is fixed here, a quarter of the bitmap bytes in multiples of
  // 16 (100000 gives 24992). FetchPixels allocates it when first needed.
  m_decodedWanted = s.bitmapBytes >= 16384 ? (s.bitmapBytes / 4) & ~15u : 0;
  m_packed = s.bitmapPacked;
  m_smallBytes = s.bitmapSmallTableBytes;
  m_smallCount = s.bitmapSmallCount;
  m_smallLimit = s.bitmapSmallLimit;
  // Bytes of a square glyph one pixel above the limit, rounded to four: a limit of 24 gives 625,
  // rounded to 628, and 316 when packed.
  uint32_t glyphBytes = ((uint32_t(m_smallLimit) + 1) * (uint32_t(m_smallLimit) + 1) + 3) & ~3u;
  if (m_packed) glyphBytes = ((glyphBytes / 2) + 3) & ~3u;
  const uint32_t usable = s.bitmapBytes > m_smallBytes ? s.bitmapBytes - m_smallBytes : 0;
  const uint32_t q = usable / (glyphBytes + 30);
  Layout(block, s.bitmapBytes, q > 0 ? q - 1 : 0, m_smallBytes, 1);
  uint8_t header[64];
  if (!file || !file->HasData(GX_CACHE_BITMAP) || !file->Read(GX_CACHE_BITMAP, header, 64) ||
      !file->Read(GX_CACHE_BITMAP, block, -int32_t(m_blockBytes)) || !LoadBlock(header, block, m_blockBytes))
    Clear();
  ClearDecoded();
}

bool gxBitmapCache::TakeDecodedMemory() {
  const uint32_t ring = m_decodedWanted;
  // Cleared before the allocation, so a failure is not retried on each fetch; fetches then decode
  // into the caller's buffer until the next Init.
  m_decodedWanted = 0;
  // A slot for every 128 bytes of copies or fewer (a 16-pixel glyph takes
  // about 300).
  uint32_t slots = 64;
  while (slots * 2 * 128 <= ring) slots *= 2;
  // One allocation holds the slots and, behind them, the ring. The slot count is a power of two so
  // that count - 1 works as a mask: a ring of 24992 bytes gets 128 slots.
  m_decodedMemory = static_cast<uint8_t*>(gx_Alloc(sizeof(DecodedSlot) * slots + ring));
  if (!m_decodedMemory) return false;
  m_decodedSlots = reinterpret_cast<DecodedSlot*>(m_decodedMemory);
  m_decoded = m_decodedMemory + sizeof(DecodedSlot) * slots;
  m_decodedBytes = ring;
  m_decodedMask = slots - 1;
  ClearDecoded();
  return true;
}

void gxBitmapCache::ClearDecoded() {
  m_decodedAt = 0;
  m_decodedEnd = 0;
  if (m_decodedSlots)
    for (uint32_t i = 0; i <= m_decodedMask; ++i) m_decodedSlots[i] = {kEmpty, 0, 0};
}

// Called by the ring when a key leaves the hash. Without it FetchPixels would go on returning the
// decoded copy of a glyph that is no longer cached. Several keys share a slot, hence the
// comparison.
void gxBitmapCache::Unhashed(uint32_t key) {
  if (!m_decodedSlots) return;
  DecodedSlot& d = m_decodedSlots[DecodedIndex(key)];
  if (d.key == key) d.key = kEmpty;
}

bool gxBitmapCache::LoadBlock(const uint8_t header[64], const uint8_t* data, uint32_t bytes) {
  uint32_t f[8];
  static const int kSizes[8] = {4, 1, 4, 2, 2, 2, 2, 4};
  bool ok = bytes == m_blockBytes && gxCacheFile::DecodeHeader(header, kSizes, 8, f);
  // These settings determine the layout of the block, so a file saved under different ones cannot
  // be used.
  ok = ok && f[0] == m_blockBytes && f[1] == m_packed && f[2] == m_smallBytes && f[3] == m_smallCount &&
       f[4] == m_smallLimit;
  if (ok) {
    if (data != m_block) std::memcpy(m_block, data, bytes);
    MarkLoaded();
    m_ringCount = f[5];
    m_ringIndex = int16_t(f[6]);
    m_carried = f[7];
    ok = Validate();
  }
  if (!ok) Clear();
  // Decoded copies were made from the previous contents, so they are dropped whether or not the
  // load succeeded.
  ClearDecoded();
  return ok;
}

bool gxBitmapCache::ValidEntry(const uint8_t* p, uint32_t room) const {
  if (room < 12) return false;
  const uint32_t width = Load16(p), rows = Load16(p + 2), pitch = Load16(p + 4);
  // Cached glyphs are below 25 pixels; synthetic bold and italic widen
  // them a little, never to these bounds.
  if (width > 256 || rows > 256 || pitch < width || pitch > 264) return false;
  return EntryBytes(m_packed, int(width), int(rows)) <= room;
}

gxGlyphBitmap gxBitmapCache::Header(const uint8_t* p) {
  gxGlyphBitmap b;
  b.width = Load16(p);
  b.rows = Load16(p + 2);
  b.pitch = Load16(p + 4);
  b.advance = Load16(p + 6);
  b.top = int16_t(Load16(p + 8));
  b.left = int16_t(Load16(p + 10));
  return b;
}

// Writes rows times pitch bytes to out; callers make sure that they fit and that ValidEntry has
// accepted the entry.
void gxBitmapCache::Decode(const uint8_t* p, const gxGlyphBitmap& b, uint8_t* out) const {
  const uint8_t* q = p + 12;
  for (uint32_t y = 0; y < b.rows; ++y) {
    uint8_t* row = out + size_t(y) * b.pitch;
    if (m_packed) {
      // Two pixels a byte, the first in the high nibble: n becomes n x 16,
      // 15 becomes 255.
      const uint32_t pairs = b.width / 2;
      for (uint32_t x = 0; x < pairs; ++x) {
        // Byte 0x3F becomes the pixels 0x30 and 0xFF.
        const uint32_t hi = q[x] & 0xf0u, lo = (q[x] & 0x0fu) << 4;
        row[2 * x] = uint8_t(hi | (hi == 0xf0u ? 0x0fu : 0u));
        row[2 * x + 1] = uint8_t(lo | (lo == 0xf0u ? 0x0fu : 0u));
      }
      // An odd width leaves its last pixel alone in a high nibble, and the low one is ignored.
      if (b.width & 1) {
        const uint32_t hi = q[pairs] & 0xf0u;
        row[b.width - 1] = uint8_t(hi | (hi == 0xf0u ? 0x0fu : 0u));
      }
      q += (b.width + 1) / 2;
    } else {
      std::memcpy(row, q, b.width);
      q += b.width;
    }
    std::memset(row + b.width, 0, b.pitch - b.width);
  }
}

bool gxBitmapCache::Fetch(gxGlyphBitmap* h, uint8_t* buffer, uint32_t bufferBytes, int32_t slot) const {
  if (slot < 0 || uint32_t(slot) >= m_n || KeyAt(uint32_t(slot)) == kEmpty) return false;
  const uint32_t off = m_hashValues[slot];
  if (off >= m_dataSize || !ValidEntry(m_data + off, m_dataSize - off)) return false;
  const uint8_t* p = m_data + off;
  const gxGlyphBitmap b = Header(p);
  // Multiplied in 64 bits and checked before decoding, so a buffer that is too small is left
  // untouched.
  if (uint64_t(b.pitch) * b.rows > bufferBytes) return false;
  Decode(p, b, buffer);
  *h = b;
  return true;
}

// Returns either the caller's buffer or a pointer into the decoded ring. The latter holds only
// until later copies overwrite it, or until the ring is freed by Init.
const uint8_t* gxBitmapCache::FetchPixels(uint32_t key, gxGlyphBitmap* h, uint8_t* buffer, uint32_t bufferBytes) {
  if (key == kEmpty) return nullptr;
  DecodedSlot* d = m_decodedSlots ? &m_decodedSlots[DecodedIndex(key)] : nullptr;
  // m_decodedEnd counts all ring bytes handed out or skipped, and position is its value when the
  // copy was made. In a ring of 1024 bytes a copy from position 0 is whole while the count is at
  // most 1024; at 1040 its start has been overwritten.
  if (d && d->key == key && m_decodedEnd - d->position <= m_decodedBytes) {
    const uint8_t* copy = m_decoded + d->offset;
    std::memcpy(h, copy, sizeof *h);
    return copy + 16;
  }
  const int32_t slot = Find(key);
  if (slot < 0) return nullptr;
  const uint32_t off = m_hashValues[slot];
  if (off >= m_dataSize || !ValidEntry(m_data + off, m_dataSize - off)) return nullptr;
  const uint8_t* p = m_data + off;
  const gxGlyphBitmap b = Header(p);
  // Sixteen bytes are set aside for the header, and rounding keeps the next copy on a multiple of
  // 16. A 16 by 16 glyph takes 272.
  const uint32_t bytes = Align(16 + uint32_t(b.pitch) * b.rows, 16);
  if (!d && m_decodedWanted && TakeDecodedMemory()) d = &m_decodedSlots[DecodedIndex(key)];
  // A glyph above a sixteenth of the ring would push out too many others, so it goes to the
  // caller's buffer, as do all glyphs when there is no ring.
  if (!d || bytes > m_decodedBytes / 16) {
    if (uint64_t(b.pitch) * b.rows > bufferBytes) return nullptr;
    Decode(p, b, buffer);
    *h = b;
    return buffer;
  }
  if (m_decodedAt + bytes > m_decodedBytes) {
    // Not across the end: the rest of the ring is skipped.
    m_decodedEnd += m_decodedBytes - m_decodedAt;
    m_decodedAt = 0;
  }
  uint8_t* copy = m_decoded + m_decodedAt;
  std::memcpy(copy, &b, sizeof b);
  Decode(p, b, copy + 16);
  *d = {key, m_decodedAt, m_decodedEnd};
  m_decodedAt += bytes;
  m_decodedEnd += bytes;
  *h = b;
  return copy + 16;
}

bool gxBitmapCache::Store(uint32_t key, const gxGlyphBitmap& b, const uint8_t* pixels) {
  // The same bounds as in ValidEntry, so that an entry accepted here can also be fetched.
  if (m_n == 0 || b.width > 256 || b.rows > 256 || b.pitch < b.width || b.pitch > 264) return false;
  if (Find(key) >= 0) return true;
  const uint32_t size = EntryBytes(m_packed, b.width, b.rows);
  uint8_t* p = Reserve(key, size);
  if (!p) return false;
  // Needed for packed entries, whose nibbles are ORed into place below.
  std::memset(p, 0, size);
  Store16(p, b.width);
  Store16(p + 2, b.rows);
  Store16(p + 4, b.pitch);
  Store16(p + 6, b.advance);
  Store16(p + 8, uint16_t(b.top));
  Store16(p + 10, uint16_t(b.left));
  uint8_t* q = p + 12;
  for (uint32_t y = 0; y < b.rows; ++y) {
    const uint8_t* row = pixels + size_t(y) * b.pitch;
    if (m_packed) {
      // Keeps the upper four bits of each pixel: 0x3A and 0xFF share the byte 0x3F and come back
      // as 0x30 and 0xFF.
      for (uint32_t x = 0; x < b.width; ++x) q[x >> 1] |= (x & 1) ? (row[x] >> 4) : (row[x] >> 4) << 4;
      q += (b.width + 1) / 2;
    } else {
      std::memcpy(q, row, b.width);
      q += b.width;
    }
  }
  return true;
}

void gxBitmapCache::Save(gxCacheFile* file) const {
  if (!file || !m_block) return;
  file->Delete(GX_CACHE_BITMAP);
  if (!file->Open(1, GX_CACHE_BITMAP)) return;
  // The fields must stay in the order and widths of kSizes in LoadBlock, with the block image
  // last.
  const bool ok = file->WriteField(m_blockBytes, 4) && file->WriteField(m_packed, 1) &&
                  file->WriteField(m_smallBytes, 4) && file->WriteField(m_smallCount, 2) &&
                  file->WriteField(m_smallLimit, 2) && file->WriteField(m_ringCount, 2) &&
                  file->WriteField(uint32_t(m_ringIndex), 2) && file->WriteField(m_carried, 4) &&
                  WriteImage(file);
  file->Close();
  if (!ok) file->Delete(GX_CACHE_BITMAP);
}

// ------------------------------------------------------------ index cache

void gxCharIndexCache::Init(uint32_t bytes, uint8_t* block) {
  // An entry takes 12 bytes: key, value and two 16-bit links. One entry's worth is held back for
  // the additional key, so 1200 bytes give 99 entries using 1192.
  uint32_t n = bytes >= 24 ? bytes / 12 - 1 : 0;
  // Keeps every slot and position number below 0xFFFF, the mark for no link.
  if (n > 0xFFFE) n = 0xFFFE;
  m_n = n;
  m_keys = reinterpret_cast<uint32_t*>(block);
  m_values = m_keys + (n + 1);
  m_slotToRing = reinterpret_cast<uint16_t*>(m_values + n);
  m_ringToSlot = m_slotToRing + n;
  for (uint32_t i = 0; i <= n; ++i) m_keys[i] = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < n; ++i) m_slotToRing[i] = m_ringToSlot[i] = kNone, m_values[i] = 0;
  // The cursor moves before it is used, so starting at the last position makes the first store
  // land on 0.
  m_cursor = n ? uint16_t(n - 1) : 0;
}

// Later probes OR shifted bits of m_n into the character. With 99 slots and file key 0, character
// 65 tries 65 first, then 65 | 49 = 113, which is slot 14. Once m_n >> i is 0 the first slot
// repeats.
uint32_t gxCharIndexCache::Probe(uint32_t fileKey, uint32_t character, int i) const {
  const uint32_t low = i == 0 ? character : (character | (m_n >> i)) & 0xFFFF;
  return (low | fileKey << 16) % m_n;
}

// Returns a ring position, the index into m_values, and not the glyph index itself. Characters
// above 0xFFFF would run into the file key's bits.
uint16_t gxCharIndexCache::Lookup(uint32_t fileKey, uint32_t character) const {
  if (m_n == 0 || character > 0xFFFF) return kNone;
  const uint32_t key = character | fileKey << 16;
  for (int i = 0; i < 16; ++i) {
    const uint32_t slot = Probe(fileKey, character, i);
    if (m_keys[slot] == key) return m_slotToRing[slot];
  }
  return kNone;
}

bool gxCharIndexCache::Store(uint32_t character, uint32_t glyphIndex) {
  if (m_n == 0 || character > 0xFFFF) return false;
  // Built from m_face, so a later Lookup finds the entry only when given the same value as its
  // file key.
  const uint32_t key = character | m_face << 16;
  // This key is the mark of an empty slot.
  if (key == 0xFFFFFFFFu) return false;
  const uint16_t position = TakeRingPosition(key, m_n, m_keys, m_slotToRing, m_ringToSlot, &m_cursor,
                                             [&](int i) { return Probe(m_face, character, i); });
  // Also false when the character is already present; its old value stays.
  if (position == kNone) return false;
  m_values[position] = glyphIndex;
  return true;
}

// ---------------------------------------------------------- advance cache

void gxCacheFile::TruncateAdvanceFile() {
  // Opening in mode 1 leaves an empty file, which HasData reports as no data.
  if (Open(1, GX_CACHE_ADVANCE)) Close();
}

gxAdvanceCache::~gxAdvanceCache() { gx_Free(m_block); }

void gxAdvanceCache::ClearLinks() {
  for (uint32_t i = 0; i <= m_n; ++i) m_keys[i] = 0xFFFFFFFFu;
  for (uint32_t i = 0; i < m_n; ++i) m_slotToRing[i] = m_ringToSlot[i] = kNone;
}

bool gxAdvanceCache::Init(uint32_t bytes, gxCacheFile* file) {
  gx_Free(m_block);
  m_block = nullptr;
  m_n = 0;
  // An entry takes 20 bytes: key, two 16-bit links and a 12-byte record. With one held back, 4000
  // bytes give 199 entries using 3984.
  uint32_t n = bytes >= 40 ? bytes / 20 - 1 : 0;
  if (n > 0xFFFE) n = 0xFFFE;
  if (n == 0) return false;
  m_block = static_cast<uint8_t*>(gx_Alloc(bytes));
  if (!m_block) return false;
  std::memset(m_block, 0, bytes);
  m_bytes = bytes;
  m_n = n;
  m_keys = reinterpret_cast<uint32_t*>(m_block);
  m_slotToRing = reinterpret_cast<uint16_t*>(m_keys + (n + 1));
  m_ringToSlot = m_slotToRing + n;
  m_records = reinterpret_cast<uint8_t*>(m_ringToSlot + n);
  m_cursor = uint16_t(n - 1);
  ClearLinks();
  uint8_t header[16];
  if (file && file->HasData(GX_CACHE_ADVANCE) && file->Read(GX_CACHE_ADVANCE, header, 16)) {
    // Read into a separate buffer, so a failed or rejected read leaves the fresh block unchanged.
    uint8_t* data = static_cast<uint8_t*>(gx_Alloc(bytes));
    if (data && file->Read(GX_CACHE_ADVANCE, data, -int32_t(bytes))) LoadBlock(header, data, bytes);
    gx_Free(data);
  }
  ClearLinks();
  return true;
}

bool gxAdvanceCache::LoadBlock(const uint8_t header[16], const uint8_t* data, uint32_t bytes) {
  static const int kSizes[2] = {4, 2};
  uint32_t values[2];
  bool taken = false;
  // The cursor indexes the ring, so one from the file must lie below m_n.
  if (m_block && gxCacheFile::DecodeHeader(header, kSizes, 2, values) && values[0] == m_bytes && bytes == m_bytes &&
      values[1] < m_n) {
    std::memcpy(m_block, data, m_bytes);
    m_cursor = uint16_t(values[1]);
    taken = true;
  }
  // Links are reset even after a successful load, so Lookup finds nothing until Store adds it
  // again; the cursor does carry over.
  if (m_block) ClearLinks();
  return taken;
}

// The same probing as in gxCharIndexCache, with the upper half of the key kept as it is.
uint32_t gxAdvanceCache::Slot(uint32_t key, int i) const {
  const uint32_t character = key & 0xffff;
  const uint32_t low = i == 0 ? character : (character | (m_n >> i)) & 0xffff;
  return (low | (key & 0xffff0000u)) % m_n;
}

bool gxAdvanceCache::Lookup(uint32_t character, uint32_t out[3]) const {
  if (m_n == 0 || character > 0xffff) return false;
  const uint32_t key = Key(character);
  for (int i = 0; i < 16; ++i) {
    const uint32_t slot = Slot(key, i);
    // A matching key without a ring position has no record to read, so the search goes on.
    if (m_keys[slot] != key || m_slotToRing[slot] == kNone) continue;
    const uint8_t* r = m_records + size_t(m_slotToRing[slot]) * 12;
    for (int k = 0; k < 3; ++k) out[k] = gx_LoadLE32(r + 4 * k);
    return true;
  }
  return false;
}

bool gxAdvanceCache::Store(uint32_t character, uint32_t a, uint32_t b, uint32_t c) {
  if (m_n == 0 || character > 0xffff) return false;
  const uint32_t key = Key(character);
  if (key == 0xFFFFFFFFu) return false;
  // The record belongs to the ring position, not to the hash slot, so it can be written only once
  // the position is known.
  const uint16_t position = TakeRingPosition(key, m_n, m_keys, m_slotToRing, m_ringToSlot, &m_cursor,
                                             [&](int i) { return Slot(key, i); });
  if (position == kNone) return false;
  uint8_t* r = m_records + size_t(position) * 12;
  gx_StoreLE32(r, a);
  gx_StoreLE32(r + 4, b);
  gx_StoreLE32(r + 8, c);
  return true;
}

void gxAdvanceCache::Save(gxCacheFile* file) const {
  if (!file || !m_block) return;
  file->Delete(GX_CACHE_ADVANCE);
  if (!file->Open(1, GX_CACHE_ADVANCE)) return;
  const bool ok = file->WriteField(m_bytes, 4) && file->WriteField(m_cursor, 2) && file->WriteBlock(m_block, m_bytes);
  file->Close();
  // A failed write leaves an empty file instead of a partial one, and the next Init then starts
  // without it.
  if (!ok) file->TruncateAdvanceFile();
}
