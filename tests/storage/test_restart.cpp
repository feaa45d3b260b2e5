// The store across processes: files written and flushed by one process are
// read back by the next, and a process killed while it writes leaves a
// store whose files are each whole or gone, never torn, and whose other
// volumes are kept.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "st_test_util.h"

namespace {

using sttest::EventLog;
using sttest::Pattern;
using sttest::StorageTest;
using Bytes = std::vector<uint8_t>;

// Runs fn in a child process; the child's exit code, or 128 + the signal
// that ended it.
int InChild(const std::function<int()>& fn) {
  fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) _exit(fn());
  if (pid < 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

class RestartTest : public StorageTest {
 protected:
  // The storage starting in this process, with a listener that sees the
  // decision about the store.
  void Start(EventLog* log) {
    stStorageEvents::GetInstance()->AddListener(&EventLog::Listener, log);
    Access();
  }
  static std::string PathOf(int i) { return "wps://cache/d" + std::to_string(i % 7) + "/f" + std::to_string(i); }
  // The seven directories (those that exist already stay).
  void MakeDirs() {
    for (int k = 0; k < 7; ++k) Access()->CreateDirectory(("wps://cache/d" + std::to_string(k) + "/").c_str());
  }
};

TEST_F(RestartTest, ThousandFilesReadBackByTheNextProcess) {
  constexpr int kFiles = 1000;
  std::mt19937 rng(20240611);
  std::vector<size_t> sizes(kFiles);
  for (size_t& s : sizes) s = rng() % 12000;
  sizes[3] = 0;
  sizes[4] = 500;
  sizes[5] = 20000;

  int writer = InChild([&] {
    EventLog log;
    Start(&log);
    MakeDirs();
    for (int i = 0; i < kFiles; ++i) {
      if (!Put(PathOf(i), Pattern(sizes[size_t(i)], uint32_t(i)))) return 10;
    }
    if (Service()->FlushAll() != FW_OK) return 11;
    return 0;  // ends without any further clean-up
  });
  ASSERT_EQ(writer, 0);

  int reader = InChild([&] {
    EventLog log;
    Start(&log);
    if (log.Count(STG_EVENT_RESET_BEGIN) != 0) return 20;
    int bad = 0;
    for (int i = 0; i < kFiles; ++i) {
      Bytes back;
      if (!Get(PathOf(i), &back) || back != Pattern(sizes[size_t(i)], uint32_t(i))) ++bad;
    }
    int32_t used = 0;
    Access()->GetInfo("wps://cache/x", 12, &used);
    size_t total = 0;
    for (size_t s : sizes) total += s;
    if (size_t(used) != total) return 30;
    return bad > 0 ? 40 + (bad > 50 ? 50 : bad) : 0;
  });
  EXPECT_EQ(reader, 0);
}

// Content that says which round wrote it and checks itself.
Bytes RoundContent(uint32_t round, uint32_t i) {
  uint32_t len = 12 + (round * 7919u + i * 104729u) % 30000u;
  Bytes b = Pattern(len - 12, round * 1000u + i);
  b.insert(b.begin(), 12, 0);
  uint32_t head[3] = {round, i, len};
  std::memcpy(b.data(), head, 12);
  return b;
}

class KillTest : public RestartTest {
 protected:
  static constexpr int kFiles = 40;

  int WriteRounds(uint32_t firstRound, uint32_t rounds, int killAtProgress) {
    EventLog log;
    Start(&log);
    MakeDirs();
    struct Killer {
      int countdown;
      static void Listener(stEventRecord* r, void* ctx) {
        auto* k = static_cast<Killer*>(ctx);
        if (r->code == STG_EVENT_FLUSH_PROGRESS && k->countdown > 0 && --k->countdown == 0) raise(SIGKILL);
      }
    } killer{0};
    Service()->AddListener(&Killer::Listener, &killer);
    for (uint32_t r = firstRound; r < firstRound + rounds; ++r) {
      for (int i = 0; i < kFiles; ++i) {
        if (!Put(PathOf(i), RoundContent(r, uint32_t(i)))) return 10;
      }
      if (r == firstRound + rounds - 1) killer.countdown = killAtProgress;
      if (Service()->FlushAll() != FW_OK) return 11;
    }
    return 0;
  }

  // A file of another volume, written and flushed before any round: a run
  // killed while it writes the cache leaves it alone.
  static constexpr const char* kJar = "wps://cookie/jar";
  int WriteJar() {
    EventLog log;
    Start(&log);
    if (!Put(kJar, Pattern(5000, 99))) return 10;
    return Service()->FlushAll() == FW_OK ? 0 : 11;
  }

  // 0 when the store was kept, the jar is whole and every file present is
  // whole content of some round; the rounds seen are counted.
  int Verify(std::map<uint32_t, int>* rounds, int* present) {
    EventLog log;
    Start(&log);
    if (log.Count(STG_EVENT_RESET_BEGIN) != 0) return 40;
    Bytes jar;
    if (!Get(kJar, &jar) || jar != Pattern(5000, 99)) return 41;
    rounds->clear();
    *present = 0;
    for (int i = 0; i < kFiles; ++i) {
      Bytes back;
      if (!Get(PathOf(i), &back)) continue;
      ++*present;
      if (back.size() < 12) return 50;
      uint32_t head[3];
      std::memcpy(head, back.data(), 12);
      if (head[1] != uint32_t(i) || back != RoundContent(head[0], uint32_t(i))) return 51;
      ++(*rounds)[head[0]];
    }
    return 0;
  }
};

TEST_F(KillTest, KilledInsideAFlushKeepsEveryFileWrittenWhole) {
  ASSERT_EQ(InChild([&] { return WriteJar(); }), 0);
  // Round 1 completes; round 2 is killed after its 10th write step: every
  // file is still there, each whole, of round 1 or of round 2.
  EXPECT_EQ(InChild([&] { return WriteRounds(1, 2, 10); }), 128 + SIGKILL);
  EXPECT_EQ(InChild([&] {
              std::map<uint32_t, int> rounds;
              int present = 0;
              if (int v = Verify(&rounds, &present)) return v;
              if (present != kFiles) return 60;
              return rounds[1] + rounds[2] == kFiles ? 0 : 61;
            }),
            0);
  // A process that completed its flush and died later leaves that flush.
  EXPECT_EQ(InChild([&] {
              if (WriteRounds(3, 1, 0) != 0) return 10;
              // More changes that are never flushed, then the end.
              for (int i = 0; i < kFiles; ++i) Put(PathOf(i), RoundContent(4, uint32_t(i)));
              raise(SIGKILL);
              return 0;
            }),
            128 + SIGKILL);
  EXPECT_EQ(InChild([&] {
              std::map<uint32_t, int> rounds;
              int present = 0;
              if (int v = Verify(&rounds, &present)) return v;
              return rounds[3] == kFiles ? 0 : 62;
            }),
            0);
}

TEST_F(KillTest, KilledAtRandomMomentsNeverServesTornDataNorLosesOtherVolumes) {
  ASSERT_EQ(InChild([&] { return WriteJar(); }), 0);
  std::mt19937 rng(77);
  int whole = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) _exit(WriteRounds(uint32_t(attempt) * 100 + 1, 50, 0));
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + rng() % 80));
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    int result = InChild([&] {
      std::map<uint32_t, int> rounds;
      int present = 0;
      int v = Verify(&rounds, &present);
      return v ? v : (present == kFiles ? 1 : 2);
    });
    ASSERT_TRUE(result == 1 || result == 2) << "attempt " << attempt << " result " << result;
    whole += result == 1;
  }
  RecordProperty("whole", whole);
}

}  // namespace
