/*
 * Queues bytes from memory and from files in one linked list and hands them out in order. Append
 * and AppendFile add at the tail, GetData offers the next run of bytes without removing it, and
 * Consume then takes off as many as the caller used. File chunks are read one piece at a time,
 * when GetData needs them. m_current marks the first chunk that may still have bytes, and m_unread
 * and m_appended follow each change, including a file that turns out shorter than measured. Chunks
 * stay in the list until FreeAll.
 */
#include "network/http/transport/nwByteQueue.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "framework/fwText.h"
#include "framework/fwIFile.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/stClassIds.h"

namespace {

constexpr const char kFilePrefix[] = "file://";
constexpr size_t kFilePrefixLength = sizeof kFilePrefix - 1;

bool IsLocalFile(const char* path) { return fw_StrNICmp(kFilePrefix, path, int(kFilePrefixLength)) == 0; }

// These casts check nothing: a chunk's localFile flag must say which of the two interfaces its
// file has.
IFile* AsFile(IBase* object) { return static_cast<IFile*>(object); }
IStorageFile* AsStorageFile(IBase* object) { return static_cast<IStorageFile*>(object); }

}  // namespace

fwResult nw_OpenLocalFile(IFile* file, const char* path) {
  if (!file || !path || !IsLocalFile(path)) return FW_FAIL;
  // The file layer knows the scheme in lower case only.
  char* url = fw_StrCopy(path);
  if (!url) return FW_FAIL;
  std::memcpy(url, kFilePrefix, kFilePrefixLength);
  fwResult r = file->Open(url, "rb");
  fw_Free(url);
  return r;
}

// ------------------------------------------------------------------ chunks

bool nwByteChunk::InitMemory(const uint8_t* bytes, uint32_t length) {
  *this = nwByteChunk();
  // The assignment above drops old pointers without freeing them, so this is for a chunk that owns
  // nothing yet. Length 0 still allocates a block, holding just the zero byte.
  return AppendBytes(bytes, length);
}

// True does not mean that a file was opened: an empty path or a failed open leaves an empty memory
// chunk. False means that the names could not be copied; the file is then already closed and
// released.
bool nwByteChunk::InitFile(const char* path, const char* name) {
  *this = nwByteChunk();
  if (!path || !*path) return true;
  if (!fw_Succeeded(Open(path))) return true;  // not a file chunk: no bytes
  filePath = fw_StrCopy(path);
  fileName = fw_StrCopy(name && *name ? name : path);
  if (!filePath || !fileName) {
    Free();
    return false;
  }
  isFile = 1;
  return true;
}

// Any earlier file is released first, and the new one is kept only after it opened, so file is
// null after each failure. localFile is set along with the class created, because later reads and
// Free choose their interface by it.
fwResult nwByteChunk::Open(const char* path) {
  if (file) {
    file->Release();
    file = nullptr;
  }
  if (!path || !*path) return FW_FAIL;
  fwRef holder;
  fwResult r;
  if (IsLocalFile(path)) {
    localFile = 1;
    if (!fw_CreateInstance(&holder, CLSID_FILE) || !holder) return FW_FAIL;
    r = nw_OpenLocalFile(holder.As<IFile>(), path);
  } else {
    localFile = 0;
    if (!fw_CreateInstance(&holder, CLSID_STORAGE_FILE) || !holder) return FW_FAIL;
    r = holder.As<IStorageFile>()->Open(path, STG_OPEN_READ);
  }
  if (fw_Succeeded(r)) file = holder.Detach();
  return r;
}

