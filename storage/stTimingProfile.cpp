/*
 * Measures how long file operations and memory copies take and turns the times into suggested
 * sizes. A sequence runs its child operations on one shared file object, times each of them and
 * hands itself to an stOpTimes, which sums the times by kind and deletes the sequence. The
 * benchmarks therefore read the summary, not the sequence, once Run has returned. stStorageProfile
 * runs the three benchmarks in turn and keeps their choices.
 */
#include "storage/stTimingProfile.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "framework/fwISystem.h"
#include "middleware/services/mwFile.h"

namespace {

// Gives 0 when there is no system object. The timing code takes a start of 0 as not measured, so
// such runs add nothing.
uint32_t Tick() {
  uint32_t t = 0;
  if (ISystem* sys = fw_GetSystem()) sys->GetTickCount(&t);
  return t;
}

// The caller owns the returned reference and must release it; null means the object could not be
// made.
IBase* CreateObject(fwClassId id) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  IBase* object = nullptr;
  if (cm) cm->CreateInstance(id, &object);
  return object;
}

// The middleware's seek origin "from the start".
constexpr int kSeekStart = 1;

// Indexed by stFileOp::Kind, so the order must follow the enum; a sequence has no label.
const char* const kLabels[] = {nullptr, "fopen", "fread", "fwrite", "fseek", "fclose", "fremove"};

stStorageProfile* g_profile = nullptr;

}  // namespace

// ------------------------------------------------------------------ stFileOp

stFileOp::stFileOp(stOpTimes* summary) : m_kind(kSequence), m_summary(summary) {}

// The parent owns the child once it is appended, which is why the builders can drop the result of
// new. If no file object can be made, the child is still appended, and Action then does nothing
// for it unless it is a remove.
stFileOp::stFileOp(stFileOp* parent, Kind kind, const char* name) : m_kind(kind) {
  if (name) m_name = name;
  if (!parent) return;
  if (parent->EnsureFile()) {
    m_file = parent->m_file;
    m_file->AddRef();
  }
  parent->m_children.AddTail(this);
}

stFileOp::~stFileOp() {
  while (stFileOp* child = m_children.RemoveAt(0)) delete child;
  if (m_file) m_file->Release();
  m_file = nullptr;
}

bool stFileOp::EnsureFile() {
  if (!m_file) m_file = static_cast<IFile*>(CreateObject(CLSID_FILE));
  return m_file != nullptr;
}

const char* stFileOp::Label() const { return kLabels[m_kind]; }

stFileOp* stFileOp::Child(uint32_t i) {
  return i < m_children.GetCount() ? m_children.GetAt(int32_t(i)) : nullptr;
}

void stFileOp::SetRepeat(int32_t count) {
  m_repeat = {count, count};
  m_hasRepeat = true;
}

void stFileOp::StopTiming(Timing& t) {
  if (!t.start) return;
  t.end = Tick();
  // Unsigned subtraction survives a wrap of the tick count: from 0xFFFFFFF0 to 0x10 gives 32.
  t.elapsed = t.end - t.start;
  t.total += t.elapsed;
  t.count += 1;
}

// A leaf only notes its start and acts; its parent stops the clock once the leaf's Run returns.
void stFileOp::Run() {
  m_timing.start = Tick();
  if (m_children.IsEmpty()) {
    Action();
    return;
  }
  // The children one after the other, each timed from its start to its end,
  // as often as the repeat record says. Written as a loop rather than as a
  // chain of completion calls, so that a long repetition does not nest.
  for (;;) {
    for (uint32_t i = 0; i < m_children.GetCount(); ++i) {
      stFileOp* child = Child(i);
      child->Run();
      StopTiming(child->m_timing);
    }
    if (!m_hasRepeat) break;
    // A count of 2 makes two passes: the first leaves 1 remaining, the second finds that 1 and
    // stops. A count of 0 or 1 makes one pass.
    if (m_repeat.remaining-- == 1 || m_repeat.remaining <= 0) break;
  }
  if (m_summary) {
    m_summary->OnSequenceDone(this);  // destroys this sequence
    return;
  }
}

