// The glyph store's caches over one memory block: hinted and unhinted
// outlines and small 8-bit bitmaps (packed to 4 bits), each a ring of
// entries in a data area with an open-addressed hash, and the cache files
// that keep them between runs. Loaded blocks are outside data: every entry
// is checked before use and a file that fails is dropped. The bitmap cache
// also keeps decoded 8-bit copies of the bitmaps fetched lately, in memory
// of its own. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IFile;
struct gxCacheSettings;

enum gxCacheKind { GX_CACHE_OUTLINE = 0, GX_CACHE_BITMAP = 1, GX_CACHE_ADVANCE = 3, GX_CACHE_UNHINTED = 4 };
const char* gx_CacheFileName(int kind);

// The cache files: one open file at a time.
class gxCacheFile {
 public:
  ~gxCacheFile() { Close(); }
  // Mode 0 "rb+", 1 "wb+"; false for another mode or when it cannot open.
  bool Open(int mode, int kind);
  void Close();
  bool HasData(int kind);
  // n >= 0: n bytes from the start; n < 0: the last -n bytes. True when all
  // of them were read.
  bool Read(int kind, void* buffer, int32_t n);
  // One 8-byte header field: the value's low `size` bytes, zeros up to
  // byte 5, then 0D 0A.
  bool WriteField(uint32_t value, int size);
  bool WriteBlock(const void* block, uint32_t bytes);
  bool WriteZeros(uint32_t bytes);
  // `bytes` bytes of the value.
  bool WriteFill(uint8_t value, uint32_t bytes);
  void Delete(int kind);
  // Leaves an empty advance file ("wb+" opened and closed).
  void TruncateAdvanceFile();
  // The 8 bytes of a header field.
  static void EncodeField(uint32_t value, int size, uint8_t out[8]);
  // The value of a header field; false when its form is wrong.
  static bool DecodeField(const uint8_t in[8], int size, uint32_t* value);
  // `count` fields of the given sizes; false when one is malformed.
  static bool DecodeHeader(const uint8_t* header, const int* sizes, int count, uint32_t* values);

 private:
  IFile* m_file = nullptr;
};

// One composite part, 30 bytes in an entry: index (32), flags (16), arg1,
// arg2 (32 each), transform xx, xy, yx, yy (16.16, 32 each).
struct gxCompositePart {
  static constexpr uint32_t kBytes = 30;
  int32_t index;
  uint16_t flags;
  int32_t arg1, arg2;
  int32_t xx, xy, yx, yy;
  void Write(uint8_t* out) const;
  static gxCompositePart Read(const uint8_t* in);
};

// The store's copy of a glyph: our own record around an FT-style outline
// whose arrays point into its fixed buffers.
struct gxSlotCopy {
  static constexpr int kMaxPoints = 600;
  static constexpr int kMaxContours = 50;
  static constexpr int kMaxParts = 6;
  uint32_t format;        // 'outl', 'comp' or another tag
  int32_t advanceX;       // 26.6
  int32_t advanceY;
  int16_t nContours;
  int16_t nPoints;
  int32_t flags;
  long points[kMaxPoints * 2];  // x, y pairs (FT_Vector layout)
  char tags[kMaxPoints];
  short contours[kMaxContours];
  uint32_t nParts;
  gxCompositePart parts[kMaxParts];
};

constexpr uint32_t GX_TAG_OUTLINE = 0x6f75746c;    // 'outl'
constexpr uint32_t GX_TAG_COMPOSITE = 0x636f6d70;  // 'comp'

// A ring of entries with a hash, over a part of the cache memory.
class gxRingCache {
 public:
  // Empty slots hold this key.
  static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
  uint32_t EntryCount() const { return m_n; }
  uint32_t DataSize() const { return m_dataSize; }
  uint32_t RingCount() const { return m_ringCount; }
  int32_t RingIndex() const { return m_ringIndex; }
  uint32_t Carried() const { return m_carried; }
  uint32_t UsedBytes() const;

