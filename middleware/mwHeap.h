// The engine heap: one large primary arena (40 MiB at start-up) serves every
// engine allocation. Blocks up to 4080 bytes come from size-class pages of
// 8 KB, whose headers are kept together in a table behind the arena's region
// (headers at the start of pages 8 KB apart would all compete for the same
// few cache sets); larger blocks are address-ordered runs carved downward
// from the top of the arena and kept in segregated free bins. Further arenas
// may be added within a limit; what no arena can serve falls back to the
// platform allocator, and registered low-memory handlers hear about level
// changes and fall-backs. Single-threaded: only the UI thread uses it.
//
// Every block is 8-byte aligned (blocks of the platform fall-back 16); a
// type that needs more must come from AllocAligned.
//
// The heap was laid out for a 32-bit address space. It keeps that layout by
// storing 32-bit offsets from each arena's own region wherever a link or an
// address is stored inside the region; arenas are found by a range lookup in
// a table sorted by address. Figures that had to change for 8-byte aligned
// blocks on a 64-bit machine are marked where they are defined.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwISystem.h"
#include "framework/fwResult.h"

// Memory event codes passed to the handlers: the memory levels 0 (less than
// 1 MiB available), 1 (less than 1.5 MiB), 3 (less than 2 MiB), 4 (2 MiB or
// more), and 17, sent before an allocation falls back to the platform.
constexpr int MW_MEMORY_LEVEL_0 = 0;
constexpr int MW_MEMORY_LEVEL_1 = 1;
constexpr int MW_MEMORY_LEVEL_3 = 3;
constexpr int MW_MEMORY_LEVEL_4 = 4;
constexpr int MW_MEMORY_FALLBACK = 17;

// The memory status record (eleven 32-bit words).
struct mwMemoryStatus {
  uint32_t freeBytes;       // 0: free bytes in the arenas
  uint32_t limit;           // 1
  uint32_t arenaBytes;      // 2: bytes in arenas
  uint32_t reserved3;       // not written
  uint32_t usedBytes;       // 4: arenaBytes - freeBytes
  uint32_t availableBytes;  // 5: free bytes plus what the limit still allows
  uint32_t reserved6;       // not written
  uint32_t reserved7;       // not written
  uint32_t platformBytes;   // 8: bytes in platform blocks
  uint32_t reserved9;       // not written
  uint32_t lastEvent;       // 10: the last memory event code sent
};

// The allocator interface the system interface forwards its memory slots to.
class IMemAllocator {
 public:
  virtual void* AllocNear(size_t size, int poolId) = 0;
  virtual void* Alloc(size_t size) = 0;
  virtual void Free(void* block) = 0;
  virtual void* ReallocNear(void* block, size_t size, int poolId) = 0;
  virtual void* Realloc(void* block, size_t size) = 0;
  // The Try variants never take memory from the platform.
  virtual void* TryAllocNear(size_t size, int poolId) = 0;
  virtual void* TryAlloc(size_t size) = 0;
  virtual void* TryReallocNear(void* block, size_t size, int poolId) = 0;
  virtual void* TryRealloc(void* block, size_t size) = 0;
  virtual void* AllocBlockNear(int poolId) = 0;  // AllocNear of 512 bytes
  virtual void* AllocBlock() = 0;                // Alloc of 512 bytes
  virtual void FreeBlock(void* block) = 0;
  virtual size_t GetBlockSize(void* block) = 0;
  // Null trims empty further arenas and answers null; any other address is
  // answered unchanged.
  virtual void* CheckPointer(void* block) = 0;

 protected:
  ~IMemAllocator() = default;
};

struct mwHandlerNode;

// An arena's descriptor. Locations inside the region are 32-bit offsets from
// the region base (0 = none; offset 0 holds the page record, so no page or run
// ever has offset 0).
struct mwHeapArena {
  uint32_t size = 0;              // region size in bytes
  unsigned char* base = nullptr;  // region base; the page record sits here
  unsigned char* end = nullptr;   // base + size
  uint32_t pageCount = 0;         // whole 8 KB pages from the first page on
  uint32_t firstPage = 0;         // first 8 KB boundary above the page record
  uint32_t lastPage = 0;          // end rounded down to 8 KB
  uint32_t classHeads[82] = {};   // pages of each class that have free blocks
  uint32_t classTails[82] = {};   // the last page of each class list
  uint32_t pageTop = 0;           // end of the page area (grows upward)
  uint32_t gapTop = 0;            // lowest run (runs grow downward from end)
  uint32_t lowestRun = 0;         // head of the address-ordered run chain
  int32_t kind = 0;               // pool id: 0 primary, else the AllocNear pool
  mwHeapArena* next = nullptr;    // creation chain
  uint32_t freeRuns = 0;
  uint32_t largeFreeRuns = 0;     // free runs of at least 8360 bytes
  uint32_t freeRunBytes = 0;
  uint32_t bitmap = 0;            // size buckets that may hold free runs (bit 31 = bucket 0)
  uint32_t binsUsed[128] = {};    // per position bucket: size buckets holding runs
  uint32_t bins[128][32] = {};    // free runs by position and size bucket
  void* allocation = nullptr;     // the platform block of a further arena
  // The headers of the page area's pages, one per 8 KB page in page order,
  // in the same platform block as the region, directly behind its end.
  unsigned char* headers = nullptr;
};

