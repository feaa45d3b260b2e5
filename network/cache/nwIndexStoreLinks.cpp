// The index store's lists and blocks: linking records into the bucket,
// age and free lists, and taking and giving back blocks of the file. UI
// thread; no locks.
#include "network/cache/nwIndexStore.h"

#include "network/cache/nwIndexStoreInternal.h"

using namespace nw_index;

// --------------------------------------------------------------- linking

bool nwIndexStore::LinkFront(int32_t headAt, List list, int32_t offset, nwIndexRecord& r) {
  Head head = ReadHead(headAt);
  PrevOf(r, list) = headAt;
  NextOf(r, list) = head.first > 0 ? head.first : 0;
  if (head.first > 0) {
    nwIndexRecord first;
    if (!ReadRecord(head.first, &first)) return false;
    // The first record points back at its head, else the list is damaged.
    if (PrevOf(first, list) != headAt) {
      MarkDamaged();
      return false;
    }
    PrevOf(first, list) = offset;
    WriteRecord(head.first, &first);
  } else {
    // An empty list has no last record either.
    if (head.last > 0) {
      MarkDamaged();
      return false;
    }
    head.last = offset;
  }
  head.first = offset;
  WriteHead(headAt, head);
  return true;
}

bool nwIndexStore::LinkBefore(int32_t headAt, List list, int32_t offset, nwIndexRecord& r, int32_t neighbour) {
  if (neighbour <= 0) {
    // At the end.
    Head head = ReadHead(headAt);
    NextOf(r, list) = 0;
    if (head.last > 0) {
      nwIndexRecord last;
      if (!ReadRecord(head.last, &last)) return false;
      // A list with a last record has a first one, and its last record
      // ends it; else the new record would hang from a list no walk reaches.
      if (head.first <= 0 || NextOf(last, list) != 0) {
        MarkDamaged();
        return false;
      }
      PrevOf(r, list) = head.last;
      NextOf(last, list) = offset;
      WriteRecord(head.last, &last);
    } else {
      if (head.first > 0) {
        MarkDamaged();
        return false;
      }
      PrevOf(r, list) = headAt;
      head.first = offset;
    }
    head.last = offset;
    WriteHead(headAt, head);
    return true;
  }
  nwIndexRecord next;
  if (!ReadRecord(neighbour, &next)) return false;
  if (PrevOf(next, list) == headAt) return LinkFront(headAt, list, offset, r);
  nwIndexRecord before;
  const int32_t beforeAt = PrevOf(next, list);
  if (!ReadRecord(beforeAt, &before)) return false;
  NextOf(r, list) = neighbour;
  PrevOf(r, list) = beforeAt;
  NextOf(before, list) = offset;
  WriteRecord(beforeAt, &before);
  PrevOf(next, list) = offset;
  WriteRecord(neighbour, &next);
  return true;
}

bool nwIndexStore::Unlink(int32_t headAt, List list, int32_t offset, nwIndexRecord& r) {
  const int32_t prev = PrevOf(r, list);
  const int32_t next = NextOf(r, list);
  Head head;
  bool headRead = false;
  auto readHead = [&] {
    if (!headRead) head = ReadHead(headAt);
    headRead = true;
  };
  if (prev == headAt) {
    readHead();
    head.first = next;
  } else {
    nwIndexRecord p;
    if (!ReadRecord(prev, &p)) return false;
    NextOf(p, list) = next;
    WriteRecord(prev, &p);
  }
  if (next == 0) {
    readHead();
    head.last = prev == headAt ? 0 : prev;
  } else {
    nwIndexRecord n;
    if (!ReadRecord(next, &n)) {
      if (headRead) WriteHead(headAt, head);
      return false;
    }
    PrevOf(n, list) = prev;
    WriteRecord(next, &n);
  }
  if (headRead) WriteHead(headAt, head);
  (void)offset;
  PrevOf(r, list) = 0;
  NextOf(r, list) = 0;
  return true;
}

// ---------------------------------------------------------------- blocks

int32_t nwIndexStore::AllocateBlock(int32_t* size) {
  if (*size <= 0) return 0;
  if (KnowFreeList()) {
    // The tightest fit is the first block of the ordered list that holds
    // the size; the file must link it where the copy has it.
    const std::vector<nwIndexMirror::Link>& free = m_mirror.Free();
    const size_t i = m_mirror.FirstFit(*size);
    const int32_t at = OffsetAt(free, i);
    const int32_t capacity = at ? int32_t(free[i].word) : 0;
    if (LinkedAt(NW_INDEX_FREE_HEAD, free, i, true)) {
      if (!at) return EndOfFile();
      nwIndexRecord block;
      if (ReadRecord(at, &block) && block.dataLength == capacity) {
        if (!Unlink(NW_INDEX_FREE_HEAD, List::kFree, at, block)) return EndOfFile();
        m_mirror.EraseFree(capacity, at);
        *size = capacity;
        return at;
      }
    }
    ForgetMirror();
  }
  Walk walk(this);
  int32_t at = ReadHead(NW_INDEX_FREE_HEAD).first;
  while (at > 0 && walk.Step()) {
    nwIndexRecord block;
    if (!ReadRecord(at, &block)) break;
    if (block.dataLength >= *size) {
      if (!Unlink(NW_INDEX_FREE_HEAD, List::kFree, at, block)) break;
      *size = block.dataLength;
      return at;
    }
    at = block.chainNext;
  }
  return EndOfFile();
}

int32_t nwIndexStore::EndOfFile() {
  int32_t end = 0;
  if (!m_file || fw_Failed(m_file->Seek(STG_SEEK_END, 0)) || fw_Failed(m_file->Tell(&end))) return 0;
  return end;
}

void nwIndexStore::FreeBlock(int32_t offset, int32_t capacity) {
  if (offset <= 0 || capacity <= 0) return;
  int32_t neighbour = 0;
  bool known = false;
  if (KnowFreeList()) {
    // Before the first block at least as large, as the file links it.
    const std::vector<nwIndexMirror::Link>& free = m_mirror.Free();
    const size_t i = m_mirror.FirstFit(capacity);
    const int32_t at = OffsetAt(free, i);
    const uint32_t word = at ? free[i].word : 0;
    known = LinkedAt(NW_INDEX_FREE_HEAD, free, i, true) && (!at || Agrees(at, word, true));
    if (known) neighbour = at;
    else ForgetMirror();
  }
  Walk walk(this);
  int32_t at = known ? 0 : ReadHead(NW_INDEX_FREE_HEAD).first;
  while (at > 0 && walk.Step()) {
    nwIndexRecord block;
    if (!ReadRecord(at, &block)) break;
    if (block.dataLength >= capacity) {
      neighbour = at;
      break;
    }
    at = block.chainNext;
  }
  nwIndexRecord freed;
  freed.dataLength = capacity;
  if (!LinkBefore(NW_INDEX_FREE_HEAD, List::kFree, offset, freed, neighbour)) return;
  m_mirror.InsertFree(capacity, offset);
  WriteRecord(offset, &freed);
}

