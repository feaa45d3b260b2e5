// The send queue: appends that share or start chunks, the growth of memory
// chunks, consuming across chunks, the pieces a head and a body file are
// sent in (joined, then read from the file just before they go), the heap a
// large upload file takes while it is sent, appends that cannot be stored,
// and the body-handler chain's last handler.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/mwHeap.h"
#include "framework/fwIStorageFile.h"
#include "framework/ids/stClassIds.h"
#include "network/http/transport/nwByteQueue.h"
#include "storage/stStorage.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine_fixture.h"

namespace {

// Records what the queue tells its owner.
struct ProgressLog final : nwByteQueueListener {
  const char* OnFileProgress(const char* fileName, uint32_t consumed) override {
    names.push_back(fileName ? fileName : "");
    steps.push_back(consumed);
    return fileName;
  }
  std::vector<std::string> names;
  std::vector<uint32_t> steps;
};

std::string Bytes(const uint8_t* p, uint32_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// The byte at file offset i of the test files.
uint8_t FileByte(uint32_t i) { return uint8_t((i * 7 + i / 251) & 0xFF); }

TEST(ByteQueue, AppendsShareAChunkUntilAFileComesBetween) {
  nwByteQueue q;
  EXPECT_EQ(q.Append(nullptr, 5), nullptr);
  EXPECT_EQ(q.Unread(), 0);
  EXPECT_EQ(q.First(), nullptr);

  nwByteChunk* a = q.Append("GET / HTTP/1.1\r\n", nwByteQueue::kWholeText);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(q.Unread(), 16);
  EXPECT_EQ(q.Appended(), 16u);
  EXPECT_EQ(q.Append("Host: a\r\n\r\nIGNORED", 11), a) << "bytes after bytes join the same chunk";
  EXPECT_EQ(q.Unread(), 27);
  EXPECT_EQ(Bytes(a->data, a->dataLength), "GET / HTTP/1.1\r\nHost: a\r\n\r\n");
  EXPECT_EQ(a->data[a->dataLength], 0) << "a memory chunk's bytes are followed by a NUL";
  EXPECT_EQ(q.First(), a);
  EXPECT_EQ(q.Current(), a);
  EXPECT_EQ(q.Last(), a);
  EXPECT_EQ(q.GetChunkLength(), 27u);
  // Null bytes change nothing.
  EXPECT_EQ(q.Append(nullptr, nwByteQueue::kWholeText), nullptr);
  EXPECT_EQ(q.Unread(), 27);
  EXPECT_EQ(q.AppendFailed(), 0);
}

TEST(ByteQueue, MemoryChunksGrowByAtLeast512Bytes) {
  struct Case {
    std::vector<uint32_t> appends;
    uint32_t capacity;
  };
  // First append: 512, or length + 512 when longer; an append that does not
  // fit (length not below the free room) grows to length + data + 512.
  const Case cases[] = {
      {{1}, 512},
      {{511}, 512},
      {{512}, 1024},
      {{600}, 1112},
      {{100, 411}, 512},
      {{100, 412}, 100 + 412 + 512},
      {{10, 10, 10, 10}, 512},
      {{500, 20}, 500 + 20 + 512},
  };
  std::string source(4096, 'x');
  for (const Case& c : cases) {
    nwByteQueue q;
    uint32_t total = 0;
    nwByteChunk* chunk = nullptr;
    for (uint32_t n : c.appends) {
      for (uint32_t i = 0; i < n; ++i) source[i] = char('a' + (total + i) % 26);
      chunk = q.Append(source.data(), n);
      ASSERT_NE(chunk, nullptr);
      total += n;
    }
    EXPECT_EQ(chunk->capacity, c.capacity) << "appends of " << c.appends.size() << " first " << c.appends[0];
    EXPECT_EQ(chunk->dataLength, total);
    EXPECT_EQ(q.Unread(), int32_t(total));
    for (uint32_t i = 0; i < total; ++i) ASSERT_EQ(chunk->data[i], uint8_t('a' + i % 26));
  }
}

TEST(ByteQueue, ConsumingMoreThanQueuedDrainsAndStops) {
  nwByteQueue q;
  q.Append("0123456789", 10);
  uint32_t n = 0;
  const uint8_t* p = q.GetData(&n);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Bytes(p, n), "0123456789");
  q.Consume(0);
  q.Consume(-3);
  EXPECT_EQ(q.Unread(), 10);
  q.Consume(4);
  p = q.GetData(&n);
  EXPECT_EQ(Bytes(p, n), "456789");
  q.Consume(1000);
  EXPECT_EQ(q.Unread(), 0);
  EXPECT_EQ(q.GetData(&n), nullptr);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(q.Current(), nullptr);
  EXPECT_EQ(q.First()->data, nullptr) << "a drained memory chunk frees its buffer";
  EXPECT_EQ(q.First(), q.Last()) << "drained chunks stay linked until the reset";
  q.Reset(nullptr);
  EXPECT_EQ(q.First(), nullptr);
  EXPECT_EQ(q.Appended(), 0u);
}

// An allocator that refuses while `refuse` is set (outside a started
// engine: the platform allocator serves otherwise).
bool g_refuse = false;
void* RefusingAlloc(size_t size) { return g_refuse ? nullptr : fw_Malloc(size); }

TEST(ByteQueue, AnAppendThatCannotBeStoredLeavesTheCountsOnTheQueuedBytes) {
  fw_SetEngineAllocator(RefusingAlloc, fw_PlatformFree);
  {
    // The first chunk's buffer cannot be had.
    nwByteQueue q;
    g_refuse = true;
    EXPECT_EQ(q.Append("head", 4), nullptr);
    g_refuse = false;
    EXPECT_EQ(q.Unread(), 0);
    EXPECT_EQ(q.Appended(), 0u);
    EXPECT_EQ(q.First(), nullptr);
    EXPECT_EQ(q.GetData(), nullptr);
    EXPECT_EQ(q.AppendFailed(), 1);
    q.Reset(nullptr);
    EXPECT_EQ(q.AppendFailed(), 0);
  }
  {
    // A chunk that would have to grow cannot: the bytes before stay, the
    // counts say exactly them, and the sender gets exactly them.
    nwByteQueue q;
    ASSERT_NE(q.Append("0123456789", 10), nullptr);
    std::string big(2000, 'b');
    g_refuse = true;
    EXPECT_EQ(q.Append(big.data(), uint32_t(big.size())), nullptr);
    g_refuse = false;
    EXPECT_EQ(q.Unread(), 10);
    EXPECT_EQ(q.Appended(), 10u);
    uint32_t n = 0;
    const uint8_t* p = q.GetData(&n);
    EXPECT_EQ(Bytes(p, n), "0123456789");
    EXPECT_EQ(q.AppendFailed(), 1);
    // Later appends that can be stored go on behind the kept bytes.
    ASSERT_NE(q.Append("ab", 2), nullptr);
    EXPECT_EQ(q.Unread(), 12);
    p = q.GetData(&n);
    EXPECT_EQ(Bytes(p, n), "0123456789ab");
  }
  fw_SetEngineAllocator(nullptr, nullptr);
}

TEST(ByteQueue, LastBodyHandlerFollowsTheNextLinks) {
  struct Handler {
    Handler* next;
  };
  Handler c{nullptr}, b{&c}, a{&b};
  EXPECT_EQ(nwBodyChain::GetLast(&a), &c);
  EXPECT_EQ(nwBodyChain::GetLast(&b), &c);
  EXPECT_EQ(nwBodyChain::GetLast(&c), nullptr) << "no next handler";
  EXPECT_EQ(nwBodyChain::GetLast<Handler>(nullptr), nullptr);
}

// Files need the middleware's file objects: a started engine.
class ByteQueueFiles : public engine::EngineTest {
 protected:
  // Writes `size` test bytes to the device path through the file layer,
  // named by the "file://" URL that is answered.
  std::string MakeFile(const char* devicePath, uint32_t size) {
    std::string folder;
    EXPECT_TRUE(Corvane_MapDevicePath("/Upload", folder));
    std::filesystem::create_directories(folder);
    const std::string url = std::string("file://") + devicePath;
    fwRef holder;
    EXPECT_TRUE(fw_CreateInstance(&holder, CLSID_FILE));
    auto* f = holder.As<IFile>();
    EXPECT_TRUE(fw_Succeeded(f->Open(url.c_str(), "wb")));
    std::vector<uint8_t> block(65536);
    for (uint32_t done = 0; done < size;) {
      uint32_t n = std::min<uint32_t>(uint32_t(block.size()), size - done);
      for (uint32_t i = 0; i < n; ++i) block[i] = FileByte(done + i);
      uint32_t written = 0;
      EXPECT_TRUE(fw_Succeeded(f->Write(block.data(), n, &written)));
      EXPECT_EQ(written, n);
      done += n;
    }
    f->Close();
    return url;
  }
  uint64_t HeapInUse() {
    mwMemoryStatus status = {};
    E().System()->GetMemoryStatus(&status);
    return uint64_t(status.usedBytes) + status.platformBytes;
  }
};

TEST_F(ByteQueueFiles, HeadAndBodyFileGoOutInPiecesReadJustBeforeSending) {
  const std::string url = MakeFile("/Upload/body.bin", 10000);
  ProgressLog log;
  nwByteQueue q(&log);
  std::string head(300, 'h');
  ASSERT_NE(q.Append(head.data(), 300), nullptr);
  nwByteChunk* file = q.AppendFile(url.c_str(), "body.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->isFile, 1);
  EXPECT_EQ(file->localFile, 1);
  EXPECT_EQ(q.Unread(), 10300);
  EXPECT_EQ(q.Appended(), 10300u);
  EXPECT_EQ(q.Append("tail", 0xFFFFFFFFu)->next, nullptr) << "bytes after a file start a new chunk";
  EXPECT_NE(q.Last(), file);
  EXPECT_EQ(q.Unread(), 10304);

  std::vector<uint32_t> pieces;
  std::string sent;
  uint32_t n = 0;
  // First piece: 300 head bytes and 3796 file bytes, joined.
  const uint8_t* p = q.GetData(&n);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(n, 4096u);
  EXPECT_EQ(q.JoinCount(), 4096u);
  EXPECT_EQ(Bytes(p, 300), head);
  for (uint32_t i = 0; i < 3796; ++i) ASSERT_EQ(p[300 + i], FileByte(i)) << i;
  q.Consume(int32_t(n));
  EXPECT_EQ(file->filePosition, 3796u) << "the next piece starts at file position 3796";
  EXPECT_EQ(q.Current(), file);
  pieces.push_back(n);
  // Then pieces of the file read from its position, and the tail.
  while ((p = q.GetData(&n)) != nullptr) {
    pieces.push_back(n);
    sent.append(reinterpret_cast<const char*>(p), n);
    q.Consume(int32_t(n));
  }
  EXPECT_EQ(pieces, (std::vector<uint32_t>{4096, 4096, 2112})) << "the last piece joins 2108 file bytes and the tail";
  ASSERT_EQ(sent.size(), 4096u + 2112u);
  for (uint32_t i = 0; i < 6204; ++i) ASSERT_EQ(uint8_t(sent[i]), FileByte(3796 + i)) << i;
  EXPECT_EQ(sent.substr(6204), "tail");
  EXPECT_EQ(log.steps, (std::vector<uint32_t>{3796, 4096, 2108}));
  EXPECT_EQ(log.names, (std::vector<std::string>{"body.bin", "body.bin", "body.bin"}));
  EXPECT_EQ(q.Unread(), 0);
}

TEST_F(ByteQueueFiles, WithoutATailTheFileEndsIn2108Bytes) {
  const std::string url = MakeFile("/Upload/body2.bin", 10000);
  nwByteQueue q;
  std::string head(300, 'h');
  q.Append(head.data(), 300);
  nwByteChunk* file = q.AppendFile(url.c_str(), nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->fileName, url.c_str()) << "the path stands in for a missing file name";
  std::vector<uint32_t> pieces;
  uint32_t n = 0;
  while (q.GetData(&n)) {
    pieces.push_back(n);
    q.Consume(int32_t(n));
  }
  EXPECT_EQ(pieces, (std::vector<uint32_t>{4096, 4096, 2108}));
}

TEST_F(ByteQueueFiles, AFileThatCannotBeOpenedQueuesNoBytes) {
  nwByteQueue q;
  nwByteChunk* chunk = q.AppendFile("file:///Upload/missing.bin", "m");
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->isFile, 0);
  EXPECT_EQ(q.Unread(), 0);
  EXPECT_EQ(q.GetData(), nullptr);
  q.Append("x", 1);
  uint32_t n = 0;
  const uint8_t* p = q.GetData(&n);
  EXPECT_EQ(Bytes(p, n), "x");
}

TEST_F(ByteQueueFiles, A50MegabyteUploadHoldsOnePieceInTheHeap) {
  constexpr uint32_t kSize = 50u * 1024 * 1024;
  const std::string url = MakeFile("/Upload/big.bin", kSize);
  nwByteQueue q;
  q.Append("POST /u HTTP/1.1\r\n\r\n", nwByteQueue::kWholeText);
  const uint64_t before = HeapInUse();
  nwByteChunk* file = q.AppendFile(url.c_str(), "big.bin");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(q.Unread(), int32_t(kSize + 20));
  const uint8_t* pieceBuffer = nullptr;
  uint32_t n = 0;
  uint64_t sent = 0;
  uint64_t peak = 0;
  uint32_t samples = 0;
  uint32_t pieces = 0;
  while (const uint8_t* p = q.GetData(&n)) {
    ASSERT_LE(n, 4096u);
    if (pieces > 1) {
      ASSERT_EQ(p[0], FileByte(uint32_t(sent - 20))) << sent;
    }
    // The file's one piece buffer is read into again and again.
    if (!pieceBuffer) pieceBuffer = file->data;
    ASSERT_EQ(file->data, pieceBuffer);
    ASSERT_LE(file->capacity, 4097u);
    q.Consume(int32_t(n));
    sent += n;
    if (++pieces % 64 == 0) {
      peak = std::max(peak, HeapInUse());
      ++samples;
    }
  }
  EXPECT_EQ(sent, uint64_t(kSize) + 20);
  EXPECT_GT(samples, 100u);
  // One 4097-byte piece buffer and the 4097-byte join buffer (used for the
  // first piece) with their heap headers: far below two pieces more.
  EXPECT_LT(peak - before, uint64_t(2 * 4097 + 1024)) << "the engine heap held more than one piece of the file";
}

// Links the storage component's entry in place of the library's
// placeholder (this program reaches the storage only by class id).
[[gnu::used]] int (*volatile g_storageEntry)(fwInitBlock*) = &st_ComponentEntry;

TEST_F(ByteQueueFiles, StorageFilesAreReadThroughTheStorage) {
  namespace fs = std::filesystem;
  fs::create_directories(fs::path(Corvane_DeviceRoot()) / "Temp");
  std::string folder;
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
  fs::create_directories(folder);
  const char* path = "wps://temp/upload.bin";
  {
    fwRef holder;
    ASSERT_TRUE(fw_CreateInstance(&holder, CLSID_STORAGE_FILE));
    auto* f = holder.As<IStorageFile>();
    ASSERT_TRUE(fw_Succeeded(f->Open(path, STG_OPEN_READ | STG_OPEN_WRITE | STG_OPEN_CREATE)));
    std::vector<uint8_t> bytes(9000);
    for (uint32_t i = 0; i < bytes.size(); ++i) bytes[i] = FileByte(i);
    int32_t wrote = 0;
    ASSERT_TRUE(fw_Succeeded(f->Write(bytes.data(), int32_t(bytes.size()), &wrote)));
    ASSERT_EQ(wrote, 9000);
    f->Close();
  }
  ProgressLog log;
  nwByteQueue q(&log);
  nwByteChunk* chunk = q.AppendFile(path, "up");
  ASSERT_NE(chunk, nullptr);
  EXPECT_EQ(chunk->isFile, 1);
  EXPECT_EQ(chunk->localFile, 0);
  EXPECT_EQ(q.Unread(), 9000);
  std::string sent;
  uint32_t n = 0;
  std::vector<uint32_t> pieces;
  // Consumed in uneven steps: every piece is read from the file position.
  while (const uint8_t* p = q.GetData(&n)) {
    uint32_t take = std::min<uint32_t>(n, 1500);
    sent.append(reinterpret_cast<const char*>(p), take);
    pieces.push_back(n);
    q.Consume(int32_t(take));
  }
  ASSERT_EQ(sent.size(), 9000u);
  for (uint32_t i = 0; i < 9000; ++i) ASSERT_EQ(uint8_t(sent[i]), FileByte(i)) << i;
  EXPECT_EQ(pieces.front(), 4096u);
  EXPECT_EQ(log.steps.size(), 6u);
  EXPECT_EQ(log.names.front(), "up");
}

}  // namespace
