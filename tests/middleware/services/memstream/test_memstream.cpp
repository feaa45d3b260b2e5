// Memory streams (flat and in two chunks), the buffered stream reader over
// a file, and the bitmap view with its row writing and scaling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "framework/fwMemory.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwMemoryStreamReader.h"

namespace {

// The engine allocator for a test: malloc, with sizes it refuses and a
// count of live blocks.
class HeapProbe {
 public:
  // The hooks are static and find their probe through s_active, so that is set before they are
  // installed. Only one probe can be active at a time, and streams must give back their blocks
  // while it lives.
  HeapProbe() {
    s_active = this;
    fw_SetEngineAllocator(&HeapProbe::Alloc, &HeapProbe::Free);
  }
  ~HeapProbe() {
    // The hooks come out before s_active is cleared, because both of them use it without a null
    // check.
    fw_SetEngineAllocator(nullptr, nullptr);
    s_active = nullptr;
  }
  // Matches the exact size passed to the allocator. Refusing 1000 stops a flat block of 1000 bytes
  // but not its two halves, whose requests have other sizes.
  void RefuseSize(size_t n) { m_refused.insert(n); }
  void RefuseAll(bool all) { m_refuseAll = all; }
  // Successful allocations minus frees that went through the hooks. Stream objects are not
  // included: a stream with one reserved block counts as 1.
  long Live() const { return m_live; }
  // Called before each allocation, as a low-memory handler would be.
  void OnAlloc(std::function<void(size_t)> hook) { m_onAlloc = std::move(hook); }

