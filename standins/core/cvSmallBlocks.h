// Small blocks of a page, packed. A laid-out page is mostly small objects
// (an element per word and per space, their style values and strings) of
// up to 256 bytes; taken one by one from the engine heap with the word that
// names their heap (cvMemory.cpp), a 256-byte element would take the heap's
// next class, 480 bytes. Here they are cut from 16 KB chunks, one size (a
// multiple of 8) per chunk, with no word of their own: a block's chunk is
// found by its address in a table of the chunks, sorted by address, which
// also tells a block of ours from any other without reading it. A chunk goes
// back to its source when its last block does.
//
// The table is kept in the C library's memory (it is the module's own
// bookkeeping, not the page's). UI thread only, as the engine heap is.
#pragma once

#include <cstddef>
#include <cstdint>

class cvSmallBlocks {
 public:
  static constexpr size_t kLargest = 256;
  static constexpr size_t kChunkSize = 16384;

  // Where chunks come from and go back to: take answers kChunkSize bytes
  // (8-byte aligned) or throws std::bad_alloc.
  struct Source {
    void* (*take)(size_t size);
    void (*give)(void* chunk);
  };

  // Constant-initialised, so that it serves allocations made before the
  // module's other statics are built.
  explicit constexpr cvSmallBlocks(Source source) : m_source(source) {}
  ~cvSmallBlocks();
  cvSmallBlocks(const cvSmallBlocks&) = delete;
  cvSmallBlocks& operator=(const cvSmallBlocks&) = delete;

  // A block of 1..kLargest bytes, 8-byte aligned; throws std::bad_alloc when
  // no chunk can be had.
  void* Allocate(size_t size);
  // Gives a block back: false when it is not one of ours. A block of a
  // retired chunk is dropped (its memory went with its source).
  bool Release(void* p) noexcept;
  // The source is gone with every chunk it gave: they are forgotten, and
  // their blocks are dropped when they come back.
  void Retire() noexcept;

  // Chunks held now (for tests).
  size_t ChunkCount() const { return m_live.count; }

 private:
  struct Chunk;
  // Chunks sorted by address, in the C library's memory.
  struct Table {
    Chunk** items = nullptr;
    size_t count = 0;
    size_t capacity = 0;
    bool Insert(Chunk* chunk) noexcept;
    void Remove(size_t at) noexcept;
    // The index of the chunk holding p, or count.
    size_t Find(const void* p, size_t span) const noexcept;
    void Clear() noexcept;
  };
  static constexpr int kClasses = int(kLargest / 8);

  Chunk* NewChunk(int cls);
  void Unlink(Chunk* chunk) noexcept;

  Source m_source;
  Table m_live;
  Table m_retired;
  Chunk* m_open[kClasses] = {};  // chunks of each size with a free block
};
