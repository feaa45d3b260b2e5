// ACCTIME with a driven clock and tick count: switching, the phase machine,
// and the timing lines of every phase.
#include <string>
#include <vector>

#include "testagent/taAgent.h"
#include "testagent/taCommand.h"
#include "tests/testagent/agent_fixture.h"

namespace agenttest {
namespace {

using Pieces = std::vector<std::string>;

// Phase, step and note bits of the timing events.
enum : uint32_t {
  kAccess = MW_ACCTIME_ACCESS, kLink = MW_ACCTIME_LINK, kLookup = MW_ACCTIME_LOOKUP, kConnect = MW_ACCTIME_CONNECT,
  kDownload = MW_ACCTIME_DOWNLOAD, kDownload2 = MW_ACCTIME_DOWNLOAD2, kDisplay = MW_ACCTIME_DISPLAY,
  kStep0 = MW_ACCTIME_START, kStep1 = MW_ACCTIME_FINISH, kStep2 = MW_ACCTIME_PART_START, kStep3 = MW_ACCTIME_PART_FINISH,
  kNumber = MW_ACCTIME_NOTE_NUMBER, kText = MW_ACCTIME_NOTE_TEXT,
};
// The words the network posts around a lookup, a connection and its
// transaction dispatch.
static_assert((kLookup | kStep0) == 0x8001 && (kLookup | kStep1) == 0x8010);
static_assert((kConnect | kStep0) == 0x10001 && (kConnect | kStep1) == 0x10010);
static_assert((kLink | kStep0) == 0x4001 && (kLink | kStep1) == 0x4010);

uint32_t At(int h, int m, int s) { return uint32_t(h * 3600 + m * 60 + s); }

std::string Timing(const char* name, int h0, int m0, int s0, int h1, int m1, int s1, const char* duration,
                   const char* extra = "") {
  char line[200];
  std::snprintf(line, sizeof line, "*NQR*ACCTIME : ST=%2d:%2d:%2d, FT = %2d:%2d:%2d, %s = %s%s\r\n", h0, m0, s0, h1,
                m1, s1, name, duration, extra);
  return line;
}

class AccTime : public AgentTest {
 protected:
  void SetUp() override {
    AgentTest::SetUp();
    Unmute();
    Line("*NQR*ACCTIME=1");
    ASSERT_EQ(Take(), Pieces{"ACCTIME:1\r\n"});
    handler_ = static_cast<mwTestAccTime*>(Agent()->Handler(MW_TEST_ACCTIME));
    ASSERT_NE(handler_, nullptr);
  }
  void Event(uint32_t event, uintptr_t word = 0) { System()->TestHandleEvent(MW_TEST_ACCTIME, event, word); }
  // An event at a time of day and tick.
  void EventAt(uint32_t event, uint32_t seconds, uint32_t ticks, uintptr_t word = 0) {
    SetClock(seconds);
    SetTicks(ticks);
    Event(event, word);
  }
  mwTestAccTime* handler_ = nullptr;
};

TEST_F(AccTime, SwitchingOnAndOff) {
  EXPECT_EQ(Captured().isConnectedCalls, 1) << "switching on asks the transport";
  Line("*NQR*ACCTIME=1");
  EXPECT_EQ(Take(), (Pieces{"ACCTIME:0", " [", "Already Enabled ACCTime Check!", "]\r\n"}));
  EXPECT_EQ(handler_->Flag(), 1);
  Line("*NQR*ACCTIME=0");
  EXPECT_EQ(Take(), Pieces{"ACCTIME:1\r\n"});
  Line("*NQR*ACCTIME=0");
  EXPECT_EQ(Take(), (Pieces{"ACCTIME:0", " [", "Already Disabled ACCTime Check!", "]\r\n"}));
  // Events while off change nothing; spans begun before survive switching.
  EventAt(kLookup | kStep0, At(9, 0, 0), 100);
  EXPECT_FALSE(handler_->Lookup().start.taken);
  Line("*NQR*ACCTIME=1");
  EventAt(kLookup | kStep0, At(9, 0, 0), 100);
  Line("*NQR*ACCTIME=0");
  Line("*NQR*ACCTIME=1");
  Take();
  EventAt(kLookup | kStep1, At(9, 0, 1), 1600);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 9, 0, 0, 9, 0, 1, "1.500", " DNSIP = ")});
}

TEST_F(AccTime, AccessLineAndItsClearing) {
  EventAt(kAccess | kStep0, At(10, 0, 0), 5000);
  EventAt(kAccess | kStep0, At(10, 0, 1), 6000);  // a running access keeps its start
  EventAt(kConnect | kStep0, At(10, 0, 1), 6100, 7);
  EventAt(kDownload | kStep0, At(10, 0, 1), 6200);
  EventAt(kAccess | kStep1, At(10, 0, 2), 7345);
  EXPECT_EQ(Take(), Pieces{Timing("TAT", 10, 0, 0, 10, 0, 2, "2.345")});
  // Everything was cleared with it.
  EXPECT_FALSE(handler_->Access().start.taken);
  EXPECT_FALSE(handler_->Download().start.taken);
  EXPECT_EQ(handler_->ConnectionCount(), 0u);
  EventAt(kDownload | kStep1, At(10, 0, 3), 8000);
  EXPECT_TRUE(Take().empty()) << "the download begun before the access ended was dropped";
}

