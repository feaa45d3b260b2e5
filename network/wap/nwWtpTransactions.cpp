/*
 * Keeps the state that WTP transactions need between datagrams. The generator hands out 15-bit
 * TIDs; the registry holds one list of running and one of finished TIDs, and Begin and MarkDone
 * move a TID between them; the segment store collects the pieces of a result until Join puts them
 * together. Add also does the store's housekeeping: it expires old transactions before it stores
 * and evicts others afterwards. Each change to the segment list has to keep the byte total and the
 * order by TID and PSN.
 */
#include "network/wap/nwWtpTransactions.h"

#include <new>

#include "framework/fwWrappers.h"
#include "network/wap/nwWspBuffer.h"

// ------------------------------------------------------------- TIDs

nwWtpTidGenerator::nwWtpTidGenerator(nwWtpTidGenerator** home) : fwNamedObject("network"), m_home(home) {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  m_counter = StartValue(now);
}

nwWtpTidGenerator::~nwWtpTidGenerator() {
  fw_LeaveHome(m_home, this);
}

uint16_t nwWtpTidGenerator::StartValue(uint32_t seconds) {
  uint16_t value = uint16_t(seconds >> 4);
  // 32767 stays as it is, while 32768 becomes 1 and 65534 becomes 0.
  if (value > 32767) value = uint16_t(value % 32767);
  return value;
}

uint16_t nwWtpTidGenerator::Next() {
  // After 0x7FFF comes 0, which is a TID like the others.
  m_counter = uint16_t((m_counter + 1u) & 0x7FFFu);
  return m_counter;
}

// ----------------------------------------------------- transactions

nwWtpTransactionRegistry::~nwWtpTransactionRegistry() {
  fw_LeaveHome(m_home, this);
}

bool nwWtpTransactionRegistry::AddActive(uint16_t tid) {
  if (IsActive(tid)) return true;
  // When the list is full the answer is still false, so the TID counts as new each time it is
  // asked about.
  if (m_active.GetCount() < kMaxActive) m_active.AddTail(tid);
  return false;
}

void nwWtpTransactionRegistry::Begin(uint16_t tid) {
  const int32_t done = m_done.IndexOf(tid);
  if (done >= 0) m_done.RemoveAt(done);
  if (IsActive(tid)) return;
  while (m_active.GetCount() >= kMaxActive) m_active.RemoveAt(0);
  m_active.AddTail(tid);
}

void nwWtpTransactionRegistry::MarkDone(uint16_t tid) {
  // A TID completed twice keeps its place, so a repeat does not make it newer in the order of
  // removal.
  if (!IsDone(tid)) {
    while (m_done.GetCount() >= kMaxDone) m_done.RemoveAt(0);
    m_done.AddTail(tid);
  }
  const int32_t active = m_active.IndexOf(tid);
  if (active >= 0) m_active.RemoveAt(active);
}

// ---------------------------------------------------------- segments

nwWtpSegmentStore::~nwWtpSegmentStore() {
  Clear();
  fw_LeaveHome(m_home, this);
}

nwWtpSegmentStore::Segment* nwWtpSegmentStore::Find(uint16_t tid, uint8_t psn) {
  for (Segment* s : m_segments) {
    if (s->tid == tid && s->psn == psn) return s;
  }
  return nullptr;
}

uint32_t nwWtpSegmentStore::Bytes(uint16_t tid) const {
  uint32_t bytes = 0;
  for (const Segment* s : m_segments) {
    if (s->tid == tid) bytes += uint32_t(s->data->Left());
  }
  return bytes;
}

uint32_t nwWtpSegmentStore::Transactions() const {
  uint32_t count = 0;
  bool any = false;
  uint16_t last = 0;
  // Ordered by TID: each change of TID is one more transaction.
  for (const Segment* s : m_segments) {
    if (!any || s->tid != last) ++count;
    any = true;
    last = s->tid;
  }
  return count;
}

const nwWtpSegmentStore::Segment* nwWtpSegmentStore::First(uint16_t tid) const {
  const Segment* first = nullptr;
  for (const Segment* s : m_segments) {
    if (s->tid == tid && (!first || s->order < first->order)) first = s;
  }
  return first;
}

bool nwWtpSegmentStore::Oldest(uint16_t keep, uint16_t* tid) const {
  const Segment* oldest = nullptr;
  for (const Segment* s : m_segments) {
    if (s->tid != keep && (!oldest || s->order < oldest->order)) oldest = s;
  }
  if (oldest) *tid = oldest->tid;
  return oldest != nullptr;
}