void stFileOp::Action() {
  if (!m_file && m_kind != kRemove && m_kind != kSequence) return;
  switch (m_kind) {
    case kOpen:
      m_file->Open(m_name.GetString(), "w+");
      break;
    case kWrite:
      if (m_size >= 1) {
        auto* buffer = static_cast<uint8_t*>(fw_Alloc(size_t(m_size)));
        if (buffer) {
          std::memset(buffer, 0x40, size_t(m_size));
          uint32_t n = 0;
          m_file->Write(buffer, uint32_t(m_size), &n);
          fw_Free(buffer);
        }
      }
      break;
    case kRead:
      if (m_size >= 1) {
        // One byte more than is read, for the zero stored at buffer[m_size].
        auto* buffer = static_cast<uint8_t*>(fw_Alloc(size_t(m_size) + 1));
        if (buffer) {
          uint32_t n = 0;
          m_file->Read(buffer, uint32_t(m_size), &n);
          buffer[m_size] = 0;
          fw_Free(buffer);
        }
      }
      break;
    case kSeek:
      m_file->Seek(kSeekStart, m_offset);
      break;
    case kClose:
      m_file->Close();
      break;
    case kRemove:
      if (auto* fs = static_cast<IFileSystem*>(CreateObject(CLSID_FILE_SYSTEM))) {
        fs->DeleteFile(m_name.GetString());
        fs->Release();
      }
      break;
    case kSequence:
      break;
  }
}

// ----------------------------------------------------------------- stOpTimes

void stOpTimes::OnSequenceDone(stFileOp* sequence) {
  // Cleared first, so the sums replace those of the previous sequence instead of adding to them.
  open = read = write = seek = close = 0;
  if (!sequence) return;
  for (uint32_t i = 0; i < sequence->ChildCount(); ++i) {
    stFileOp* child = sequence->Child(i);
    auto total = int32_t(child->GetTiming().total);
    switch (child->GetKind()) {
      case stFileOp::kOpen: open += total; break;
      case stFileOp::kRead: read += total; break;
      case stFileOp::kWrite: write += total; break;
      case stFileOp::kSeek: seek += total; break;
      case stFileOp::kClose: close += total; break;
      default: break;  // "fremove" counts nowhere
    }
  }
  delete sequence;  // and its children with it
}

// ----------------------------------------------------------------- sequences

stFileOp* st_BuildTestSequence(stOpTimes* summary, int32_t size) {
  auto* seq = new (std::nothrow) stFileOp(summary);
  if (!seq) return nullptr;
  new (std::nothrow) stFileOp(seq, stFileOp::kOpen, "test.txt");
  if (auto* w = new (std::nothrow) stFileOp(seq, stFileOp::kWrite)) w->SetSize(size);
  if (auto* r = new (std::nothrow) stFileOp(seq, stFileOp::kRead)) r->SetSize(size);
  new (std::nothrow) stFileOp(seq, stFileOp::kClose);
  new (std::nothrow) stFileOp(seq, stFileOp::kRemove, "test.txt");
  return seq;
}

// The second write starts at the offset, so an offset above 1024 leaves a gap after the first
// write: 1124 leaves 100 bytes.
stFileOp* st_BuildRangeSequence(stOpTimes* summary, int32_t offset) {
  auto* seq = new (std::nothrow) stFileOp(summary);
  if (!seq) return nullptr;
  new (std::nothrow) stFileOp(seq, stFileOp::kOpen, "rangetest.txt");
  if (auto* w = new (std::nothrow) stFileOp(seq, stFileOp::kWrite)) w->SetSize(1024);
  if (auto* s = new (std::nothrow) stFileOp(seq, stFileOp::kSeek)) s->SetOffset(offset);
  if (auto* w = new (std::nothrow) stFileOp(seq, stFileOp::kWrite)) w->SetSize(1024);
  new (std::nothrow) stFileOp(seq, stFileOp::kClose);
  return seq;
}