 protected:
  // Lays out the arrays over the block (order 0: outline caches, 1: bitmap).
  void Layout(uint8_t* block, uint32_t blockBytes, uint32_t n, uint32_t reservedBytes, int order);
  void Clear();
  // The hash slot holding the key, or -1.
  int32_t Find(uint32_t key) const;
  // Room for an entry of `size` bytes under the key: its data pointer, or
  // null when it cannot be stored.
  uint8_t* Reserve(uint32_t key, uint32_t size);
  // Checks the ring state and every hash entry after a load; false drops.
  bool Validate() const;
  // The whole block as a loaded or freshly cleared block holds it: every
  // ring position and data byte past the marks below is written as zero.
  bool WriteImage(gxCacheFile* file) const;
  // A loaded block is used whole.
  void MarkLoaded() {
    m_ringHigh = m_n;
    m_dataHigh = m_dataSize;
    m_hashReady = ~uint64_t(0);
  }
  // The key in a hash slot, empty while its chunk has not been written (a
  // slot's value is read only where its key is found).
  uint32_t KeyAt(uint32_t slot) const { return Ready(slot) ? m_hashKeys[slot] : kEmpty; }
  virtual bool ValidEntry(const uint8_t* entry, uint32_t room) const = 0;
  virtual uint32_t Probe(uint32_t key, int i, uint32_t* slot) const = 0;  // 0: no more probes
  // The key is no longer found: its entry was evicted, or its hash slot
  // was taken by another key.
  virtual void Unhashed(uint32_t /*key*/) {}

  uint8_t* m_block = nullptr;
  uint32_t m_blockBytes = 0;
  uint32_t m_n = 0;
  uint32_t* m_ringKeys = nullptr;
  uint32_t* m_hashKeys = nullptr;
  uint32_t* m_hashValues = nullptr;
  uint32_t* m_ringOffsets = nullptr;
  uint16_t* m_ringSizes = nullptr;
  uint8_t* m_data = nullptr;
  uint32_t m_dataSize = 0;
  uint32_t m_ringCount = 0;
  int32_t m_ringIndex = -1;
  uint32_t m_carried = 0;
  // Clearing writes nothing: the ring arrays from position
  // m_ringHigh on and the data area from byte m_dataHigh on are zero in the
  // block's image without being written (a large cache that is never
  // filled never touches its memory). Nothing reads past these marks: ring
  // positions beyond the ring count and data outside the ring's entries are
  // never looked at, and each entry is cleared when it is reserved.
  uint32_t m_ringHigh = 0;
  uint32_t m_dataHigh = 0;
  // The hash arrays are cleared a chunk of 2^m_chunkShift slots at a time,
  // when a slot of the chunk is first written (at most 64 chunks): a chunk
  // whose bit is clear holds empty slots whatever its memory holds, and the
  // block's image has it cleared.
  uint32_t m_chunkShift = 10;
  uint64_t m_hashReady = 0;

 private:
  bool Ready(uint32_t slot) const { return (m_hashReady >> (slot >> m_chunkShift)) & 1u; }
  // Clears the chunk of the slot unless it is written already.
  void Prepare(uint32_t slot);
  // Moves the marks over what a reservation wrote: the ring positions in
  // use and the data up to `dataEnd`.
  void Written(uint32_t dataEnd) {
    if (m_ringCount > m_ringHigh) m_ringHigh = m_ringCount;
    if (dataEnd > m_dataHigh) m_dataHigh = dataEnd;
  }
  void Unhash(uint32_t key, uint32_t offset);
  void Hash(uint32_t key, uint32_t offset);
};

class gxOutlineCache final : public gxRingCache {
 public:
  // Over `block` (the settings' bytes for its kind); loads its file when a
  // cache file is given.
  void Init(const gxCacheSettings& settings, int kind, uint8_t* block, gxCacheFile* file);
  static uint32_t BlockBytes(const gxCacheSettings& settings, int kind);
  void SelectFace(uint32_t fileKey, uint32_t pixelSize) {
    m_face = fileKey;
    m_size = m_kind == GX_CACHE_UNHINTED ? 0 : pixelSize;
  }
  uint32_t Key(uint32_t glyphIndex, int option) const {
    return ((m_face + uint32_t(option)) & 0xff) << 24 | (m_size & 0xff) << 16 | (glyphIndex & 0xffff);
  }
  // Stores an outline glyph (refused when it does not fit the slot copy or
  // the compact 16-bit form); false when nothing was stored.
  bool Store(uint32_t glyphIndex, const gxSlotCopy& glyph, int option);
  bool Fetch(uint32_t glyphIndex, gxSlotCopy* copy, int option);
  // Takes a file's 64 header bytes and its block (`data`, `bytes` long;
  // may be the cache's own block): true when the header matches this
  // configuration and the ring and every entry check out, else the cache
  // is cleared (empty) and false.
  bool LoadBlock(const uint8_t header[64], const uint8_t* data, uint32_t bytes);
  void Save(gxCacheFile* file) const;
  // Entry bytes of an outline with c contours and p points.
  static uint32_t OutlineEntryBytes(bool compact, int contours, int points);
  int Kind() const { return m_kind; }

 protected:
  bool ValidEntry(const uint8_t* entry, uint32_t room) const override;
  uint32_t Probe(uint32_t key, int i, uint32_t* slot) const override;

