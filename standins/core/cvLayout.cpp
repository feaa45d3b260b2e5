// The stand-in core's laid-out text over litehtml's layout of the page.
#include "standins/core/cvLayout.h"

#include <algorithm>

#include "standins/core/cvDocument.h"

namespace {

// Flattens a page that litehtml has laid out into runs of text and field boxes in document order,
// which the lookups then read without touching the tree. cv_LayoutPage first passes over the
// elements, handing hidden state, link number and enclosing box down from parent to child. It then
// passes over the text nodes, joining neighbouring words into runs and slipping each field in at
// its place in the text. RunAt and TextSpan work on the finished runs alone.
bool IsLink(const cvElement& e) { return (e.tag == "a" || e.tag == "wml:anchor") && e.Find("href"); }

}  // namespace

bool cv_IsBlockElement(const cvElement& e) {
  if (!e.node) return false;
  const litehtml::style_display d = e.node->get_display();
  // Inline-block is not a block here, yet cv_LayoutPage still gives it a box of its own.
  return d != litehtml::display_none && d != litehtml::display_inline && d != litehtml::display_inline_text &&
         d != litehtml::display_inline_block && d != litehtml::display_inline_table;
}

const cvRun* cvLayout::RunAt(int32_t x, int32_t y) const {
  // Right and bottom edges are outside a run, and where runs overlap the first in document order
  // wins.
  for (const cvRun& run : runs) {
    if (y >= run.y && y < run.y + run.height && x >= run.x && x < run.x + run.width) return &run;
  }
  return nullptr;
}

bool cvLayout::TextSpan(const cvRun& run, size_t offset, size_t length, int32_t* left, int32_t* right) const {
  const size_t end = offset + length;
  bool any = false;
  for (const cvWord& w : run.words) {
    const size_t wEnd = w.runOffset + w.runLength;
    // The space between two words belongs to neither, so a span covering only that space gives
    // false and leaves the outputs unset.
    if (wEnd <= offset || w.runOffset >= end || w.runLength == 0) continue;
    const size_t from = std::max(offset, w.runOffset) - w.runOffset;
    const size_t to = std::min(end, wEnd) - w.runOffset;
    // The share is linear: in a word at x 100, 50 wide with 5 units, units 1 to 3 span 110 to 130.
    // The product is taken in 64 bits so it cannot overflow.
    const int32_t l = w.x + int32_t(int64_t(w.width) * int64_t(from) / int64_t(w.runLength));
    const int32_t r = w.x + int32_t(int64_t(w.width) * int64_t(to) / int64_t(w.runLength));
    *left = any ? std::min(*left, l) : l;
    *right = any ? std::max(*right, r) : r;
    any = true;
  }
  return any;
}

