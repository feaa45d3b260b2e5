// The storage's timing kit: timed file operations assembled into sequences,
// three benchmarks (file I/O by size, memory copies by size, range writes
// by offset) and the profile singleton that runs them and keeps the chunk
// sizes they suggest. Nothing starts the benchmarks by itself; a caller
// (the benchmark program, a tool) runs them on demand. UI thread only;
// times are millisecond tick counts.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"

class IFile;
class stFileOp;

// Adds up the time of each kind of operation of a finished sequence.
class stOpTimes {
 public:
  stOpTimes() = default;
  virtual void OnSequenceDone(stFileOp* sequence);  // 0: counts, then destroys the sequence
  virtual ~stOpTimes() = default;                    // 1
  stOpTimes(const stOpTimes&) = delete;
  stOpTimes& operator=(const stOpTimes&) = delete;

  int32_t open = 0;
  int32_t read = 0;
  int32_t write = 0;
  int32_t seek = 0;
  int32_t close = 0;
};

// A timed file operation: a leaf ("fopen", "fread", "fwrite", "fseek",
// "fclose", "fremove") or a sequence of them sharing one file object.
class stFileOp {
 public:
  enum Kind { kSequence, kOpen, kRead, kWrite, kSeek, kClose, kRemove };
  struct Timing {
    uint32_t start, end, elapsed, total, count;
  };
  struct Repeat {
    int32_t count, remaining;
  };

  // A sequence that reports to the summary when it is done.
  explicit stFileOp(stOpTimes* summary);
  // A leaf appended to the sequence; it shares the sequence's file object.
  stFileOp(stFileOp* parent, Kind kind, const char* name = nullptr);
  virtual ~stFileOp();
  stFileOp(const stFileOp&) = delete;
  stFileOp& operator=(const stFileOp&) = delete;

  // Runs the operation: a leaf its action, a sequence its children in
  // order (repeated as its repeat record says), all before it returns. A
  // finished sequence is handed to its summary, which destroys it.
  virtual void Run();
  virtual void Action();

  void SetSize(int32_t size) { m_size = size; }
  void SetOffset(int32_t offset) { m_offset = offset; }
  void SetRepeat(int32_t count);
  Kind GetKind() const { return m_kind; }
  const char* Label() const;
  const Timing& GetTiming() const { return m_timing; }
  uint32_t ChildCount() const { return m_children.GetCount(); }
  stFileOp* Child(uint32_t i);

 private:
  void StopTiming(Timing& t);
  bool EnsureFile();

  Kind m_kind;
  stOpTimes* m_summary = nullptr;  // root sequences only
  fwTypedList<stFileOp> m_children;
  IFile* m_file = nullptr;  // one reference
  fwString m_name;
  int32_t m_size = 0;
  int32_t m_offset = 0;
  Repeat m_repeat{0, 0};
  bool m_hasRepeat = false;
  Timing m_timing{0, 0, 0, 0, 0};
};

// Sequences of the benchmarks.
stFileOp* st_BuildTestSequence(stOpTimes* summary, int32_t size);
stFileOp* st_BuildRangeSequence(stOpTimes* summary, int32_t offset);
void st_RunRangeSequence(stOpTimes* summary, int32_t offset);
void st_PrepareTestFile();

// The choice rule of the file and memory-copy benchmarks: the size whose
// rate (rate time / size) is best among those whose metric x factor stays
// under a quarter of the reference, or the largest one under a tenth of
// it. Zero metric times among the first seven count as 1 (the array is
// changed so).
int32_t st_ChooseSize(int32_t metric[8], const int32_t rateTimes[8], const int32_t sizes[8], double factor,
                      int initialChoice, int32_t reference);

class stFileBenchmark {
 public:
  static constexpr int32_t kSizes[8] = {4096, 8192, 10240, 20480, 30720, 40960, 51200, 61440};
  static constexpr int kRepeat = 100;

  stFileBenchmark() = default;
  virtual ~stFileBenchmark() = default;
  // Measures, then chooses by the sum of open, write and read times.
  int32_t ChooseByTotal(int32_t reference);
  stFileBenchmark(const stFileBenchmark&) = delete;
  stFileBenchmark& operator=(const stFileBenchmark&) = delete;

  // Runs the eight sequences of 100 repetitions each.
  void Measure();

  stOpTimes summary;
  int32_t openTimes[8] = {};
  int32_t writeTimes[8] = {};
  int32_t readTimes[8] = {};
  int32_t totals[8] = {};
  int32_t byTotal = 0;
};

class stMemCopyBenchmark {
 public:
  static constexpr int32_t kSizes[8] = {5120, 10240, 20480, 30720, 40960, 61440, 81920, 153600};
  static constexpr int32_t kIterations = 10000;

  struct CopyTimer {
    int32_t size = 0;
    int32_t iterations = 0;
    int32_t allocTotal = 0;
    int32_t copyTotal = 0;
    int32_t freeTotal = 0;
    int32_t fillTotal = 0;
    void Run();
  };

  stMemCopyBenchmark() = default;
  virtual ~stMemCopyBenchmark() = default;
  // Measures, then chooses by the sum of allocation, copy and free times.
  int32_t ChooseByTotal(int32_t reference);
  stMemCopyBenchmark(const stMemCopyBenchmark&) = delete;
  stMemCopyBenchmark& operator=(const stMemCopyBenchmark&) = delete;

  void Measure();

  CopyTimer timer;
  int32_t iterations = kIterations;  // per size
  int32_t allocTimes[8] = {};
  int32_t copyTimes[8] = {};
  int32_t freeTimes[8] = {};
  int32_t totals[8] = {};
  int32_t byTotal = 0;
};

class stRangeBenchmark {
 public:
  static constexpr int32_t kOffsets[10] = {100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};

  stRangeBenchmark() = default;
  virtual ~stRangeBenchmark() = default;
  int32_t Run();
  stRangeBenchmark(const stRangeBenchmark&) = delete;
  stRangeBenchmark& operator=(const stRangeBenchmark&) = delete;

  stOpTimes summaryA;
  stOpTimes summaryB;
  int32_t result = 0;
  int32_t seekSeries[10] = {};
  int32_t wholeFile[10] = {};
};

class stStorageProfile : public fwNamedObject {
 public:
  static constexpr int32_t kUnmeasured = -3;

  static stStorageProfile* GetInstance();
  static stStorageProfile* PeekInstance();
  ~stStorageProfile() override;

  // Runs the three benchmarks against the reference time and keeps their
  // choices.
  void RunBenchmarks(int32_t reference);
  // Every result back to unmeasured.
  void ResetResults();

  int32_t reference = kUnmeasured;
  int32_t memCopyChoice = kUnmeasured;
  int32_t fileChoice = kUnmeasured;
  int32_t rangeChoice = kUnmeasured;
  int32_t finalChoice = kUnmeasured;  // nothing fills it yet

  stMemCopyBenchmark* MemCopy() const { return m_memCopy; }
  stFileBenchmark* File() const { return m_file; }
  stRangeBenchmark* Range() const { return m_range; }

 private:
  stStorageProfile();
  void DestroyBenchmarks();

  stMemCopyBenchmark* m_memCopy = nullptr;
  stFileBenchmark* m_file = nullptr;
  stRangeBenchmark* m_range = nullptr;
};