// Keeps capacity above dataLength, so the closing zero byte has room. Growing moves the block,
// which ends the life of pointers that GetData gave into it; readPosition stays valid because
// consumed bytes are copied too.
bool nwByteChunk::AppendBytes(const uint8_t* bytes, uint32_t length) {
  // The queue counts in signed 32 bits: more than that is never stored (and
  // the sizes below cannot wrap).
  if (length > uint32_t(INT32_MAX) - kGrowth - dataLength - 1) return false;
  if (!data) {
    uint32_t size = length < kGrowth ? kGrowth : length + kGrowth;
    auto* block = static_cast<uint8_t*>(fw_Alloc(size));
    if (!block) return false;
    data = block;
    capacity = size;
    // A drained chunk has lost its block but may still carry the old length.
    dataLength = 0;
  } else if (length >= capacity - dataLength) {
    uint32_t size = dataLength + length + kGrowth;
    auto* block = static_cast<uint8_t*>(fw_Alloc(size));
    if (!block) return false;
    std::memcpy(block, data, dataLength);
    fw_Free(data);
    data = block;
    capacity = size;
  }
  if (length) std::memcpy(data + dataLength, bytes, length);
  dataLength += length;
  data[dataLength] = 0;
  return true;
}

// Measures once and remembers the result, even a failed measurement, which counts as 0. A local
// file's size is what Tell reports after the seek, so measuring moves the file's position and
// readers must seek again.
uint32_t nwByteChunk::GetFileSize() {
  if (!isFile) return 0;
  if (sizeKnown) return fileSize;
  if (!file) return 0;
  if (localFile) {
    int32_t position = 0;
    if (fw_Succeeded(AsFile(file)->Seek(2, 0)) && fw_Succeeded(AsFile(file)->Tell(&position)) && position > 0)
      fileSize = uint32_t(position);
  } else {
    int32_t size = 0;
    if (fw_Succeeded(AsStorageFile(file)->GetSize(&size)) && size > 0) fileSize = uint32_t(size);
  }
  sizeKnown = 1;
  return fileSize;
}

uint32_t nwByteChunk::Unread() {
  if (isFile) {
    uint32_t size = GetFileSize();
    return size > filePosition ? size - filePosition : 0;
  }
  return dataLength > readPosition ? dataLength - readPosition : 0;
}

// Gives the piece that starts at filePosition, without advancing it. Asking again before anything
// is consumed returns the buffered piece; after a partial Consume the start differs and the file
// is read anew. Bytes the file failed to deliver are reported through lost, for the queue to
// correct its totals.
uint8_t* nwByteChunk::ReadPiece(uint32_t* lost) {
  if (lost) *lost = 0;
  if (!isFile) return nullptr;
  uint32_t remaining = Unread();
  uint32_t want = remaining < kPieceSize ? remaining : kPieceSize;
  // The piece in the buffer already starts here: nothing to read.
  if (data && pieceStart == filePosition && pieceLength >= want) return data;
  // The first buffer serves all later pieces: filePosition only moves forward and fileSize only
  // shrinks, so want never exceeds its first value.
  if (!data) {
    // Never more than one piece of the file in memory: a short remainder
    // gets a buffer of its own size only.
    uint32_t size = want + 1;
    data = static_cast<uint8_t*>(fw_Alloc(size));
    if (!data) return nullptr;
    capacity = size;
  }
  uint32_t got = 0;
  bool ok = file != nullptr;
  if (ok && want) {
    if (localFile) {
      ok = fw_Succeeded(AsFile(file)->Seek(1, int32_t(filePosition)));
      uint32_t count = 0;
      if (ok) ok = fw_Succeeded(AsFile(file)->Read(data, want, &count));
      got = ok ? count : 0;
    } else {
      ok = fw_Succeeded(AsStorageFile(file)->Seek(STG_SEEK_SET, int32_t(filePosition)));
      int32_t count = 0;
      if (ok) ok = fw_Succeeded(AsStorageFile(file)->Read(data, int32_t(want), &count));
      got = ok && count > 0 ? uint32_t(count) : 0;
    }
  }
  if (got > want) got = want;
  // Everything after the short read is given up, not just the rest of this piece. At position 200
  // of 500, a read cut short at 120 bytes gives lost 180 and fileSize 320.
  if (got < want) {
    // The file ends here for the queue: what could not be read is not sent.
    if (lost) *lost = remaining - got;
    fileSize = filePosition + got;
  }
  data[got] = 0;
  pieceStart = filePosition;
  pieceLength = got;
  return data;
}