void st_RunRangeSequence(stOpTimes* summary, int32_t offset) {
  if (stFileOp* seq = st_BuildRangeSequence(summary, offset)) {
    seq->SetRepeat(100);
    seq->Run();
  }
}

void st_PrepareTestFile() {
  auto* file = static_cast<IFile*>(CreateObject(CLSID_FILE));
  if (!file) return;
  if (fw_Succeeded(file->Open("test.txt", "w"))) {
    uint8_t bytes[3072];
    std::memset(bytes, 0x61, sizeof bytes);
    uint32_t n = 0;
    file->Write(bytes, sizeof bytes, &n);
    file->Close();
  }
  file->Release();
}

// -------------------------------------------------------------------- choice

int32_t st_ChooseSize(int32_t metric[8], const int32_t rateTimes[8], const int32_t sizes[8], double factor,
                      int initialChoice, int32_t reference) {
  for (int i = 0; i < 7; ++i) {
    if (metric[i] == 0) metric[i] = 1;
  }
  auto m = [&](int i) { return double(metric[i]) * factor; };
  double best = 9999.0;
  int choice = initialChoice;
  for (int i = 7; i >= 0; --i) {
    float rate = float(rateTimes[i]) / float(sizes[i]);
    // Going down with <= lets the smaller size win a tie. With a reference of 1000 and a factor of
    // 0.01, a metric of 20000 becomes 200 and passes the limit of 250, while 30000 becomes 300 and
    // does not.
    if (m(i) < reference * 0.25 && rate <= best) {
      best = rate;
      choice = i;
    }
  }
  // If no size passed the first limit, as with a reference of 0, choice is still initialChoice
  // here. A choice at or above a tenth of the reference is final; otherwise the last index below
  // that tenth replaces it.
  if (!(m(choice) < reference * 0.1)) return sizes[choice];
  for (int i = 0; i < 8; ++i) {
    if (m(i) < reference * 0.1) choice = i;
  }
  return sizes[choice];
}

// ------------------------------------------------------------ file benchmark

void stFileBenchmark::Measure() {
  for (int i = 0; i < 8; ++i) {
    stFileOp* seq = st_BuildTestSequence(&summary, kSizes[i]);
    if (!seq) continue;
    seq->SetRepeat(kRepeat);
    seq->Run();
    // A sum of 0 leaves the earlier value in place; the same holds for the two lines below.
    if (summary.open) openTimes[i] = summary.open;
    if (summary.write) writeTimes[i] = summary.write;
    if (summary.read) readTimes[i] = summary.read;
    totals[i] = readTimes[i] + writeTimes[i] + openTimes[i];
  }
}

int32_t stFileBenchmark::ChooseByTotal(int32_t reference) {
  Measure();
  // The factor 0.01 undoes the 100 repetitions, so a total of 25000 ms is compared as 250 ms per
  // round.
  return byTotal = st_ChooseSize(totals, writeTimes, kSizes, 0.01, 0, reference);
}

// ------------------------------------------------------- memory-copy benchmark

void stMemCopyBenchmark::CopyTimer::Run() {
  if (size < 0) return;
  ISystem* sys = fw_GetSystem();
  if (!sys) return;
  // The destination serves all iterations and is allocated outside the timed part. The source is
  // allocated and freed in each iteration, because those two costs are measured as well.
  auto* dest = static_cast<uint8_t*>(sys->Alloc(size_t(size)));
  for (int32_t k = 0; k < iterations; ++k) {
    uint32_t t = Tick();
    auto* source = static_cast<uint8_t*>(sys->Alloc(size_t(size)));
    if (t) allocTotal += int32_t(Tick() - t);
    t = Tick();
    if (source) std::memset(source, 0x64, size_t(size));
    if (t) fillTotal += int32_t(Tick() - t);
    t = Tick();
    if (source && dest) std::memcpy(dest, source, size_t(size));
    if (t) copyTotal += int32_t(Tick() - t);
    t = Tick();
    sys->Free(source);
    if (t) freeTotal += int32_t(Tick() - t);
  }
  sys->Free(dest);
}

