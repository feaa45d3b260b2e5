// Memory streams: a byte buffer of fixed size with a position. Its storage
// is one flat block or, when one block cannot be had, two chunks; a stream
// can also wrap a block that belongs to somebody else. Image loading, the
// sound player and the bitmap view take media and pixel data through it.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwObject.h"
#include "middleware/services/mwSeek.h"

// Query kinds.
constexpr int32_t MW_STREAM_QUERY_READ_ONLY = 0;
constexpr int32_t MW_STREAM_QUERY_HASH = 1;

// Results: MW_OK, MW_FAIL, or MW_E_INVALID_PARAMETER for a missing pointer.
// Sizes, counts and positions are signed 32-bit.
class IMemoryStream : public fwObject {
 public:
  virtual fwResult Reserve(int32_t size) = 0;                                        // 6
  virtual fwResult GetSize(int32_t* size) = 0;                                       // 7
  virtual int32_t Size() = 0;                                                        // 8
  virtual fwResult Read(void* buffer, int32_t count, int32_t* done) = 0;             // 9
  virtual fwResult Write(const void* buffer, int32_t count, int32_t* done) = 0;      // 10
  virtual fwResult Seek(int32_t origin, int32_t offset) = 0;                         // 11
  virtual fwResult Tell(int32_t* position) = 0;                                      // 12
  virtual int32_t Position() = 0;                                                    // 13
  virtual fwResult GetBuffer(uint8_t** address, int32_t* count) = 0;                 // 14
  virtual fwResult Attach(const void* block, int32_t size) = 0;                      // 15
  virtual fwResult ReadByte(uint8_t* byte) = 0;                                      // 16
  virtual fwResult Reserved17() = 0;                                                 // 17
  virtual fwResult Query(int32_t kind, uint32_t* out) = 0;                           // 18
  virtual fwResult Fill(uint8_t byte) = 0;                                           // 19
  virtual fwResult CopyFrom(IMemoryStream* source) = 0;                              // 20
  virtual fwResult SetReadOnly(uint8_t flag) = 0;                                    // 21
  virtual fwResult Free() = 0;                                                       // 22
};

// One engine-heap block: this header, then the data.
struct mwStreamChunk {
  mwStreamChunk* next;
  int32_t offset;    // stream position of the first byte
  int32_t capacity;  // bytes of data
  uint8_t* data;
};

// The stream itself, without its reference count: mwMemoryStream adds the
// count, and so does the bitmap view, which answers a second interface over
// the same stream (middleware/services/mwBitmapView.h).
class mwMemoryStreamBase : public IMemoryStream {
 public:
  mwMemoryStreamBase() = default;
  ~mwMemoryStreamBase() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;

  fwResult Reserve(int32_t size) override;
  fwResult GetSize(int32_t* size) override;
  int32_t Size() override { return m_size; }
  fwResult Read(void* buffer, int32_t count, int32_t* done) override;
  fwResult Write(const void* buffer, int32_t count, int32_t* done) override;
  fwResult Seek(int32_t origin, int32_t offset) override;
  fwResult Tell(int32_t* position) override;
  int32_t Position() override { return m_position; }
  fwResult GetBuffer(uint8_t** address, int32_t* count) override;
  fwResult Attach(const void* block, int32_t size) override;
  fwResult ReadByte(uint8_t* byte) override;
  fwResult Reserved17() override;
  fwResult Query(int32_t kind, uint32_t* out) override;
  fwResult Fill(uint8_t byte) override;
  fwResult CopyFrom(IMemoryStream* source) override;
  fwResult SetReadOnly(uint8_t flag) override;
  fwResult Free() override;

  // Hands an engine-heap block (fw_Alloc or the system interface's Alloc)
  // over to the stream: it becomes the stream's writable storage of `size`
  // bytes, owned from now on (freed by Free or when the stream ends), and
  // the storage held before is given up. MW_E_INVALID_PARAMETER (the block
  // still the caller's) for a null block or a size below 1.
  fwResult TakeOverBlock(void* block, int32_t size);

  // The chunk that holds the position (it becomes current), or null.
  mwStreamChunk* FindChunk(int32_t position);

  mwStreamChunk* FirstChunk() const { return m_first; }
  mwStreamChunk* CurrentChunk() const { return m_current; }
  uint8_t* FlatBlock() const { return m_flat; }
  bool IsReadOnly() const { return m_readOnly != 0; }
  // The count of the final class (fwRefCounted::RefCount overrides this).
  virtual int32_t RefCount() const = 0;

 protected:
  // Copies n bytes between the storage at the position and the caller's
  // buffer (toStream: into the storage); the position moves on.
  int32_t Transfer(uint8_t* buffer, int32_t n, bool toStream);
  // Gives up the storage: frees it when the stream owns it.
  void DropStorage();
  // Makes the block the stream's flat storage (not owned).
  void UseBlock(uint8_t* block, int32_t size, bool readOnly, bool borrowed);

  mwStreamChunk* m_first = nullptr;
  mwStreamChunk* m_current = nullptr;
  uint8_t* m_flat = nullptr;
  int32_t m_size = 0;
  uint8_t m_readOnly = 0;
  uint8_t m_borrowed = 0;
  // Set while the storage came from Reserve: only then does the stream
  // free it (explicitly through Free, or at the latest when destroyed).
  uint8_t m_owned = 0;
  int32_t m_position = 0;
};

class mwMemoryStream final : public fwRefCounted<mwMemoryStreamBase> {};

// A new stream without storage (count 0); null when memory runs out. The
// class factory's creation function for class id 4121.
mwMemoryStream* mw_NewMemoryStream();
