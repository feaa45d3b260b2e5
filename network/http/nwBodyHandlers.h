// Two body handlers of a response: the de-chunker (chunked transfer
// coding) and the decode handler (gzip and deflate content codings over the
// content decoders), with the sink a part's de-chunker hands its output to
// and the decoder record both decoding handlers keep. Each handler is made
// by nw_BuildBodyChain with its upstream and reports through the holder's
// response listener. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>
#include <cstddef>

#include "network/http/nwBodyReceiver.h"

class nwContentDecoder;
struct nwMultipartInfo;

// Where a de-chunker serving one part hands its output.
class nwBodySink {
 public:
  virtual void Take(const uint8_t* data, int32_t length) = 0;  // 0

 protected:
  ~nwBodySink() = default;
};

class nwDechunkHandler final : public nwBodyHandler {
 public:
  // De-chunking states. 5: the body ended; bytes after it are not taken.
  enum : int32_t {
    STATE_NOT_STARTED = 0,
    STATE_SIZE_LINE = 1,
    STATE_CHUNK = 2,
    STATE_LAST_CHUNK = 3,
    STATE_FAILED = 4,
    STATE_ENDED = 5,
  };

  nwDechunkHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream, nwBodySink* sink = nullptr);
  ~nwDechunkHandler() override;

  void Finish() override;
  int32_t OnBody(const uint8_t* data, int32_t length) override;
  void OnHeaders(char* head, int32_t length) override;
  int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) override;

  int32_t State() const { return m_state; }

 private:
  int32_t SizeLine(const uint8_t* data, int32_t length);
  int32_t ChunkData(const uint8_t* data, int32_t length);
  int32_t LineEnd(const uint8_t* data, int32_t length);
  int32_t AfterLastChunk(const uint8_t* data, int32_t length);
  // Offers the held bytes and `length` new ones upstream; keeps what is
  // not accepted.
  void Offer(const uint8_t* data, int32_t length);
  void Fail(int32_t left);

  int32_t m_state = STATE_NOT_STARTED;
  uint8_t* m_held = nullptr;
  int32_t m_remaining = 0;
  int32_t m_heldLength = 0;
  int32_t m_heldCapacity = 0;
  nwBodySink* m_sink;
  uint8_t m_lineEndCr = 0;   // a CR after the chunk data came; its LF is next
  uint8_t m_finished = 0;
};

// A content decoder with the first bytes collected until the coding can
// be recognised.
struct nwDecoderRecord {
  nwContentDecoder* decoder = nullptr;
  uint8_t failed = 0;
  // Ends and destroys the decoder.
  void Clear();
};


class nwDecodeHandler final : public nwBodyHandler {
 public:
  // Takes its output and collection blocks from `allocator` (the heap's
  // pools unless given).
  nwDecodeHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream, nwBlockAllocator allocator = &nw_HeapBlock);
  ~nwDecodeHandler() override;

  void Finish() override;
  int32_t OnBody(const uint8_t* data, int32_t length) override;
  void OnHeaders(char* head, int32_t length) override;
  int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) override;

  int32_t OutputSize() const { return m_outputSize; }

 private:
  void Decode(const uint8_t* data, int32_t length);
  void DecodeCollected();

  nwDecoderRecord m_record;
  nwBlockAllocator m_allocator;
  uint8_t* m_collect = nullptr;
  int32_t m_collectLength = 0;
  int32_t m_collectCapacity = 0;
  uint8_t* m_output = nullptr;
  int32_t m_outputSize = 0;  // usable: the buffer's size - 1
  int32_t m_expected = -1;   // the encoded length the head gave
  uint8_t m_finished = 0;
};
