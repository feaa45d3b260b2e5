// The base of the handlers a response body runs through: the body
// receiver of an exchange at the head of the chain, then the handlers its
// head asks for (multipart splitter, content decoder, de-chunker), each
// handing what it makes to the next. The base keeps the links, the bytes a
// handler holds back for its next call and the exchange's request
// description. Runs on the UI thread; no locks.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"

class nwRequestInfo;
class nwRequestInfoHolder;
class nwResponseListener;

// A handler of the chain, counted by the one rule: its maker takes the
// first reference. Its own slots, numbered below, follow the counting
// base's.
class nwBodyHandler : public fwRefCounted<IBase> {
 public:
  nwBodyHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream);
  nwBodyHandler(const nwBodyHandler&) = delete;
  nwBodyHandler& operator=(const nwBodyHandler&) = delete;

  virtual void Finish() = 0;                                                   // 0
  // What this kind does with bytes it has taken; the bytes accepted.
  virtual int32_t OnBody(const uint8_t* data, int32_t length) = 0;             // 1
  // A head (zero-ended at `length`; changed only for the time of a parse).
  virtual void OnHeaders(char* head, int32_t length) = 0;                      // 2
  virtual void OnStatusLine(char* /*line*/) {}                                 // 3
  // Releases the next handler and frees the pending bytes.
  ~nwBodyHandler() override;                                                   // 4
  // Received bytes: the bytes consumed (bytes kept for a later call count
  // as consumed).
  virtual int32_t OnData(const uint8_t* data, int32_t length, int32_t flag) = 0;  // 5
  virtual void OnEnd(const uint8_t* /*data*/, int32_t /*length*/) {}           // 6
  // The body this handler frames ended at a known length: later bytes
  // are none of its own (the next response on the connection).
  virtual bool BodyOver() const { return false; }

  // The receiver at the end of the upstream links, the one handler without
  // an upstream (found once, then kept).
  nwBodyHandler* Root();
  nwBodyHandler* Upstream() const { return m_upstream; }
  nwBodyHandler* Next() const { return m_next; }
  // Makes `handler` (already counted once) the next handler; an earlier one
  // is released.
  void SetNext(nwBodyHandler* handler);
  // Forgets and releases the next handler when it is `handler`.
  void DropNext(nwBodyHandler* handler);
  nwRequestInfo* Info() const { return m_info; }
  nwRequestInfoHolder* Holder() const { return m_holder; }
  int32_t Counter() const { return m_counter; }
  int32_t PendingLength() const { return m_pendingLength; }

 protected:
  nwResponseListener* Listener() const;
  // Appends bytes to the pending buffer (grown by the length + 1500 when
  // the room is short); the buffer stays zero-ended. False without memory.
  bool AppendData(const uint8_t* data, int32_t length);
  // Where a data call works: the pending bytes joined with the new ones,
  // or the new ones alone. False when the bytes could not be kept.
  bool Join(const uint8_t* data, int32_t length, const uint8_t** at, int32_t* left);
  // After a data call: the `left` bytes at `at` become the pending bytes
  // (they may lie inside the pending buffer); none left frees the buffer.
  void KeepRest(const uint8_t* at, int32_t left);
  void FreePending();

  nwRequestInfoHolder* m_holder;
  nwBodyHandler* m_root = nullptr;
  nwBodyHandler* m_upstream;
  nwBodyHandler* m_next = nullptr;
  uint8_t* m_pending = nullptr;
  int32_t m_capacity = 0;
  int32_t m_counter = 0;
  int32_t m_pendingLength = 0;
  nwRequestInfo* m_info = nullptr;
};