 private:
  static void* Alloc(size_t size) {
    HeapProbe* self = s_active;
    // Runs before the refusal checks, so a hook also sees sizes that are then refused, and it may
    // release streams while the allocation is under way.
    if (self->m_onAlloc) self->m_onAlloc(size);
    if (self->m_refuseAll || self->m_refused.count(size)) return nullptr;
    ++self->m_live;
    // malloc(0) may return null, which the caller would take for a refusal, so at least one byte
    // is asked for.
    return std::malloc(size ? size : 1);
  }
  static void Free(void* p) {
    // Freeing null must not lower the count, since no allocation was counted for it.
    if (!p) return;
    --s_active->m_live;
    std::free(p);
  }
  static inline HeapProbe* s_active = nullptr;
  std::set<size_t> m_refused;
  std::function<void(size_t)> m_onAlloc;
  bool m_refuseAll = false;
  long m_live = 0;
};

// A chunk is requested as this header plus its bytes, so tests add it to name the size of a chunk
// to refuse.
constexpr size_t kChunkHeader = sizeof(mwStreamChunk);

// mw_NewMemoryStream returns an object with a count of 0. The AddRef makes the caller its one
// owner, and a single Release then destroys it.
mwMemoryStream* NewStream() {
  mwMemoryStream* s = mw_NewMemoryStream();
  s->AddRef();
  return s;
}

// Moves the position: it rewinds, then reads the full size in one call, which for a chunked stream
// must cross the boundary. Callers that care about the position seek again afterwards.
std::string ReadAll(IMemoryStream* s) {
  s->Seek(MW_SEEK_START, 0);
  std::string out(size_t(s->Size()), '\0');
  int32_t n = -1;
  EXPECT_EQ(s->Read(out.data(), s->Size(), &n), MW_OK);
  EXPECT_EQ(n, s->Size());
  return out;
}

uint32_t Hash(const std::string& bytes) {
  // The independent reference for the stream's hash, wrapping at 32 bits: bytes 01 02 give 1 * 33
  // + 2 = 35. The loop takes unsigned bytes so that values from 0x80 up are not added as negative
  // numbers.
  uint32_t h = 0;
  for (unsigned char c : bytes) h = h * 33u + c;
  return h;
}

// --------------------------------------------------------------- flat

TEST(MemoryStream, FlatReadWriteSeek) {
  HeapProbe heap;
  mwMemoryStream* s = NewStream();
  void* itf = nullptr;
  EXPECT_EQ(s->QueryInterface(CLSID_MEMORY_STREAM, &itf), MW_OK);
  EXPECT_EQ(itf, static_cast<IMemoryStream*>(s));
  // A refused interface must also clear the out pointer, which still holds the address from the
  // successful call.
  EXPECT_EQ(s->QueryInterface(4140, &itf), MW_FAIL);
  EXPECT_EQ(itf, nullptr);

  ASSERT_EQ(s->Reserve(100), MW_OK);
  ASSERT_EQ(s->Size(), 100);
  ASSERT_NE(s->FlatBlock(), nullptr);
  EXPECT_EQ(s->Reserve(50), MW_FAIL);  // storage already there: unchanged
  EXPECT_EQ(s->Size(), 100);

  std::string ten = "0123456789";
  int32_t n = -1;
  ASSERT_EQ(s->Seek(MW_SEEK_START, 95), MW_OK);
  // Storage does not grow on writing: at position 95 of 100 just "01234" fits, and the count tells
  // the caller how much was taken.
  EXPECT_EQ(s->Write(ten.data(), 10, &n), MW_OK);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(s->Position(), 100);
  EXPECT_EQ(s->Write(ten.data(), 10, &n), MW_OK);  // at the end: 0 bytes
  EXPECT_EQ(n, 0);
  EXPECT_EQ(s->Read(ten.data(), 10, &n), MW_OK);
  EXPECT_EQ(n, 0);
  uint8_t byte = 0;
  // Read and Write at the end succeed with a count of 0. ReadByte has no count to report, so there
  // the end shows as a failure.
  EXPECT_EQ(s->ReadByte(&byte), MW_FAIL);
  EXPECT_EQ(s->Write(nullptr, 1, &n), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(s->Read(nullptr, 1, &n), MW_E_INVALID_PARAMETER);

  // MW_SEEK_END takes its offset backwards from the end, so 10 gives 90, while -5 would give 105
  // and is held at 100. Results are clamped to 0..100, even where 50 + INT32_MAX would overflow,
  // and the unknown origin 9 leaves the position at 42.
  struct SeekCase { int32_t origin, offset, from, want; } seeks[] = {
      {MW_SEEK_END, 10, 0, 90},     {MW_SEEK_CURRENT, -500, 50, 0}, {MW_SEEK_START, 1000, 0, 100},
      {MW_SEEK_CURRENT, 7, 50, 57}, {MW_SEEK_END, -5, 0, 100},     {9, 3, 42, 42},
      {MW_SEEK_CURRENT, INT32_MAX, 50, 100},
  };
  for (const SeekCase& c : seeks) {
    s->Seek(MW_SEEK_START, c.from);
    EXPECT_EQ(s->Seek(c.origin, c.offset), MW_OK);
    int32_t pos = -1;
    EXPECT_EQ(s->Tell(&pos), MW_OK);
    EXPECT_EQ(pos, c.want) << c.origin << " " << c.offset;
  }
  EXPECT_EQ(s->Tell(nullptr), MW_E_INVALID_PARAMETER);

  s->Seek(MW_SEEK_START, 95);
  std::string back(5, '\0');
  // The string has room for 5 bytes only, so the request for 50 depends on the stream stopping at
  // its own end.
  EXPECT_EQ(s->Read(back.data(), 50, &n), MW_OK);  // only what is left
  EXPECT_EQ(n, 5);
  EXPECT_EQ(back, "01234");
  s->Seek(MW_SEEK_START, 96);
  EXPECT_EQ(s->ReadByte(&byte), MW_OK);
  EXPECT_EQ(byte, '1');
  EXPECT_EQ(s->Position(), 97);

  uint8_t* address = nullptr;
  EXPECT_EQ(s->GetBuffer(&address, &n), MW_OK);
  // The address is that of the current position, and the count is what remains from there: 100 -
  // 97 = 3.
  EXPECT_EQ(address, s->FlatBlock() + 97);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(s->GetBuffer(nullptr, &n), MW_E_INVALID_PARAMETER);

  // Fill covers the whole storage whatever the position: it stands at 97 here, yet all 100 bytes
  // change.
  EXPECT_EQ(s->Fill(0xAB), MW_OK);
  EXPECT_EQ(ReadAll(s), std::string(100, '\xAB'));
  EXPECT_EQ(s->Free(), MW_OK);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(s->Position(), 0);
  // The stream itself still exists; the block alone was counted.
  EXPECT_EQ(heap.Live(), 0);
  EXPECT_EQ(s->Fill(1), MW_OK);  // no storage
  s->Release();
}

TEST(MemoryStream, HashAndQuery) {
  HeapProbe heap;
  mwMemoryStream* s = NewStream();
  uint32_t v = 99;
  EXPECT_EQ(s->Query(MW_STREAM_QUERY_HASH, &v), MW_OK);
  // An empty stream hashes to 0, and the value is stored rather than left at 99.
  EXPECT_EQ(v, 0u);
  s->Reserve(2);
  // The count is optional on writing; a null pointer is accepted for it.
  s->Write("\x01\x02", 2, nullptr);
  EXPECT_EQ(s->Query(MW_STREAM_QUERY_HASH, &v), MW_OK);
  EXPECT_EQ(v, 35u);
  EXPECT_EQ(s->Query(MW_STREAM_QUERY_READ_ONLY, &v), MW_OK);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(s->Query(2, &v), MW_FAIL);
  EXPECT_EQ(s->Query(0, nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(s->Reserved17(), MW_OK);
  int32_t size = 0;
  EXPECT_EQ(s->GetSize(&size), MW_OK);
  EXPECT_EQ(size, 2);
  EXPECT_EQ(s->GetSize(nullptr), MW_E_INVALID_PARAMETER);
  s->Release();
  EXPECT_EQ(heap.Live(), 0);
}

// ------------------------------------------------------------- chunks

TEST(MemoryStream, TwoChunksWhenOneBlockIsRefused) {
  HeapProbe heap;
  heap.RefuseSize(1000);
  mwMemoryStream* s = NewStream();
  // The single block of 1000 is refused, so Reserve falls back to two linked chunks of half the
  // size each. Size and position still behave as for one block.
  ASSERT_EQ(s->Reserve(1000), MW_OK);
  ASSERT_EQ(s->Size(), 1000);
  EXPECT_EQ(s->FlatBlock(), nullptr);
  mwStreamChunk* a = s->FirstChunk();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a->next, nullptr);
  EXPECT_EQ(a->capacity, 500);
  EXPECT_EQ(a->next->offset, 500);
  EXPECT_EQ(a->next->capacity, 500);
  EXPECT_EQ(a->next->next, nullptr);

  std::string data(600, '\0');
  // The pattern repeats after 256 bytes and 500 is no multiple of that, so bytes taken from the
  // wrong chunk do not match by accident.
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7 + 1);
  int32_t n = -1;
  ASSERT_EQ(s->Write(data.data(), 600, &n), MW_OK);
  EXPECT_EQ(n, 600);
  EXPECT_EQ(std::memcmp(a->data, data.data(), 500), 0);
  // The write fills the 500 bytes of the first chunk and puts the other 100 at the start of the
  // second, which then becomes the current chunk.
  EXPECT_EQ(std::memcmp(a->next->data, data.data() + 500, 100), 0);
  EXPECT_EQ(s->CurrentChunk(), a->next);

  uint8_t* address = nullptr;
  s->Seek(MW_SEEK_START, 499);
  EXPECT_EQ(s->GetBuffer(&address, &n), MW_OK);
  EXPECT_EQ(address, a->data + 499);
  // GetBuffer offers contiguous bytes only. At 499 that is the last byte of the first chunk,
  // although 501 bytes are left in the stream.
  EXPECT_EQ(n, 1);
  s->Seek(MW_SEEK_START, 500);
  EXPECT_EQ(s->GetBuffer(&address, &n), MW_OK);
  // Offset 500 belongs to the second chunk, not to the end of the first, so a caller never gets an
  // empty range at the boundary.
  EXPECT_EQ(address, a->next->data);
  EXPECT_EQ(n, 500);
  s->Seek(MW_SEEK_START, 1000);
  EXPECT_EQ(s->GetBuffer(&address, &n), MW_FAIL);  // the end lies in no chunk
  s->Seek(MW_SEEK_START, 0);
  EXPECT_EQ(s->GetBuffer(&address, &n), MW_OK);   // and a later lookup still works

  // Reads across the boundary, bytes one by one, and the hash all go
  // through both chunks in order.
  std::string all = data + std::string(400, '\0');
  s->Seek(MW_SEEK_START, 600);
  s->Write(all.data() + 600, 400, nullptr);
  EXPECT_EQ(s->Position(), 1000);
  EXPECT_EQ(s->CurrentChunk(), a->next);  // ended exactly at the end
  EXPECT_EQ(ReadAll(s), all);
  // Starts two bytes before the boundary, so the four single reads take two from each chunk.
  s->Seek(MW_SEEK_START, 498);
  std::string bytes;
  uint8_t b;
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(s->ReadByte(&b), MW_OK);
    bytes.push_back(char(b));
  }
  EXPECT_EQ(bytes, all.substr(498, 4));
  uint32_t h = 0;
  EXPECT_EQ(s->Query(MW_STREAM_QUERY_HASH, &h), MW_OK);
  EXPECT_EQ(h, Hash(all));

  EXPECT_EQ(s->Fill(0x5C), MW_OK);
  EXPECT_EQ(ReadAll(s), std::string(1000, '\x5C'));
  s->Release();
  EXPECT_EQ(heap.Live(), 0);
}

TEST(MemoryStream, OddSizesAndFailedReservations) {
  HeapProbe heap;
  heap.RefuseSize(7);
  mwMemoryStream* s = NewStream();
  ASSERT_EQ(s->Reserve(7), MW_OK);
  ASSERT_NE(s->FirstChunk(), nullptr);
  // An odd size is halved downwards and the second chunk takes the rest: 7 gives 3 + 4, with no
  // byte lost.
  EXPECT_EQ(s->FirstChunk()->capacity, 3);
  EXPECT_EQ(s->FirstChunk()->next->capacity, 4);
  s->Write("abcdefg", 7, nullptr);
  EXPECT_EQ(ReadAll(s), "abcdefg");
  s->Release();

  // The second half cannot be had: nothing is kept.
  heap.RefuseSize(kChunkHeader + 51);
  // 101 splits into 50 and 51. The flat block and the chunk for 51 are both refused, so the first
  // chunk, already allocated, has to be given back; the live count of 0 shows that it was.
  heap.RefuseSize(101);
  s = NewStream();
  EXPECT_EQ(s->Reserve(101), MW_OK);  // success all the same; the size says it
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(s->FirstChunk(), nullptr);
  EXPECT_EQ(heap.Live(), 0);
  // Zero and negative sizes also report success without any storage, so a caller has to look at
  // Size() to learn whether it has room.
  EXPECT_EQ(s->Reserve(0), MW_OK);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(s->Reserve(-5), MW_OK);
  EXPECT_EQ(s->Size(), 0);
  s->Release();
}

// A stream whose last other reference is dropped while it reserves (by a
// handler the heap calls out to) lives to the end of Reserve and ends there;
// an uncounted stream takes no hold.
TEST(MemoryStream, ReserveHoldsTheStreamAndEndsItAfterwards) {
  HeapProbe heap;
  mwMemoryStream* s = NewStream();
  int32_t countInside = -1;
  // The size filter picks out the block being reserved, so the owner's reference is released just
  // once. The count goes from 2 to 1 here, and Reserve's own release at its end takes it to 0.
  heap.OnAlloc([&](size_t size) {
    if (size != 64) return;
    countInside = s->RefCount();
    s->Release();  // the owner's reference goes
  });
  EXPECT_EQ(s->Reserve(64), MW_OK);
  EXPECT_EQ(countInside, 2);  // the owner's and the hold
  // The hook refers to s, which no longer exists, so it is removed before anything else allocates.
  heap.OnAlloc(nullptr);
  EXPECT_EQ(heap.Live(), 0);  // the stream and its block are gone

  // Left at a count of 0 on purpose. A hold taken inside Reserve would go from 0 to 1 and back to
  // 0, and that last step would delete the stream in the middle of its own call.
  mwMemoryStream* loose = mw_NewMemoryStream();
  heap.OnAlloc([&](size_t size) {
    if (size == 32) countInside = loose->RefCount();
  });
  EXPECT_EQ(loose->Reserve(32), MW_OK);
  heap.OnAlloc(nullptr);
  EXPECT_EQ(countInside, 0);
  EXPECT_EQ(loose->Size(), 32);
  // Raising the count to 1 and dropping it again is how an uncounted stream is destroyed.
  loose->AddRef();
  loose->Release();
  EXPECT_EQ(heap.Live(), 0);
}

TEST(MemoryStream, CopyFromChunkedAndFromReadOnlySources) {
  HeapProbe heap;
  heap.RefuseSize(300);
  mwMemoryStream* source = NewStream();
  ASSERT_EQ(source->Reserve(300), MW_OK);
  ASSERT_NE(source->FirstChunk(), nullptr);
  std::string data(300, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(255 - i);
  source->Write(data.data(), 300, nullptr);
  // CopyFrom has to take the whole source and not just what follows its position, and must then
  // put the position back at 123.
  source->Seek(MW_SEEK_START, 123);

  mwMemoryStream* copy = NewStream();
  EXPECT_EQ(copy->CopyFrom(source), MW_OK);
  EXPECT_EQ(source->Position(), 123);
  EXPECT_EQ(ReadAll(copy), data);
  EXPECT_EQ(copy->CopyFrom(nullptr), MW_FAIL);
  // A stream is refused as its own source, as are a null one and an empty one.
  EXPECT_EQ(copy->CopyFrom(copy), MW_FAIL);

  mwMemoryStream* empty = NewStream();
  mwMemoryStream* target = NewStream();
  EXPECT_EQ(target->CopyFrom(empty), MW_FAIL);
  target->Release();
  empty->Release();
  copy->Release();
  source->Release();
  EXPECT_EQ(heap.Live(), 0);
}

// ------------------------------------------------------------ attached

TEST(MemoryStream, AttachedBlocksAreNeverWrittenOrFreed) {
  HeapProbe heap;
  // This block belongs to the vector and does not come from the probe, so the live count tells
  // reserved storage from attached storage.
  std::vector<uint8_t> block(64, 0x11);
  mwMemoryStream* s = NewStream();
  ASSERT_EQ(s->Reserve(32), MW_OK);
  EXPECT_EQ(heap.Live(), 1);
  ASSERT_EQ(s->Attach(block.data(), 64), MW_OK);
  EXPECT_EQ(heap.Live(), 0);  // the reserved block was given back
  EXPECT_EQ(s->Size(), 64);
  EXPECT_TRUE(s->IsReadOnly());
  uint32_t flag = 0;
  EXPECT_EQ(s->Query(MW_STREAM_QUERY_READ_ONLY, &flag), MW_OK);
  EXPECT_EQ(flag, 1u);
  int32_t n = -1;
  EXPECT_EQ(s->Write("xx", 2, &n), MW_FAIL);
  EXPECT_EQ(s->Fill(0), MW_FAIL);
  EXPECT_EQ(s->Free(), MW_OK);
  EXPECT_EQ(s->Size(), 64);  // Free leaves a read-only stream alone
  // A read-only stream with an attached block refuses a reservation as well, so the attached bytes
  // stay in place.
  EXPECT_EQ(s->Reserve(10), MW_FAIL);
  EXPECT_EQ(ReadAll(s), std::string(64, '\x11'));
  // Even made writable, the block stays the owner's: Free forgets it only.
  EXPECT_EQ(s->SetReadOnly(0), 0x40000000u);
  s->Seek(MW_SEEK_START, 0);
  EXPECT_EQ(s->Write("xx", 2, &n), MW_OK);
  EXPECT_EQ(s->Free(), MW_OK);
  EXPECT_EQ(s->Size(), 0);
  EXPECT_EQ(block[0], 'x');
  s->Release();
  // Two bytes were written through the stream, so index 2 is the first that must still hold 0x11
  // after the stream has gone.
  EXPECT_EQ(block[2], 0x11);
}

// Read-only makes Free do nothing, yet the stream still owns its block and gives it back when it
// is destroyed. An attached block differs in that last step.
TEST(MemoryStream, OwnStorageMadeReadOnlyIsStillFreedAtTheEnd) {
  HeapProbe heap;
  mwMemoryStream* s = NewStream();
  s->Reserve(40);
  s->SetReadOnly(1);
  EXPECT_EQ(s->Write("a", 1, nullptr), MW_FAIL);
  EXPECT_EQ(s->Free(), MW_OK);
  EXPECT_EQ(s->Size(), 40);
  EXPECT_EQ(heap.Live(), 1);
  s->Release();
  EXPECT_EQ(heap.Live(), 0);
}

// -------------------------------------------------------------- reader

// A storage file over a real file, counting the reads it serves.
class FileSource : public IStorageFile {
 public:
  explicit FileSource(const std::string& path) : m_file(std::fopen(path.c_str(), "rb")) {}
  ~FileSource() override {
    if (m_file) std::fclose(m_file);
  }
  // Counts without ever deleting: the object lives on the test's stack, and its counters are read
  // after the reader has gone.
  fwResult AddRef() override {
    ++refs;
    return FW_OK;
  }
  fwResult Release() override {
    --refs;
    return FW_OK;
  }
  fwResult Open(const char*, uint32_t) override { return 0x80500000u; }
  fwResult Read(void* buffer, int32_t size, int32_t* count) override {
    // The requested size is recorded before anything can fail, so refused reads are listed too.
    reads.push_back(size);
    if (failReads || !m_file || size < 0) return 0x805a0102u;
    // A short read near the end of the file is a success with a smaller count, not an error.
    size_t got = std::fread(buffer, 1, size_t(size), m_file);
    if (count) *count = int32_t(got);
    return 0x40500000u;
  }
  fwResult Write(const void*, int32_t, int32_t*) override { return 0x80500000u; }
  fwResult GetSize(int32_t* size) override {
    // Finding the size means moving to the end, so the old position is saved and restored;
    // otherwise the reader's next read would start in the wrong place.
    long at = std::ftell(m_file);
    std::fseek(m_file, 0, SEEK_END);
    *size = int32_t(std::ftell(m_file));
    std::fseek(m_file, at, SEEK_SET);
    return 0x40500000u;
  }
  fwResult Seek(int32_t origin, int32_t offset) override {
    // Absolute positions only, so a reader must work out relative and end-based seeks itself.
    if (origin != STG_SEEK_SET) return 0x80500000u;
    return std::fseek(m_file, offset, SEEK_SET) == 0 ? 0x40500000u : 0x80500000u;
  }
  fwResult Tell(int32_t* position) override {
    *position = int32_t(std::ftell(m_file));
    return 0x40500000u;
  }
  fwResult Close() override {
    // Only counts the call. The file stays open until the destructor, which lets the test see a
    // second Close.
    ++closes;
    return 0x40500000u;
  }
  fwResult StreamControl(uintptr_t) override { return 0x40500000u; }

  std::vector<int32_t> reads;
  int refs = 0;
  int closes = 0;
  bool failReads = false;

 private:
  FILE* m_file;
};

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time from sharing a file.
    path_ = (std::filesystem::temp_directory_path() /
             ("corvane-reader-" + std::to_string(::getpid()) + ".bin")).string();
    data_.resize(1200);
    // i * 13 alone would repeat every 256 bytes; mixing in the high part of i makes the blocks
    // differ, so data from a wrong offset is noticed.
    for (size_t i = 0; i < data_.size(); ++i) data_[i] = char((i * 13) ^ (i >> 8));
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test opens it.
    std::ofstream(path_, std::ios::binary).write(data_.data(), std::streamsize(data_.size()));
  }
  void TearDown() override { std::filesystem::remove(path_); }
  std::string path_;
  std::string data_;
};

