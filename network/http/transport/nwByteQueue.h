// The send queue of an HTTP session: a first-in, first-out store of the
// request's bytes. Bytes are kept in memory chunks that grow by at least 512
// bytes at a time; a body file is kept as a file chunk whose bytes are read
// 4096 at a time, each piece just before it is sent. The sender peeks with
// GetData (at most 4096 bytes, joined across chunks in a 4097-byte buffer)
// and consumes what went out; the owner is told how far each file went.
// Also the lookup of the last handler of a body-handler chain. Runs on the
// UI thread; no locks. Memory comes from the engine heap.
//
// An append that cannot be stored (no memory) stores nothing and leaves
// the counts as they were: the unread and appended counts are always the
// bytes really queued, so the sender never waits for bytes that are not
// there. A file read that fails or comes short ends the file chunk there
// (its size and the counts shrink to what could be read) instead of sending
// the previous piece again.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

class IBase;
class IFile;

// Opens a "file://" path (the scheme in any letter case) for reading with
// the file object: the whole URL goes to the file layer, whose path mapping
// places file URLs on the device ("file:///NANDFlash/a" is /NANDFlash/a, as
// for every other reader of such a URL), not under the program folder.
// The open call's result; FW_FAIL when the path is no "file://" path or its
// copy cannot be had.
fwResult nw_OpenLocalFile(IFile* file, const char* path);

// The owner's file-progress entry point: told the file name of a file chunk
// and how many of its bytes one Consume took.
class nwByteQueueListener {
 public:
  virtual const char* OnFileProgress(const char* fileName, uint32_t consumed) = 0;

 protected:
  ~nwByteQueueListener() = default;
};

// One piece of queued data (the queue owns its chunks).
struct nwByteChunk {
  static constexpr uint32_t kPieceSize = 4096;
  static constexpr uint32_t kGrowth = 512;

  char* filePath = nullptr;   // owned; file chunks
  char* fileName = nullptr;   // owned; file chunks (the path when none given)
  uint8_t isFile = 0;         // 1: a file chunk whose file could be opened
  uint8_t localFile = 0;      // 1: "file://" through the platform file (4112)
  uint8_t* data = nullptr;    // owned: the bytes, or the file's current piece
  uint32_t capacity = 0;
  uint32_t dataLength = 0;    // bytes of a memory chunk
  uint32_t fileSize = 0;      // found on first need
  uint32_t filePosition = 0;  // bytes of the file consumed
  IBase* file = nullptr;      // IFile or IStorageFile, one reference
  uint32_t readPosition = 0;  // bytes of a memory chunk consumed
  nwByteChunk* next = nullptr;
  // Not in the chunk's described fields: where the current piece starts in
  // the file and how many bytes it holds (a piece is read again only when
  // the position moved past it).
  uint32_t pieceStart = 0;
  uint32_t pieceLength = 0;
  uint8_t sizeKnown = 0;

  // Empty chunk, then the bytes; false when the buffer cannot be had (the
  // chunk then holds nothing).
  bool InitMemory(const uint8_t* bytes, uint32_t length);
  // Empty chunk; a file chunk when the path opens (see the .cpp); false
  // only when a text copy cannot be had.
  bool InitFile(const char* path, const char* name);
  // Opens the path ("file://..." platform file "rb", else storage file mode
  // 1), releasing a file held before; the open call's result, FW_FAIL for a
  // null or empty path or when the object cannot be made.
  fwResult Open(const char* path);
  // Appends the bytes and a NUL; false (nothing changed) without memory.
  bool AppendBytes(const uint8_t* bytes, uint32_t length);
  // The file's piece at the file position (at most 4096 bytes), read into
  // the chunk's buffer; null for a memory chunk or without memory. A read
  // that fails or comes short sets the file size to what could be read; the
  // bytes the chunk lost are answered in *lost.
  uint8_t* ReadPiece(uint32_t* lost);
  // 0 for a memory chunk; the file size, found on first need.
  uint32_t GetFileSize();
  // Bytes not yet consumed.
  uint32_t Unread();
  // Closes the file and frees the buffer, texts and file object.
  void Free();
};

class nwByteQueue {
 public:
  static constexpr uint32_t kWholeText = 0xFFFFFFFFu;
  static constexpr uint32_t kMaxPiece = nwByteChunk::kPieceSize;

  explicit nwByteQueue(nwByteQueueListener* listener = nullptr) : m_listener(listener) {}
  virtual ~nwByteQueue();
  nwByteQueue(const nwByteQueue&) = delete;
  nwByteQueue& operator=(const nwByteQueue&) = delete;

  // Frees the join buffer and every chunk, clears the counts and stores the
  // listener (slot 0).
  virtual void Reset(nwByteQueueListener* listener);

  // Length kWholeText: up to the first NUL. Null bytes: nothing. The chunk
  // that received the bytes, or null when nothing was stored (null bytes,
  // or memory ran out: the counts then stay as they were).
  nwByteChunk* Append(const void* bytes, uint32_t length);
  // A file chunk as last chunk; its size is added to the counts. Null when
  // the chunk cannot be made (nothing queued).
  nwByteChunk* AppendFile(const char* path, const char* fileName);
  // Takes `count` sent bytes off the front.
  void Consume(int32_t count);
  // The next unread bytes (at most 4096); null without a current chunk or
  // when the bytes cannot be had (memory). *count (optional) receives the
  // number of valid bytes behind the pointer.
  const uint8_t* GetData(uint32_t* count = nullptr);
  // Unread bytes of the current chunk; 0 without one.
  uint32_t GetChunkLength();

  // For the sender and for checks.
  int32_t Unread() const { return m_unread; }
  uint32_t Appended() const { return m_appended; }
  uint32_t JoinCount() const { return m_joinCount; }
  nwByteChunk* First() const { return m_first; }
  nwByteChunk* Current() const { return m_current; }
  nwByteChunk* Last() const { return m_last; }
  nwByteQueueListener* Listener() const { return m_listener; }
  // 1 once an append could not be stored since the last reset.
  uint8_t AppendFailed() const { return m_appendFailed; }

 private:
  void FreeAll();
  // A file chunk came short by `lost` bytes: the counts follow.
  void Shrink(uint32_t lost);
  // The chunk's unread bytes at its read point (file chunks read their
  // piece); null without memory.
  const uint8_t* ChunkBytes(nwByteChunk* chunk, uint32_t* count);

  nwByteChunk* m_first = nullptr;
  nwByteChunk* m_current = nullptr;
  nwByteChunk* m_last = nullptr;
  int32_t m_unread = 0;
  uint32_t m_appended = 0;
  uint8_t* m_join = nullptr;  // 4097 bytes when made
  uint32_t m_joinCount = 0;
  nwByteQueueListener* m_listener = nullptr;
  uint8_t m_appendFailed = 0;
};

namespace nwBodyChain {
// The last handler after `handler` in a chain of body handlers linked
// through their next-handler field; null when the handler is null or has no
// next handler.
template <class Handler>
Handler* GetLast(Handler* handler) {
  if (!handler || !handler->next) return nullptr;
  Handler* last = handler->next;
  while (last->next) last = last->next;
  return last;
}
}  // namespace nwBodyChain
