// The LZW decompressor of the GIF and LZW-image decoders (one
// implementation for both): codes of up to 12 bits, least significant bit
// first, cut from the length-prefixed data sub-blocks of a memory stream,
// which are read whole into a 300-byte block buffer, and expanded through
// the process-wide suffix, prefix and stack tables (gxLzwTables.h) into rows
// of colour indices, one row per call, resuming inside a code's string when
// a row fills in its middle. UI thread only; one decode uses the tables at a
// time.
//
// Sub-blocks are followed exactly: the reader never reads past the data's
// terminator (the zero length byte), so the stream is left at the record
// after the image data once SkipRest has run. A code needs at least three
// buffered bytes (19 bits); the reader refills before cutting one, through
// as many short sub-blocks as that takes. Bits beyond the data read as 0.
#pragma once

#include <cstdint>

class IMemoryStream;

// The two dialects.
//  GIF: a first code after a clear at or above the next free entry becomes
//   0; an end code right after a clear ends the data; entries stop being
//   added when the code space is full (12-bit codes go on until the next
//   clear). A code that the data no longer holds (the terminator came, or
//   the stream ended) counts one short block, except on the last row of
//   the image (SetRows); more than 50 short blocks, or more than 10 when
//   the code is the first after a clear, set error 41. A row completed by
//   the first code after a clear while short blocks were counted sets
//   error 20.
//  Image: the first code after a clear is used as it is; once the table
//   holds 4096 entries, after the end code, or when the data no longer
//   holds a code, nothing more is decoded (rows keep what they held). No
//   counts, no errors. (Adding a code's table entry after its string is
//   written, as that format describes, gives the same table as adding it
//   before, which is what happens here.)
enum gxLzwDialect : int32_t {
  GX_LZW_GIF = 0,
  GX_LZW_IMAGE = 1,
};

// Error codes of one image's data (GIF dialect).
constexpr int32_t GX_LZW_ERROR_CLEAR_SHORT = 20;
constexpr int32_t GX_LZW_ERROR_SHORT_BLOCKS = 41;

class gxLzwDecoder {
 public:
  static constexpr int32_t kTableEntries = 4096;
  static constexpr int32_t kBlockBufferBytes = 300;
  // Minimum code sizes above this are refused: 12 would make 13-bit codes
  // and table entries beyond the 4096 of the tables.
  static constexpr int32_t kMaxMinimumCodeSize = 11;
  static constexpr int32_t kShortBlockLimit = 50;
  static constexpr int32_t kShortBlockLimitFirstCode = 10;

  explicit gxLzwDecoder(gxLzwDialect dialect) : m_dialect(dialect) {}
  ~gxLzwDecoder();
  gxLzwDecoder(const gxLzwDecoder&) = delete;
  gxLzwDecoder& operator=(const gxLzwDecoder&) = delete;

  // The cleared block buffer (engine heap pools) and the three shared
  // tables of 4096 entries; once until Release. False when one is missing.
  bool Acquire();
  // Takes the shared tables again (another user may have freed or moved
  // them since) and clears them, so no entry holds a value from elsewhere.
  // False without memory.
  bool TakeTables();
  // Frees the process-wide tables (gx_FreeLzwTables) and the block buffer.
  void Release();
  bool IsReady() const { return m_ready != 0; }

  // Starts one image's data at the stream's position, which is the first
  // sub-block's length byte (the minimum code size was read by the caller):
  // sets the code state and reads the first sub-block. False for a minimum
  // code size outside 0-11 or before Acquire. Every index is masked with
  // colorMask. With `discard`, rows of this image are only counted: each
  // code's string is measured from a length and first-index table instead
  // of being walked, so passing over an image costs per code, not per
  // pixel (rows, codes read, counts and errors are those of decoding).
  bool Start(IMemoryStream* stream, int32_t minimumCodeSize, uint32_t colorMask, bool discard = false);
  // Where the image stands, for the GIF short-block rule: rows completed
  // and the image's height.
  void SetRows(int32_t rowsDone, int32_t height) {
    m_rowsDone = rowsDone;
    m_height = height;
  }
  // Fills row[0 .. width - 1] with the next indices. After the end of the
  // data the row keeps what it held. When discarding, row may be null and
  // is never written.
  void DecodeRow(uint8_t* row, int32_t width);
  // Reads past the data sub-blocks not read yet, through the terminator.
  void SkipRest();

