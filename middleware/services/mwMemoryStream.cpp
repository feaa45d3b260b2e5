/*
 * Implements a fixed-size byte stream in memory, held as one flat block or as a chain of two
 * chunks. Reserve, Attach and TakeOverBlock provide the storage; Read, Write and ReadByte then go
 * through Transfer, which copies at the shared position and moves it on. FindChunk maps a position
 * to its chunk and remembers the hit. Storage is given up in DropStorage, where m_owned decides
 * between freeing and merely forgetting it. Writing does not grow the stream, so a new one needs
 * storage first.
 */
#include "middleware/services/mwMemoryStream.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "middleware/mwHeap.h"
#include "framework/fwISystem.h"

namespace {

// Asks the heap whether a block of n bytes may be tried. Without a system
// interface every non-zero size may.
bool ProbeSize(uint64_t n) {
  // CheckPointer serves as a size query here: n takes the pointer's place and is not an address.
  if (ISystem* sys = fw_GetSystem()) return sys->CheckPointer(reinterpret_cast<void*>(uintptr_t(n))) != 0;
  return n != 0;
}

// Bytes the heap can still give, or no limit without a system interface.
uint64_t AvailableBytes() {
  if (ISystem* sys = fw_GetSystem()) {
    mwMemoryStatus status{};
    if (fw_Succeeded(sys->GetMemoryStatus(&status))) return status.availableBytes;
  }
  return UINT64_MAX;
}

// Header and data share one allocation, so a single fw_Free of the chunk releases both. Null means
// that a probe or the allocation failed.
mwStreamChunk* NewChunk(int32_t offset, int32_t capacity) {
  if (capacity > 4 && !ProbeSize(uint64_t(capacity) + 20)) return nullptr;
  if (!ProbeSize(uint64_t(capacity))) return nullptr;
  void* mem = fw_Alloc(sizeof(mwStreamChunk) + size_t(capacity));
  if (!mem) return nullptr;
  auto* chunk = static_cast<mwStreamChunk*>(mem);
  chunk->next = nullptr;
  chunk->offset = offset;
  chunk->capacity = capacity;
  chunk->data = reinterpret_cast<uint8_t*>(chunk + 1);
  return chunk;
}

}  // namespace

mwMemoryStream* mw_NewMemoryStream() { return new (std::nothrow) mwMemoryStream(); }

mwMemoryStreamBase::~mwMemoryStreamBase() { DropStorage(); }

fwResult mwMemoryStreamBase::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_MEMORY_STREAM) {
    if (out) *out = static_cast<IMemoryStream*>(this);
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_FAIL;
}

// Attached blocks are not freed, because m_owned is 0 for them. The read-only and borrowed flags
// stay as they were; UseBlock sets them anew.
void mwMemoryStreamBase::DropStorage() {
  if (m_owned) {
    fw_Free(m_flat);
    for (mwStreamChunk* c = m_first; c;) {
      mwStreamChunk* next = c->next;
      fw_Free(c);
      c = next;
    }
  }
  m_flat = nullptr;
  m_first = m_current = nullptr;
  m_owned = 0;
  m_size = 0;
  m_position = 0;
}

// DropStorage runs first, so the block must not be storage this stream already owns: it would be
// freed before being adopted. A null block or a size of 0 or less leaves an empty stream.
void mwMemoryStreamBase::UseBlock(uint8_t* block, int32_t size, bool readOnly, bool borrowed) {
  DropStorage();
  if (!block || size < 0) size = 0;
  m_flat = size ? block : nullptr;
  m_size = size;
  m_position = 0;
  m_readOnly = readOnly ? 1 : 0;
  m_borrowed = borrowed ? 1 : 0;
}

