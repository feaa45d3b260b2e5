// The font service's entries, buckets, purges and width hashes. UI thread.
#include "graphics/fonts/gxFontService.h"

#include <cstring>

#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/fonts/gxFontSettings.h"
#include "graphics/fonts/gxTypefaceHolder.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "middleware/services/mwSettingsStore.h"

namespace {

gxFontService* g_service = nullptr;
const char kEmptyName[] = "";

}  // namespace

// ------------------------------------------------------------ width hash

void* gxWidthHash::operator new(size_t size, const std::nothrow_t&) noexcept { return gx_Alloc(size); }
// Frees a block the class's operator new took from gx_Alloc. That new is noexcept and may answer
// null, which skips the constructor, so GetFont has to test entry->wide.
void gxWidthHash::operator delete(void* block) noexcept { gx_Free(block); }

gxWidthHash::~gxWidthHash() {
  for (Node*& head : m_heads) {
    for (Node* n = head; n;) {
      Node* next = n->next;
      gx_Free(n);
      n = next;
    }
    head = nullptr;
  }
}

// Walks one chain only: 0x0141 and 0x0041 both live in chain 0x41, so the full character is
// compared.
const gxWidthHash::Node* gxWidthHash::Find(uint16_t character) const {
  for (const Node* n = m_heads[character & 0xff]; n; n = n->next)
    if (n->character == character) return n;
  return nullptr;
}

// Does not look for an existing node: a character added twice gets two, and Find answers the older
// one, as new nodes go to the chain's end.
bool gxWidthHash::Add(uint16_t character, uint32_t width, bool counted) {
  Node* node = static_cast<Node*>(gx_Alloc(sizeof(Node)));
  if (!node) return false;
  *node = Node{character, uint16_t(width > 0xffff ? 0xffff : width), nullptr};
  Node** at = &m_heads[character & 0xff];
  while (*at) at = &(*at)->next;
  *at = node;
  if (counted) {
    if (gxFontService* service = gxFontService::GetInstance()) service->AddWidthNode();
  }
  ++m_count;
  return true;
}

// ------------------------------------------------------------ service

const char* gxFontService::EmptyName() { return kEmptyName; }

gxFontService* gxFontService::Instance() { return g_service; }

// g_service is set before ReadLimit runs; a failed allocation leaves it null, so the next call
// tries again.
gxFontService* gxFontService::GetInstance() {
  if (!g_service) {
    g_service = new (std::nothrow) gxFontService();
    if (g_service) g_service->ReadLimit();
  }
  return g_service;
}

gxFontService::gxFontService() : fwNamedObject("middleware") {}

gxFontService::~gxFontService() {
  if (g_service == this) g_service = nullptr;
  ClearAll();
}

// Each early return leaves m_limit as it was, which for a new service is 0, no limit.
void gxFontService::ReadLimit() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return;
  ISettingsStore* store = holder.As<ISettingsStore>();
  mwSettingsEntry* e = nullptr;
  if (fw_Failed(store->Find(GX_FONT_SECTION, "FONT_COUNT_LIMIT", &e)) || !e) return;
  uint32_t value = 0;
  uint32_t n = sizeof value;
  if (fw_Failed(store->Read(e, CFG_TYPE_INT, &value, &n)) || value == 0) return;
  m_limit = value > uint32_t(kLargestSize) ? uint32_t(kLargestSize) : value;
}

bool gxFontService::LimitReached() const {
  // All three must hold: with a limit of 5, eight entries of 1024 bytes reach 8192 and qualify,
  // while six entries without width nodes total 6144 and do not.
  return m_limit != 0 && m_limit <= m_entryCount && m_total >= kPurgeBytes;
}

// Does not clamp the size as GetFont does: one outside 0 to 199 has no bucket and finds nothing.
// Private entries are not in the buckets, so they never match.
gxFontEntry* gxFontService::FindFont(const gxFontDesc* desc) {
  if (!desc || desc->size < 0 || desc->size > kLargestSize) return nullptr;
  for (Node* n = m_buckets[desc->size].head; n; n = n->next) {
    const gxFontDesc& d = n->entry->desc;
    if (d.underline != desc->underline || d.weight != desc->weight || d.italic != desc->italic ||
        d.style18 != desc->style18 || d.style21 != desc->style21 || uint8_t(d.selector) != uint8_t(desc->selector) ||
        d.strikeThrough != desc->strikeThrough || d.smallCaps != desc->smallCaps || !(d.scale == desc->scale))
      continue;
    if (d.faceName != desc->faceName && (!d.faceName || !desc->faceName || std::strcmp(d.faceName, desc->faceName)))
      continue;
    ++n->entry->refCount;
    return n->entry;
  }
  return nullptr;
}

