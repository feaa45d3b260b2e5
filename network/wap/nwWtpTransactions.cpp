#include "network/wap/nwWtpTransactions.h"

#include <new>

#include "framework/fwWrappers.h"
#include "network/http/nwNetworkContext.h"
#include "network/wap/nwWspBuffer.h"

// ------------------------------------------------------------- TIDs

nwWtpTidGenerator::nwWtpTidGenerator() : fwNamedObject("network") {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  m_counter = StartValue(now);
}

nwWtpTidGenerator* nwNetworkContext::WtpTidGenerator() {
  if (!wtpTidGenerator) wtpTidGenerator = new (std::nothrow) nwWtpTidGenerator();
  return wtpTidGenerator;
}

nwWtpTidGenerator::~nwWtpTidGenerator() {
  if (nw_Context().wtpTidGenerator == this) nw_Context().wtpTidGenerator = nullptr;
}

uint16_t nwWtpTidGenerator::StartValue(uint32_t seconds) {
  uint16_t value = uint16_t(seconds >> 4);
  if (value > 32767) value = uint16_t(value % 32767);
  return value;
}

uint16_t nwWtpTidGenerator::Next() {
  m_counter = uint16_t((m_counter + 1u) & 0x7FFFu);
  return m_counter;
}

// ----------------------------------------------------- transactions

nwWtpTransactionRegistry* nwNetworkContext::WtpTransactionRegistry() {
  if (!wtpTransactionRegistry) wtpTransactionRegistry = new (std::nothrow) nwWtpTransactionRegistry();
  return wtpTransactionRegistry;
}

nwWtpTransactionRegistry::~nwWtpTransactionRegistry() {
  if (nw_Context().wtpTransactionRegistry == this) nw_Context().wtpTransactionRegistry = nullptr;
}

bool nwWtpTransactionRegistry::AddActive(uint16_t tid) {
  if (IsActive(tid)) return true;
  m_active.AddTail(tid);
  return false;
}

void nwWtpTransactionRegistry::Begin(uint16_t tid) {
  const int32_t done = m_done.IndexOf(tid);
  if (done >= 0) m_done.RemoveAt(done);
  AddActive(tid);
}

void nwWtpTransactionRegistry::MarkDone(uint16_t tid) {
  if (!IsDone(tid)) m_done.AddTail(tid);
  const int32_t active = m_active.IndexOf(tid);
  if (active >= 0) m_active.RemoveAt(active);
}

// ---------------------------------------------------------- segments

nwWtpSegmentStore* nwNetworkContext::WtpSegmentStore() {
  if (!wtpSegmentStore) wtpSegmentStore = new (std::nothrow) nwWtpSegmentStore();
  return wtpSegmentStore;
}

nwWtpSegmentStore::~nwWtpSegmentStore() {
  Clear();
  if (nw_Context().wtpSegmentStore == this) nw_Context().wtpSegmentStore = nullptr;
}

nwWtpSegmentStore::Segment* nwWtpSegmentStore::Find(uint16_t tid, uint8_t psn) {
  for (Segment* s : m_segments) {
    if (s->tid == tid && s->psn == psn) return s;
  }
  return nullptr;
}

bool nwWtpSegmentStore::Add(uint16_t tid, uint8_t psn, nwWspBuffer* datagram) {
  if (!datagram) return false;
  if (Find(tid, psn)) return true;
  auto* segment = new (std::nothrow) Segment{tid, psn, new (std::nothrow) nwWspBuffer()};
  if (!segment) return false;
  if (!segment->data || (datagram->Left() > 0 && !segment->data->Append(datagram->Current(), datagram->Left()))) {
    delete segment->data;
    delete segment;
    return false;
  }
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
  if (after == before) {
    delete segment->data;
    delete segment;
    return false;
  }
  return true;
}

int32_t nwWtpSegmentStore::ListMissing(uint16_t tid, int32_t count, uint8_t* buffer) {
  int32_t missing = 0;
  for (int32_t psn = 0; psn < count && psn < 256; ++psn) {
    if (!Find(tid, uint8_t(psn))) {
      if (buffer) buffer[missing] = uint8_t(psn);
      ++missing;
    }
  }
  return missing;
}

bool nwWtpSegmentStore::Join(uint16_t tid, uint8_t last, nwWspBuffer* out) {
  if (!out) return false;
  for (int32_t psn = 0; psn <= last; ++psn) {
    Segment* s = Find(tid, uint8_t(psn));
    if (!s) return false;
    if (s->data->Left() > 0 && !out->Append(s->data->Current(), s->data->Left())) return false;
  }
  return true;
}

void nwWtpSegmentStore::Clear(uint16_t tid) {
  for (int32_t i = int32_t(m_segments.GetCount()) - 1; i >= 0; --i) {
    Segment* s = m_segments.GetAt(i);
    if (s && s->tid == tid) {
      m_segments.RemoveAt(i);
      delete s->data;
      delete s;
    }
  }
}

void nwWtpSegmentStore::Clear() {
  while (Segment* s = m_segments.RemoveAt(0)) {
    delete s->data;
    delete s;
  }
}