// The file is closed through its own interface before the reference goes. Lengths and isFile keep
// their values, so the chunk is fit only for deletion afterwards.
void nwByteChunk::Free() {
  if (file) {
    if (localFile) {
      AsFile(file)->Close();
    } else {
      AsStorageFile(file)->Close();
    }
    file->Release();
    file = nullptr;
  }
  fw_Free(data);
  fw_Free(filePath);
  fw_Free(fileName);
  data = nullptr;
  filePath = nullptr;
  fileName = nullptr;
  capacity = 0;
  pieceLength = 0;
}

// ------------------------------------------------------------------- queue

nwByteQueue::~nwByteQueue() { FreeAll(); }

// Leaves an empty queue that can be filled again, with the failure mark cleared and the listener
// kept.
void nwByteQueue::FreeAll() {
  fw_Free(m_join);
  m_join = nullptr;
  m_joinCount = 0;
  nwByteChunk* chunk = m_first;
  while (chunk) {
    nwByteChunk* next = chunk->next;
    chunk->Free();
    delete chunk;
    chunk = next;
  }
  m_first = m_current = m_last = nullptr;
  m_unread = 0;
  m_appended = 0;
  m_appendFailed = 0;
}

void nwByteQueue::Reset(nwByteQueueListener* listener) {
  FreeAll();
  m_listener = listener;
}

// Bytes join the last chunk when it is a memory chunk; after a file they need a new one, so that
// the order holds. Running out of room returns null and sets m_appendFailed, whereas null bytes
// return null without setting it.
nwByteChunk* nwByteQueue::Append(const void* bytes, uint32_t length) {
  if (!bytes) return nullptr;
  const auto* in = static_cast<const uint8_t*>(bytes);
  if (length == kWholeText) length = uint32_t(std::strlen(static_cast<const char*>(bytes)));
  nwByteChunk* target;
  if (!m_last || m_last->isFile) {
    target = new (std::nothrow) nwByteChunk();
    if (!target || !target->InitMemory(in, length)) {
      if (target) {
        target->Free();
        delete target;
      }
      m_appendFailed = 1;
      return nullptr;
    }
    if (!m_last) {
      m_first = target;
    } else {
      m_last->next = target;
    }
    m_last = target;
  } else {
    target = m_last;
    if (target->readPosition >= target->dataLength && target->readPosition) {
      // A drained chunk (its buffer already freed) starts again empty.
      target->dataLength = 0;
      target->readPosition = 0;
    }
    if (!target->AppendBytes(in, length)) {
      m_appendFailed = 1;
      return nullptr;
    }
  }
  // Consume leaves m_current null once the queue has run dry, so new bytes must become the current
  // chunk again, even when they went into a reused last chunk.
  if (!m_current) m_current = target;
  m_unread += int32_t(length);
  m_appended += length;
  return target;
}

// A file that cannot be opened still adds a chunk, empty and of the memory kind, and a following
// Append puts its bytes into it.
nwByteChunk* nwByteQueue::AppendFile(const char* path, const char* fileName) {
  auto* chunk = new (std::nothrow) nwByteChunk();
  if (!chunk || !chunk->InitFile(path, fileName)) {
    delete chunk;
    m_appendFailed = 1;
    return nullptr;
  }
  if (!m_last) {
    m_first = chunk;
  } else {
    m_last->next = chunk;
  }
  m_last = chunk;
  if (!m_current) m_current = chunk;
  // Measured at once, so the totals include the file before any of it is read.
  uint32_t size = chunk->GetFileSize();
  m_unread += int32_t(size);
  m_appended += size;
  return chunk;
}

// Keeps the totals in step with a file size that ReadPiece lowered: with 500 unread of 800
// appended, losing 180 leaves 320 of 620.
void nwByteQueue::Shrink(uint32_t lost) {
  if (!lost) return;
  m_unread -= int32_t(lost);
  if (m_unread < 0) m_unread = 0;
  m_appended = m_appended > lost ? m_appended - lost : 0;
}

