// The profiler: off unless enabled, numbered files with the line formats,
// the buffer sizes it falls back to, the memory-error marker and overflow
// flushes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "framework/fwMemory.h"
#include "framework/port/fwPlatformMemory.h"
#include "middleware/services/mwProfiler.h"
#include "tests/middleware/services/misc/misc_test_util.h"

using misctest::ProgramFolder;
using misctest::ReadAll;

namespace {

// Allocators that refuse the sizes a test names.
size_t g_refuseFrom = SIZE_MAX;  // platform blocks of this size or more are refused
bool g_refuseHeap = false;
size_t g_lastPlatform = 0, g_lastHeap = 0;
// Passes requests on to the framework's allocators and notes the last size granted. A refused
// request leaves the noted size alone, so after a fallback it shows the size that was finally
// accepted.
class ProbeAllocators final : public mwProfilerAllocators {
 public:
  void* PlatformAlloc(size_t n) override {
    if (n >= g_refuseFrom) return nullptr;
    g_lastPlatform = n;
    return fw_Malloc(n);
  }
  void PlatformFree(void* block) override { fw_PlatformFree(block); }
  void* HeapAlloc(size_t n) override {
    if (g_refuseHeap) return nullptr;
    g_lastHeap = n;
    return fw_Alloc(n);
  }
  void HeapFree(void* block) override { fw_Free(block); }
};
ProbeAllocators g_probe;

class Profiler : public ::testing::Test {
 protected:
  // The refusal switches are globals and outlive a test, so they are reset here. The probe and the
  // enabled switch are set before the instance is fetched and can then govern its first buffer.
  void SetUp() override {
    g_refuseFrom = SIZE_MAX;
    g_refuseHeap = false;
    g_lastPlatform = g_lastHeap = 0;
    mwProfiler::SetAllocators(&g_probe);
    mwProfiler::SetEnabled(true);
    p = mwProfiler::GetInstance();
  }
  // The instance is destroyed while the probe is still installed, before the default allocators
  // return. A test may already have destroyed it, hence the null check.
  void TearDown() override {
    if (mwProfiler* q = mwProfiler::PeekInstance()) q->Destroy();
    mwProfiler::SetAllocators(nullptr);
    mwProfiler::UseEnvironment();
  }
  std::string File(int n) { return ReadAll(folder.File("_prof_" + std::to_string(n) + ".txt")); }

