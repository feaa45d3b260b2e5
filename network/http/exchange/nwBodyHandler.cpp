// The body handlers' base (see nwBodyHandler.h).
#include "network/http/exchange/nwBodyHandler.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "network/http/exchange/nwRequestInfoHolder.h"

namespace {

// Extra room a grown pending buffer gets.
constexpr int32_t kPendingSlack = 1500;

}  // namespace

nwBodyHandler::nwBodyHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream)
    : m_holder(holder), m_upstream(upstream) {
  m_info = holder ? holder->GetInfo() : nullptr;
}

nwBodyHandler::~nwBodyHandler() {
  // The link is cleared before the release, so code that runs during it finds no next handler
  // here.
  if (nwBodyHandler* next = m_next) {
    m_next = nullptr;
    next->Release();
  }
  FreePending();
}

nwBodyHandler* nwBodyHandler::Root() {
  if (!m_root) {
    nwBodyHandler* h = this;
    while (h->m_upstream) h = h->m_upstream;
    m_root = h;
  }
  return m_root;
}

void nwBodyHandler::SetNext(nwBodyHandler* handler) {
  nwBodyHandler* old = m_next;
  m_next = handler;
  // Setting the handler that is already next releases nothing, and the new link stands before the
  // old one goes.
  if (old && old != handler) old->Release();
}

void nwBodyHandler::DropNext(nwBodyHandler* handler) {
  if (!handler || m_next != handler) return;
  m_next = nullptr;
  handler->Release();
}

nwResponseListener* nwBodyHandler::Listener() const { return m_holder ? m_holder->GetListener() : nullptr; }

bool nwBodyHandler::AppendData(const uint8_t* data, int32_t length) {
  if (length <= 0) return true;
  // The >= keeps a byte for the closing zero: 100 first bytes get a buffer of 1600, 1499 more
  // still fit, 1500 more make it grow.
  if (!m_pending || length >= m_capacity - m_pendingLength) {
    const int64_t wanted = int64_t(m_pendingLength) + length + kPendingSlack;
    if (wanted > INT32_MAX) return false;
    auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(wanted)));
    if (!grown) return false;
    if (m_pendingLength) std::memcpy(grown, m_pending, size_t(m_pendingLength));
    fw_Free(m_pending);
    m_pending = grown;
    m_capacity = int32_t(wanted);
  }
  std::memmove(m_pending + m_pendingLength, data, size_t(length));
  m_pendingLength += length;
  m_pending[m_pendingLength] = 0;
  return true;
}

bool nwBodyHandler::Join(const uint8_t* data, int32_t length, const uint8_t** at, int32_t* left) {
  // With nothing pending the caller's bytes are used in place, without a copy; otherwise *at
  // points into the pending buffer and holds only until that buffer changes.
  if (m_pendingLength > 0) {
    if (!AppendData(data, length)) return false;
    *at = m_pending;
    *left = m_pendingLength;
  } else {
    *at = data;
    *left = length;
  }
  return true;
}

void nwBodyHandler::KeepRest(const uint8_t* at, int32_t left) {
  if (left <= 0) {
    FreePending();
    return;
  }
  // A rest inside the buffer slides to its front: of 10 pending bytes with 4 left from offset 6,
  // those 4 move to offset 0. AppendData would not do, as it may free the buffer it reads from.
  if (m_pending && at >= m_pending && at < m_pending + m_pendingLength) {
    std::memmove(m_pending, at, size_t(left));
    m_pendingLength = left;
    m_pending[left] = 0;
    return;
  }
  m_pendingLength = 0;
  AppendData(at, left);
}

void nwBodyHandler::FreePending() {
  fw_Free(m_pending);
  m_pending = nullptr;
  m_capacity = 0;
  m_pendingLength = 0;
}
