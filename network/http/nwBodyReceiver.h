// The body receiver of one HTTP exchange, the first of its body handlers
// (nwBodyHandler). The receiver reads the status line and the head of a
// response, has the head parsed into the holder's request description,
// builds the chain of body handlers the head asks for (multipart splitter,
// content decoder, de-chunker; nw_BuildBodyChain) and hands body bytes,
// heads and errors to the holder's response listener. Runs on the UI
// thread; no locks.
//
// Every scan over received bytes is bounded by the length it was given: the
// bytes need not be zero-ended, and a zero byte inside them is an ordinary
// byte (in a head it is read as a blank).
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwCoreTables.h"
#include "network/http/exchange/nwBodyHandler.h"

// Where a decode handler takes its blocks from (null when refused); the
// blocks are freed with fw_Free.
typedef void* (*nwBlockAllocator)(size_t size);
// A block from the heap's own pools only (no platform fall-back); before
// the engine heap exists, a plain engine block.
void* nw_HeapBlock(size_t size);

class nwRequestInfo;
class nwRequestInfoHolder;
class nwResponseListener;
class nwResponseParser;
class nwUrl;

class nwBodyReceiver final : public nwBodyHandler {
 public:
  // Receive states.
  enum : int32_t { STATE_STATUS_LINE = 1, STATE_HEAD = 3, STATE_BODY = 4, STATE_DONE = 5 };

  // A receiver for the holder's description with one count; the decode
  // handler it builds takes its blocks from `decodeBlocks` (the heap's
  // pools unless given).
  static nwBodyReceiver* Create(nwRequestInfoHolder* holder, nwBlockAllocator decodeBlocks = &nw_HeapBlock);

  void Finish() override;
  int32_t OnBody(const uint8_t* data, int32_t length) override;
  void OnHeaders(char* head, int32_t length) override;
  void OnStatusLine(char* line) override;
  int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) override;
  // The end of the stream: a head still incomplete is taken as it is.
  void OnEnd(const uint8_t* data, int32_t length) override;
  // OnEnd with the bytes still pending.
  void Flush();

  int32_t State() const { return m_state; }
  int32_t LastStatus() const { return m_lastStatus; }
  // The handler received bytes enter first (the last one built), or null.
  nwBodyHandler* Outermost() const;
  nwBlockAllocator DecodeBlocks() const { return m_decodeBlocks; }

 private:
  nwBodyReceiver(nwRequestInfoHolder* holder, nwBlockAllocator decodeBlocks);
  ~nwBodyReceiver() override = default;

  // A body without handlers.
  int32_t OnContent(const uint8_t* data, int32_t length);
  // The steps of the receive states: bytes consumed, 0 when more bytes are
  // needed.
  int32_t ReadStatusLine(const uint8_t* data, int32_t length);
  int32_t ReadHead(const uint8_t* data, int32_t length);
  // The state a head with the description's status code leads to.
  void StateFromStatus();

  nwBlockAllocator m_decodeBlocks;
  int32_t m_state = STATE_STATUS_LINE;
  int32_t m_lastStatus = 0;
};

// Builds the handler chain for the parsed head: multipart splitter, then
// content decoder, then de-chunker, each fed by the next one built.
void nw_BuildBodyChain(nwBodyReceiver* receiver);

// Parses a response or part head into the description, which is reset
// first keeping its status and version; the parser's locations resolve
// against the listener's request URL and its content listener is the
// listener's AddPart. Answers the parser, which the caller gives back to
// the holder when it is done (null when none could be made: the head is
// then not parsed).
nwResponseParser* nw_ParseHeadInto(nwRequestInfoHolder* holder, nwResponseListener* listener, nwRequestInfo* info,
                                   char* head);
