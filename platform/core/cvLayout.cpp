// The stand-in core's text layout over the page model.
#include "platform/core/cvLayout.h"

#include <algorithm>
#include <cstring>

namespace {

bool IsOneOf(const std::string& tag, std::initializer_list<const char*> tags) {
  for (const char* t : tags) {
    if (tag == t) return true;
  }
  return false;
}

bool IsBlock(const std::string& tag) {
  return IsOneOf(tag, {"address", "article", "aside",  "blockquote", "body",   "center", "dd",    "div",
                       "dl",      "dt",      "fieldset", "figure",   "footer", "form",   "h1",    "h2",
                       "h3",      "h4",      "h5",     "h6",         "header", "hr",     "html",  "li",
                       "main",    "nav",     "ol",     "p",          "pre",    "section", "table", "tbody",
                       "thead",   "tfoot",   "tr",     "ul",         "caption", "wml:p", "card"});
}

// The text of a textarea is hidden here because cv_LayoutPage shows its value as a field box
// instead.
bool IsHidden(const std::string& tag) {
  return IsOneOf(tag, {"head", "title", "script", "style", "template", "select", "option", "textarea"});
}

// An anchor without href gets no link number, so it must not shift the numbers of later links.
bool IsLink(const cvElement& e) { return (e.tag == "a" || e.tag == "wml:anchor") && e.Find("href"); }

// The length of the UTF-8 sequence a lead byte starts (1 for stray bytes).
size_t SequenceLength(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// Sets the words of a page in lines.
class Setter {
 public:
  Setter(int32_t width, cvMeasurer& measurer, cvLayout* out) : m_measurer(measurer), m_out(out) {
    m_out->lineHeight = std::max<int32_t>(1, measurer.LineHeight());
    const char16_t space = u' ';
    m_space = measurer.Width(&space, 1);
    // Keeps the right edge beyond the left margin even for tiny widths: 800 gives 792, while 10
    // gives 9 rather than 2.
    m_right = std::max<int32_t>(width - cvLayout::kMargin, cvLayout::kMargin + 1);
    m_y = cvLayout::kMargin;
    m_x = cvLayout::kMargin;
    m_widest = width;
  }

  // Collects units until a space, break, field or change of link ends the word. A link change sets
  // no pending space, so the two pieces touch when they stay on one line.
  void Char(char16_t c, int32_t link, size_t begin, size_t end) {
    if (!m_word.empty() && link != m_wordLink) EndWord();
    m_wordLink = link;
    if (m_word.empty()) m_wordBegin = begin;
    m_wordEnd = end;
    m_word.push_back(c);
  }
  // A form field's box: at least `minWidth` wide, its text cut to fit.
  void Field(std::u16string shown, int32_t field, size_t at, int32_t minWidth) {
    EndWord();
    const int32_t room = std::max<int32_t>(m_right - cvLayout::kMargin, 1);
    const int32_t pad = cvLayout::kFieldPad;
    int32_t textWidth = shown.empty() ? 0 : m_measurer.Width(shown.data(), shown.size());
    while (!shown.empty() && textWidth + 2 * pad > room) {
      shown.pop_back();
      // After a low surrogate is removed its high half would be left alone, so it goes too.
      if (!shown.empty() && shown.back() >= 0xD800 && shown.back() <= 0xDBFF) shown.pop_back();
      textWidth = shown.empty() ? 0 : m_measurer.Width(shown.data(), shown.size());
    }
    // The box grows from minWidth to its text plus padding but never past the room between the
    // margins.
    const int32_t w = std::min(std::max(minWidth, textWidth + 2 * pad), room);
    int32_t gap = m_pendingSpace ? m_space : 0;
    if (m_lineOpen && m_x + gap + w > m_right) {
      NewLine();
      gap = 0;
    }
    cvRun run;
    run.x = m_x + gap;
    run.y = m_y;
    run.width = w;
    run.field = field;
    run.text = std::move(shown);
    // A field covers no page text, so its range is empty. It still gets one word, spanning the
    // whole box.
    run.textBegin = run.textEnd = at;
    run.words.push_back(cvWord{run.x, w, at, at});
    m_out->runs.push_back(std::move(run));
    m_x += gap + w;
    m_widest = std::max(m_widest, m_x + cvLayout::kMargin);
    m_lineOpen = true;
    m_pendingSpace = false;
  }
  void Space() {
    EndWord();
    // Only notes the space; it takes up room when another word or field follows on the same line.
    // Repeated spaces thus become one, and those at the start or end of a line vanish.
    if (m_lineOpen) m_pendingSpace = true;
  }
  // A block starts or ends: a new line unless the line is empty.
  void SoftBreak() {
    EndWord();
    if (m_lineOpen) NewLine();
  }
  // A line break: the line ends even when it is empty.
  void HardBreak() {
    EndWord();
    NewLine();
  }
  void Finish() {
    EndWord();
    if (m_lineOpen) NewLine();
    // NewLine has already moved m_y below the last line, so only the bottom margin is added. One
    // line of height 16 gives 8 + 16 + 8 = 32.
    m_out->height = m_y + cvLayout::kMargin;
    m_out->width = m_widest;
  }

 private:
  // Clearing the pending space here keeps a wrapped or broken line from starting with a gap.
  void NewLine() {
    m_y += m_out->lineHeight;
    ++m_out->lines;
    m_x = cvLayout::kMargin;
    m_lineOpen = false;
    m_pendingSpace = false;
  }
  void EndWord() {
    if (m_word.empty()) return;
    const int32_t w = m_measurer.Width(m_word.data(), m_word.size());
    int32_t gap = m_pendingSpace ? m_space : 0;
    // Wraps only when the line already holds something. A word wider than the line is therefore
    // set whole on a line of its own, and m_widest grows to cover it.
    if (m_lineOpen && m_x + gap + w > m_right) {
      NewLine();
      gap = 0;
    }
    // An open line has at least one run, so the last run is certain to be on this line. After
    // NewLine there is no run to extend.
    cvRun* last = m_lineOpen && !m_out->runs.empty() ? &m_out->runs.back() : nullptr;
    // A word joins the previous run only if both carry the same link number and that run is not a
    // field's box.
    if (last && last->link == m_wordLink && last->field == 0) {
      // Between runs of different links the space is not stored in either text; it shows only as
      // the gap in x.
      if (gap) last->text.push_back(u' ');
      last->text += m_word;
      // Measured from the run's start to the word's right edge: a run at x 8 with m_x 40, gap 4
      // and a word of 30 becomes 66 wide.
      last->width = m_x + gap + w - last->x;
      last->textEnd = m_wordEnd;
    } else {
      cvRun run;
      run.x = m_x + gap;
      run.y = m_y;
      run.width = w;
      run.link = m_wordLink;
      run.text = m_word;
      run.textBegin = m_wordBegin;
      run.textEnd = m_wordEnd;
      m_out->runs.push_back(std::move(run));
    }
    // Must come before m_x advances, since the word's place is computed from the old value.
    m_out->runs.back().words.push_back(cvWord{m_x + gap, w, m_wordBegin, m_wordEnd});
    m_x += gap + w;
    m_widest = std::max(m_widest, m_x + cvLayout::kMargin);
    m_lineOpen = true;
    m_pendingSpace = false;
    m_word.clear();
  }

  cvMeasurer& m_measurer;
  cvLayout* m_out;
  int32_t m_space = 0;
  int32_t m_right = 0;
  int32_t m_x = 0;
  int32_t m_y = 0;
  int32_t m_widest = 0;
  bool m_lineOpen = false;
  bool m_pendingSpace = false;
  std::u16string m_word;
  int32_t m_wordLink = 0;
  size_t m_wordBegin = 0;
  size_t m_wordEnd = 0;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Setting bit 0x20 turns A to F into lower case, so one range test serves both cases.
  c = char(c | 0x20);
  return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

// "#rgb", "#rrggbb" or a few colour names, as a canvas colour word.
bool ParseColour(std::string text, uint32_t* out) {
  while (!text.empty() && (text.back() == ' ' || text.back() == ';')) text.pop_back();
  size_t start = text.find_first_not_of(' ');
  if (start == std::string::npos) return false;
  text = cv_Lower(text.substr(start));
  static const std::pair<const char*, uint32_t> kNames[] = {
      {"white", 0xFFFFFF}, {"black", 0x000000}, {"red", 0xFF0000},    {"green", 0x008000}, {"blue", 0x0000FF},
      {"yellow", 0xFFFF00}, {"gray", 0x808080}, {"grey", 0x808080}, {"silver", 0xC0C0C0}, {"navy", 0x000080},
  };
  uint32_t rgb = 0;
  bool found = false;
  if (!text.empty() && text[0] == '#') {
    std::string hex = text.substr(1);
    // Doubles each digit of the short form: "fc0" becomes "ffcc00".
    if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    if (hex.size() != 6) return false;
    for (char c : hex) {
      int d = HexDigit(c);
      if (d < 0) return false;
      rgb = (rgb << 4) | uint32_t(d);
    }
    found = true;
  } else {
    for (const auto& n : kNames) {
      if (text == n.first) {
        rgb = n.second;
        found = true;
      }
    }
  }
  if (!found) return false;
  // 0xRRGGBB to red in the low byte.
  *out = ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
  return true;
}

// The value of "background-color" or "background" in a style text.
bool StyleBackground(const std::string& style, uint32_t* out) {
  std::string lower = cv_Lower(style);
  // A usable "background-color" wins over "background" wherever the two stand in the style.
  for (const char* name : {"background-color", "background"}) {
    size_t at = 0;
    // The search for "background" also hits "background-color", but the next character there is
    // "-", not a colon, so that hit is passed over.
    while ((at = lower.find(name, at)) != std::string::npos) {
      size_t colon = at + std::strlen(name);
      while (colon < lower.size() && lower[colon] == ' ') ++colon;
      if (colon < lower.size() && lower[colon] == ':') {
        size_t end = lower.find(';', colon);
        // Offsets found in the lower-cased copy are applied to the original, which relies on
        // cv_Lower keeping the length. The whole value must be a colour, so one with further parts
        // does not match.
        if (ParseColour(style.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1), out))
          return true;
      }
      at = colon;
    }
  }
  return false;
}

}  // namespace

bool cv_IsBlockTag(const std::string& tag) { return IsBlock(tag); }

// Right and bottom edges are exclusive, so touching runs do not both claim a point. The gap
// between two runs belongs to neither.
const cvRun* cvLayout::RunAt(int32_t x, int32_t y) const {
  for (const cvRun& run : runs) {
    if (y >= run.y && y < run.y + lineHeight && x >= run.x && x < run.x + run.width) return &run;
  }
  return nullptr;
}

void cv_LayoutPage(const cvPage& page, int32_t width, cvMeasurer& measurer, cvLayout* out) {
  *out = cvLayout();
  const std::string& text = page.text;
  const size_t n = text.size();
  // What each position of the text is: hidden, kept as it is (pre), in
  // which link; and where blocks and line breaks fall.
  std::vector<uint8_t> hidden(n, 0), kept(n, 0);
  std::vector<int32_t> link(n, 0);
  // One slot more than the text has bytes, because a block or line break can fall at the very end.
  std::vector<uint8_t> softAt(n + 1, 0);
  std::vector<uint16_t> hardAt(n + 1, 0);
  int32_t links = 0;
  auto mark = [&](std::vector<uint8_t>& v, const cvElement& e) {
    for (size_t i = std::min(e.textBegin, n); i < std::min(e.textEnd, n); ++i) v[i] = 1;
  };
  for (const cvElement& e : page.elements) {
    const size_t begin = std::min(e.textBegin, n), end = std::min(e.textEnd, n);
    if (IsHidden(e.tag)) mark(hidden, e);
    if (e.tag == "pre") mark(kept, e);
    if (e.tag == "br") {
      // Line breaks are counted, as several can share one position, and the count stops at the
      // type's limit. Block edges below are mere flags, so nested blocks starting together make
      // one break.
      if (hardAt[begin] < 0xFFFF) ++hardAt[begin];
    } else if (IsBlock(e.tag)) {
      softAt[begin] = 1;
      softAt[end] = 1;
    }
    if (IsLink(e)) {
      // Counted even when the link has no text, which keeps the numbers in document order.
      ++links;
      for (size_t i = begin; i < end; ++i) link[i] = links;
    }
  }
  // A page of plain text keeps its lines.
  if (page.elements.empty()) std::fill(kept.begin(), kept.end(), 1);

  // The form fields shown as boxes, by their place in the text.
  std::vector<std::pair<size_t, size_t>> fields;  // (place, element)
  for (size_t k = 0; k < page.elements.size(); ++k) {
    const cvFieldKind kind = cv_FieldKind(page.elements[k]);
    if (cv_IsEditableKind(kind) || (kind == CV_FIELD_SUBMIT && page.elements[k].tag == "input"))
      fields.push_back({std::min(page.elements[k].textBegin, n), k});
  }
  // Advances through the fields once, in element order, alongside the text position.
  size_t nextField = 0;

  Setter setter(width, measurer, out);
  const char16_t zero = u'0';
  const int32_t digit = measurer.Width(&zero, 1);
  size_t i = 0;
  // Runs once more at i == n so that breaks and fields placed at the end of the text are still
  // handled.
  while (i <= n) {
    // The soft break comes first and closes an open line; a line break at the same position then
    // adds an empty line.
    if (softAt[i]) setter.SoftBreak();
    for (uint16_t k = 0; k < hardAt[i]; ++k) setter.HardBreak();
    for (; nextField < fields.size() && fields[nextField].first <= i; ++nextField) {
      const size_t at = fields[nextField].first;
      const cvElement& e = page.elements[fields[nextField].second];
      // The parent is looked at as well because a textarea is exempt from the hidden test, its own
      // tag having hidden its text, and a field at the end of the text has no byte to test.
      const cvElement* up = e.parent >= 0 ? &page.elements[size_t(e.parent)] : nullptr;
      // A field inside something not shown (the head, a template) is not.
      if ((at < n && hidden[at] && e.tag != "textarea") || (up && IsHidden(up->tag))) continue;
      const cvFieldKind kind = cv_FieldKind(e);
      std::u16string shown = cv_ToUtf16(page.FieldValue(e));
      // Only a missing value attribute gets the default label; an empty one stays empty.
      if (kind == CV_FIELD_SUBMIT && !e.Find("value")) shown = u"Submit";
      if (kind == CV_FIELD_PASSWORD) {
        // One star a character (a surrogate pair is one).
        size_t count = 0;
        // Low surrogates are skipped, so a pair counts once through its high half.
        for (char16_t u : shown) count += (u >= 0xDC00 && u <= 0xDFFF) ? 0 : 1;
        shown.assign(count, u'*');
      }
      for (char16_t& u : shown) {
        if (u == u'\n' || u == u'\r' || u == u'\t') u = u' ';
      }
      // Room for twelve digits plus padding: with digits 8 wide, 12 * 8 + 2 * 4 = 104. Submit
      // boxes just fit their label.
      const int32_t minWidth = kind == CV_FIELD_SUBMIT ? 0 : digit * 12 + 2 * cvLayout::kFieldPad;
      setter.Field(std::move(shown), int32_t(fields[nextField].second) + 1, at, minWidth);
    }
    if (i == n) break;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Clamped so that a sequence cut off at the end of the text does not run past it.
    size_t len = std::min(SequenceLength(c), n - i);
    if (hidden[i]) {
      i += len;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
      // A carriage return before the line feed goes to Space, and the break then clears that
      // pending space, so the pair makes one break.
      if (kept[i] && c == '\n') setter.HardBreak();
      else setter.Space();
      i += 1;
      continue;
    }
    std::u16string chars = cv_ToUtf16(text.substr(i, len));
    // A no-break space is added to the word as a plain space, bypassing Space, so it neither
    // collapses nor allows a wrap. Both halves of a surrogate pair get the same byte range.
    for (char16_t u : chars) setter.Char(u == 0xA0 ? u' ' : u, link[i], i, i + len);
    i += len;
  }
  setter.Finish();
}

bool cv_PageBackground(const cvPage& page, uint32_t* colour) {
  // Body is tried before html wherever they stand in the list, and bgcolor before style within an
  // element. A value that does not parse lets the search go on.
  for (const char* tag : {"body", "html"}) {
    for (const cvElement& e : page.elements) {
      if (e.tag != tag) continue;
      if (const std::string* bg = e.Find("bgcolor"); bg && ParseColour(*bg, colour)) return true;
      if (const std::string* style = e.Find("style"); style && StyleBackground(*style, colour)) return true;
    }
  }
  return false;
}
