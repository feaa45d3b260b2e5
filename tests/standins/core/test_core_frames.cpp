// Frameset geometry: the pixels a rows or cols list gives each frame (a
// table of lists and totals), and the frameset that stands in the place of
// a page's body.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "standins/core/cvFrameGeometry.h"
#include "standins/core/cvPage.h"

namespace coretest {
namespace {

struct SizesCase {
  const char* list;
  int32_t total;
  std::vector<int32_t> sizes;
};

TEST(CoreFrames, ListsOfLengthsSplitTheFramesetExactly) {
  const SizesCase cases[] = {
      {"", 300, {300}},                       // no list: one frame of all
      {"100,*", 300, {100, 200}},             // pixels, the rest to the share
      {"25%,75%", 400, {100, 300}},           // percentages of the whole
      {"*,2*", 300, {100, 200}},              // shares by weight
      {"100,25%,*", 400, {100, 100, 200}},    // pixels and percentages first
      {" 30 , 2* ,* ", 330, {30, 200, 100}},  // blanks around entries
      {"200,300", 250, {100, 150}},           // pixels past the whole: cut in proportion
      {"60%,60%", 300, {150, 150}},           // percentages past the whole
      {"50%,50%,*", 200, {100, 100, 0}},      // nothing left for the share
      {"100,100", 400, {200, 200}},           // too little: grown in proportion
      {"100,50%", 400, {133, 267}},           // grown in proportion, whole pixels
      {"*,*,*", 100, {33, 34, 33}},           // rounded edges, summing to the whole
      {"0*,0*", 300, {150, 150}},             // weightless shares: equal parts
      {"abc,*", 100, {50, 50}},               // no length: a share of 1
      {"100,*", 0, {0, 0}},                   // no room
      {"50%", -5, {0}},                       // no room either
  };
  for (const SizesCase& c : cases) {
    EXPECT_EQ(cv_FrameSizes(c.list, c.total), c.sizes) << "\"" << c.list << "\" in " << c.total;
  }
}

TEST(CoreFrames, TheFramesetInTheBodysPlaceIsTheOuterOne) {
  struct Case {
    const char* markup;
    const char* rows;  // of the frameset found; null: none found
  };
  const Case cases[] = {
      {"<html><head><title>F</title></head><frameset rows=\"20%,*\"><frame src=a>"
       "<frameset cols=\"*,*\"><frame src=b><frame src=c></frameset></frameset></html>",
       "20%,*"},
      {"<frameset rows=\"*\"><frame src=a><noframes><p>old</p></noframes></frameset>", "*"},
      {"<html><body><p>text</p><frameset rows=\"*\"><frame src=a></frameset></body></html>", nullptr},
      {"<p>no frames</p><iframe src=a></iframe>", nullptr},
  };
  for (const Case& c : cases) {
    cvPage page;
    uintptr_t serials = 0;
    cv_ParseMarkup(c.markup, page, serials);
    const int frameset = cv_FramesetOf(page);
    if (!c.rows) {
      EXPECT_EQ(frameset, -1) << c.markup;
      continue;
    }
    ASSERT_GE(frameset, 0) << c.markup;
    const cvElement& e = page.elements[size_t(frameset)];
    EXPECT_EQ(e.tag, "frameset") << c.markup;
    ASSERT_NE(e.Find("rows"), nullptr) << c.markup;
    EXPECT_EQ(*e.Find("rows"), c.rows) << c.markup;
  }
}

}  // namespace
}  // namespace coretest
