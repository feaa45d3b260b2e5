// The bookkeeping of WTP transactions, shared by every WTP bearer of the
// network component: the TID counter, the active and completed TIDs and
// the store of received result segments. Each is a named object of the
// component "network": the component makes one of each on first use (the
// bearers and their handlers are handed them, nwWapServices) and destroys
// them with its services; a test may make its own. UI thread only; no
// locks.
//
// Whatever the gateway's address sends must not make them grow: the
// registry remembers a bounded number of TIDs (the oldest go first), and
// the segment store keeps segments only within a bound per transaction, a
// bound in all and an age; a transaction's segments go when it completes,
// is aborted, times out or is left for a new one.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"

class nwWspBuffer;

class nwWtpTidGenerator : public fwNamedObject {
 public:
  // Starts from the current time's value. `home`, when given, is the
  // holder's pointer to this generator, cleared when it ends.
  explicit nwWtpTidGenerator(nwWtpTidGenerator** home = nullptr);

  // The start value for a time in seconds: (t >> 4) in 16 bits, reduced
  // modulo 32767 when above it.
  static uint16_t StartValue(uint32_t seconds);
  // The next TID: one more than the last, kept within 15 bits (the top bit
  // of the field tells the direction on the wire).
  uint16_t Next();
  uint16_t Current() const { return m_counter; }
  void Reset(uint16_t value) { m_counter = uint16_t(value & 0x7FFF); }

 private:
  ~nwWtpTidGenerator() override;

  nwWtpTidGenerator** m_home;
  uint16_t m_counter = 0;
};

class nwWtpTransactionRegistry : public fwNamedObject {
 public:
  // Empty; `home` as for the generator.
  explicit nwWtpTransactionRegistry(nwWtpTransactionRegistry** home = nullptr)
      : fwNamedObject("network"), m_home(home) {}

  // The most TIDs each list remembers.
  static constexpr uint32_t kMaxActive = 64;
  static constexpr uint32_t kMaxDone = 256;

  // Adds the TID to the active list unless it is there: true when it was.
  // A full list takes no TID the gateway asks about (our own transactions,
  // begun by Begin, stay in it).
  bool AddActive(uint16_t tid);
  // A new transaction of the TID: active, and no longer completed (a TID
  // used again after the counter came round must not take its result for
  // a repeat). The oldest active TID goes when the list is full.
  void Begin(uint16_t tid);
  // Completed: into the completed list (the oldest completed TID goes when
  // it is full), out of the active one.
  void MarkDone(uint16_t tid);
  bool IsActive(uint16_t tid) { return m_active.IndexOf(tid) >= 0; }
  bool IsDone(uint16_t tid) { return m_done.IndexOf(tid) >= 0; }
  // Forgets every TID.
  void Clear() {
    m_active.RemoveAll();
    m_done.RemoveAll();
  }
  uint32_t ActiveCount() const { return m_active.GetCount(); }
  uint32_t DoneCount() const { return m_done.GetCount(); }

 private:
  ~nwWtpTransactionRegistry() override;

  nwWtpTransactionRegistry** m_home;
  fwList m_active;
  fwList m_done;
};

class nwWtpSegmentStore : public fwNamedObject {
 public:
  // Empty; `home` as for the generator.
  explicit nwWtpSegmentStore(nwWtpSegmentStore** home = nullptr) : fwNamedObject("network"), m_home(home) {}

  // The bounds: the data of one transaction (the SDU size the terminal
  // announces), the data of all, the transactions with segments, and the
  // age of a transaction's first segment in seconds.
  static constexpr uint32_t kMaxTransactionBytes = 0x50000;
  static constexpr uint32_t kMaxBytes = 0x80000;
  static constexpr uint32_t kMaxTransactions = 4;
  static constexpr uint32_t kMaxAgeSeconds = 60;

  // Stores the unread rest of the datagram as the segment (tid, psn); a
  // segment already stored is kept as it is. Transactions whose first
  // segment came more than kMaxAgeSeconds ago go first. A segment that
  // would take its transaction past kMaxTransactionBytes ends the
  // transaction's segments (all dropped, false). Past kMaxBytes or
  // kMaxTransactions in all, the transactions that began first go until
  // the store is within both again (never the segment's own). False when
  // the segment was not kept.
  bool Add(uint16_t tid, uint8_t psn, nwWspBuffer* datagram);
  // Drops the transactions whose first segment arrived more than
  // kMaxAgeSeconds before `now` (seconds, the current time's clock).
  void Expire(uint32_t now);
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
  // The data bytes kept, in all and of one transaction.
  uint32_t Bytes() const { return m_bytes; }
  uint32_t Bytes(uint16_t tid) const;
  // The transactions with segments.
  uint32_t Transactions() const;

 private:
  struct Segment {
    uint16_t tid;
    uint8_t psn;
    nwWspBuffer* data;
    uint32_t arrived;  // seconds
    uint32_t order;    // arrival count: which transaction began first
  };
  // The first segment (the earliest arrival) of the TID, or null.
  const Segment* First(uint16_t tid) const;
  // The TID of the transaction that began first, other than `keep`;
  // false when there is none.
  bool Oldest(uint16_t keep, uint16_t* tid) const;
  ~nwWtpSegmentStore() override;
  Segment* Find(uint16_t tid, uint8_t psn);

  nwWtpSegmentStore** m_home;
  fwTypedList<Segment> m_segments;  // ascending by TID, then PSN
  uint32_t m_bytes = 0;
  uint32_t m_order = 0;
};