TEST_F(AccTime, StartsJustAfterMidnightAreRealStarts) {
  EventAt(kAccess | kStep0, At(0, 0, 30), 1000);
  EventAt(kAccess | kStep0, At(0, 0, 40), 11000);
  EventAt(kAccess | kStep2, At(0, 1, 0), 31000);
  EXPECT_EQ(Take(), Pieces{Timing("TAT", 0, 0, 30, 0, 1, 0, "30.000")});
  // A finish at midnight is a finish like any other.
  EventAt(kLookup | kStep0, At(23, 59, 59), 50000);
  EventAt(kLookup | kStep3, 86400, 51005);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 23, 59, 59, 0, 0, 0, "1.005", " DNSIP = ")});
}

TEST_F(AccTime, FinishWithoutStartIsAFailedMeasurement) {
  EventAt(kAccess | kStep1, At(10, 0, 0), 90000);
  EventAt(kLookup | kStep1, At(10, 0, 0), 90000);
  EventAt(kDisplay | kStep1, At(10, 0, 0), 90000);
  EventAt(kDownload | kStep1, At(10, 0, 0), 90000);   // PDT and PDT2 say nothing
  EventAt(kDownload2 | kStep1, At(10, 0, 0), 90000);
  EXPECT_EQ(Take(), (Pieces{"*NQR*ACCTIME : Access FAIL, Fail Reason\r\n", "*NQR*ACCTIME : DNSQ FAIL, Fail Reason\r\n",
                            "*NQR*ACCTIME : Display FAIL, Fail Reason\r\n"}));
}

TEST_F(AccTime, LookupLineNamesTheProxyHost) {
  Cache().SetProxy(NW_PROXY_HTTP, "10.20.30.40", 8080);
  EventAt(kLookup | kStep0, At(12, 30, 5), 1000);
  EventAt(kLookup | kStep1, At(12, 30, 5), 1050);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 12, 30, 5, 12, 30, 5, "0.050", " DNSIP = 10.20.30.40")});
  // A host longer than the 50-character buffer is left out.
  Cache().SetProxy(NW_PROXY_HTTP, std::string(60, 'h').c_str(), 8080);
  EventAt(kLookup | kStep0, At(12, 30, 5), 1000);
  EventAt(kLookup | kStep1, At(12, 30, 6), 2000);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 12, 30, 5, 12, 30, 6, "1.000", " DNSIP = ")});
  SetNoNetworkService(true);
  EventAt(kLookup | kStep0, At(12, 30, 5), 1000);
  EventAt(kLookup | kStep1, At(12, 30, 6), 2000);
  EXPECT_EQ(Take(), Pieces{Timing("DNSQT", 12, 30, 5, 12, 30, 6, "1.000", " DNSIP = ")});
  SetNoNetworkService(false);
}

TEST_F(AccTime, ConnectionsAreMatchedByKey) {
  EventAt(kConnect | kStep0, At(8, 0, 0), 1000, 7);
  EventAt(kConnect | kStep0, At(8, 0, 1), 2000, 9);
  Event(kConnect | kNumber, 42);                                       // newest record: number
  Event(kConnect | kText, reinterpret_cast<uintptr_t>("10.0.0.9"));    // and text
  ASSERT_EQ(handler_->ConnectionCount(), 2u);
  EXPECT_EQ(handler_->ConnectionAt(1)->number, 42u);
  EXPECT_STREQ(handler_->ConnectionAt(1)->text, "10.0.0.9");
  EXPECT_EQ(handler_->ConnectionAt(0)->number, 0u);
  Event(kConnect | kText, reinterpret_cast<uintptr_t>("a text of sixteen"));  // too long: kept as it was
  EXPECT_STREQ(handler_->ConnectionAt(1)->text, "10.0.0.9");
  EventAt(kConnect | kStep1, At(8, 0, 2), 2500, 0);  // word 0: nothing
  EXPECT_TRUE(Take().empty());
  EventAt(kConnect | kStep1, At(8, 0, 2), 2500, 9);
  EXPECT_EQ(Take(), Pieces{Timing("SCT", 8, 0, 1, 8, 0, 2, "0.500")});
  EXPECT_EQ(handler_->ConnectionCount(), 0u) << "the open connection 7 was dropped with the list";
  EventAt(kConnect | kStep1, At(8, 0, 3), 3000, 7);
  EXPECT_TRUE(Take().empty());
  // A connection made within the same millisecond is still reported.
  EventAt(kConnect | kStep0, At(8, 0, 4), 4000, 5);
  EventAt(kConnect | kStep2, At(8, 0, 4), 4000, 5);
  EXPECT_EQ(Take(), Pieces{Timing("SCT", 8, 0, 4, 8, 0, 4, "0.000")});
}

