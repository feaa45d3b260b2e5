// Small blocks cut from chunks (see cvSmallBlocks.h).
#include "standins/core/cvSmallBlocks.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include <sanitizer/asan_interface.h>

// A chunk's record sits at its start; its blocks follow, all of one size.
struct cvSmallBlocks::Chunk {
  Chunk* prev;      // chunks of the same size with a free block
  Chunk* next;
  void* freeHead;   // blocks given back, linked through their first word
  uint32_t size;    // of each block
  uint32_t live;    // blocks handed out
  uint32_t bump;    // offset of the first block never handed out
  uint32_t cls;
};

// Under the address sanitizer, what is not handed out (a chunk's room, a
// block given back, the bytes of a block past its request) is poisoned, so
// that the page's blocks stay checked one by one; elsewhere these do nothing.
#define CV_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define CV_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))

namespace {
constexpr uint32_t kFirstBlock = 48;
static_assert(sizeof(void*) * 3 + 16 <= kFirstBlock, "chunk record");
}  // namespace

// ------------------------------------------------------------------ table

bool cvSmallBlocks::Table::Insert(Chunk* chunk) noexcept {
  if (count == capacity) {
    const size_t grown = capacity ? capacity * 2 : 64;
    auto* moved = static_cast<Chunk**>(std::realloc(items, grown * sizeof(Chunk*)));
    if (!moved) return false;
    items = moved;
    capacity = grown;
  }
  size_t at = count;
  while (at > 0 && items[at - 1] > chunk) --at;
  std::memmove(items + at + 1, items + at, (count - at) * sizeof(Chunk*));
  items[at] = chunk;
  ++count;
  return true;
}

void cvSmallBlocks::Table::Remove(size_t at) noexcept {
  std::memmove(items + at, items + at + 1, (count - at - 1) * sizeof(Chunk*));
  --count;
}

size_t cvSmallBlocks::Table::Find(const void* p, size_t span) const noexcept {
  const auto address = reinterpret_cast<uintptr_t>(p);
  // The last chunk starting at or below p.
  size_t lo = 0, hi = count;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (reinterpret_cast<uintptr_t>(items[mid]) <= address) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == 0) return count;
  const auto base = reinterpret_cast<uintptr_t>(items[lo - 1]);
  return address - base < span ? lo - 1 : count;
}

void cvSmallBlocks::Table::Clear() noexcept {
  std::free(items);
  items = nullptr;
  count = capacity = 0;
}

// ------------------------------------------------------------------ blocks

cvSmallBlocks::~cvSmallBlocks() {
  m_live.Clear();
  m_retired.Clear();
}

cvSmallBlocks::Chunk* cvSmallBlocks::NewChunk(int cls) {
  auto* chunk = static_cast<Chunk*>(m_source.take(kChunkSize));
  if (!m_live.Insert(chunk)) {
    m_source.give(chunk);
    throw std::bad_alloc();
  }
  chunk->prev = nullptr;
  chunk->next = m_open[cls];
  if (chunk->next) chunk->next->prev = chunk;
  m_open[cls] = chunk;
  chunk->freeHead = nullptr;
  chunk->size = uint32_t(cls + 1) * 8;
  chunk->live = 0;
  chunk->bump = kFirstBlock;
  chunk->cls = uint32_t(cls);
  CV_POISON(reinterpret_cast<unsigned char*>(chunk) + kFirstBlock, kChunkSize - kFirstBlock);
  return chunk;
}

void cvSmallBlocks::Unlink(Chunk* chunk) noexcept {
  if (chunk->prev) {
    chunk->prev->next = chunk->next;
  } else if (m_open[chunk->cls] == chunk) {
    m_open[chunk->cls] = chunk->next;
  }
  if (chunk->next) chunk->next->prev = chunk->prev;
  chunk->prev = chunk->next = nullptr;
}

void* cvSmallBlocks::Allocate(size_t size) {
  const int cls = int((size + 7) / 8) - 1;
  Chunk* chunk = m_open[cls];
  if (!chunk) chunk = NewChunk(cls);
  void* block;
  if (chunk->freeHead) {
    block = chunk->freeHead;
    CV_UNPOISON(block, sizeof(void*));
    chunk->freeHead = *static_cast<void**>(block);
    CV_POISON(block, chunk->size);
  } else {
    block = reinterpret_cast<unsigned char*>(chunk) + chunk->bump;
    chunk->bump += chunk->size;
  }
  CV_UNPOISON(block, size);
  ++chunk->live;
  // Full: it leaves the list of chunks with room.
  if (!chunk->freeHead && chunk->bump + chunk->size > kChunkSize) Unlink(chunk);
  return block;
}

bool cvSmallBlocks::Release(void* p) noexcept {
  const size_t at = m_live.Find(p, kChunkSize);
  if (at == m_live.count) return m_retired.Find(p, kChunkSize) != m_retired.count;
  Chunk* chunk = m_live.items[at];
  const bool wasFull = !chunk->freeHead && chunk->bump + chunk->size > kChunkSize;
  CV_UNPOISON(p, sizeof(void*));
  *static_cast<void**>(p) = chunk->freeHead;
  CV_POISON(p, chunk->size);
  chunk->freeHead = p;
  if (--chunk->live == 0) {
    Unlink(chunk);
    m_live.Remove(at);
    CV_UNPOISON(chunk, kChunkSize);
    m_source.give(chunk);
    return true;
  }
  if (wasFull) {
    chunk->prev = nullptr;
    chunk->next = m_open[chunk->cls];
    if (chunk->next) chunk->next->prev = chunk;
    m_open[chunk->cls] = chunk;
  }
  return true;
}

void cvSmallBlocks::Retire() noexcept {
  for (size_t i = 0; i < m_live.count; ++i) {
    if (!m_retired.Insert(m_live.items[i])) break;
  }
  m_live.count = 0;
  for (Chunk*& open : m_open) open = nullptr;
}
