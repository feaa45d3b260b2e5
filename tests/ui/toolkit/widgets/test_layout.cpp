// The layout manager: reference choice, factors, rectangles and metrics for
// several clients and bar heights against the single-precision model in
// layout_oracle.py, the edge cases one by one, and the bounds it keeps.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiLayoutTable.h"

namespace {

int32_t g_width, g_height, g_bar;

fwResult Screen(uint32_t id, uintptr_t* out) {
  switch (id) {
    case uiLayoutManager::kValueClientWidth: *out = uintptr_t(intptr_t(g_width)); return FW_OK;
    case uiLayoutManager::kValueClientHeight: *out = uintptr_t(intptr_t(g_height)); return FW_OK;
    case uiLayoutManager::kValueBarHeight: *out = uintptr_t(intptr_t(g_bar)); return FW_OK;
    default: return FW_FAIL;
  }
}

struct Layout {
  uiLayoutManager manager;
  int32_t updated = 0;
  Layout(int32_t w, int32_t h, int32_t bar) {
    g_width = w;
    g_height = h;
    g_bar = bar;
    manager.SetSystemValueReader(Screen);
    updated = manager.UpdateScreenMetrics();
  }
  fwRect Rect(uint32_t id) const {
    fwRect r{-7, -7, -7, -7};
    EXPECT_EQ(manager.GetRect(id, &r), 1);
    return r;
  }
  int32_t Metric(uint32_t id) const {
    int32_t v = -7;
    EXPECT_EQ(manager.GetMetric(id, &v), 1);
    return v;
  }
};

bool Same(const fwRect& a, const fwRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Show(const fwRect& r) {
  std::ostringstream s;
  s << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
  return s.str();
}

TEST(LayoutManager, MatchesTheSinglePrecisionModelForEveryIdAndMetric) {
  struct Client {
    int32_t w, h;
  };
  const Client clients[] = {{480, 800}, {800, 480}, {240, 400}, {600, 600}, {720, 1280}, {1280, 720}};
  const int32_t bars[] = {0, 30, 31};
  const std::string table = std::string(CORVANE_SOURCE_DIR "/ui/toolkit/uiLayoutTable.cpp");
  const std::string oracle = std::string(CORVANE_SOURCE_DIR "/tests/ui/toolkit/widgets/layout_oracle.py");
  int compared = 0;
  for (const Client& c : clients) {
    for (int32_t bar : bars) {
      // The client area excludes the bar: a 480x800 screen with a bar of 30
      // gives a client of 480x770.
      for (int32_t clientHeight : {c.h, c.h - bar}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(clientHeight) + " bar " + std::to_string(bar));
        Layout layout(c.w, clientHeight, bar);
        std::string cmd = "/usr/bin/python3 " + oracle + " " + std::to_string(c.w) + " " +
                          std::to_string(clientHeight) + " " + std::to_string(bar) + " " + table;
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[256];
        int rects = 0, metrics = 0;
        while (fgets(line, sizeof line, p)) {
          unsigned id;
          int a, b, cc, d;
          double sx, sy;
          if (sscanf(line, "O %d %lf %lf", &a, &sx, &sy) == 3) {
            EXPECT_EQ(layout.manager.orientation(), uint32_t(a));
            EXPECT_EQ(double(layout.manager.scaleX()), sx);
            EXPECT_EQ(double(layout.manager.scaleY()), sy);
          } else if (sscanf(line, "R %u %d %d %d %d", &id, &a, &b, &cc, &d) == 5) {
            fwRect want{a, b, cc, d};
            fwRect got = layout.Rect(id);
            EXPECT_TRUE(Same(got, want)) << "id " << id << " " << Show(got) << " want " << Show(want);
            ++rects;
          } else if (sscanf(line, "M %u %d", &id, &a) == 2) {
            EXPECT_EQ(layout.Metric(id), a) << "metric " << id;
            ++metrics;
          }
        }
        ASSERT_EQ(pclose(p), 0);
        EXPECT_EQ(rects, 463);
        EXPECT_EQ(metrics, 65);
        compared += rects + metrics;
      }
    }
  }
  EXPECT_EQ(compared, 6 * 3 * 2 * (463 + 65));
}

TEST(LayoutManager, ChoosesTheReferenceAndItsFactors) {
  struct Case {
    int32_t w, h, bar;
    uint32_t orientation;
    float sx, sy;
    int32_t answer;  // of UpdateScreenMetrics
  };
  const Case cases[] = {
      {480, 800, 0, 0, 1.0f, 1.0f, 800},  {800, 480, 0, 1, 1.0f, 1.0f, 480},
      {480, 770, 30, 0, 1.0f, 1.0f, 800},  // the bar completes the reference height
      {240, 400, 0, 0, 0.5f, 0.5f, 1},     {600, 600, 0, 0, 1.25f, 0.75f, 1},
      {720, 1280, 0, 0, 1.5f, 1.6f, 1},    {1280, 720, 0, 1, 1.6f, 1.5f, 1},
      // 113 lies exactly between 60 and 166: the tie keeps portrait.
      {113, 100, 0, 0, 113.0f / 480.0f, 100.0f / 800.0f, 1},
      {114, 100, 0, 1, 114.0f / 800.0f, 100.0f / 480.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " bar " + std::to_string(c.bar));
    Layout l(c.w, c.h, c.bar);
    EXPECT_EQ(l.updated, c.answer);
    EXPECT_EQ(l.manager.orientation(), c.orientation);
    EXPECT_EQ(l.manager.scaleX(), c.sx);
    EXPECT_EQ(l.manager.scaleY(), c.sy);
    EXPECT_EQ(l.manager.barHeight(), c.bar);
  }
}

TEST(LayoutManager, RectanglesOfTheEdgeCases) {
  struct Case {
    int32_t w, h, bar;
    uint32_t id;
    fwRect want;
  };
  const Case cases[] = {
      {480, 800, 0, 0, {0, 0, 480, 800}},
      {800, 480, 0, 0, {0, 0, 800, 480}},
      {240, 400, 0, 244, {17, 107, 223, 293}},
      {480, 800, 0, 418, {0, 0, 480, 44}},
      {800, 480, 0, 420, {751, 0, 800, 44}},
      // Rows 43-49 of the portrait half are empty: 1x1 at the origin,
      // scaled like any other row.
      {480, 800, 0, 43, {0, 0, 1, 1}},
      {960, 1600, 0, 49, {0, 0, 2, 2}},
      // Bar of 30: flag 4 moves up, flag 8 loses it at the bottom, flag 16
      // moves up by half; a bar of 31 still moves by 15.
      {480, 770, 30, 50, {0, 748, 480, 770}},
      {480, 770, 30, 0, {0, 0, 480, 770}},
      {480, 770, 30, 244, {34, 200, 447, 572}},
      {480, 769, 31, 244, {34, 200, 447, 572}},
      {480, 770, 30, 418, {0, 0, 480, 44}},
      {800, 450, 30, 78, {0, 378, 800, 450}},
  };
  for (const Case& c : cases) {
    Layout l(c.w, c.h, c.bar);
    fwRect got = l.Rect(c.id);
    EXPECT_TRUE(Same(got, c.want)) << c.w << "x" << c.h << " bar " << c.bar << " id " << c.id << ": "
                                   << Show(got) << " want " << Show(c.want);
  }
}

TEST(LayoutManager, TheTableCarriesItsFlagCounts) {
  // 828 rows without a flag, 60 on the bottom edge, 20 reaching down to it
  // and 18 centred; no row combines two, and each id has the same flag in
  // both orientations.
  int counts[17] = {};
  for (int row = 0; row < 926; ++row) {
    int flags = ui_kLayoutRows[row][0] & 0xFF;
    ASSERT_TRUE(flags == 0 || flags == 4 || flags == 8 || flags == 16) << "row " << row;
    ++counts[flags];
    if (row < 463) { EXPECT_EQ(flags, ui_kLayoutRows[row + 463][0] & 0xFF) << "id " << row; }
  }
  EXPECT_EQ(counts[0], 828);
  EXPECT_EQ(counts[4], 60);
  EXPECT_EQ(counts[8], 20);
  EXPECT_EQ(counts[16], 18);
}

TEST(LayoutManager, MetricsTakeOnlyTheirOwnFactor) {
  // 600x600: x factor 1.25, y factor 0.75.
  Layout l(600, 600, 0);
  struct Case {
    uint32_t id;
    int32_t want;
  };
  const Case cases[] = {
      {31, int32_t(120 * 1.25f)},  // x only
      {9, int32_t(14 * 1.25f)},
      {32, 16},                    // never scaled
      {33, int32_t(34 * 0.75f)},   // y only
      {38, int32_t(15 * 0.75f)},
      {63, 5},                     // 49-64 never scaled
      {64, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(l.Metric(c.id), c.want) << "metric " << c.id;
  Layout landscape(800, 480, 0);
  EXPECT_EQ(landscape.Metric(31), 200);
  EXPECT_EQ(landscape.Metric(18), 5);
  EXPECT_EQ(landscape.Metric(63), 1);
}

TEST(LayoutManager, OutOfBoundsAnswersEmptyWithoutReading) {
  struct Case {
    int32_t w, h, bar;
    uint32_t rectId, metricId;
  };
  const Case cases[] = {
      {480, 0, 0, 0, 0},        // client height plus bar of 0: no reference
      {480, -30, 30, 244, 31},  // the same through the bar
      {480, 800, 0, 463, 65},   // ids past the tables
      {800, 480, 0, 0xffffffffu, 0xffffffffu},
  };
  for (const Case& c : cases) {
    Layout l(c.w, c.h, c.bar);
    fwRect r = l.Rect(c.rectId);
    EXPECT_TRUE(Same(r, fwRect{0, 0, 0, 0})) << Show(r);
    EXPECT_EQ(l.Metric(c.metricId), 0);
  }
  // Never updated: orientation 2, nothing is read.
  uiLayoutManager fresh;
  EXPECT_EQ(fresh.orientation(), uiLayoutManager::kNoOrientation);
  fwRect r{1, 1, 1, 1};
  EXPECT_EQ(fresh.GetRect(0, &r), 1);
  EXPECT_TRUE(Same(r, fwRect{0, 0, 0, 0}));
  int32_t v = 9;
  EXPECT_EQ(fresh.GetMetric(0, &v), 1);
  EXPECT_EQ(v, 0);
  // A failing system value counts as 0.
  g_width = 480;
  g_height = 800;
  g_bar = 0;
  fresh.SetSystemValueReader([](uint32_t, uintptr_t*) -> fwResult { return FW_FAIL; });
  EXPECT_EQ(fresh.UpdateScreenMetrics(), 1);
  EXPECT_EQ(fresh.orientation(), uiLayoutManager::kNoOrientation);
}

}  // namespace