// The descriptor is normalised first, since its size indexes the bucket and its name goes to
// strlen. A matching shared entry is returned even when keep is 0; keep decides only what becomes
// of a new entry.
gxFontEntry* gxFontService::GetFont(gxFontDesc* desc, int keep) {
  if (!desc) return nullptr;
  if (desc->size > kLargestSize) desc->size = kLargestSize;
  if (desc->size < 0) desc->size = 0;  // no bucket below 0
  if (!desc->faceName) desc->faceName = kEmptyName;
  if (gxFontEntry* found = FindFont(desc)) return found;

  gxTypefaceHolder* holder = nullptr;
  if (fw_Failed(gx_CreateFontTypeface(desc->faceName, desc->weight, desc->italic, &holder)) || !holder)
    return nullptr;
  // Every allocation below may fail: what was made so far is undone and
  // the font gets no entry.
  gxFontEntry* entry = static_cast<gxFontEntry*>(gx_Alloc(sizeof(gxFontEntry)));
  if (!entry) {
    delete holder;
    return nullptr;
  }
  // Zero means not measured in widths, and it leaves wide null, so DeleteFont can undo a
  // half-built entry.
  std::memset(static_cast<void*>(entry), 0, sizeof *entry);
  entry->holder = holder;
  entry->desc = *desc;
  // The copied name pointer belongs to the caller. kEmptyName stands in until the entry has its
  // own copy, so DeleteFont does not free the caller's text.
  entry->desc.faceName = kEmptyName;
  entry->keep = keep ? 1 : 0;
  entry->refCount = 1;
  entry->wide = new (std::nothrow) gxWidthHash();
  const size_t nameBytes = std::strlen(desc->faceName) + 1;
  if (entry->wide && nameBytes > 1) {
    char* name = static_cast<char*>(gx_Alloc(nameBytes));
    if (name) {
      std::memcpy(name, desc->faceName, nameBytes);
      entry->desc.faceName = name;
    }
  }
  if (!entry->wide || (nameBytes > 1 && entry->desc.faceName == kEmptyName)) {
    DeleteFont(entry);
    return nullptr;
  }
  if (!entry->keep) return entry;

  Node* node = static_cast<Node*>(gx_Alloc(sizeof(Node)));
  if (!node) {
    DeleteFont(entry);
    return nullptr;
  }
  Bucket& b = m_buckets[desc->size];
  *node = Node{entry, b.tail, nullptr};
  if (b.tail)
    b.tail->next = node;
  else
    b.head = node;
  b.tail = node;
  ++b.count;
  ++m_entryCount;
  m_total += kEntryBytes;
  if (LimitReached()) Purge();  // the new entry has a reference: it stays
  return entry;
}

void gxFontService::DeleteFont(gxFontEntry* entry) {
  if (!entry) return;
  delete entry->holder;
  if (entry->desc.faceName && entry->desc.faceName != kEmptyName) gx_Free(const_cast<char*>(entry->desc.faceName));
  delete entry->wide;
  gx_Free(entry);
}

// The next node is read first because n is freed in the loop body, and a node is unlinked before
// its entry is deleted.
void gxFontService::Purge() {
  for (Bucket& b : m_buckets) {
    for (Node* n = b.head; n;) {
      Node* next = n->next;
      gxFontEntry* entry = n->entry;
      if (entry->refCount == 0) {
        const uint32_t nodes = entry->wide ? entry->wide->NodeCount() : 0;
        // 128 nodes of 8 bytes make the 1024 that GetFont added for the entry: with 10 width
        // nodes, 138 * 8 = 1104 bytes come off. The sum is done in 64 bits before it is narrowed.
        m_total = int32_t(int64_t(m_total) - (int64_t(nodes) + 128) * kNodeBytes);
        if (m_entryCount) --m_entryCount;
        if (n->previous)
          n->previous->next = n->next;
        else
          b.head = n->next;
        if (n->next)
          n->next->previous = n->previous;
        else
          b.tail = n->previous;
        gx_Free(n);
        --b.count;
        DeleteFont(entry);
      }
      n = next;
    }
  }
}

void gxFontService::ClearAll() {
  for (Bucket& b : m_buckets) {
    for (Node* n = b.head; n;) {
      Node* next = n->next;
      if (n->entry->refCount == 0)
        DeleteFont(n->entry);
      else
        n->entry->keep = 0;  // its font frees it
      if (m_entryCount) --m_entryCount;
      gx_Free(n);
      n = next;
    }
    b = Bucket{0, nullptr, nullptr};
  }
}

void gxFontService::AddWidthNode() {
  m_total += kNodeBytes;
  if (LimitReached()) Purge();
}

// Unlike the purges in GetFont and AddWidthNode, this one ignores the limit: unreferenced entries
// go once 8192 bytes are counted, which eight entries reach by themselves.
void gxFontService::OnEntryReleased() {
  if (m_total >= kPurgeBytes) Purge();
}
