// The LZW decompressor shared by the GIF and LZW-image decoders. UI thread.
#include "graphics/images/gxLzwDecoder.h"

#include <algorithm>
#include <cstring>

#include "graphics/images/gxLzwTables.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwSeek.h"

namespace {

// Bytes a code may need: 7 bits of offset and 12 of code.
constexpr int32_t kCodeBytes = 3;
// Zero bytes kept behind the buffered data, so the 4-byte window never
// reads a byte of an earlier sub-block.
constexpr int32_t kPad = 4;
constexpr int32_t kMaxPush = gxLzwDecoder::kTableEntries - 1;

// The steps of the per-code loop are kept out of line in the source for
// reading, and inlined into it.
#define GX_LZW_INLINE inline __attribute__((always_inline))

// The next byte of the stream, or false at its end.
bool NextByte(IMemoryStream* stream, uint8_t* byte) {
  *byte = 0;
  return stream && fw_Succeeded(stream->ReadByte(byte));
}

}  // namespace

gxLzwDecoder::~gxLzwDecoder() { Release(); }

bool gxLzwDecoder::Acquire() {
  if (m_ready) return true;
  if (!m_block) {
    // The block buffer, then the length and first-index tables.
    const size_t bytes = kBlockBufferBytes + kTableEntries * (sizeof(uint16_t) + 1);
    m_block = static_cast<uint8_t*>(gx_TryAlloc(bytes));
    if (!m_block) return false;
    std::memset(m_block, 0, bytes);
    m_length = reinterpret_cast<uint16_t*>(m_block + kBlockBufferBytes);
    m_first = m_block + kBlockBufferBytes + kTableEntries * sizeof(uint16_t);
  }
  if (!TakeTables()) return false;
  m_ready = 1;
  return true;
}

bool gxLzwDecoder::TakeTables() {
  uint16_t** tables = gx_GetLzwTables(kTableEntries);
  if (!tables || !tables[0] || !tables[1] || !tables[2]) {
    m_suffix = m_prefix = m_stack = nullptr;
    return false;
  }
  m_suffix = tables[0];
  m_prefix = tables[1];
  m_stack = tables[2];
  const size_t bytes = sizeof(uint16_t) * kTableEntries;
  std::memset(m_suffix, 0, bytes);
  std::memset(m_prefix, 0, bytes);
  std::memset(m_stack, 0, bytes);
  return true;
}

void gxLzwDecoder::Release() {
  if (m_ready) gx_FreeLzwTables();
  m_ready = 0;
  m_suffix = m_prefix = m_stack = nullptr;
  gx_Free(m_block);
  m_block = nullptr;
  m_length = nullptr;
  m_first = nullptr;
  m_stream = nullptr;
  ClearBlock();
}

void gxLzwDecoder::ClearBlock() {
  m_byteIndex = 0;
  m_blockLength = 0;
  m_bitOffset = 0;
  m_dataEnded = 1;
  if (m_block) std::memset(m_block, 0, kPad);
}

bool gxLzwDecoder::Start(IMemoryStream* stream, int32_t minimumCodeSize, uint32_t colorMask, bool discard) {
  if (!m_ready || !m_block || !stream || minimumCodeSize < 0 || minimumCodeSize > kMaxMinimumCodeSize) return false;
  m_discard = discard ? 1 : 0;
  m_pending = 0;
  if (discard) {
    std::memset(m_length, 0, kTableEntries * sizeof(uint16_t));
    std::memset(m_first, 0, kTableEntries);
  }
  m_stream = stream;
  m_colorMask = colorMask;
  m_clearCode = 1 << minimumCodeSize;
  m_endCode = m_clearCode + 1;
  m_firstFree = m_nextFree = m_clearCode + 2;
  m_codeWidth = m_initialWidth = minimumCodeSize + 1;
  m_codeLimit = 1 << m_codeWidth;
  m_codeMask = static_cast<uint32_t>(m_codeLimit - 1);
  m_resume = 0;
  m_finished = 0;
  m_stopAfterString = 0;
  m_stackTop = m_stackIndex = 0;
  m_oldCode = m_firstChar = m_inCode = m_currentCode = 0;
  ClearBlock();
  m_dataEnded = 0;
  Refill();  // the first sub-block
  return true;
}

void gxLzwDecoder::Refill() {
  // Keep the unread bytes at the front.
  const int32_t kept = std::max(0, m_blockLength - m_byteIndex);
  if (kept > 0 && m_byteIndex > 0) std::memmove(m_block, m_block + m_byteIndex, static_cast<size_t>(kept));
  m_byteIndex = 0;
  m_blockLength = kept;
  uint8_t length = 0;
  if (!NextByte(m_stream, &length) || length == 0) {
    // The terminator, or a stream that ended without one.
    m_dataEnded = 1;
  } else {
    int32_t got = 0;
    m_stream->Read(m_block + kept, length, &got);
    got = std::clamp<int32_t>(got, 0, length);
    m_blockLength = kept + got;
    if (got < length) m_dataEnded = 1;
  }
  std::memset(m_block + m_blockLength, 0, kPad);
}