// The low-memory notifier.
class mwMemoryLevelNotifier {
 public:
  virtual ~mwMemoryLevelNotifier() = default;

  mwHandlerNode* head = nullptr;
  int32_t count = 0;
  uint8_t suppress = 0;  // set through the system interface
  uint8_t busy = 0;      // set while handlers are being called
  int32_t lastCode = MW_MEMORY_LEVEL_4;
};

class mwHeap final : public IMemAllocator {
 public:
  // Arena figures.
  static constexpr uint32_t kPageSize = 8192;
  static constexpr uint32_t kPageHeader = 32;
  static constexpr uint32_t kPageData = 8160;  // kPageSize - kPageHeader
  static constexpr int kClassCount = 82;
  static constexpr uint32_t kSmallMax = 4080;
  // A run's header: 36 bytes of nine 32-bit words on the 32-bit layout; one
  // word of padding makes it 40 so that run data is 8-byte aligned.
  static constexpr uint32_t kRunHeader = 40;
  static constexpr uint32_t kRunPage = 8360;        // bytes of a run page
  static constexpr uint32_t kRunPageBlocks = 8320;  // bytes for its blocks
  // Each block of a run page is preceded by a back word naming its page: 4
  // bytes on the 32-bit layout, 8 here so that the blocks stay 8-byte
  // aligned. Its last 4 bytes hold the page's offset with bit 0 set.
  static constexpr uint32_t kRunBackWord = 8;
  static constexpr int kBinPositions = 128;
  static constexpr int kBinSizes = 32;
  static constexpr int kMaxArenas = 64;
  static constexpr uint32_t kDefaultArenaSize = 0x2800000;  // 40 MiB
  // Bytes of the page-header table an arena of `size` bytes has behind its
  // region (enough for every page it can hold).
  static constexpr size_t HeaderTableBytes(uint32_t size) { return size_t(size / kPageSize + 1) * kPageHeader; }

  mwHeap();
  ~mwHeap();
  mwHeap(const mwHeap&) = delete;
  mwHeap& operator=(const mwHeap&) = delete;

  // Sets up the primary arena: sizes are rounded up to a multiple of 4 (the
  // region to a multiple of 16), a limit below 1 means the arena size. Answers
  // 0 when the arena cannot be had (every allocation then falls back to the
  // platform), else 1. Installs this heap as the engine allocator (fw_Alloc).
  int Init(int64_t arenaSize, int64_t limit, int64_t furtherSize, int64_t reserve);
  // Frees every further arena and the primary region (at unload).
  void ReleaseArena();

  // IMemAllocator.
  void* AllocNear(size_t size, int poolId) override;
  void* Alloc(size_t size) override;
  void Free(void* block) override;
  void* ReallocNear(void* block, size_t size, int poolId) override;
  void* Realloc(void* block, size_t size) override;
  void* TryAllocNear(size_t size, int poolId) override;
  void* TryAlloc(size_t size) override;
  void* TryReallocNear(void* block, size_t size, int poolId) override;
  void* TryRealloc(void* block, size_t size) override;
  void* AllocBlockNear(int poolId) override;
  void* AllocBlock() override;
  void FreeBlock(void* block) override;
  size_t GetBlockSize(void* block) override;
  void* CheckPointer(void* block) override;

  // n bytes at an address that is a multiple of n (n a power of two): a run
  // of the primary arena when it has room, else the platform allocator.
  void* AllocAligned(size_t n);
  void FreeAligned(void* block, size_t n);

