// The stand-in core's laid-out text: the words of a page (cvPage, the one
// page model, whose document litehtml laid out) at the places litehtml put
// them, joined into runs of one line, one link and one height, so that find,
// selection, hit tests and the element geometry read positions without
// walking the tree again. Each link's text is a run of its own carrying the
// link's number (from 1, in document order, as IEngineFrame::FollowLink
// counts); form fields (text inputs, password inputs, text areas, button
// inputs, check boxes, radio buttons, select lists, file inputs) are runs of
// their own at their boxes showing their values or marks.
// Positions are pixels at scale 1. Runs on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "standins/core/cvPage.h"

// One word of a run: its place on the line, its part of the page's text and
// of the run's text.
struct cvWord {
  int32_t x = 0;
  int32_t width = 0;
  size_t textBegin = 0;
  size_t textEnd = 0;
  size_t runOffset = 0;  // UTF-16 units into the run's text
  size_t runLength = 0;
};

// The marks of field runs: what the box shows besides its text.
enum cvFieldMark : uint8_t {
  CV_MARK_NONE = 0,
  CV_MARK_BOX_ON,      // a checked box
  CV_MARK_RADIO_ON,    // a chosen radio button
  CV_MARK_SELECT,      // a select list: its chosen option and an arrow
  CV_MARK_BOX_OFF,     // a box not checked
  CV_MARK_RADIO_OFF,   // a radio button not chosen
};

struct cvRun {
  int32_t x = 0;
  int32_t y = 0;  // top of the run's line box
  int32_t width = 0;
  int32_t height = 0;
  int32_t link = 0;  // 0: plain text
  // A form field's box: the element's index plus one; 0 for text. Its text
  // is what the field shows (a password as stars) and its place in the
  // page's text is the element's.
  int32_t field = 0;
  // How a field's box is drawn (cvFieldMark): its text alone, a check box
  // or radio button in its state, or a select list with its arrow.
  uint8_t mark = 0;
  // A text area's box: its text keeps its line ends and is shown line by
  // line from the top.
  bool lines = false;
  std::u16string text;
  // The part of the page's text (cvPage::text offsets) the run shows.
  size_t textBegin = 0;
  size_t textEnd = 0;
  // The run's words, in order.
  std::vector<cvWord> words;
};

struct cvLayout {
  // The space between a field's frame and its text, and the size of the
  // text it shows.
  static constexpr int32_t kFieldPad = 4;
  static constexpr int32_t kFieldFontPx = 13;

  std::vector<cvRun> runs;  // in document order
  int32_t width = 0;        // the layout width, or the document's when wider
  int32_t height = 0;

  // The run under a point (positions at scale 1), or null.
  const cvRun* RunAt(int32_t x, int32_t y) const;
  // The horizontal span (scale 1) of `length` UTF-16 units of a run's text
  // from `offset`, a word's share by its characters; false when no word
  // shows any of it.
  bool TextSpan(const cvRun& run, size_t offset, size_t length, int32_t* left, int32_t* right) const;
};

// The runs of a page whose document is laid out.
void cv_LayoutPage(const cvPage& page, cvLayout* out);

// Whether an element of the page is shown as a block (its display is not
// inline or none).
bool cv_IsBlockElement(const cvElement& e);