void nwWtpSegmentStore::Expire(uint32_t now) {
  // Clear removes nodes from the list being walked, so the search starts over after each removal.
  for (;;) {
    const Segment* old = nullptr;
    for (const Segment* s : m_segments) {
      // A clock set back makes the age unknown: those go as well.
      if (now - s->arrived > kMaxAgeSeconds) {
        old = s;
        break;
      }
    }
    if (!old) return;
    Clear(old->tid);
  }
}

bool nwWtpSegmentStore::Add(uint16_t tid, uint8_t psn, nwWspBuffer* datagram) {
  if (!datagram) return false;
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  Expire(now);
  if (Find(tid, psn)) return true;
  const uint32_t size = datagram->Left() > 0 ? uint32_t(datagram->Left()) : 0;
  if (size > kMaxTransactionBytes || Bytes(tid) + size > kMaxTransactionBytes) {
    // More than any result the terminal takes: the transaction cannot
    // complete, and what it sent goes.
    Clear(tid);
    return false;
  }
  const Segment* first = First(tid);
  // A segment of a transaction counts from the transaction's first one.
  const uint32_t arrived = first ? first->arrived : now;
  auto* segment = new (std::nothrow) Segment{tid, psn, new (std::nothrow) nwWspBuffer(), arrived, ++m_order};
  if (!segment) return false;
  if (!segment->data || (datagram->Left() > 0 && !segment->data->Append(datagram->Current(), datagram->Left()))) {
    delete segment->data;
    delete segment;
    return false;
  }
  // With (5,0), (5,2) and (7,0) stored, (5,1) gets position 1 and (8,0) gets position 3, the
  // count.
  int32_t position = 0;
  for (Segment* s : m_segments) {
    if (s->tid > tid || (s->tid == tid && s->psn > psn)) break;
    ++position;
  }
  // Past the last one: appended (the list inserts before its head at the
  // count).
  const uint32_t before = m_segments.GetCount();
  const uint32_t after = uint32_t(position) >= before ? (m_segments.AddTail(segment) ? before + 1 : before)
                                                      : m_segments.InsertAt(segment, position);
  // An unchanged count means the list took no node, so the segment is still owned here and has to
  // be freed.
  if (after == before) {
    delete segment->data;
    delete segment;
    return false;
  }
  // Clear(tid) later subtracts each buffer's Left(), so stored data must keep its read position or
  // the total drifts. One transaction's limit is below kMaxBytes, so dropping the others is enough
  // to bring the store back within bounds.
  m_bytes += size;
  // Within the bounds in all again: the transactions that began first go.
  uint16_t oldest = 0;
  while ((m_bytes > kMaxBytes || Transactions() > kMaxTransactions) && Oldest(tid, &oldest)) Clear(oldest);
  return true;
}

int32_t nwWtpSegmentStore::ListMissing(uint16_t tid, int32_t count, uint8_t* buffer) {
  // One walk over the store marks the PSNs the TID has.
  bool have[256] = {};
  for (const Segment* s : m_segments) {
    if (s->tid == tid) have[s->psn] = true;
  }
  int32_t missing = 0;
  // With PSNs 0 and 2 stored and a count of 4, the buffer gets 1 and 3 and the answer is 2. The
  // buffer needs room for count bytes, at most 256; with a null one the PSNs are just counted.
  for (int32_t psn = 0; psn < count && psn < 256; ++psn) {
    if (!have[psn]) {
      if (buffer) buffer[missing] = uint8_t(psn);
      ++missing;
    }
  }
  return missing;
}

bool nwWtpSegmentStore::Join(uint16_t tid, uint8_t last, nwWspBuffer* out) {
  if (!out) return false;
  // The counter is wider than a PSN: with last at 255 a uint8_t would wrap to 0 and the loop would
  // not end.
  for (int32_t psn = 0; psn <= last; ++psn) {
    Segment* s = Find(tid, uint8_t(psn));
    // Segments before the gap have been appended by now, so on false the output can hold a partial
    // result.
    if (!s) return false;
    if (s->data->Left() > 0 && !out->Append(s->data->Current(), s->data->Left())) return false;
  }
  return true;
}

void nwWtpSegmentStore::Clear(uint16_t tid) {
  fwList::Node* node = m_segments.NodeAt(0);
  while (node) {
    // Taken before the node is removed, since its link cannot be relied on afterwards.
    fwList::Node* next = node->next;
    Segment* s = fwTypedList<Segment>::DataOf(node);
    if (s && s->tid == tid) {
      m_segments.RemoveNode(node);
      m_bytes -= uint32_t(s->data->Left());
      delete s->data;
      delete s;
    }
    node = next;
  }
}

void nwWtpSegmentStore::Clear() {
  while (Segment* s = m_segments.RemoveAt(0)) {
    delete s->data;
    delete s;
  }
  m_bytes = 0;
}