void stMemCopyBenchmark::Measure() {
  for (int i = 0; i < 8; ++i) {
    // A new CopyTimer resets the totals, which Run only adds to.
    timer = CopyTimer();
    timer.size = kSizes[i];
    timer.iterations = iterations;
    timer.Run();
    if (timer.allocTotal) allocTimes[i] = timer.allocTotal;
    if (timer.copyTotal) copyTimes[i] = timer.copyTotal;
    if (timer.freeTotal) freeTimes[i] = timer.freeTotal;
    totals[i] = freeTimes[i] + copyTimes[i] + allocTimes[i];
  }
}

int32_t stMemCopyBenchmark::ChooseByTotal(int32_t reference) {
  Measure();
  // The factor 0.0001 matches the default of 10000 iterations; changing iterations alone would
  // shift the comparison with the reference. Index 7 makes the largest size the fallback.
  return byTotal = st_ChooseSize(totals, copyTimes, kSizes, 0.0001, 7, reference);
}

// ------------------------------------------------------------ range benchmark

int32_t stRangeBenchmark::Run() {
  st_PrepareTestFile();
  for (int i = 0; i < 10; ++i) {
    int32_t offset = kOffsets[i];
    // For an offset of 100 the range sequence seeks to 1124 and ends at byte 2148, and the test
    // sequence below writes 2148 bytes in one go, so both reach the same length.
    st_RunRangeSequence(&summaryB, offset + 1024);
    // The seek series: its writes and the seek between them.
    if (summaryB.write) seekSeries[i] = summaryB.write;
    if (summaryB.seek) seekSeries[i] += summaryB.seek;
    if (stFileOp* seq = st_BuildTestSequence(&summaryA, offset + 2048)) {
      seq->SetRepeat(100);
      seq->Run();
    }
    if (summaryA.write) wholeFile[i] = summaryA.write;
  }
  if (auto* fs = static_cast<IFileSystem*>(CreateObject(CLSID_FILE_SYSTEM))) {
    fs->DeleteFile("test.txt");
    fs->DeleteFile("rangetest.txt");  // the range sequences' file is litter too
    fs->Release();
  }
  result = 0;
  // Searching from the top finds the largest offset at which one whole write took less time than
  // two writes and a seek; 0 means that none did.
  for (int i = 9; i >= 0; --i) {
    if (wholeFile[i] < seekSeries[i]) {
      result = kOffsets[i];
      break;
    }
  }
  return result;
}

// ------------------------------------------------------------------- profile

stStorageProfile* stStorageProfile::GetInstance() {
  if (!g_profile) g_profile = new (std::nothrow) stStorageProfile();
  return g_profile;
}

stStorageProfile* stStorageProfile::PeekInstance() { return g_profile; }

stStorageProfile::stStorageProfile() : fwNamedObject("storage") {}

stStorageProfile::~stStorageProfile() {
  DestroyBenchmarks();
  if (g_profile == this) g_profile = nullptr;
}

void stStorageProfile::DestroyBenchmarks() {
  delete m_memCopy;
  delete m_file;
  delete m_range;
  m_memCopy = nullptr;
  m_file = nullptr;
  m_range = nullptr;
}

void stStorageProfile::ResetResults() {
  reference = memCopyChoice = fileChoice = rangeChoice = finalChoice = kUnmeasured;
}

// Pointers obtained from MemCopy, File or Range die with the next call. A benchmark that cannot be
// allocated leaves its earlier choice in place.
void stStorageProfile::RunBenchmarks(int32_t referenceTime) {
  reference = referenceTime;
  // Benchmarks of an earlier run are replaced, not leaked.
  DestroyBenchmarks();
  m_memCopy = new (std::nothrow) stMemCopyBenchmark();
  if (m_memCopy) memCopyChoice = m_memCopy->ChooseByTotal(reference);
  m_file = new (std::nothrow) stFileBenchmark();
  if (m_file) fileChoice = m_file->ChooseByTotal(reference);
  m_range = new (std::nothrow) stRangeBenchmark();
  if (m_range) rangeChoice = m_range->Run();
}
