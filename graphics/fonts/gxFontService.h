// The font service: the middleware-wide cache of resolved fonts. Fonts of
// one size, face and style share one entry (typeface holder, descriptor
// copy, measured widths), kept in 200 buckets by pixel size; a byte total
// and an optional entry limit from the settings ("FONT_COUNT_LIMIT")
// decide when unreferenced entries are purged. A named object of
// "middleware". UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "framework/fwObject.h"
#include "graphics/fonts/gxFont.h"

// Widths of characters the 256-byte table cannot hold: those from 256, and
// widths of 255 pixels or more. Chains by the character's low byte, new
// nodes at the end. Engine heap.
class gxWidthHash {
 public:
  struct Node {
    uint16_t character;
    uint16_t width;
    Node* next;
  };

  gxWidthHash() = default;
  gxWidthHash(const gxWidthHash&) = delete;
  gxWidthHash& operator=(const gxWidthHash&) = delete;
  virtual ~gxWidthHash();  // 0: frees every node

  static void* operator new(size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* block) noexcept;

  // The node of a character, or null.
  const Node* Find(uint16_t character) const;
  // Appends a node (widths above 65535 are kept as 65535); a counted one
  // (of a kept entry) adds to the service's byte total, which may purge.
  // False, nothing counted, when the heap refuses the node. Private
  // entries are not counted: nothing would ever take their bytes off.
  bool Add(uint16_t character, uint32_t width, bool counted);
  // Nodes added so far (not a byte: a purge takes off what was added).
  uint32_t NodeCount() const { return m_count; }

 private:
  Node* m_heads[256] = {};
  uint32_t m_count = 0;
};

struct gxFontEntry {
  gxTypefaceHolder* holder;  // first: the drawing code reads it
  gxFontDesc desc;           // as asked for; its face name is the entry's
  uint32_t refCount;         // fonts using the entry
  uint8_t widths[256];       // 0 not measured, 255 zero width, else pixels
  gxWidthHash* wide;
  uint8_t keep;              // 1 shared in a bucket, 0 private to one font
};

class gxFontService final : public fwNamedObject {
 public:
  static constexpr int kBuckets = 200;
  static constexpr int32_t kLargestSize = kBuckets - 1;
  static constexpr int32_t kEntryBytes = 1024;
  static constexpr int32_t kNodeBytes = 8;
  static constexpr int32_t kPurgeBytes = 8192;

  struct Node {
    gxFontEntry* entry;
    Node* previous;
    Node* next;
  };
  struct Bucket {
    uint32_t count;
    Node* head;
    Node* tail;
  };

  // The service, made on first use; null without memory.
  static gxFontService* GetInstance();
  // The service or null, without making one.
  static gxFontService* Instance();

  ~gxFontService() override;

  // Reads "FONT_COUNT_LIMIT" of "FONT_SETTING": 0 or unreadable keeps the
  // limit, 200 and more count as 199.
  void ReadLimit();
  // An entry for the descriptor with one reference added, or null (no
  // typeface, or no memory). Sizes of 200 and more become 199 (and
  // negative ones 0) in the caller's descriptor, a null face name the
  // empty string.
  gxFontEntry* GetFont(gxFontDesc* desc, int keep);
  // A kept entry matching the descriptor, with one reference added, or null.
  gxFontEntry* FindFont(const gxFontDesc* desc);
  // Frees an entry and what it owns; buckets and counts are not touched.
  static void DeleteFont(gxFontEntry* entry);
  // Frees every kept entry without references.
  void Purge();
  // Frees every node and kept entry; an entry still used by a font becomes
  // private to it (freed when that font lets go).
  void ClearAll();

  // Counts a width node in the total; purges when a limit is set and
  // reached and the total is 8192 or more.
  void AddWidthNode();
  // The purge after a font let go of a kept entry's last reference.
  void OnEntryReleased();

  const Bucket& BucketAt(int size) const { return m_buckets[size]; }
  int32_t ByteTotal() const { return m_total; }
  uint32_t EntryCount() const { return m_entryCount; }
  uint32_t Limit() const { return m_limit; }
  void SetLimit(uint32_t limit) { m_limit = limit; }

  // The shared empty face name.
  static const char* EmptyName();

 private:
  gxFontService();
  bool LimitReached() const;

  Bucket m_buckets[kBuckets] = {};
  int32_t m_total = 0;
  uint32_t m_entryCount = 0;
  uint32_t m_limit = 0;
};