TEST_F(AccTime, PhaseAndStepBitsTakeTheHighestSet) {
  // Lookup and connection bits together: a connection start.
  EventAt(kLookup | kConnect | kStep0, At(7, 0, 0), 100, 3);
  EXPECT_EQ(handler_->ConnectionCount(), 1u);
  EXPECT_FALSE(handler_->Lookup().start.taken);
  // Step bits of steps 1 and 3: step 3, which finishes like step 1.
  EventAt(kConnect | kStep1 | kStep3, At(7, 0, 1), 1100, 3);
  EXPECT_EQ(Take(), Pieces{Timing("SCT", 7, 0, 0, 7, 0, 1, "1.000")});
  // No phase bit, or no step bit: nothing.
  Event(kStep0);
  Event(kDownload);
  EXPECT_FALSE(handler_->Download().start.taken);
  // The link phase only asks the transport.
  Event(kLink | kStep0);
  Event(kLink | kStep1);
  EXPECT_EQ(Captured().isConnectedCalls, 2);
  EXPECT_EQ(Captured().linkStateCalls, 1);
  EXPECT_TRUE(Take().empty());
}

TEST_F(AccTime, DownloadLines) {
  EventAt(kDownload | kStep0, At(11, 11, 11), 1000);
  EventAt(kDownload | kStep1, At(11, 11, 12), 2050);
  EXPECT_EQ(Take(), Pieces{Timing("PDT", 11, 11, 11, 11, 11, 12, "1.050")});
  EXPECT_FALSE(handler_->Download().start.taken);

  // Second download: step 2 before arming does nothing.
  EventAt(kDownload2 | kStep2, At(11, 0, 0), 100);
  EXPECT_FALSE(handler_->Download2().start.taken);
  EventAt(kDownload2 | kStep0, At(11, 0, 0), 100);
  EventAt(kDownload2 | kStep2, At(11, 0, 1), 1000);  // starts
  EventAt(kDownload2 | kStep2, At(11, 0, 2), 2000);  // does not restart
  EventAt(kDownload2 | kStep3, At(11, 0, 3), 3000);
  EventAt(kDownload2 | kStep3, At(11, 0, 4), 4200);  // moves the finish
  EventAt(kDownload2 | kStep1, At(11, 0, 9), 9000);
  EXPECT_EQ(Take(), Pieces{Timing("PDT2", 11, 0, 1, 11, 0, 4, "3.200")});
  // Started but never finished: a failed measurement.
  EventAt(kDownload2 | kStep0, At(11, 0, 0), 100);
  EventAt(kDownload2 | kStep2, At(11, 0, 1), 1000);
  EventAt(kDownload2 | kStep1, At(11, 0, 9), 9000);
  EXPECT_EQ(Take(), Pieces{"*NQR*ACCTIME : PDT2 FAIL, Fail Reason\r\n"});
}

TEST_F(AccTime, DisplayAddsUpItsSegments) {
  EventAt(kDisplay | kStep2, At(9, 0, 0), 500);  // not displaying: ignored
  EventAt(kDisplay | kStep0, At(9, 0, 0), 1000);
  EventAt(kDisplay | kStep2, At(9, 0, 0), 1100);
  EventAt(kDisplay | kStep3, At(9, 0, 0), 1200);  // 100 ms
  EventAt(kDisplay | kStep3, At(9, 0, 0), 1300);  // no segment running: not counted twice
  EventAt(kDisplay | kStep2, At(9, 0, 1), 2000);
  EventAt(kDisplay | kStep3, At(9, 0, 1), 2250);  // 250 ms
  EventAt(kDisplay | kStep1, At(9, 0, 5), 6000);
  EXPECT_EQ(Take(), Pieces{Timing("DIST", 9, 0, 0, 9, 0, 5, "0.350")});
  EventAt(kDisplay | kStep3, At(9, 0, 6), 7000);
  EXPECT_EQ(handler_->Display().elapsed, 0u);
}

TEST_F(AccTime, ResetKeepsTheSpans) {
  EventAt(kAccess | kStep0, At(10, 0, 0), 1000);
  System()->TestRunCommand(uint32_t(MW_TEST_RESET), 0, 0);
  EXPECT_TRUE(handler_->Access().start.taken);
  EventAt(kAccess | kStep1, At(10, 0, 1), 2000);
  EXPECT_EQ(Take(), Pieces{Timing("TAT", 10, 0, 0, 10, 0, 1, "1.000")});
}

}  // namespace
}  // namespace agenttest