GX_LZW_INLINE int32_t gxLzwDecoder::ReadCode(bool firstAfterClear) {
  if (m_blockLength - m_byteIndex < kCodeBytes) return ReadCodeAtEdge(firstAfterClear);
  // Three buffered bytes hold any code.
  const uint8_t* p = m_block + m_byteIndex;
  const uint32_t window = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
  const int32_t code = static_cast<int32_t>((window >> m_bitOffset) & m_codeMask);
  const int32_t t = m_bitOffset + m_codeWidth;
  m_byteIndex += t >> 3;
  m_bitOffset = t & 7;
  return code;
}

int32_t gxLzwDecoder::ReadCodeAtEdge(bool firstAfterClear) {
  while (m_blockLength - m_byteIndex < kCodeBytes && !m_dataEnded) Refill();
  const int32_t available = (m_blockLength - m_byteIndex) * 8 - m_bitOffset;
  if (available < m_codeWidth) {
    // The data no longer holds this code.
    if (m_dialect == GX_LZW_IMAGE) {
      m_finished = 1;
      return m_endCode;
    }
    if (m_rowsDone < m_height - 1) {
      ++m_shortBlocks;
      const int32_t limit = firstAfterClear ? kShortBlockLimitFirstCode : kShortBlockLimit;
      if (m_shortBlocks > limit) m_error = GX_LZW_ERROR_SHORT_BLOCKS;
    }
  }
  // Bytes past the data are the zero padding.
  const uint8_t* p = m_block + m_byteIndex;
  const uint32_t window = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  const int32_t code = static_cast<int32_t>((window >> m_bitOffset) & m_codeMask);
  const int32_t t = m_bitOffset + m_codeWidth;
  m_byteIndex += t >> 3;
  m_bitOffset = t & 7;
  if (available < m_codeWidth) {
    // More was taken than there was: everything is used.
    m_byteIndex = m_blockLength;
    m_bitOffset = 0;
  }
  return code;
}

bool gxLzwDecoder::AfterClear(uint8_t* row, int32_t& x, int32_t width) {
  m_codeWidth = m_initialWidth;
  m_codeLimit = 1 << m_codeWidth;
  m_codeMask = static_cast<uint32_t>(m_codeLimit - 1);
  m_nextFree = m_firstFree;
  int32_t c;
  do {
    c = ReadCode(true);
    m_currentCode = c;
    if (m_error || m_finished) return false;
  } while (c == m_clearCode);
  if (c == m_endCode) {
    m_finished = 1;
    return false;
  }
  if (c >= m_nextFree && m_dialect == GX_LZW_GIF) c = 0;
  m_oldCode = c;
  m_firstChar = static_cast<int32_t>(static_cast<uint32_t>(c) & m_colorMask);
  m_stackTop = 0;
  m_pending = 0;
  m_resume = 1;
  if (!m_discard) row[x] = static_cast<uint8_t>(m_firstChar);
  ++x;
  if (x >= width) {
    if (m_dialect == GX_LZW_GIF && m_shortBlocks != 0) m_error = GX_LZW_ERROR_CLEAR_SHORT;
    return false;
  }
  return true;
}

GX_LZW_INLINE void gxLzwDecoder::Expand(int32_t c) {
  m_inCode = c;
  int32_t top = 0;
  if (c >= m_nextFree) {
    m_stack[top++] = static_cast<uint16_t>(m_firstChar);
    c = m_oldCode;
  }
  // Every code and table value is below 4096 (codes are masked to 12 bits,
  // the tables are cleared when taken), and pushes stop at 4095 entries.
  while (c >= m_firstFree && top < kMaxPush) {
    m_stack[top++] = m_suffix[c];
    c = m_prefix[c];
  }
  m_firstChar = static_cast<int32_t>(static_cast<uint32_t>(c) & m_colorMask);
  m_stack[top] = static_cast<uint16_t>(m_firstChar);
  m_stackTop = top;
  AddEntry();
}

GX_LZW_INLINE void gxLzwDecoder::Measure(int32_t c) {
  m_inCode = c;
  int32_t length, first;
  if (c >= m_nextFree) {
    // The previous string and its own first index.
    length = LengthOf(m_oldCode) + 1;
    first = FirstOf(m_oldCode);
  } else {
    length = LengthOf(c);
    first = FirstOf(c);
  }
  m_firstChar = first;
  m_pending = std::min(length, kMaxPush + 1);
  AddEntry();
}