// Spreads the count over as many chunks as it needs. With 10 and 20 bytes unread, 12 empties the
// first chunk and takes 2 from the second, leaving 18. Counts below 1 do nothing, and a count
// beyond the end stops there.
void nwByteQueue::Consume(int32_t count) {
  if (count < 1 || !m_current) return;
  uint32_t left = uint32_t(count);
  while (m_current) {
    nwByteChunk* chunk = m_current;
    uint32_t unread = chunk->Unread();
    uint32_t step = left < unread ? left : unread;
    if (step) {
      if (chunk->isFile) {
        chunk->filePosition += step;
        if (m_listener) m_listener->OnFileProgress(chunk->fileName, step);
      } else {
        chunk->readPosition += step;
        if (chunk->readPosition >= chunk->dataLength) {
          // A pointer that GetData gave into this block is dead from here on, so the caller must
          // be done with the bytes before consuming them.
          fw_Free(chunk->data);
          chunk->data = nullptr;
          chunk->capacity = 0;
        }
      }
      m_unread -= int32_t(step);
      left -= step;
    }
    // Also steps over chunks that were empty from the start, and runs before the exit so that
    // m_current does not stay on a finished chunk.
    if (chunk->Unread() == 0) m_current = chunk->next;
    if (!left) break;
  }
  if (m_unread < 0) m_unread = 0;
}

// A memory chunk answers with a pointer into its own block; a file chunk reads a piece, which can
// lower the queue's totals on the way.
const uint8_t* nwByteQueue::ChunkBytes(nwByteChunk* chunk, uint32_t* count) {
  if (chunk->isFile) {
    uint32_t lost = 0;
    uint8_t* piece = chunk->ReadPiece(&lost);
    Shrink(lost);
    *count = piece ? chunk->pieceLength : 0;
    return piece;
  }
  *count = chunk->Unread();
  return chunk->data ? chunk->data + chunk->readPosition : nullptr;
}

// Returns null with count 0 when nothing is left. The bytes belong to the queue and hold only
// until it is next changed or asked for data; a repeated call without Consume offers the same
// position again.
const uint8_t* nwByteQueue::GetData(uint32_t* count) {
  if (count) *count = 0;
  // Chunks without bytes left (an empty file, a file that ended early) are
  // passed over.
  while (m_current && m_current->Unread() == 0 && m_current->next) m_current = m_current->next;
  if (!m_current || m_current->Unread() == 0) return nullptr;
  uint32_t n = 0;
  // Without a following chunk, or with enough bytes in this one, joining gains nothing and the
  // chunk's own bytes are handed out uncopied.
  if (m_current->Unread() >= kMaxPiece || !m_current->next) {
    const uint8_t* bytes = ChunkBytes(m_current, &n);
    if (n > kMaxPiece) n = kMaxPiece;
    if (count) *count = bytes ? n : 0;
    return bytes;
  }
  // Allocated at the first join and then reused until FreeAll.
  if (!m_join) {
    m_join = static_cast<uint8_t*>(fw_Alloc(kMaxPiece + 1));
    if (!m_join) return nullptr;
  }
  uint32_t filled = 0;
  // Walks ahead with its own pointer and leaves m_current alone, so Consume can later take the
  // sent count from these same chunks.
  for (nwByteChunk* chunk = m_current; chunk && filled < kMaxPiece; chunk = chunk->next) {
    if (chunk->Unread() == 0) continue;
    const uint8_t* bytes = ChunkBytes(chunk, &n);
    if (!bytes) break;  // no memory for a piece: send what was joined
    if (n > kMaxPiece - filled) n = kMaxPiece - filled;
    std::memcpy(m_join + filled, bytes, n);
    filled += n;
  }
  m_join[filled] = 0;
  m_joinCount = filled;
  if (count) *count = filled;
  return filled ? m_join : nullptr;
}

// Counts the current chunk only, so it can be less than a joined GetData offers.
uint32_t nwByteQueue::GetChunkLength() { return m_current ? m_current->Unread() : 0; }
