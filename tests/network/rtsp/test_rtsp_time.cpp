// RTSP time ranges: the examples of RFC 2326 (3.6, 3.7, 12.29) read into
// records, the writer's forms, and written ranges read back.
#include <cstring>
#include <string>

#include "network/rtsp/nwRtspTime.h"
#include "tests/common/net/engine_fixture.h"

namespace {

using RtspTimeTest = engine::EngineTest;

// Puts a whole record into one string, so a single comparison covers the time, frame and date
// fields and a failure shows them together. The record's kind is left out and needs a check of its
// own.
std::string Fields(const nwRtspTime& t) {
  // Eight numbers of up to ten digits, ten separator characters and the terminator make 91 bytes,
  // so the text is not cut.
  char text[96];
  std::snprintf(text, sizeof text, "%u:%u:%u.%u f%u s%u d%u/%u", unsigned(t.hours), unsigned(t.minutes),
                unsigned(t.seconds), unsigned(t.fraction), unsigned(t.frames), unsigned(t.subframes),
                unsigned(t.extra1), unsigned(t.extra2));
  return text;
}

// Fractions are kept in thousandths and printed here as plain numbers: "3.04" is stored as 40 and
// shows as "3.40", "12.5" as 500. A clock value puts the year in extra1, the month in extra2 and
// the day in frames, so 19961108 shows as "f8" and "d1996/11".
TEST_F(RtspTimeTest, RangeValuesOfTheRfcReadIntoTheirFields) {
  struct Case {
    const char* unit;
    const char* value;
    // Both the result expected for the unit's name and the kind handed to the value parser, which
    // sees no unit itself.
    int32_t kind;
    const char* start;  // null: no start
    const char* end;    // null: no end
  } cases[] = {
      {"npt", "12.5-", 0, "0:0:12.500 f0 s0 d0/0", nullptr},
      {"npt", "1:02:03.04-", 0, "1:2:3.40 f0 s0 d0/0", nullptr},
      {"npt", "123.45-125", 0, "0:0:123.450 f0 s0 d0/0", "0:0:125.0 f0 s0 d0/0"},
      {"npt", "12:05:35.3-", 0, "12:5:35.300 f0 s0 d0/0", nullptr},
      {"npt", "now-", 0, "0:0:0.0 f0 s0 d0/0", nullptr},
      {"npt", "-30", 0, nullptr, "0:0:30.0 f0 s0 d0/0"},
      {"npt", "0- 7.741", 0, "0:0:0.0 f0 s0 d0/0", "0:0:7.741 f0 s0 d0/0"},
      {"smpte", "10:12:33:20-", 1, "10:12:33.0 f20 s0 d0/0", nullptr},
      {"smpte", "10:07:33-", 1, "10:7:33.0 f0 s0 d0/0", nullptr},
      {"smpte", "10:07:00-10:07:33:05.01", 1, "10:7:0.0 f0 s0 d0/0", "10:7:33.0 f5 s1 d0/0"},
      {"smpte-25", "10:07:00-10:10:00", 3, "10:7:0.0 f0 s0 d0/0", "10:10:0.0 f0 s0 d0/0"},
      {"smpte-30-drop", "0:10:00-", 2, "0:10:0.0 f0 s0 d0/0", nullptr},
      {"clock", "19961108T142300Z-19961108T143520Z", 4, "14:23:0.0 f8 s0 d1996/11",
       "14:35:20.0 f8 s0 d1996/11"},
      {"clock", "19961110T1925-", 4, nullptr, nullptr},  // no seconds: refused
      {"npt", "-", 0, nullptr, nullptr},                   // neither side: refused
      {"npt", "12.5", 0, nullptr, nullptr},                // no '-': refused
      {"smpte", "12-", 1, nullptr, nullptr},               // no hours and minutes: refused
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + "=" + c.value);
    EXPECT_EQ(nw_RtspRangeUnit(c.unit, std::strlen(c.unit), -2), c.kind);
    // Fresh zeroed records for each row: "now-" expects all zeros, and the parser writes nothing
    // for "now".
    nwRtspTime start{}, end{};
    bool hasStart = false, hasEnd = false;
    const bool read = nw_ParseRtspRangeValue(c.kind, c.value, &start, &end, &hasStart, &hasEnd);
    // A row with neither side expected stands for a refused value, and nothing else is checked for
    // it.
    EXPECT_EQ(read, c.start != nullptr || c.end != nullptr);
    if (!read) continue;
    EXPECT_EQ(hasStart, c.start != nullptr);
    EXPECT_EQ(hasEnd, c.end != nullptr);
    // The guard is needed because comparing a std::string with a null character pointer is
    // undefined.
    if (c.start) { EXPECT_EQ(Fields(start), c.start); }
    if (c.end) { EXPECT_EQ(Fields(end), c.end); }
    // Records read from text keep kind 0: the range carries the kind.
    EXPECT_EQ(start.kind, 0);
  }
  // Two different results mean no usable kind: here the third argument comes back, while "utc"
  // gives -1 with the same argument. A caller has to handle both.
  EXPECT_EQ(nw_RtspRangeUnit("x-smpte-60", 10, -2), -2);
  EXPECT_EQ(nw_RtspRangeUnit("utc", 3, -2), -1);
  // A start longer than 255 characters is refused.
  nwRtspTime start{}, end{};
  bool hasStart, hasEnd;
  // 256 digits before the '-', one more than the longest start accepted.
  const std::string longStart = std::string(256, '1').append("-");
  EXPECT_FALSE(nw_ParseRtspRangeValue(0, longStart.c_str(), &start, &end, &hasStart, &hasEnd));
  // "now" leaves the record as it was.
  start.seconds = 77;
  // Success does not mean the record was written, so a caller that wants zeros for "now" must
  // clear it first.
  EXPECT_TRUE(nw_ParseNptTime("now", &start));
  EXPECT_EQ(start.seconds, 77u);
}

