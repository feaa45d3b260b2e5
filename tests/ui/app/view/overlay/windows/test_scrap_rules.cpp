// The scrap selector's arithmetic against a Python oracle written from its
// rules: the area limit and LimitArea, the auto-scroll step, the step clamp
// and the edge flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ui/app/view/uiScrapSelector.h"

namespace {

// Checks the static functions of uiScrapSelector against expected values printed by a Python
// script. The script runs once for the suite; Rows picks the lines whose first word names a rule
// and splits their numbers into inputs and expected results, which each test feeds to the function
// and compares. The numbers are matched by position, so the script's column order and the indexes
// in the tests must change together. A script that prints nothing leaves no lines, which SetUp
// turns into a failure. Fixed cases beside the rows hold without the script's numbers.
std::vector<std::string> OracleLines() {
  std::vector<std::string> lines;
  // The macro must expand to a string literal, since it is joined to the one before it at compile
  // time.
  const std::string command = std::string("/usr/bin/python3 " CORVANE_SCRAP_ORACLE);
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return lines;
  // A line of more than 511 characters would be split into two entries.
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) lines.emplace_back(buffer);
  pclose(pipe);
  return lines;
}

// The numbers before and after "->" of the oracle's lines of one kind.
struct Row {
  std::vector<long long> in, out;
};
// A line "large 605 606 -> 0" would give in {605, 606} and out {0}. A word after the kind that
// does not start with a number makes stoll throw.
std::vector<Row> Rows(const std::vector<std::string>& lines, const std::string& kind) {
  std::vector<Row> rows;
  for (const std::string& line : lines) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word != kind) continue;
    Row row;
    bool after = false;
    while (words >> word) {
      if (word == "->") after = true;
      else (after ? row.out : row.in).push_back(std::stoll(word));
    }
    rows.push_back(row);
  }
  return rows;
}

class ScrapRules : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { lines_ = OracleLines(); }
  void SetUp() override { ASSERT_FALSE(lines_.empty()) << "the oracle did not run"; }
  static inline std::vector<std::string> lines_;
};

TEST_F(ScrapRules, AreaLimitMatchesTheOracle) {
  auto rows = Rows(lines_, "large");
  // A loop over no rows would pass, so each kind must bring a minimum number of them.
  ASSERT_GE(rows.size(), 8u);
  for (const Row& r : rows) {
    EXPECT_EQ(uiScrapSelector::IsAreaTooLarge(int32_t(r.in[0]), int32_t(r.in[1])), r.out[0] == 1)
        << r.in[0] << " x " << r.in[1];
  }
  // The cases named for the limit: 605 x 606 passes, 606 x 606 does not.
  EXPECT_FALSE(uiScrapSelector::IsAreaTooLarge(605, 606));
  // 605 x 606 is 366630 and 606 x 606 is 367236, so the limit lies between the two.
  EXPECT_TRUE(uiScrapSelector::IsAreaTooLarge(606, 606));
}

TEST_F(ScrapRules, LimitAreaKeepsTheAnchorSideAndMatchesTheOracle) {
  auto rows = Rows(lines_, "limit");
  ASSERT_GE(rows.size(), 8u);
  for (const Row& r : rows) {
    const int32_t ax = int32_t(r.in[0]), ay = int32_t(r.in[1]), cx = int32_t(r.in[2]), cy = int32_t(r.in[3]);
    // The inputs are the anchor and then the pointer. LimitRect changes the rectangle in place and
    // returns the bubble's point, so the outputs are four edges and then x and y.
    fwRect rect = uiScrapSelector::Span(ax, ay, cx, cy);
    const fwPoint point = uiScrapSelector::LimitRect(&rect, ax, ay, cx, cy);
    SCOPED_TRACE(testing::Message() << ax << "," << ay << " -> " << cx << "," << cy);
    EXPECT_EQ(rect, fwRect(int32_t(r.out[0]), int32_t(r.out[1]), int32_t(r.out[2]), int32_t(r.out[3])));
    EXPECT_EQ(point.x, r.out[4]);
    EXPECT_EQ(point.y, r.out[5]);
  }
  // The named cases without the oracle: 606 x 606 becomes 605 x 605, a
  // 1000 x 500 drag {0, 0, 856, 428} with the bubble at (856, 428).
  fwRect square(0, 0, 606, 606);
  uiScrapSelector::LimitRect(&square, 0, 0, 606, 606);
  EXPECT_EQ(square, fwRect(0, 0, 605, 605));
  fwRect wide(0, 0, 1000, 500);
  const fwPoint at = uiScrapSelector::LimitRect(&wide, 0, 0, 1000, 500);
  // The 2 to 1 shape of the drag is kept, and 856 x 428 = 366368 is below the area that still
  // passes.
  EXPECT_EQ(wide, fwRect(0, 0, 856, 428));
  EXPECT_EQ(at, fwPoint(856, 428));
  // The pointer straight below the anchor: the horizontal edges stay and
  // the point's x is 0.
  fwRect upright(300, 0, 300, 2000);
  EXPECT_EQ(uiScrapSelector::LimitRect(&upright, 300, 0, 300, 2000).x, 0);
  EXPECT_EQ(upright.left, 300);
  EXPECT_EQ(upright.right, 300);
}

TEST_F(ScrapRules, AutoScrollStepsAndTheirClamp) {
  auto steps = Rows(lines_, "step");
  ASSERT_GE(steps.size(), 6u);
  for (const Row& r : steps) {
    EXPECT_EQ(uiScrapSelector::StepFor(int32_t(r.in[0]), int32_t(r.in[1])), r.out[0]) << r.in[0] << " " << r.in[1];
  }
  EXPECT_EQ(uiScrapSelector::StepFor(480, 1200), 5) << "a 480-pixel view over 1200 pixels steps 5";
  EXPECT_EQ(uiScrapSelector::StepFor(0, 1200), 0) << "an empty view does not divide by 0";

  auto clamps = Rows(lines_, "clamp");
  ASSERT_GE(clamps.size(), 12u);
  for (const Row& r : clamps) {
    // ClampAxis updates the scroll through the pointer, so it works on a copy and the trace can
    // still print the row's input.
    int32_t scroll = int32_t(r.in[2]);
    const int32_t accepted = uiScrapSelector::ClampAxis(int32_t(r.in[0]), int32_t(r.in[1]), &scroll, int32_t(r.in[3]));
    SCOPED_TRACE(testing::Message() << "view " << r.in[0] << " doc " << r.in[1] << " scroll " << r.in[2] << " step "
                                    << r.in[3]);
    EXPECT_EQ(accepted, r.out[0]);
    EXPECT_EQ(scroll, r.out[1]) << "a refused step leaves the estimate";
  }
}

TEST_F(ScrapRules, EdgeFlagsNeedAMoveTowardTheEdgeAndALargerDocument) {
  auto rows = Rows(lines_, "edge");
  ASSERT_GE(rows.size(), 10u);
  for (const Row& r : rows) {
    // In order: the pointer, its previous position, the view's size and the document's size, each
    // as x and y or width and height.
    std::vector<int32_t> a(r.in.begin(), r.in.end());
    EXPECT_EQ(uiScrapSelector::EdgeFlags(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]), uint32_t(r.out[0]))
        << a[0] << "," << a[1] << " after " << a[2] << "," << a[3] << " view " << a[4] << "x" << a[5] << " doc "
        << a[6] << "x" << a[7];
  }
}

}  // namespace
