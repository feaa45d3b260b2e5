// The multipart splitter of a response body: levels of multipart bodies
// (nested ones included), part heads parsed into the request description,
// the root part of each level, base64 and quoted-printable part lines,
// encoded and chunked parts. Part data goes to the holder's response
// listener, bytes outside any level to the receiver. Made by
// nw_BuildBodyChain. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "network/http/text/nwBase64.h"
#include "network/http/nwBodyHandlers.h"

struct nwMultipartInfo;

class nwMultipartHandler final : public nwBodyHandler {
 public:
  // Handler states. 6: the epilogue of a closed nested level, skipped up to
  // the next delimiter of the level around it.
  enum : int32_t {
    STATE_NOT_STARTED = 0,
    STATE_INFORMATIONAL = 1,
    STATE_BOUNDARY_LINE = 2,
    STATE_PART_HEAD = 3,
    STATE_DATA = 4,
    STATE_FINISHED = 5,
    STATE_EPILOGUE = 6,
  };

  nwMultipartHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream);
  ~nwMultipartHandler() override;

  void Finish() override;
  int32_t OnBody(const uint8_t* data, int32_t length) override;
  void OnHeaders(char* head, int32_t length) override;
  int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) override;

  int32_t State() const { return m_state; }
  int32_t Limit() const { return m_limit; }
  int32_t Levels() const { return int32_t(m_outer.GetCount()) + (m_current ? 1 : 0); }
  bool BodyOver() const override { return m_limit != -1 && m_received >= m_limit; }

 private:
  class PartSink final : public nwBodySink {
   public:
    explicit PartSink(nwMultipartHandler* owner) : m_owner(owner) {}
    void Take(const uint8_t* data, int32_t length) override;

   private:
    nwMultipartHandler* m_owner;
  };

  int32_t BoundaryLine(const uint8_t* data, int32_t length);
  int32_t PartHead(const uint8_t* data, int32_t length);
  int32_t DataStep(const uint8_t* data, int32_t length);
  int32_t Epilogue(const uint8_t* data, int32_t length);
  int32_t LineMode(const uint8_t* data, int32_t length);
  // Finds the current level's delimiter: the part data before it and the
  // bytes consumed; *closing 1 for a close delimiter; answers 1 when a
  // delimiter was found.
  int32_t Search(const uint8_t* data, int32_t length, int32_t* dataLength, int32_t* consumed, int32_t* closing);
  // The current level closed: nested, the level around it becomes current
  // (answers 1); the outermost, the handler finishes (answers 0).
  int32_t CloseLevel();
  // The part is the root of its level.
  int32_t IsRoot(nwMultipartInfo* level);
  void Route(const uint8_t* data, int32_t length, int32_t soFar, int32_t limit);
  // Encoded part bytes: collected until there are enough to recognise the
  // coding, then decoded (DecodePartNow) into listener 9 pieces.
  void DecodePart(const uint8_t* data, int32_t length);
  void DecodePartNow(const uint8_t* data, int32_t length);
  void DecodeCollected();
  void EndPart();
  // The bytes held back at the end of the body are part data after all.
  void FlushHeld();
  void ResetPart();
  nwMultipartInfo* PopOuter();

  PartSink m_sink;
  int32_t m_limit = -1;
  int32_t m_state = STATE_NOT_STARTED;
  fwList m_outer;                       // nwMultipartInfo*, newest last
  nwMultipartInfo* m_current = nullptr;
  nwDecoderRecord m_partDecoder;
  uint8_t* m_collect = nullptr;
  int32_t m_collectLength = 0;
  uint8_t m_work[4097] = {};
  int32_t m_decoded = 0;
  nwDechunkHandler* m_dechunker = nullptr;
  int32_t m_received = 0;
  char* m_location = nullptr;
  nwBase64State m_base64;
  uint8_t m_qpBreak = 0;     // a line break of a quoted-printable part waits
  uint8_t m_atStart = 0;     // no byte of the part's data was taken yet
  uint8_t m_inPart = 0;      // the data is a part's (not a preamble): its head's codings apply
  uint8_t m_finished = 0;
};