void cv_LayoutPage(const cvPage& page, cvLayout* out) {
  *out = cvLayout();
  if (!page.document) return;
  out->width = page.document->Width();
  out->height = page.document->Height();
  const size_t count = page.elements.size();
  // What each element is to the text: hidden (no box), in which link.
  std::vector<uint8_t> hidden(count, 0);
  std::vector<int32_t> link(count, 0);
  // The nearest element at or above each one that is not inline: words of
  // different boxes (table cells, floats) never share a run.
  std::vector<int32_t> box(count, -1);
  int32_t links = 0;
  // One pass is enough only while a parent stands before its children, since a child reads its
  // parent's finished entries.
  for (size_t i = 0; i < count; ++i) {
    const cvElement& e = page.elements[i];
    const int up = e.parent;
    hidden[i] = (up >= 0 && hidden[size_t(up)]) || !e.node || e.node->get_display() == litehtml::display_none;
    link[i] = up >= 0 ? link[size_t(up)] : 0;
    // Hidden links are counted too, so the numbers found in the runs may have gaps.
    if (IsLink(e)) link[i] = ++links;
    box[i] = cv_IsBlockElement(e) || (e.node && e.node->get_display() == litehtml::display_inline_block)
                 ? int32_t(i)
                 : (up >= 0 ? box[size_t(up)] : -1);
  }
  // No element's box is -2, so the first word cannot match it; -1 is a real value, for text
  // outside any box.
  int32_t lastBox = -2;

  // The form fields shown as boxes, between the words by their place.
  std::vector<size_t> fields;
  for (size_t k = 0; k < count; ++k) {
    const cvFieldKind kind = cv_FieldKind(page.elements[k]);
    if (!hidden[k] && kind != CV_FIELD_NONE && kind != CV_FIELD_HIDDEN && page.elements[k].tag != "button")
      fields.push_back(k);
  }
  size_t nextField = 0;
  bool spaceBefore = false;
  auto addField = [&](size_t k) {
    const cvElement& e = page.elements[k];
    const litehtml::position p = cvDocument::Placement(*e.node);
    const cvFieldKind kind = cv_FieldKind(e);
    std::u16string shown = cv_ToUtf16(page.FieldValue(e));
    const std::string* typeAttr = e.Find("type");
    const std::string type = typeAttr ? cv_Lower(*typeAttr) : std::string();
    uint8_t mark = 0;
    // The default label stands in only for a missing value attribute, not for an empty one.
    if (kind == CV_FIELD_SUBMIT && !e.Find("value")) shown = u"Submit";
    if (kind == CV_FIELD_OTHER && type == "reset" && !e.Find("value")) shown = u"Reset";
    if (kind == CV_FIELD_OTHER && type == "file") {
      // The picked file's name, or the button's label.
      const size_t slash = shown.find_last_of(u"/\\");
      shown = shown.empty() ? u"Choose file" : shown.substr(slash == std::u16string::npos ? 0 : slash + 1);
    }
    if (kind == CV_FIELD_CHECK) {
      // Drawn in the state it has now (a tap toggles "checked").
      shown.clear();
      const bool on = e.Find("checked") != nullptr;
      if (type == "radio") mark = on ? CV_MARK_RADIO_ON : CV_MARK_RADIO_OFF;
      else mark = on ? CV_MARK_BOX_ON : CV_MARK_BOX_OFF;
    }
    if (kind == CV_FIELD_SELECT) {
      shown = cv_ToUtf16(page.ChosenText(e));
      mark = CV_MARK_SELECT;
    }
    if (kind == CV_FIELD_PASSWORD) {
      // The run holds only stars, so whatever reads runs never meets the password itself.
      shown.assign(cv_CharCount(shown), u'*');
    }
    const bool lines = kind == CV_FIELD_AREA;
    for (char16_t& u : shown) {
      // Units are replaced one for one, so the length stays; in a text area "a\r\nb" becomes "a
      // \nb".
      if ((u == u'\n' && !lines) || u == u'\r' || u == u'\t') u = u' ';
    }
    const litehtml::margins pad = e.node->get_paddings();
    const litehtml::margins border = e.node->get_borders();
    cvRun run;
    // The box grows from the content out to the border's outer edge: content at 50, 100 wide, with
    // padding 4 and border 1 on each side, gives x 45 and width 110.
    run.x = p.x - pad.left - border.left;
    run.y = p.y - pad.top - border.top;
    run.width = p.width + pad.left + pad.right + border.left + border.right;
    run.height = p.height + pad.top + pad.bottom + border.top + border.bottom;
    run.field = int32_t(k) + 1;
    run.mark = mark;
    run.lines = lines;
    run.text = std::move(shown);
    // An empty range: the shown value is not part of the page's text, and the run only marks where
    // the field stands.
    run.textBegin = run.textEnd = e.textBegin;
    run.words.push_back(cvWord{run.x, run.width, e.textBegin, e.textBegin, 0, run.text.size()});
    out->runs.push_back(std::move(run));
    spaceBefore = false;
  };

  for (const cvTextNode& t : page.textNodes) {
    // Fields starting at or before this text go first, and this comes ahead of the skips below so
    // that hidden or blank text still lets them through.
    for (; nextField < fields.size() && page.elements[fields[nextField]].textBegin <= t.begin; ++nextField)
      addField(fields[nextField]);
    if (t.element < 0 || hidden[size_t(t.element)] || !t.node) continue;
    if (t.node->is_white_space()) {
      // Any amount of white space becomes one pending space, added only if the next word joins the
      // run.
      spaceBefore = true;
      continue;
    }
    // A plain text block: a run for each line that is not empty, at its
    // line in the block, one word as wide as the line.
    if (t.lines) {
      const auto* block = static_cast<const cvTextBlock*>(t.node);
      const litehtml::position content = cvDocument::Placement(*t.node);
      // A run a line: made room for at once, not grown by doubling.
      out->runs.reserve(out->runs.size() + block->LineCount());
      for (size_t i = 0; i < block->LineCount(); ++i) {
        size_t begin = 0, end = 0;
        block->Line(i, &begin, &end);
        const litehtml::position p = block->LineBox(content, i);
        // Empty lines make no run, but the others keep their own line boxes, so the gap stays
        // visible in their positions.
        if (end == begin || p.width <= 0 || p.height <= 0) continue;
        cvRun run;
        run.x = p.x;
        run.y = p.y;
        run.width = p.width;
        run.height = p.height;
        run.link = link[size_t(t.element)];
        run.text = cv_ToUtf16(page.text, t.begin + begin, t.begin + end);
        run.textBegin = t.begin + begin;
        run.textEnd = t.begin + end;
        run.words.push_back(cvWord{p.x, p.width, run.textBegin, run.textEnd, 0, run.text.size()});
        out->runs.push_back(std::move(run));
      }
      lastBox = box[size_t(t.element)];
      spaceBefore = false;
      continue;
    }
    const litehtml::position p = cvDocument::Placement(*t.node);
    // A word without a size is dropped, and a pending space stays for the word after it.
    if (p.width <= 0 || p.height <= 0) continue;
    const std::u16string word = cv_ToUtf16(page.text, t.begin, t.end);
    const int32_t wordLink = link[size_t(t.element)];
    cvRun* last = out->runs.empty() ? nullptr : &out->runs.back();
    // A word joins the last run on its line box when nothing stands between.
    const int32_t wordBox = box[size_t(t.element)];
    // The word must share link, line and enclosing box and start at or past the run's right edge;
    // a field's run is never extended.
    if (last && !last->field && last->link == wordLink && last->y == p.y && last->height == p.height &&
        p.x >= last->x + last->width && lastBox == wordBox) {
      // The space goes in before the offset is taken: "ab", a space and "cd" give the second word
      // offset 3. Without white space the words touch, as when only part of a word is bold.
      if (spaceBefore) last->text.push_back(u' ');
      last->words.push_back(cvWord{p.x, p.width, t.begin, t.end, last->text.size(), word.size()});
      last->text += word;
      // The width is measured to the new word's right edge, so the gap between the words belongs
      // to the run.
      last->width = p.x + p.width - last->x;
      last->textEnd = t.end;
    } else {
      cvRun run;
      run.x = p.x;
      run.y = p.y;
      run.width = p.width;
      run.height = p.height;
      run.link = wordLink;
      run.text = word;
      run.textBegin = t.begin;
      run.textEnd = t.end;
      run.words.push_back(cvWord{p.x, p.width, t.begin, t.end, 0, word.size()});
      out->runs.push_back(std::move(run));
    }
    lastBox = wordBox;
    spaceBefore = false;
  }
  // Fields after the last text node, or on a page with no text, are added here.
  for (; nextField < fields.size(); ++nextField) addField(fields[nextField]);
}