// Fails while storage is held. MW_OK does not prove that memory was found: after a failed
// allocation the size is still 0, which callers can check through Size.
fwResult mwMemoryStreamBase::Reserve(int32_t size) {
  if (m_flat || m_first) return MW_FAIL;
  // A counted stream holds a reference of its own while the heap may call
  // out to memory handlers, so that a handler's Release cannot end it under
  // this call; the stream ends at the unhold when that was the last one.
  bool hold = RefCount() != 0;
  if (hold) AddRef();
  if (size > 0) {
    if (ProbeSize(uint64_t(size))) {
      if (void* block = fw_Alloc(size_t(size))) {
        m_flat = static_cast<uint8_t*>(block);
        m_size = size;
        m_owned = 1;
      }
    }
    // Two halves, when one block cannot be had and a tenth more is free.
    if (!m_flat && uint64_t(size) + uint64_t(size) / 10 <= AvailableBytes()) {
      // An odd size puts the extra byte in the second chunk: 101 gives 50 bytes at offset 0 and 51
      // at offset 50. The free-memory test above asks for 111 bytes in that case.
      int32_t half = size / 2;
      mwStreamChunk* a = NewChunk(0, half);
      mwStreamChunk* b = a ? NewChunk(half, size - half) : nullptr;
      if (a && b) {
        a->next = b;
        m_first = m_current = a;
        m_size = size;
        m_owned = 1;
      } else {
        fw_Free(a);
      }
    }
  }
  m_position = 0;
  // Must stay the last use of the object, which this call may destroy.
  if (hold) Release();
  return MW_OK;
}

fwResult mwMemoryStreamBase::GetSize(int32_t* size) {
  if (!size) return MW_E_INVALID_PARAMETER;
  *size = m_size;
  return MW_OK;
}

// The chain is ordered by offset, so a position at or after the current chunk is searched from
// there. At the end of the stream no chunk matches; m_current becomes null and the next search
// starts at m_first.
mwStreamChunk* mwMemoryStreamBase::FindChunk(int32_t position) {
  mwStreamChunk* c = (m_current && position >= m_current->offset) ? m_current : m_first;
  for (; c; c = c->next) {
    if (position >= c->offset && position - c->offset < c->capacity) break;
  }
  m_current = c;
  return c;
}

int32_t mwMemoryStreamBase::Transfer(uint8_t* buffer, int32_t n, bool toStream) {
  n = std::min(n, m_size - m_position);
  if (n <= 0) return 0;
  if (m_flat) {
    if (toStream) std::memcpy(m_flat + m_position, buffer, size_t(n));
    else std::memcpy(buffer, m_flat + m_position, size_t(n));
    m_position += n;
    return n;
  }
  int32_t done = 0;
  while (done < n) {
    mwStreamChunk* c = FindChunk(m_position);
    if (!c) break;
    int32_t at = m_position - c->offset;
    // A copy that crosses chunks is split: with chunks of 50 and 51 bytes, 10 bytes from position
    // 45 go as 5 from the first and 5 from the second.
    int32_t piece = std::min(n - done, c->capacity - at);
    if (toStream) std::memcpy(c->data + at, buffer + done, size_t(piece));
    else std::memcpy(buffer + done, c->data + at, size_t(piece));
    done += piece;
    m_position += piece;
  }
  return done;
}

fwResult mwMemoryStreamBase::Read(void* buffer, int32_t count, int32_t* done) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  int32_t n = Transfer(static_cast<uint8_t*>(buffer), count, false);
  if (done) *done = n;
  return MW_OK;
}

// A write that does not fit is cut short and still returns MW_OK; the count in done tells how much
// was stored.
fwResult mwMemoryStreamBase::Write(const void* buffer, int32_t count, int32_t* done) {
  if (!buffer) return MW_E_INVALID_PARAMETER;
  if (m_flat && m_readOnly) return MW_FAIL;
  int32_t n = Transfer(const_cast<uint8_t*>(static_cast<const uint8_t*>(buffer)), count, true);
  if (done) *done = n;
  return MW_OK;
}

// The sum is made in 64 bits so that it cannot overflow before the clamp. From the end the offset
// counts backwards: size 100 and offset 10 give 90. An unknown origin keeps the position.
fwResult mwMemoryStreamBase::Seek(int32_t origin, int32_t offset) {
  int64_t target = m_position;
  switch (origin) {
    case MW_SEEK_CURRENT: target = int64_t(m_position) + offset; break;
    case MW_SEEK_START: target = offset; break;
    case MW_SEEK_END: target = int64_t(m_size) - offset; break;
    default: break;
  }
  m_position = int32_t(std::clamp<int64_t>(target, 0, m_size));
  return MW_OK;
}

fwResult mwMemoryStreamBase::Tell(int32_t* position) {
  if (!position) return MW_E_INVALID_PARAMETER;
  *position = m_position;
  return MW_OK;
}