TEST_F(ReaderTest, BufferedReadsOverAFile) {
  FileSource file(path_);
  {
    mwStreamReader reader(&file);
    EXPECT_EQ(file.refs, 1);
    EXPECT_EQ(reader.Size(), 1200);
    // The constructor already fills the 500-byte buffer, before anything is asked for.
    ASSERT_EQ(file.reads, std::vector<int32_t>{500});

    std::string got(1000, '\0');
    int32_t n = -1;
    ASSERT_EQ(reader.Read(got.data(), 1000, &n), MW_OK);
    EXPECT_EQ(n, 1000);
    EXPECT_EQ(got, data_.substr(0, 1000));
    ASSERT_EQ(file.reads, (std::vector<int32_t>{500, 500}));  // 500 buffered, 500 straight
    EXPECT_EQ(reader.Position(), 1000);

    std::string rest;
    uint8_t b;
    while (reader.ReadByte(&b) == MW_OK) rest.push_back(char(b));
    EXPECT_EQ(rest, data_.substr(1000));
    EXPECT_EQ(reader.ReadByte(&b), MW_FAIL);
    EXPECT_EQ(reader.Read(got.data(), 10, &n), MW_OK);
    EXPECT_EQ(n, 0);

    // Offsets from the end are added here, so -1 gives 1199, unlike in the memory stream. The
    // second case gives 601 and not 600, because the loop has read a byte at 700 first. Targets
    // outside the file, even negative ones, land at the end.
    struct SeekCase { int32_t origin, offset, want; } seeks[] = {
        {MW_SEEK_START, 700, 700}, {MW_SEEK_CURRENT, -100, 601}, {MW_SEEK_END, -1, 1199},
        {MW_SEEK_START, -3, 1200}, {MW_SEEK_START, 5000, 1200},
    };
    for (const SeekCase& c : seeks) {
      EXPECT_EQ(reader.Seek(c.origin, c.offset), MW_OK);
      int32_t pos = -1;
      EXPECT_EQ(reader.Tell(&pos), MW_OK);
      EXPECT_EQ(pos, c.want);
      // At 1200 there is no byte to compare, so only the position is checked.
      if (pos < 1200) {
        ASSERT_EQ(reader.ReadByte(&b), MW_OK);
        EXPECT_EQ(char(b), data_[size_t(pos)]);
      }
    }
    // Reading past the buffer without a byte-wise refill in between.
    reader.Seek(MW_SEEK_START, 100);
    got.assign(700, '\0');
    EXPECT_EQ(reader.Read(got.data(), 700, &n), MW_OK);
    EXPECT_EQ(n, 700);
    EXPECT_EQ(got, data_.substr(100, 700));
    // The long read went beyond the buffered 500 bytes; the next byte must be number 100 + 700 =
    // 800, which shows that buffer and file position still agree.
    ASSERT_EQ(reader.ReadByte(&b), MW_OK);
    EXPECT_EQ(char(b), data_[800]);

    // A non-null start value proves that the address is cleared. The reader has no block to offer
    // and says so with null and 0 bytes, but still reports success.
    uint8_t* address = reinterpret_cast<uint8_t*>(1);
    EXPECT_EQ(reader.GetBuffer(&address, &n), MW_OK);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(n, 0);
    uint32_t v = 0;
    EXPECT_EQ(reader.Query(MW_STREAM_QUERY_HASH, &v), MW_OK);
    // A fixed value: the reader does not compute a hash of the file.
    EXPECT_EQ(v, 0xFFFFFFFFu);
    EXPECT_EQ(reader.Query(MW_STREAM_QUERY_READ_ONLY, &v), MW_OK);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(reader.Query(3, &v), MW_FAIL);
    // Calls that would change the content are refused, although the read-only query above answers
    // 0; that answer cannot be used to find out whether writing works.
    EXPECT_EQ(reader.Reserve(5), MW_FAIL);
    EXPECT_EQ(reader.Write("x", 1, &n), MW_FAIL);
    EXPECT_EQ(reader.Attach("x", 1), MW_FAIL);
    EXPECT_EQ(reader.Fill(1), MW_FAIL);
    EXPECT_EQ(reader.SetReadOnly(1), MW_FAIL);
    EXPECT_EQ(reader.Reserved17(), MW_OK);

    // A memory stream copies from the reader through its Read slot.
    HeapProbe heap;
    mwMemoryStream* copy = NewStream();
    reader.Seek(MW_SEEK_START, 333);
    // The source stands at 333, yet all 1200 bytes must arrive and the position must be back
    // afterwards.
    EXPECT_EQ(copy->CopyFrom(&reader), MW_OK);
    EXPECT_EQ(ReadAll(copy), data_);
    EXPECT_EQ(reader.Position(), 333);
    copy->Release();

    file.failReads = true;
    // The seek succeeds although reading is broken; the failure appears at the next byte.
    EXPECT_EQ(reader.Seek(MW_SEEK_START, 0), MW_OK);
    EXPECT_EQ(reader.ReadByte(&b), MW_FAIL);
    // Free closes the file and passes on the file's own result code instead of MW_OK.
    EXPECT_EQ(reader.Free(), 0x40500000u);
    EXPECT_EQ(file.closes, 1);
  }
  EXPECT_EQ(file.closes, 2);  // closed again when destroyed
  EXPECT_EQ(file.refs, 0);
}