 private:
  bool Decode(const uint8_t* entry, uint32_t room, gxSlotCopy* copy) const;
  uint8_t m_compact = 0;
  uint16_t m_lastSlot = 0;
  uint16_t m_spare = 0;
  uint32_t m_face = 0;
  uint32_t m_size = 0;
  int m_kind = GX_CACHE_OUTLINE;
};

// The 12-byte bitmap header; pixels follow in the caller's buffer.
struct gxGlyphBitmap {
  uint16_t width;
  uint16_t rows;
  uint16_t pitch;
  uint16_t advance;
  int16_t top;
  int16_t left;
};

class gxBitmapCache final : public gxRingCache {
 public:
  gxBitmapCache() = default;
  gxBitmapCache(const gxBitmapCache&) = delete;
  gxBitmapCache& operator=(const gxBitmapCache&) = delete;
  ~gxBitmapCache();
  // The decoded copies (see FetchPixels) take a quarter of the block's
  // bytes from the engine heap at the first copy, or none for a block below
  // 16 KiB or when the heap refuses.
  void Init(const gxCacheSettings& settings, uint8_t* block, gxCacheFile* file);
  void SelectFace(uint32_t fileKey, uint32_t pixelSize) {
    m_face = uint8_t(fileKey);
    m_size = uint16_t(pixelSize);
  }
  uint32_t Key(uint32_t character, int option) const {
    return (uint32_t(m_face + option) & 0xff) << 24 | (uint32_t(m_size) & 0xff) << 16 | (character & 0xffff);
  }
  // The hash slot of a key, or -1.
  int32_t Lookup(uint32_t key) const { return Find(key); }
  // Fills the header and writes the pixels into `buffer` (bufferBytes long)
  // with the header's pitch; false when the entry does not fit it.
  bool Fetch(gxGlyphBitmap* header, uint8_t* buffer, uint32_t bufferBytes, int32_t slot) const;
  // The entry of the key as Fetch gives it: fills the header and returns
  // its 8-bit pixels (rows of the header's pitch, zeros past the width), or
  // null when the key is not found or the entry does not fit. The pixels
  // are the entry's decoded copy, made on the first fetch and used as it
  // is by the next ones while the cache holds the key and the copies' ring
  // has not come round to it; an entry too large for a copy (or a cache
  // without copies) is written into `buffer` instead. They stay as they
  // are until the next call.
  const uint8_t* FetchPixels(uint32_t key, gxGlyphBitmap* header, uint8_t* buffer, uint32_t bufferBytes);
  // Bytes of the decoded copies (their ring and table), 0 without them.
  uint32_t DecodedBytes() const { return m_decodedMemory ? m_decodedBytes + 16 * (m_decodedMask + 1) : 0; }
  bool Store(uint32_t key, const gxGlyphBitmap& header, const uint8_t* pixels);
  void Save(gxCacheFile* file) const;
  // As gxOutlineCache::LoadBlock.
  bool LoadBlock(const uint8_t header[64], const uint8_t* data, uint32_t bytes);
  static uint32_t EntryBytes(bool packed, int width, int rows);

 protected:
  bool ValidEntry(const uint8_t* entry, uint32_t room) const override;
  uint32_t Probe(uint32_t key, int i, uint32_t* slot) const override;
  void Unhashed(uint32_t key) override;

 private:
  // Decoded copies: a ring of bytes holding, 16-byte aligned and never
  // across its end, each copy's 12-byte header, 4 spare bytes and its
  // pixels; and a direct-mapped table from keys to the copies' places. A
  // place is the copy's position in all the bytes ever written into the
  // ring: the copy is whole while fewer than the ring's bytes were written
  // after its start.
  struct DecodedSlot {
    uint32_t key;
    uint32_t offset;    // in the ring
    uint64_t position;  // in all the bytes written
  };
  uint32_t DecodedIndex(uint32_t key) const { return ((key & 0xffff) ^ ((key >> 16) * 40503u)) & m_decodedMask; }
  // Allocates the copies' table and ring (once): false when the heap
  // refuses.
  bool TakeDecodedMemory();
  void ClearDecoded();
  // Writes the pixels of a valid entry into `out` with its pitch.
  void Decode(const uint8_t* entry, const gxGlyphBitmap& header, uint8_t* out) const;
  static gxGlyphBitmap Header(const uint8_t* entry);
  uint8_t* m_decodedMemory = nullptr;  // the table, then the ring
  DecodedSlot* m_decodedSlots = nullptr;
  uint8_t* m_decoded = nullptr;
  uint32_t m_decodedBytes = 0;
  uint32_t m_decodedMask = 0;
  uint32_t m_decodedWanted = 0;  // ring bytes still to take, 0 once taken or tried
  uint32_t m_decodedAt = 0;    // where the next copy goes in the ring
  uint64_t m_decodedEnd = 0;   // all the bytes written, as a position
  uint8_t m_packed = 0;
  uint32_t m_smallBytes = 0;
  uint16_t m_smallCount = 0;
  uint16_t m_smallLimit = 0;
  uint8_t m_face = 0;
  uint16_t m_size = 0;
};

