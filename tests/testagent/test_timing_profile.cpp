// The storage timing kit: the choice rule, timed sequences with a counting
// tick source, real files of the device root, and the profile's results.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/port/fwTime.h"
#include "storage/stTimingProfile.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

TEST(ChooseSize, FollowsTheReferenceThresholds) {
  const int32_t* fileSizes = stFileBenchmark::kSizes;
  const int32_t* copySizes = stMemCopyBenchmark::kSizes;
  int32_t same[8] = {5, 5, 5, 5, 5, 5, 5, 5};
  {
    // Unmeasured reference: nothing passes, the initial choice stands.
    int32_t metric[8] = {};
    EXPECT_EQ(st_ChooseSize(metric, same, fileSizes, 0.01, 0, -3), 4096);
    EXPECT_EQ(st_ChooseSize(metric, same, copySizes, 0.0001, 7, -3), 153600);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(metric[i], 1) << "zeros among the first seven become 1";
    EXPECT_EQ(metric[7], 0);
  }
  {
    // Every size well under a tenth of the reference: the largest.
    int32_t metric[8] = {1000, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    EXPECT_EQ(st_ChooseSize(metric, same, fileSizes, 0.01, 0, 1000), 61440);
  }
  {
    // Under a quarter but not under a tenth: the best rate wins, and on
    // equal rates the smaller size.
    int32_t metric[8] = {20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000};  // x0.01 = 200
    int32_t rates[8] = {4096, 8192, 10240, 20480, 30720, 40960, 51200, 61440};    // all 1 per byte
    EXPECT_EQ(st_ChooseSize(metric, rates, fileSizes, 0.01, 0, 1000), 4096);
    int32_t cheaperBig[8] = {4096, 8192, 10240, 20480, 30720, 40960, 25600, 61440};
    EXPECT_EQ(st_ChooseSize(metric, cheaperBig, fileSizes, 0.01, 0, 1000), 51200);
  }
  {
    // Sizes too slow for a quarter are never chosen.
    int32_t metric[8] = {20000, 20000, 90000, 90000, 90000, 90000, 90000, 90000};
    int32_t rates[8] = {100, 100, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(st_ChooseSize(metric, rates, fileSizes, 0.01, 0, 1000), 8192);
  }
}

// A tick count that moves by one at every reading.
uint32_t g_count = 1000;
uint32_t CountingTicks() { return g_count++; }

class TimingKit : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    fw_SetTickSource(CountingTicks);
  }
  std::filesystem::path ProgramFile(const char* name) {
    // Relative names live in the device's program folder.
    for (auto& entry : std::filesystem::recursive_directory_iterator(root_.path())) {
      if (entry.path().filename() == name) return entry.path();
    }
    return {};
  }
};

// A summary that looks at the sequence before it is destroyed.
struct Inspecting : stOpTimes {
  std::vector<std::pair<std::string, uint32_t>> counts;
  void OnSequenceDone(stFileOp* sequence) override {
    counts.clear();
    for (uint32_t i = 0; i < sequence->ChildCount(); ++i) {
      const char* label = sequence->Child(i)->Label();
      counts.push_back({label ? label : "", sequence->Child(i)->GetTiming().count});
    }
    stOpTimes::OnSequenceDone(sequence);
  }
};

TEST_F(TimingKit, SequencesRunAsOftenAsTheirRepeatRecordSays) {
  Inspecting summary;
  stFileOp* once = st_BuildTestSequence(&summary, 10);
  ASSERT_NE(once, nullptr);
  once->SetRepeat(1);
  once->Run();
  std::vector<std::pair<std::string, uint32_t>> expected = {
      {"fopen", 1}, {"fwrite", 1}, {"fread", 1}, {"fclose", 1}, {"fremove", 1}};
  EXPECT_EQ(summary.counts, expected);
  // Each operation was timed from its start to its end: one tick each.
  EXPECT_EQ(summary.open, 1);
  EXPECT_EQ(summary.write, 1);
  EXPECT_EQ(summary.read, 1);
  EXPECT_EQ(summary.close, 1);
  EXPECT_EQ(summary.seek, 0);

  stFileOp* hundred = st_BuildTestSequence(&summary, 4096);
  hundred->SetRepeat(100);
  hundred->Run();
  for (const auto& c : summary.counts) EXPECT_EQ(c.second, 100u) << c.first;
  EXPECT_EQ(summary.open, 100);
  EXPECT_TRUE(ProgramFile("test.txt").empty()) << "the sequence removes its file";
}