GX_LZW_INLINE void gxLzwDecoder::AddEntry() {
  const int32_t limit = m_dialect == GX_LZW_GIF ? std::min(m_codeLimit, kTableEntries) : kTableEntries;
  if (m_nextFree < limit) {
    if (m_discard) {
      m_length[m_nextFree] = static_cast<uint16_t>(std::min(LengthOf(m_oldCode) + 1, kMaxPush + 1));
      m_first[m_nextFree] = static_cast<uint8_t>(FirstOf(m_oldCode));
    } else {
      m_suffix[m_nextFree] = static_cast<uint16_t>(m_firstChar);
      m_prefix[m_nextFree] = static_cast<uint16_t>(m_oldCode);
      // The string's length when its prefix chain is known to end where the
      // walk ends (an entry made from a code above the table is not).
      const int32_t known = m_oldCode < m_nextFree ? LengthOf(m_oldCode) : 0;
      m_length[m_nextFree] = static_cast<uint16_t>(known ? std::min(known + 1, kMaxPush + 1) : 0);
    }
    ++m_nextFree;
  }
  if (m_dialect == GX_LZW_IMAGE && m_nextFree >= kTableEntries) m_stopAfterString = 1;
  m_oldCode = m_inCode;
  if (m_nextFree >= m_codeLimit && m_codeWidth < 12) {
    ++m_codeWidth;
    m_codeLimit <<= 1;
    m_codeMask = static_cast<uint32_t>(m_codeLimit - 1);
  }
}

GX_LZW_INLINE bool gxLzwDecoder::ExpandInto(uint8_t* row, int32_t& x, int32_t width, int32_t c) {
  // The string's length, from the length table (0: unknown); entries at or
  // above the next free one are not of this table.
  const bool repeat = c >= m_nextFree;
  const int32_t code = repeat ? m_oldCode : c;
  if (code >= m_nextFree) return false;
  const int32_t length = LengthOf(code);
  const int32_t total = repeat ? (length ? length + 1 : 0) : length;
  if (total == 0 || total > width - x || total > kMaxPush) return false;
  // Written back to front, straight into the row: the same indices as
  // Expand and WriteStack give.
  m_inCode = c;
  uint8_t* const start = row + x;
  uint8_t* d = start + total - 1;
  if (repeat) *d-- = static_cast<uint8_t>(m_firstChar);
  // In locals: the row's bytes could otherwise alias the members.
  const uint16_t* const suffix = m_suffix;
  const uint16_t* const prefix = m_prefix;
  const int32_t firstFree = m_firstFree;
  int32_t k = code;
  while (k >= firstFree && d != start) {
    *d-- = static_cast<uint8_t>(suffix[k]);
    k = prefix[k];
  }
  m_firstChar = static_cast<int32_t>(static_cast<uint32_t>(k) & m_colorMask);
  *d = static_cast<uint8_t>(m_firstChar);
  x += total;
  AddEntry();
  m_stackTop = 0;
  m_resume = 1;
  return true;
}

GX_LZW_INLINE bool gxLzwDecoder::WriteStack(uint8_t* row, int32_t& x, int32_t width, int32_t from) {
  // stack[from] .. stack[0] in that order.
  const int32_t room = width - x;
  const int32_t n = std::min(from + 1, room);
  const uint16_t* s = m_stack + from;
  uint8_t* d = row + x;
  for (int32_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(s[-i]);
  x += n;
  const int32_t last = from - n + 1;  // index written last
  if (last > 0) {
    m_resume = 2;
    m_stackIndex = last;
    return false;
  }
  m_stackTop = 0;
  m_resume = 1;
  if (m_stopAfterString) {
    m_finished = 1;
    return false;
  }
  return x < width;
}

GX_LZW_INLINE bool gxLzwDecoder::PassString(int32_t& x, int32_t width) {
  const int32_t n = std::min(m_pending, width - x);
  x += n;
  m_pending -= n;
  if (m_pending > 0) {
    m_resume = 2;
    return false;
  }
  m_resume = 1;
  if (m_stopAfterString) {
    m_finished = 1;
    return false;
  }
  return x < width;
}

void gxLzwDecoder::DecodeRow(uint8_t* row, int32_t width) {
  if ((!row && !m_discard) || width <= 0 || !m_ready || !m_stack || !m_stream) return;
  int32_t x = 0;
  if (m_resume == 0) {
    m_stackTop = m_stackIndex = 0;
    m_oldCode = m_firstChar = m_inCode = 0;
    if (!AfterClear(row, x, width)) return;
  } else {
    if (m_finished) return;
    if (m_resume == 2) {
      if (m_discard ? !PassString(x, width) : !WriteStack(row, x, width, m_stackIndex - 1)) return;
    }
  }
  for (;;) {
    if (m_error) return;
    const int32_t c = ReadCode(false);
    m_currentCode = c;
    if (c == m_endCode) {
      m_finished = 1;
      return;
    }
    if (c == m_clearCode) {
      if (!AfterClear(row, x, width)) return;
      continue;
    }
    if (m_discard) {
      Measure(c);
      if (!PassString(x, width)) return;
    } else if (ExpandInto(row, x, width, c)) {
      if (m_stopAfterString) {
        m_finished = 1;
        return;
      }
      if (x >= width) return;
    } else {
      Expand(c);
      if (!WriteStack(row, x, width, m_stackTop)) return;
    }
  }
}

void gxLzwDecoder::SkipRest() {
  if (!m_stream || m_dataEnded) {
    m_dataEnded = 1;
    return;
  }
  uint8_t length = 0;
  while (NextByte(m_stream, &length) && length != 0) m_stream->Seek(MW_SEEK_CURRENT, length);
  m_dataEnded = 1;
}