// --------------------------------------------------------- bitmap view

mwMemoryStreamEx* NewView() {
  // A new view starts with a count of 0, so it gets its one reference here, as in NewStream.
  auto* v = new mwMemoryStreamEx();
  v->AddRef();
  return v;
}

TEST(BitmapView, RowBytesAndScaleMaps) {
  // Rows are rounded up to whole bytes and not padded further: 9 pixels of 1 bit take 2 bytes, 7
  // pixels of 24 bits take 21. A depth that is not supported, such as 12, gives 0.
  struct Rows { int32_t width, bits; uint16_t bytes; } rows[] = {
      {9, 1, 2}, {8, 1, 1}, {5, 4, 3}, {4, 4, 2}, {7, 8, 7}, {7, 16, 14}, {7, 24, 21}, {7, 32, 28}, {7, 12, 0},
      {0, 8, 0},
  };
  for (const Rows& r : rows) EXPECT_EQ(mwMemoryStreamEx::RowBytesFor(r.width, r.bits), r.bytes) << r.width;

  HeapProbe heap;
  mwMemoryStreamEx* v = NewView();
  std::vector<uint8_t> pixels(50 * 4);
  v->SetFormat(pixels.data(), int32_t(pixels.size()), 50, 4, 8);
  v->SetSourceSize(100, 4);
  ASSERT_TRUE(v->BuildScaleMaps());
  // Steps are in 1/128 of a source pixel: 100 * 128 / 50 = 256, so target column i takes source
  // column 256 * i / 128 = 2i.
  EXPECT_EQ(v->ColumnStep(), 256);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(v->ColumnMap()[i], 2 * i);
  v->SetFormat(pixels.data(), int32_t(pixels.size()), 4, 4, 8);
  v->SetSourceSize(3, 4);
  ASSERT_TRUE(v->BuildScaleMaps());
  // 3 * 128 / 4 = 96, and the multiples 0, 96, 192 and 288 divided by 128 give 0, 0, 1, 2. The
  // rows are unscaled, with a step of 128, and map to themselves.
  EXPECT_EQ(v->ColumnStep(), 96);
  EXPECT_EQ(std::vector<uint16_t>(v->ColumnMap(), v->ColumnMap() + 4), (std::vector<uint16_t>{0, 0, 1, 2}));
  EXPECT_EQ(std::vector<uint16_t>(v->RowMap(), v->RowMap() + 4), (std::vector<uint16_t>{0, 1, 2, 3}));
  v->Release();
  EXPECT_EQ(heap.Live(), 0);
}

