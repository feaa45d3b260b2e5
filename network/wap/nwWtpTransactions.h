// The bookkeeping of WTP transactions, shared by every WTP bearer of the
// network component: the TID counter, the active and completed TIDs and
// the store of received result segments. Each is a named object of the
// component "network", made on first use and destroyed with it. UI thread
// only; no locks.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

class nwWspBuffer;

class nwWtpTidGenerator : public fwNamedObject {
 public:
  // One in the network context (nw_Context()), made on its first use;
  // its destructor leaves the context.
  friend class nwNetworkContext;

  // The start value for a time in seconds: (t >> 4) in 16 bits, reduced
  // modulo 32767 when above it.
  static uint16_t StartValue(uint32_t seconds);
  // The next TID: one more than the last, kept within 15 bits (the top bit
  // of the field tells the direction on the wire).
  uint16_t Next();
  uint16_t Current() const { return m_counter; }
  void Reset(uint16_t value) { m_counter = uint16_t(value & 0x7FFF); }

 private:
  nwWtpTidGenerator();
  ~nwWtpTidGenerator() override;

  uint16_t m_counter = 0;
};

class nwWtpTransactionRegistry : public fwNamedObject {
 public:
  // One in the network context (nw_Context()), made on its first use;
  // its destructor leaves the context.
  friend class nwNetworkContext;

  // Adds the TID to the active list unless it is there: true when it was.
  bool AddActive(uint16_t tid);
  // A new transaction of the TID: active, and no longer completed (a TID
  // used again after the counter came round must not take its result for
  // a repeat).
  void Begin(uint16_t tid);
  // Completed: into the completed list, out of the active one.
  void MarkDone(uint16_t tid);
  bool IsActive(uint16_t tid) { return m_active.IndexOf(tid) >= 0; }
  bool IsDone(uint16_t tid) { return m_done.IndexOf(tid) >= 0; }

 private:
  nwWtpTransactionRegistry() : fwNamedObject("network") {}
  ~nwWtpTransactionRegistry() override;

  fwList m_active;
  fwList m_done;
};

class nwWtpSegmentStore : public fwNamedObject {
 public:
  // One in the network context (nw_Context()), made on its first use;
  // its destructor leaves the context.
  friend class nwNetworkContext;

  // Stores the unread rest of the datagram as the segment (tid, psn); a
  // segment already stored is kept as it is. False when memory ran out.
  bool Add(uint16_t tid, uint8_t psn, nwWspBuffer* datagram);
  // Appends to `buffer` each PSN from 0 to count - 1 that the TID has no
  // segment for; answers how many there were.
  int32_t ListMissing(uint16_t tid, int32_t count, uint8_t* buffer);
  // Appends the data of the TID's segments 0 to last in order; false when
  // one is missing or memory ran out.
  bool Join(uint16_t tid, uint8_t last, nwWspBuffer* out);
  // Frees the TID's segments; Clear() frees all.
  void Clear(uint16_t tid);
  void Clear();
  uint32_t Count() const { return m_segments.GetCount(); }

 private:
  struct Segment {
    uint16_t tid;
    uint8_t psn;
    nwWspBuffer* data;
  };
  nwWtpSegmentStore() : fwNamedObject("network") {}
  ~nwWtpSegmentStore() override;
  Segment* Find(uint16_t tid, uint8_t psn);

  fwTypedList<Segment> m_segments;  // ascending by TID, then PSN
};