// Character-to-glyph-index pairs in memory (no file): an open-addressed
// table of keys (character | file key << 16) linked both ways to a ring of
// glyph indexes; the oldest ring position gives way to a new pair.
class gxCharIndexCache {
 public:
  static constexpr uint16_t kNone = 0xFFFF;
  // Over `block` of `bytes` bytes (N = bytes / 12 - 1, at most 0xFFFE).
  void Init(uint32_t bytes, uint8_t* block);
  void SelectFace(uint32_t fileKey) { m_face = fileKey; }
  // The ring position of the pair, or kNone.
  uint16_t Lookup(uint32_t fileKey, uint32_t character) const;
  uint32_t Value(uint16_t position) const { return m_values[position]; }
  // Records the pair under the selected face; false when it is present or
  // cannot be placed (characters above 0xFFFF are never kept).
  bool Store(uint32_t character, uint32_t glyphIndex);
  uint32_t EntryCount() const { return m_n; }

 private:
  uint32_t Probe(uint32_t fileKey, uint32_t character, int i) const;
  uint32_t m_n = 0;
  uint32_t* m_keys = nullptr;
  uint16_t* m_slotToRing = nullptr;
  uint16_t* m_ringToSlot = nullptr;
  uint32_t* m_values = nullptr;
  uint16_t m_cursor = 0;
  uint32_t m_face = 0;
};

// Per-character option records (three 32-bit values) of the selected face,
// size and option, in memory of its own: an open-addressed table of keys
// linked both ways to a ring of records, as the index cache; kept in
// "ftglyphoptioncache.dat". Its keys do not survive a load (only the
// records and the ring cursor do).
class gxAdvanceCache {
 public:
  static constexpr uint16_t kNone = 0xFFFF;
  gxAdvanceCache() = default;
  gxAdvanceCache(const gxAdvanceCache&) = delete;
  gxAdvanceCache& operator=(const gxAdvanceCache&) = delete;
  ~gxAdvanceCache();

  // A block of `bytes` (N = bytes / 20 - 1, at most 0xFFFE) from the engine
  // heap, then the file's records when a cache file is given and its block
  // size matches; false without memory.
  bool Init(uint32_t bytes, gxCacheFile* file);
  void SelectFace(uint32_t fileKey, uint32_t pixelSize, int32_t option) {
    m_face = fileKey;
    m_size = pixelSize;
    m_option = option;
  }
  uint32_t Key(uint32_t character) const {
    return ((m_face + 2u * uint32_t(m_option)) & 0xff) << 24 | (m_size & 0xff) << 16 | (character & 0xffff);
  }
  // The record of the character under the selection; false when absent.
  bool Lookup(uint32_t character, uint32_t out[3]) const;
  // Records it, the oldest ring position giving way; false when it is
  // present, cannot be placed or the character is above 0xFFFF.
  bool Store(uint32_t character, uint32_t a, uint32_t b, uint32_t c);
  // Writes the file: header (block bytes 4, cursor 2), then the block; a
  // failed write leaves an empty file.
  void Save(gxCacheFile* file) const;
  // Takes a file's header and block; false (nothing taken) when the block
  // size differs. The keys and links are cleared either way.
  bool LoadBlock(const uint8_t header[16], const uint8_t* data, uint32_t bytes);

  uint32_t EntryCount() const { return m_n; }
  uint32_t BlockBytes() const { return m_bytes; }
  uint16_t Cursor() const { return m_cursor; }
  const uint8_t* Block() const { return m_block; }

 private:
  uint32_t Slot(uint32_t key, int i) const;
  void ClearLinks();
  uint8_t* m_block = nullptr;
  uint32_t m_bytes = 0;
  uint32_t m_n = 0;
  uint32_t* m_keys = nullptr;
  uint16_t* m_slotToRing = nullptr;
  uint16_t* m_ringToSlot = nullptr;
  uint8_t* m_records = nullptr;  // 12 bytes each, little-endian words
  uint16_t m_cursor = 0;
  uint32_t m_face = 0;
  uint32_t m_size = 0;
  int32_t m_option = 0;
};