TEST(BitmapView, PixelAddressesOverChunksAndFlatStorage) {
  HeapProbe heap;
  // 10 rows of 40 bytes make 400, so refusing that size forces two chunks of 200 bytes, with rows
  // 0 to 4 in the first and 5 to 9 in the second.
  heap.RefuseSize(400);
  mwMemoryStreamEx* v = NewView();
  v->SetFormat(nullptr, 0, 10, 10, 32);  // 40 bytes a row, no storage yet
  EXPECT_EQ(v->PixelAddress(0, 0, 4), nullptr);
  ASSERT_EQ(v->Reserve(400), MW_OK);
  mwStreamChunk* a = v->FirstChunk();
  ASSERT_NE(a, nullptr);
  // Column 5 of row 2 lies at 2 * 40 + 5 * 4 = 100. The stream position is left at the start of
  // the row, 80, and not at the pixel.
  EXPECT_EQ(v->PixelAddress(5, 2, 4), a->data + 100);
  EXPECT_EQ(v->Position(), 80);
  // Keeps the column offset of the last PixelAddress call and moves down one row: 3 * 40 + 20 =
  // 140.
  EXPECT_EQ(v->NextRowPixel(), a->data + 140);
  // Row 5 starts at 200, the first byte of the second chunk, so the offset within that chunk is
  // just the column's 20.
  EXPECT_EQ(v->RowPixel(5), a->next->data + 20);
  EXPECT_EQ(v->RowPixel(9), a->next->data + 180);
  EXPECT_EQ(v->NextRowPixel(), nullptr);  // past the last row
  EXPECT_EQ(v->Position(), 400);
  EXPECT_EQ(v->RowPixel(10), nullptr);
  // Column 10 is one past the row, and in the last row that is offset 360 + 40 = 400, the end of
  // the storage.
  EXPECT_EQ(v->PixelAddress(10, 9, 4), nullptr);  // beyond the storage
  mwBitmapFormat f{};
  // Called for its effect on the view: GetFormat below reports row 4 and the column offset 3 * 4 =
  // 12 from it.
  v->PixelAddress(3, 4, 4);
  EXPECT_EQ(v->GetFormat(&f), MW_OK);
  EXPECT_EQ(f.width, 10);
  EXPECT_EQ(f.height, 10);
  EXPECT_EQ(f.rowBytes, 40);
  EXPECT_EQ(f.pixelOffset, 12);
  EXPECT_EQ(f.currentRow, 4);
  EXPECT_EQ(v->GetFormat(nullptr), MW_FAIL);

  // Both faces count one object; the stream face reads and writes the
  // same bytes the pixel addresses point at.
  IMemoryStream* stream = nullptr;
  IBitmapView* view = nullptr;
  ASSERT_EQ(v->QueryInterface(CLSID_MEMORY_STREAM, reinterpret_cast<void**>(&stream)), MW_OK);
  ASSERT_EQ(v->QueryInterface(IID_BITMAP_VIEW, reinterpret_cast<void**>(&view)), MW_OK);
  // QueryInterface adds no reference, so both pointers are borrowed. A caller that keeps one has
  // to call AddRef itself, as is done for view below.
  EXPECT_EQ(v->RefCount(), 1);
  void* other = reinterpret_cast<void*>(1);
  EXPECT_EQ(v->QueryInterface(4119, &other), MW_FAIL);
  EXPECT_EQ(other, nullptr);
  stream->Seek(MW_SEEK_START, 100);
  stream->Write("PIXL", 4, nullptr);
  EXPECT_EQ(std::memcmp(view->PixelAddress(5, 2, 4), "PIXL", 4), 0);
  view->AddRef();
  // The reference added through one face is dropped through the other, which shows that both share
  // one count.
  stream->Release();
  EXPECT_EQ(v->RefCount(), 1);

  // A flat block: addresses into it (the block stays the caller's).
  std::vector<uint8_t> pixels(6 * 3 * 3, 0);
  // Setting a format with a caller's block replaces the reserved storage. Rows are now 18 bytes,
  // so pixel (2, 1) lies at 18 + 6.
  v->SetFormat(pixels.data(), int32_t(pixels.size()), 6, 3, 24);
  EXPECT_EQ(heap.Live(), 0);  // the chunks were given back
  EXPECT_EQ(view->PixelAddress(2, 1, 3), pixels.data() + 18 + 6);
  EXPECT_EQ(view->RowPixel(2), pixels.data() + 36 + 6);
  EXPECT_EQ(view->NextRowPixel(), nullptr);
  view->Release();
  EXPECT_EQ(pixels[0], 0);
}

