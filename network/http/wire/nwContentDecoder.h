// Content decoders: gzip and deflate response bodies inflated with zlib,
// either in pieces (the caller feeds input and draws output) or in one pass
// into a storage file. One decoder per body; the creator owns it (delete
// ends the inflate state). UI thread; no locks.
//
// A gzip body is checked against its trailer (CRC-32 and length of the
// decoded bytes): a mismatch fails Decode (or DecodeToFile), also when the
// trailer arrives in a later piece than the end of the compressed data, so
// a damaged body never passes as a good one.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IStorageFile;

// What frees storage when a write of decoded bytes is cut short (the HTTP
// cache, for the decoder that writes a cached body).
class nwStorageRoom {
 public:
  // Frees room for `need` bytes, and `extra` more if it can.
  virtual void MakeRoom(int32_t need, int32_t extra) = 0;

 protected:
  ~nwStorageRoom() = default;
};

// Create's answers: the kind of decoder the first bytes ask for.
enum : int32_t { NW_DECODER_GZIP = 1, NW_DECODER_DEFLATE = 2 };

class nwContentDecoder {
 public:
  // A gzip decoder (answer 1) when the body begins 0x1F 0x8B, else a
  // deflate decoder (answer 2). *out is null when no memory is left.
  static int32_t Create(nwContentDecoder** out, const uint8_t* first, int32_t length);

  nwContentDecoder(const nwContentDecoder&) = delete;
  nwContentDecoder& operator=(const nwContentDecoder&) = delete;
  virtual ~nwContentDecoder();

  // The gzip header at the current input: 1 accepted (so far: a header
  // split over several inputs is read on as they come), 0 refused. The
  // deflate decoder has no header and answers 1.
  virtual int32_t ReadHeader() = 0;
  // One pass over the whole body into the file (one reference of the file
  // is taken over and released); the bytes written are added to *total.
  // A write the storage cuts short makes room once through `room` (when
  // given) and is tried once more. FW_OK, or FW_FAIL.
  virtual fwResult DecodeToFile(const uint8_t* data, int32_t length, IStorageFile* file, int32_t* total,
                                nwStorageRoom* room) = 0;
  // The first call starts the decoder with the data; later calls give new
  // input. FW_FAIL for no data or a length below 1. The data must stay
  // valid until Decode answered length 0 for it.
  virtual fwResult SetInput(const uint8_t* data, int32_t length) = 0;
  // Inflates into the buffer: *length in is its size, out the bytes
  // produced (0 when no input is left). FW_FAIL with *length 0 when the
  // body cannot be decoded.
  virtual fwResult Decode(uint8_t* buffer, int32_t* length) = 0;
  // Ends the inflate state. FW_OK.
  virtual fwResult End() = 0;
  virtual fwResult Init(const uint8_t* data, int32_t length) = 0;
  // 1 once the compressed data reached its end (for gzip: with a trailer
  // that matched the decoded bytes), else 0. A body that ends before this
  // is truncated.
  virtual int32_t Finished() const = 0;

 protected:
  nwContentDecoder() = default;
};