  ProgramFolder folder;
  mwProfiler* p = nullptr;
};

TEST_F(Profiler, WritesNothingUnlessEnabled) {
  // Clears the variable so that the caller's environment cannot decide the result; UseEnvironment
  // then drops the forced setting from SetUp.
  unsetenv("CORVANE_PROFILE");
  mwProfiler::UseEnvironment();
  EXPECT_FALSE(mwProfiler::IsEnabled());
  // While disabled, a navigation mark reports success without starting a recording, whereas Mark
  // and PrintFormatted fail.
  EXPECT_EQ(p->MarkNavigation("page", 0x1a, 5), MW_OK);
  EXPECT_FALSE(p->IsRecording());
  EXPECT_EQ(p->Mark("x"), MW_FAIL);
  EXPECT_EQ(p->PrintFormatted("%d", 1), MW_FAIL);
  EXPECT_EQ(p->FlushRecording(), MW_OK);
  EXPECT_EQ(p->Buffer(), nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(folder.Folder()));

  setenv("CORVANE_PROFILE", "1", 1);
  mwProfiler::UseEnvironment();
  EXPECT_TRUE(mwProfiler::IsEnabled());
  // The value "0" counts as disabled, just like an unset variable.
  setenv("CORVANE_PROFILE", "0", 1);
  mwProfiler::UseEnvironment();
  EXPECT_FALSE(mwProfiler::IsEnabled());
  unsetenv("CORVANE_PROFILE");
}

TEST_F(Profiler, RecordingsGoToNumberedFiles) {
  EXPECT_EQ(p->Mark("early"), MW_FAIL);  // before the first navigation mark
  // One pass is one recording: the first navigation mark opens it and FlushRecording closes it, so
  // the next pass goes to the next file.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p->MarkNavigation("http://x/", 0xABCDEF, uintptr_t(100 + i)), MW_OK);
    EXPECT_TRUE(p->IsRecording());
    EXPECT_EQ(p->MarkNavigation("again", 1, 1), MW_OK);  // ignored while recording
    EXPECT_EQ(p->Mark("mark;"), MW_OK);
    EXPECT_EQ(p->PrintFormatted("n=%d s=%s h=%x\r\n", -7, "txt", 255u), MW_OK);
    EXPECT_EQ(p->FlushRecording(), MW_OK);
    EXPECT_FALSE(p->IsRecording());
  }
  // Three flushed recordings used the numbers 0, 1 and 2, so the counter now stands at 3.
  EXPECT_EQ(p->FileNumber(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The second argument is written in lower-case hex and the third in decimal: 0xABCDEF gives
    // "abcdef", and i = 2 gives 102. Mark adds no line end, so "mark;" and the formatted text
    // share a line.
    std::string expected = "profile:abcdef:Before Navigation:" + std::to_string(100 + i) +
                           "\r\nprofile:abcdef:Information:http://x/\r\nmark;n=-7 s=txt h=ff\r\n";
    EXPECT_EQ(File(i), expected) << i;
  }
  EXPECT_EQ(g_lastPlatform, MW_PROFILE_BUFFER_LARGE);
  EXPECT_EQ(p->Capacity(), MW_PROFILE_BUFFER_LARGE);

  // A new profiler starts at 0 again and appends to the existing file.
  p->Destroy();
  p = mwProfiler::GetInstance();
  p->MarkNavigation("second", 2, -1);
  p->FlushRecording();
  std::string tail = "profile:2:Before Navigation:-1\r\nprofile:2:Information:second\r\n";
  std::string first = File(0);
  EXPECT_TRUE(first.ends_with(tail));
  // The files had equal lengths before, since 100 and 101 both have three digits. The difference
  // is therefore exactly the appended tail.
  EXPECT_EQ(first.size(), File(1).size() + tail.size());
}

TEST_F(Profiler, BufferSizesFallBack) {
  // The probe refuses sizes from this one upwards, so the large block fails and the medium one is
  // granted.
  g_refuseFrom = MW_PROFILE_BUFFER_LARGE;
  p->MarkNavigation("a", 1, 1);
  EXPECT_EQ(p->Capacity(), MW_PROFILE_BUFFER_MEDIUM);
  EXPECT_EQ(g_lastPlatform, MW_PROFILE_BUFFER_MEDIUM);
  p->Destroy();

  g_refuseFrom = MW_PROFILE_BUFFER_MEDIUM;
  p = mwProfiler::GetInstance();
  p->MarkNavigation("a", 1, 1);
  EXPECT_EQ(p->Capacity(), MW_PROFILE_BUFFER_SMALL);
  // The small buffer comes from HeapAlloc and not from PlatformAlloc, so the heap size is the one
  // to check.
  EXPECT_EQ(g_lastHeap, MW_PROFILE_BUFFER_SMALL);
  p->FlushRecording();
  EXPECT_EQ(File(0), "profile:1:Before Navigation:1\r\nprofile:1:Information:a\r\n");
  p->Destroy();

  // No buffer at all: nothing is recorded and a marker file says why.
  g_refuseHeap = true;
  // Platform blocks from the medium size up are still refused from the step above, so with the
  // heap refused too no fallback is left.
  p = mwProfiler::GetInstance();
  EXPECT_EQ(p->MarkNavigation("a", 1, 1), MW_OK);
  EXPECT_EQ(p->Buffer(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(folder.File(MW_PROFILE_MEMORY_ERROR_FILE)));
  EXPECT_EQ(p->Mark("x"), MW_FAIL);
  EXPECT_EQ(p->PrintFormatted("x"), MW_FAIL);
  EXPECT_EQ(p->FlushRecording(), MW_OK);
  EXPECT_FALSE(std::filesystem::exists(folder.File("_prof_1.txt")));
}

TEST_F(Profiler, FullBufferFlushesWithOverflowWarnings) {
  g_refuseFrom = MW_PROFILE_BUFFER_MEDIUM;  // 512 KiB
  p->MarkNavigation("start", 0x10, 0);
  // A line is 1002 bytes with its CR LF, so 1200 marks make 1,202,400 bytes. That is more than two
  // buffers of 524,288 bytes and forces two overflow flushes.
  std::string line(1000, 'x');
  line += "\r\n";
  size_t marks = 0;
  uint32_t lastOverflow = 0;
  while (marks < 1200) {  // more than two buffers full
    ASSERT_EQ(p->Mark(line.c_str()), MW_OK);
    ++marks;
    // The time may stay equal between marks, because a mark that fits causes no file write.
    EXPECT_GE(p->OverflowMs(), lastOverflow);
    lastOverflow = p->OverflowMs();
  }
  // An overflow flush empties the buffer and puts the warning at its start, ahead of the marks
  // that follow.
  EXPECT_TRUE(std::string(p->Buffer()).rfind("profile:ecececec:Information:Overflow warning - Time(", 0) == 0);
  p->FlushRecording();
  EXPECT_EQ(p->OverflowMs(), 0u);
  std::string file = File(0);
  const std::string warning = "profile:ecececec:Information:Overflow warning - Time(";
  size_t warnings = 0;
  for (size_t at = file.find(warning); at != std::string::npos; at = file.find(warning, at + 1)) {
    ++warnings;
    EXPECT_NE(file.find(" ms) used for extra file I/O, Result may not precise.\r\n", at), std::string::npos);
  }
  EXPECT_EQ(warnings, 2u);
  size_t xs = 0;
  for (char c : file) xs += c == 'x';
  // With 1200 marks and two warnings this is 1,200,002. The navigation lines hold no "x", so a
  // lost or repeated mark would change the sum.
  EXPECT_EQ(xs, 1000 * marks + warnings);  // every mark once, and the "x" of each "extra"

  // A text larger than the whole buffer is cut to fit instead of overrunning it.
  p->MarkNavigation("big", 0x11, 0);
  std::string huge(MW_PROFILE_BUFFER_SMALL * 2, 'y');
  EXPECT_EQ(p->Mark(huge.c_str()), MW_OK);
  // The formatting area at the end of the buffer stays out of reach of plain text, even when the
  // text is cut.
  EXPECT_LT(p->Used(), p->Capacity() - MW_PROFILE_FORMAT_AREA);
  p->FlushRecording();
  EXPECT_GT(File(1).size(), MW_PROFILE_BUFFER_SMALL / 2);

  // Formatted lines are limited to 2047 characters.
  p->MarkNavigation("fmt", 0x12, 0);
  std::string longText(3000, 'z');
  // Taken after the navigation lines, so the difference below is the formatted text alone: 3000
  // characters go in and 2047 are kept.
  size_t before = p->Used();
  EXPECT_EQ(p->PrintFormatted("%s", longText.c_str()), MW_OK);
  EXPECT_EQ(p->Used() - before, 2047u);
  p->FlushRecording();
}

}  // namespace