TEST_F(TimingKit, SummaryAddsEqualKindsAndCountsNoRemove) {
  stOpTimes summary;
  auto* seq = new stFileOp(&summary);
  new stFileOp(seq, stFileOp::kOpen, "pair.txt");
  (new stFileOp(seq, stFileOp::kWrite))->SetSize(100);
  (new stFileOp(seq, stFileOp::kSeek))->SetOffset(10);
  (new stFileOp(seq, stFileOp::kWrite))->SetSize(50);
  new stFileOp(seq, stFileOp::kClose);
  seq->SetRepeat(3);
  seq->Run();
  EXPECT_EQ(summary.write, 6) << "both writes, three times";
  EXPECT_EQ(summary.seek, 3);
  EXPECT_EQ(summary.read, 0);
  // The file holds 100 bytes of 0x40 with the second write at offset 10.
  std::filesystem::path file = ProgramFile("pair.txt");
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(std::filesystem::file_size(file), 100u);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, std::string(100, '\x40'));
}

TEST_F(TimingKit, FileBenchmarkMeasuresEverySize) {
  stFileBenchmark bench;
  EXPECT_EQ(bench.ChooseByTotal(-3), 4096);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(bench.openTimes[i], 100) << i;
    EXPECT_EQ(bench.writeTimes[i], 100) << i;
    EXPECT_EQ(bench.readTimes[i], 100) << i;
    EXPECT_EQ(bench.totals[i], 300) << i;
  }
  // 300 x 0.01 = 3 per size, under a tenth of 1000: the largest size.
  EXPECT_EQ(bench.ChooseByTotal(1000), 61440);
  EXPECT_EQ(bench.byTotal, 61440);
}

TEST_F(TimingKit, CopyTimerAndRangeBenchmark) {
  stMemCopyBenchmark::CopyTimer timer;
  timer.size = 5120;
  timer.iterations = 20;
  timer.Run();
  EXPECT_EQ(timer.allocTotal, 20);
  EXPECT_EQ(timer.fillTotal, 20);
  EXPECT_EQ(timer.copyTotal, 20);
  EXPECT_EQ(timer.freeTotal, 20);
  stMemCopyBenchmark::CopyTimer none;
  none.size = -1;
  none.iterations = 5;
  none.Run();
  EXPECT_EQ(none.allocTotal, 0);

  stRangeBenchmark range;
  // Two writes and a seek per run (300 ticks) against one write (100): the
  // whole file is faster at every offset, so the last offset is chosen.
  EXPECT_EQ(range.Run(), 1000);
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(range.seekSeries[i], 300) << i;
    EXPECT_EQ(range.wholeFile[i], 100) << i;
  }
  EXPECT_TRUE(ProgramFile("test.txt").empty());
  EXPECT_TRUE(ProgramFile("rangetest.txt").empty());
}

TEST_F(TimingKit, ProfileStartsUnmeasured) {
  stStorageProfile* profile = stStorageProfile::GetInstance();
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(stStorageProfile::GetInstance(), profile);
  EXPECT_EQ(profile->reference, -3);
  EXPECT_EQ(profile->fileChoice, -3);
  EXPECT_EQ(profile->memCopyChoice, -3);
  EXPECT_EQ(profile->rangeChoice, -3);
  EXPECT_EQ(profile->finalChoice, -3);
  profile->fileChoice = 8192;
  profile->ResetResults();
  EXPECT_EQ(profile->fileChoice, -3);
  // Destroyed with the storage's named objects.
  fw_DestroyComponentObjects("storage");
  EXPECT_EQ(stStorageProfile::PeekInstance(), nullptr);
}

}  // namespace
}  // namespace agenttest
