// The stand-in core's text layout: the text of a page (cvPage, the one page
// model) set in lines of one font size. Block elements and line breaks start
// lines, runs of words wrap at the layout width, white space collapses
// (kept in <pre> and in plain-text pages), the head, scripts and styles are
// not shown, form fields are boxes of their own showing their values, and
// each link's text is a run of its own carrying the link's
// number (from 1, in document order, as IEngineFrame::FollowLink counts).
// Positions are pixels at scale 1. Also the page's background colour. Runs
// on the UI thread; the measuring is the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/cvPage.h"

// Measures text in the font the layout is made for.
class cvMeasurer {
 public:
  virtual ~cvMeasurer() = default;
  virtual int32_t Width(const char16_t* text, size_t length) = 0;
  virtual int32_t LineHeight() = 0;
};

// One word of a run: its place on the line and its part of the page's text.
struct cvWord {
  int32_t x = 0;
  int32_t width = 0;
  size_t textBegin = 0;
  size_t textEnd = 0;
};

struct cvRun {
  int32_t x = 0;
  int32_t y = 0;  // top of the run's line
  int32_t width = 0;
  int32_t link = 0;  // 0: plain text
  // A form field's box (text inputs, password inputs, text areas, submit
  // inputs): the element's index plus one; 0 for text. Its text is what the
  // field shows (a password as stars) and its place in the page's text is
  // the element's.
  int32_t field = 0;
  std::u16string text;
  // The part of the page's text (cvPage::text offsets) the run shows.
  size_t textBegin = 0;
  size_t textEnd = 0;
  // The run's words, in order.
  std::vector<cvWord> words;
};

struct cvLayout {
  static constexpr int32_t kMargin = 8;
  // The space between a field's frame and its text.
  static constexpr int32_t kFieldPad = 4;

  std::vector<cvRun> runs;  // in reading order, lines top to bottom
  int32_t width = 0;        // the layout width, or the widest line and its margins
  int32_t height = 0;
  int32_t lineHeight = 0;
  int32_t lines = 0;

  // The run under a point (positions at scale 1), or null.
  const cvRun* RunAt(int32_t x, int32_t y) const;
};

// Lays the page out at `width` pixels (at least one character per line).
void cv_LayoutPage(const cvPage& page, int32_t width, cvMeasurer& measurer, cvLayout* out);

// Whether elements of the tag start a block of their own.
bool cv_IsBlockTag(const std::string& tag);

// The background the page asks for (a bgcolor attribute or a background
// colour in the style of its body or html element), as a canvas colour word
// (red in the low byte); false when it names none.
bool cv_PageBackground(const cvPage& page, uint32_t* colour);