// The reference: each target pixel takes the source pixel of the column
// (row) (source * 128 / target) * index / 128, rounded down.
std::vector<uint8_t> ScaleReference(const std::vector<uint8_t>& src, int sw, int sh, int tw, int th, int bits) {
  int rowBytesS = bits == 4 ? (sw + 1) / 2 : sw * bits / 8;
  int rowBytesT = bits == 4 ? (tw + 1) / 2 : tw * bits / 8;
  std::vector<uint8_t> out(size_t(rowBytesT * th), 0);
  // The step is rounded down before it is multiplied, and the view must round the same way. From 6
  // columns to 9 the step is 85, so column 3 takes 255 / 128 = 1, where exact division would give
  // 2.
  int cs = sw * 128 / tw, rs = sh * 128 / th;
  for (int r = 0; r < th; ++r) {
    int sr = rs * r / 128;
    for (int c = 0; c < tw; ++c) {
      int sc = cs * c / 128;
      if (bits == 4) {
        uint8_t byte = src[size_t(sr * rowBytesS + sc / 2)];
        // The even column sits in the high half of the byte: source column 5 is the low half of
        // byte 2.
        uint8_t nib = (sc % 2) ? (byte & 15) : (byte >> 4);
        uint8_t& t = out[size_t(r * rowBytesT + c / 2)];
        // Replaces one half and keeps the other, which belongs to the neighbouring pixel.
        t = (c % 2) ? uint8_t((t & 0xF0) | nib) : uint8_t((t & 0x0F) | (nib << 4));
      } else {
        int bpp = bits / 8;
        std::memcpy(&out[size_t(r * rowBytesT + c * bpp)], &src[size_t(sr * rowBytesS + sc * bpp)], size_t(bpp));
      }
    }
  }
  return out;
}