// The kind in the record picks the unit that is written. An end alone works for npt ("npt=-30.0")
// but is refused for smpte. Trailing zeros of the fraction are dropped while leading ones stay:
// 500 gives ".5", 40 gives ".04", 5 gives ".005", and 0 still gives ".0".
TEST_F(RtspTimeTest, RangesAreWrittenWithPaddedFieldsAndReadBack) {
  // The kind stays 0 from the initialisation, which is npt.
  auto npt = [](uint32_t seconds, uint16_t fraction, uint16_t hours = 0, uint16_t minutes = 0) {
    nwRtspTime t{};
    t.seconds = seconds;
    t.fraction = fraction;
    t.hours = hours;
    t.minutes = minutes;
    return t;
  };
  nwRtspTime zero = npt(0, 0), half = npt(12, 500), quarter = npt(3, 250), fiveMs = npt(1, 5), thirty = npt(30, 0);
  nwRtspTime long1 = npt(3, 40, 1, 2);
  nwRtspTime smpte{};
  smpte.kind = NW_RTSP_TIME_SMPTE_25;
  smpte.minutes = 10;
  smpte.frames = 3;
  smpte.subframes = 1;
  nwRtspTime clock{};
  clock.kind = NW_RTSP_TIME_CLOCK;
  clock.extra1 = 1996;
  clock.extra2 = 11;
  // The day of the month, which gives the "08" in 19961108.
  clock.frames = 8;
  clock.hours = 4;
  clock.minutes = 5;
  clock.seconds = 7;
  clock.fraction = 250;
  nwRtspTime none{};
  none.kind = NW_RTSP_TIME_NONE;
  struct Case {
    const nwRtspTime* start;
    const nwRtspTime* end;
    const char* text;  // null: not written
  } cases[] = {
      {&zero, nullptr, "npt=0.0-"},
      {nullptr, &thirty, "npt=-30.0"},
      {&half, &thirty, "npt=12.5-30.0"},
      {&quarter, nullptr, "npt=3.25-"},
      {&fiveMs, nullptr, "npt=1.005-"},
      {&long1, nullptr, "npt=1:2:3.04-"},
      {&smpte, nullptr, "smpte-25=0:10:0:3.1-"},
      {&smpte, &smpte, "smpte-25=0:10:0:3.1-0:10:0:3.1"},
      {&clock, nullptr, "clock=19961108T040507.25Z-"},
      {&clock, &clock, "clock=19961108T040507.25Z-19961108T040507.25Z"},
      {&none, nullptr, nullptr},
      {nullptr, &smpte, nullptr},
      {nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    fwString text;
    const bool written = nw_WriteRtspRange(c.start, c.end, &text);
    EXPECT_EQ(written, c.text != nullptr) << (c.text ? c.text : "(refused)");
    if (!c.text) {
      EXPECT_TRUE(text.IsEmpty());
      // The steps below search the expected text, which is null for a refused range.
      continue;
    }
    EXPECT_STREQ(text.GetString(), c.text);
    // Read back: the same fields.
    const char* equals = std::strchr(c.text, '=');
    // The unit is passed by length because '=' follows it, not a terminator: 8 characters for
    // "smpte-25".
    const int32_t kind = nw_RtspRangeUnit(c.text, size_t(equals - c.text), -2);
    nwRtspTime start{}, end{};
    bool hasStart = false, hasEnd = false;
    ASSERT_TRUE(nw_ParseRtspRangeValue(kind, equals + 1, &start, &end, &hasStart, &hasEnd)) << c.text;
    // Parsed records keep kind 0 while the smpte and clock originals carry their own. They compare
    // equal because Fields leaves the kind out.
    if (c.start) { EXPECT_EQ(Fields(start), Fields(*c.start)) << c.text; }
    if (c.end) { EXPECT_EQ(Fields(end), Fields(*c.end)) << c.text; }
  }
}

}  // namespace