// Gives the run of bytes at the position without moving it. At the end of the data a flat stream
// returns MW_OK with count 0, a chunked one MW_FAIL.
fwResult mwMemoryStreamBase::GetBuffer(uint8_t** address, int32_t* count) {
  if (!address) return MW_E_INVALID_PARAMETER;
  *address = nullptr;
  if (count) *count = 0;
  if (m_flat) {
    *address = m_flat + m_position;
    if (count) *count = m_size - m_position;
    return MW_OK;
  }
  mwStreamChunk* c = m_first ? FindChunk(m_position) : nullptr;
  if (!c) return MW_FAIL;
  *address = c->data + (m_position - c->offset);
  if (count) *count = c->capacity - (m_position - c->offset);
  return MW_OK;
}

fwResult mwMemoryStreamBase::Attach(const void* block, int32_t size) {
  // A block of somebody else: read-only, never freed here. Storage of this
  // stream's own that it replaces is freed.
  UseBlock(const_cast<uint8_t*>(static_cast<const uint8_t*>(block)), size, true, m_borrowed != 0);
  return MW_OK;
}

fwResult mwMemoryStreamBase::TakeOverBlock(void* block, int32_t size) {
  if (!block || size <= 0) return MW_E_INVALID_PARAMETER;
  UseBlock(static_cast<uint8_t*>(block), size, false, false);
  // Set after UseBlock, whose DropStorage clears the flag.
  m_owned = 1;
  return MW_OK;
}

fwResult mwMemoryStreamBase::ReadByte(uint8_t* byte) {
  if (!byte) return MW_E_INVALID_PARAMETER;
  if (m_position >= m_size) return MW_FAIL;
  return Transfer(byte, 1, false) == 1 ? MW_OK : MW_FAIL;
}

fwResult mwMemoryStreamBase::Reserved17() { return MW_OK; }

fwResult mwMemoryStreamBase::Query(int32_t kind, uint32_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  if (kind == MW_STREAM_QUERY_READ_ONLY) {
    *out = m_readOnly;
    return MW_OK;
  }
  if (kind != MW_STREAM_QUERY_HASH) return MW_FAIL;
  uint32_t h = 0;
  auto add = [&h](const uint8_t* p, int32_t n) {
    // Bytes 1 and 2 give 1 * 33 + 2 = 35. The chunks continue the same h, so equal content hashes
    // alike whether it is flat or chunked.
    for (int32_t i = 0; i < n; ++i) h = h * 33u + p[i];
  };
  if (m_flat) {
    add(m_flat, m_size);
  } else {
    for (mwStreamChunk* c = m_first; c; c = c->next) add(c->data, std::min(c->capacity, m_size - c->offset));
  }
  *out = h;
  return MW_OK;
}

fwResult mwMemoryStreamBase::Fill(uint8_t byte) {
  if (m_flat) {
    if (m_readOnly) return MW_FAIL;
    std::memset(m_flat, byte, size_t(m_size));
    return MW_OK;
  }
  for (mwStreamChunk* c = m_first; c; c = c->next) std::memset(c->data, byte, size_t(c->capacity));
  return MW_OK;
}

fwResult mwMemoryStreamBase::CopyFrom(IMemoryStream* source) {
  if (!source || source == this) return MW_FAIL;
  int32_t n = source->Size();
  if (n <= 0) return MW_FAIL;
  Reserve(n);
  int32_t saved = 0;
  source->Tell(&saved);
  source->Seek(MW_SEEK_START, 0);
  int32_t remaining = n;
  while (remaining > 0) {
    uint8_t* piece = nullptr;
    int32_t count = 0;
    if (fw_Succeeded(source->GetBuffer(&piece, &count)) && piece && count > 0) {
      count = std::min(count, remaining);
      Write(piece, count, nullptr);
      // GetBuffer leaves the source's position alone, so it is moved here; the Read path below
      // moves it by itself.
      source->Seek(MW_SEEK_CURRENT, count);
    } else {
      // A source without contiguous storage is read through its Read slot.
      uint8_t tmp[512];
      count = 0;
      if (!fw_Succeeded(source->Read(tmp, std::min<int32_t>(sizeof tmp, remaining), &count)) || count <= 0) break;
      Write(tmp, count, nullptr);
    }
    remaining -= count;
  }
  source->Seek(MW_SEEK_START, saved);
  return remaining == 0 ? MW_OK : MW_FAIL;
}

fwResult mwMemoryStreamBase::SetReadOnly(uint8_t flag) {
  m_readOnly = flag;
  return FW_OK;
}

// Read-only or borrowed storage stays in place, and the call still succeeds.
fwResult mwMemoryStreamBase::Free() {
  if (m_readOnly || m_borrowed) return MW_OK;
  DropStorage();
  return MW_OK;
}