TEST(BitmapView, WriteRowScalesLikeTheReference) {
  struct Case { int sw, sh, tw, th, bits; bool chunked; } cases[] = {
      {3, 3, 3, 3, 32, false}, {7, 5, 7, 5, 24, true},   // unscaled
      {9, 7, 4, 3, 8, false},  {3, 2, 8, 5, 16, false},  {10, 6, 7, 9, 24, true},
      {5, 5, 11, 4, 32, true}, {7, 3, 5, 6, 4, false},   {6, 4, 9, 2, 4, false},
  };
  for (const Case& c : cases) {
    HeapProbe heap;
    int rowBytesS = c.bits == 4 ? (c.sw + 1) / 2 : c.sw * c.bits / 8;
    std::vector<uint8_t> src(size_t(rowBytesS * c.sh));
    // The factor is odd and no case has more than 180 source bytes, so all bytes within a case
    // differ and a wrong source pixel cannot go unnoticed.
    for (size_t i = 0; i < src.size(); ++i) src[i] = uint8_t(i * 37 + 11);
    std::vector<uint8_t> want = ScaleReference(src, c.sw, c.sh, c.tw, c.th, c.bits);
    mwMemoryStreamEx* v = NewView();
    std::vector<uint8_t> pixels(want.size(), 0);
    if (c.chunked) {
      heap.RefuseSize(want.size());
      v->SetFormat(nullptr, 0, c.tw, c.th, c.bits);
      ASSERT_EQ(v->Reserve(int32_t(want.size())), MW_OK);
      ASSERT_NE(v->FirstChunk(), nullptr);
      // Fresh chunks hold undefined bytes, while the reference starts from zeros.
      v->Fill(0);
    } else {
      v->SetFormat(pixels.data(), int32_t(pixels.size()), c.tw, c.th, c.bits);
    }
    v->SetSourceSize(c.sw, c.sh);
    // Each source row is handed over once, and the view decides which target rows it feeds. When 7
    // rows shrink to 3 the step is 298, so rows 0, 2 and 4 are used; the others write nothing but
    // still return 1.
    for (int y = 0; y < c.sh; ++y) EXPECT_EQ(v->WriteRow(y, rowBytesS, src.data() + y * rowBytesS), 1);
    std::string got = c.chunked ? ReadAll(v) : std::string(pixels.begin(), pixels.end());
    EXPECT_EQ(got, std::string(want.begin(), want.end())) << c.sw << "x" << c.sh << " -> " << c.tw << "x" << c.th
                                                           << " at " << c.bits;
    v->Release();
    EXPECT_EQ(heap.Live(), 0);
  }
}