  int32_t Error() const { return m_error; }
  int32_t ShortBlocks() const { return m_shortBlocks; }
  void ClearErrors() {
    m_error = 0;
    m_shortBlocks = 0;
  }
  // Forgets the buffered bytes (and that a sub-block is open).
  void ClearBlock();
  // The end of the data was decoded (end code; in the image dialect also a
  // full table or data that ran out).
  bool Finished() const { return m_finished != 0; }
  int32_t CodeWidth() const { return m_codeWidth; }
  int32_t NextFree() const { return m_nextFree; }

 private:
  // The reader.
  void Refill();
  int32_t ReadCode(bool firstAfterClear);
  // Fewer than three bytes buffered: refills, and counts a code the data no
  // longer holds.
  int32_t ReadCodeAtEdge(bool firstAfterClear);
  // The steps of a row.
  bool AfterClear(uint8_t* row, int32_t& x, int32_t width);
  void Expand(int32_t code);
  // Expand and WriteStack in one for a string of known length that fits in
  // the row: false (nothing done) otherwise.
  bool ExpandInto(uint8_t* row, int32_t& x, int32_t width, int32_t code);
  // Expand for a discarded image: the string's length and first index.
  void Measure(int32_t code);
  void AddEntry();
  bool WriteStack(uint8_t* row, int32_t& x, int32_t width, int32_t from);
  bool PassString(int32_t& x, int32_t width);
  int32_t LengthOf(int32_t code) const { return code < m_firstFree ? 1 : m_length[code]; }
  int32_t FirstOf(int32_t code) const {
    return code < m_firstFree ? int32_t(uint32_t(code) & m_colorMask) : m_first[code];
  }

  gxLzwDialect m_dialect;
  uint8_t m_ready = 0;
  uint8_t* m_block = nullptr;  // kBlockBufferBytes, owned
  uint16_t* m_suffix = nullptr;
  uint16_t* m_prefix = nullptr;
  uint16_t* m_stack = nullptr;
  // String length of every entry (when decoding, 0 where not known) and,
  // discarding, its first index (the decoder's own, kTableEntries each, in
  // one block with the buffer).
  uint16_t* m_length = nullptr;
  uint8_t* m_first = nullptr;
  uint8_t m_discard = 0;
  int32_t m_pending = 0;  // discarding: pixels of the current string still to pass
  IMemoryStream* m_stream = nullptr;  // not owned

  int32_t m_codeWidth = 0;
  int32_t m_clearCode = 0;
  int32_t m_endCode = 0;
  int32_t m_codeLimit = 0;
  int32_t m_initialWidth = 0;
  int32_t m_firstFree = 0;
  int32_t m_nextFree = 0;
  int32_t m_inCode = 0;
  int32_t m_firstChar = 0;
  int32_t m_stackIndex = 0;
  int32_t m_stackTop = 0;
  int32_t m_oldCode = 0;
  int32_t m_currentCode = 0;
  uint32_t m_codeMask = 0;
  uint32_t m_colorMask = 0xff;
  int32_t m_bitOffset = 0;
  int32_t m_byteIndex = 0;
  int32_t m_blockLength = 0;
  int32_t m_resume = 0;       // 0 start of the data, 1 after a code, 2 inside a code's string
  uint8_t m_dataEnded = 1;    // the terminator was read, or the stream ended
  uint8_t m_finished = 0;
  uint8_t m_stopAfterString = 0;  // image dialect: the table filled with this code
  int32_t m_rowsDone = 0;
  int32_t m_height = 0;
  int32_t m_error = 0;
  int32_t m_shortBlocks = 0;
};