  void GetStatus(mwMemoryStatus* status);
  // Appends a handler (a null function does nothing). MW_OK, or MW_FAIL when
  // the handler's node cannot be allocated.
  fwResult AddMemoryHandler(mwMemoryHandler handler, void* context);
  // Removes the first handler with this function and context.
  fwResult RemoveMemoryHandler(mwMemoryHandler handler, void* context);
  // Calls the handlers with the code unless it equals the last code sent or
  // handlers are being called; 1 when they were called.
  int NotifyMemoryEvent(int code);
  void SuppressMemoryEvents(uint8_t flag) { m_notifier.suppress = flag; }
  int HasAllocationFailed() const { return m_memoryLow ? 1 : 0; }
  int LastMemoryEvent() const { return m_notifier.lastCode; }

  // For checks and tests.
  bool HasPrimaryArena() const;
  // True when the block lies in one of the heap's arenas.
  bool OwnsBlock(const void* block) const;
  int ArenaCount() const { return m_arenaCount; }
  int ArenaKind(int index) const;
  // Free bytes of the heap as the memory levels see them.
  int64_t FreeBytes() const;
  uint64_t PlatformBytes() const { return m_platformBytes; }
  // The block size that serves a request of n bytes (runs: the usable size).
  static size_t UsableSizeFor(size_t n);
  // Walks every arena's structures and answers false on the first
  // inconsistency (for tests; costs a full walk).
  bool Validate() const;

  // In-region records (mwHeap.cpp).
  struct PageHeader;
  struct RunHeader;

 private:

  // Helpers (mwHeap.cpp).
  bool InitArena(mwHeapArena* a, unsigned char* region, uint32_t size, int kind);
  mwHeapArena* FindArena(const void* p) const;
  void* SmallFromPrimary(uint32_t r, int cls);
  void* AllocInArena(mwHeapArena* a, uint32_t r);
  void* AllocArenaPath(size_t size);
  void* AllocNearArenaPath(size_t size, int poolId, bool allowFallbacks);
  void* RunAlloc(mwHeapArena* a, uint32_t r);
  void* RunFromChosenArena(mwHeapArena* start, uint32_t r);
  bool ArenaHasRunRoom(const mwHeapArena* a, uint32_t r) const;
  bool ArenaQualifiesForSmall(const mwHeapArena* a, int cls) const;
  void* TakeBlock(mwHeapArena* a, PageHeader* pg);
  PageHeader* NewAreaPage(mwHeapArena* a, int cls);
  PageHeader* NewRunPage(mwHeapArena* a, int cls);
  void FormatPage(mwHeapArena* a, PageHeader* pg, uint32_t pageOff, int cls, bool runPage);
  void FreeInArena(mwHeapArena* a, void* block);
  void FreeRun(mwHeapArena* a, RunHeader* run);
  void BinRun(mwHeapArena* a, RunHeader* run);
  void UnbinRun(mwHeapArena* a, RunHeader* run);
  void* AlignedRunAlloc(mwHeapArena* a, uint32_t n);
  mwHeapArena* CreateArena(int kind, uint64_t request);
  uint32_t NewArenaSize() const;
  void RemoveArena(mwHeapArena* a);
  void* AllocFromPlatform(size_t size);
  void FreePlatformBlock(void* block);
  void* ReallocWith(void* block, size_t size, int poolId, bool near, bool tryOnly);
  void AllocationCheck(bool afterFallback);
  void ReleaseCheck();
  void LevelNotification(int64_t x);
  void SetBounds(int level);
  int64_t Headroom() const;
  int64_t Allowance() const;
  void LogMayFail(size_t size);

  mwHeapArena m_primary;
  mwMemoryLevelNotifier m_notifier;

  // Global state.
  mwHeapArena* m_firstArena = nullptr;  // head of the creation chain
  uint8_t m_memoryLow = 0;
  int32_t m_lowerBound = 0x200000;
  int32_t m_upperBound = 0x7FFFFFFF;
  uint8_t m_taken = 0;
  uint8_t m_released = 0;
  uint8_t m_checkBusy = 0;
  uint32_t m_furtherSize = 0;
  uint32_t m_limit = 0;
  uint64_t m_arenaBytes = 0;
  uint64_t m_platformBytes = 0;
  uint32_t m_reserve = 0;
  int m_arenaCount = 0;
  mwHeapArena* m_table[kMaxArenas] = {};   // creation order
  mwHeapArena* m_sorted[kMaxArenas] = {};  // by region address
#ifdef CORVANE_HEAP_MALLOC
  uint64_t m_poolUsed = 0;  // bytes served from the pretend primary arena
  uint32_t m_poolSize = 0;
#endif
  bool m_initialised = false;
};

// The heap of this process, built in the shared context on first use (null
// when there is no shared context or no memory for it).
mwHeap* mw_GetHeap();
// Destroys the shared context's heap (releasing its arenas and removing it as
// the engine allocator); its memory stays with the shared context.
void mw_DestroyHeap();
