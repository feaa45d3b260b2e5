// The layout manager on a started library: the screen comes through the
// system interface (client 480x800 on the test host, no bar).
#include <gtest/gtest.h>

#include "tests/common/net/engine_fixture.h"
#include "ui/toolkit/uiLayoutManager.h"

namespace {

using LayoutOnEngine = engine::EngineTest;

TEST_F(LayoutOnEngine, ReadsTheClientThroughTheSystemInterface) {
  uiLayoutManager layout;
  EXPECT_EQ(layout.UpdateScreenMetrics(), 800);
  EXPECT_EQ(layout.orientation(), uiLayoutManager::kPortrait);
  EXPECT_EQ(layout.barHeight(), 0);
  EXPECT_EQ(layout.scaleX(), 1.0f);
  EXPECT_EQ(layout.scaleY(), 1.0f);
  fwRect r;
  layout.GetRect(50, &r);
  EXPECT_EQ(r.top, 778);
  EXPECT_EQ(r.bottom, 800);
  int32_t height = 0;
  layout.GetMetric(37, &height);
  EXPECT_EQ(height, 36);
}

}  // namespace