TEST(BitmapView, WriteRowEdges) {
  // The value 0xEE marks bytes that no call has written.
  std::vector<uint8_t> pixels(4 * 4, 0xEE);
  mwMemoryStreamEx* v = NewView();
  v->SetFormat(pixels.data(), int32_t(pixels.size()), 4, 4, 8);
  // A null source row is ignored, and so is a row number outside the bitmap below; the return
  // value is 1 in both cases.
  EXPECT_EQ(v->WriteRow(1, 4, nullptr), 1);
  EXPECT_EQ(v->WriteRow(9, 4, reinterpret_cast<const uint8_t*>("abcd")), 1);  // no such row
  // The claimed length of 40 is more than the literal holds. Row 3 starts at byte 12 of 16, so
  // only 4 bytes may be read and written.
  EXPECT_EQ(v->WriteRow(3, 40, reinterpret_cast<const uint8_t*>("abcdefgh")), 1);  // clipped to the block
  EXPECT_EQ(std::string(pixels.begin() + 12, pixels.end()), "abcd");
  EXPECT_EQ(pixels[11], 0xEE);
  // A short source row stops at the first column it does not reach.
  v->SetSourceSize(2, 4);
  // Scaling 2 columns to 4 maps them to 0, 0, 1, 1. With a source row of 1 byte, the first two
  // targets get "X" and the third stops the row, so "Y" is not used.
  EXPECT_EQ(v->WriteRow(0, 1, reinterpret_cast<const uint8_t*>("XY")), 1);
  EXPECT_EQ(std::string(pixels.begin(), pixels.begin() + 4), "XX\xEE\xEE");
  // Other depths are not scaled.
  v->SetFormat(pixels.data(), int32_t(pixels.size()), 16, 4, 1);
  v->SetSourceSize(8, 4);
  std::fill(pixels.begin(), pixels.end(), 0);
  // 8 source columns against 16 target columns would need scaling, which is not done at 1 bit: the
  // row is dropped and the result is still 1.
  EXPECT_EQ(v->WriteRow(0, 1, reinterpret_cast<const uint8_t*>("\xFF")), 1);
  EXPECT_EQ(pixels[0], 0);
  v->Release();
}

}  // namespace
