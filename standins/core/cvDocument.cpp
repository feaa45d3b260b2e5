// The stand-in core's document: litehtml's document container over the
// library's canvas and font objects.
#include "standins/core/cvDocument.h"

#include "standins/core/cvPage.h"
#include "standins/core/cvPageBudget.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>


namespace {

// The size of the text inside form fields (the default style's).
constexpr int kFieldFontPx = 13;

// The style sheet every document starts from: how HTML's elements show
// when the page says nothing (the rendering rules of the HTML standard, cut
// to what litehtml lays out).
constexpr const char* kDefaultStyle = R"CSS(
html { display: block; }
head, title, meta, link, style, script, template, base, noscript, datalist, param, source, track, area { display: none; }
[hidden] { display: none; }
body { display: block; margin: 8px; }
address, blockquote, center, dialog, div, figure, figcaption, footer, form, header, hr, legend, listing,
main, p, plaintext, pre, xmp, article, aside, h1, h2, h3, h4, h5, h6, hgroup, nav, section, details, summary,
fieldset, dl, dt, dd, ol, ul, menu, dir, card { display: block; }
li { display: list-item; }
p, blockquote, figure, listing, plaintext, pre, xmp, dl, ol, ul, menu, dir { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
dd { margin-left: 40px; }
address { font-style: italic; }
h1 { font-size: 2em; margin-top: 0.67em; margin-bottom: 0.67em; font-weight: bold; }
h2 { font-size: 1.5em; margin-top: 0.83em; margin-bottom: 0.83em; font-weight: bold; }
h3 { font-size: 1.17em; margin-top: 1em; margin-bottom: 1em; font-weight: bold; }
h4 { margin-top: 1.33em; margin-bottom: 1.33em; font-weight: bold; }
h5 { font-size: 0.83em; margin-top: 1.67em; margin-bottom: 1.67em; font-weight: bold; }
h6 { font-size: 0.67em; margin-top: 2.33em; margin-bottom: 2.33em; font-weight: bold; }
ol, ul, menu, dir { padding-left: 40px; }
ul, menu, dir { list-style-type: disc; }
ol { list-style-type: decimal; }
ol ul, ul ul, ol menu, ul menu { list-style-type: circle; }
ol ol ul, ol ul ul, ul ol ul, ul ul ul { list-style-type: square; }
ol ol, ol ul, ul ol, ul ul { margin-top: 0; margin-bottom: 0; }
table { display: table; border-spacing: 2px; border-collapse: separate; text-indent: 0; }
caption { display: table-caption; text-align: center; }
colgroup { display: table-column-group; }
col { display: table-column; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { font-weight: bold; text-align: center; }
center { text-align: center; }
pre, listing, xmp, plaintext, code, kbd, samp, tt, var { font-family: monospace; }
pre, listing, xmp, plaintext { white-space: pre; }
b, strong, dt { font-weight: bold; }
i, cite, em, var, dfn { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
big { font-size: larger; }
small { font-size: smaller; }
sub { vertical-align: sub; font-size: smaller; }
sup { vertical-align: super; font-size: smaller; }
a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }
hr { border: 1px inset #808080; margin-top: 0.5em; margin-bottom: 0.5em; height: 0; }
img { display: inline-block; }
br { display: block; }
input, select, button, textarea { display: inline-block; border: 1px solid #767676; background-color: #FFFFFF;
  font-size: 13px; padding: 2px 4px; }
input, select { width: 12em; height: 1.2em; }
textarea { width: 16em; height: 3em; color: transparent; }
button, input[type="submit"], input[type="button"], input[type="reset"] { width: auto; background-color: #EFEFEF; }
input[type="hidden"] { display: none; }
input[type="checkbox"], input[type="radio"] { width: 11px; height: 11px; padding: 0; margin: 3px; }
option, optgroup, textarea * { display: none; }
)CSS";

cvFace FaceOf(const char* families) {
  std::string list = families ? families : "";
  for (char& c : list) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The first family of the list that the device can show decides.
  size_t at = 0;
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    std::string name = list.substr(at, comma - at);
    const size_t b = name.find_first_not_of(" \t\"'");
    const size_t e = name.find_last_not_of(" \t\"'");
    name = b == std::string::npos ? std::string() : name.substr(b, e - b + 1);
    if (name == "monospace" || name.find("mono") != std::string::npos || name.find("courier") != std::string::npos)
      return CV_FACE_MONO;
    if (name == "serif" || name.find("times") != std::string::npos || name.find("georgia") != std::string::npos ||
        name == "dejavu serif")
      return CV_FACE_SERIF;
    if (name == "sans-serif" || name.find("sans") != std::string::npos || name.find("arial") != std::string::npos ||
        name.find("helvetica") != std::string::npos || name.find("verdana") != std::string::npos)
      return CV_FACE_SANS;
    at = comma + 1;
  }
  return CV_FACE_SANS;
}

mwColor ColourOf(const litehtml::web_color& c) {
  return mw_Rgb(c.red, c.green, c.blue);
}

// Every tag of a markup text cut off past the element and depth bounds: the
// length of the prefix to read. Depth counts open elements as a simple scan
// sees them (elements that close themselves by HTML's rules are not
// counted).
size_t BoundedLength(const std::string& m, size_t maxElements, size_t maxDepth) {
  static const char* const kUncounted[] = {"p",  "li", "dt", "dd", "option", "tr", "td", "th", "tbody", "thead",
                                           "tfoot", "colgroup", "optgroup", "rp", "rt", "area", "base", "br", "col",
                                           "embed", "hr", "img", "input", "link", "meta", "param", "source",
                                           "track", "wbr", "html", "head", "body"};
  size_t elements = 0;
  size_t depth = 0;
  size_t i = 0;
  const size_t n = m.size();
  while (i < n) {
    const size_t lt = m.find('<', i);
    if (lt == std::string::npos || lt + 1 >= n) break;
    const char c = m[lt + 1];
    const bool closing = c == '/';
    const size_t nameAt = lt + (closing ? 2 : 1);
    if (nameAt >= n || !std::isalpha(static_cast<unsigned char>(m[nameAt]))) {
      i = lt + 1;
      continue;
    }
    size_t e = nameAt;
    while (e < n && (std::isalnum(static_cast<unsigned char>(m[e])) || m[e] == ':' || m[e] == '-')) ++e;
    std::string name = m.substr(nameAt, e - nameAt);
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    const size_t gt = m.find('>', e);
    const bool selfClosed = gt != std::string::npos && gt > 0 && m[gt - 1] == '/';
    bool counted = !selfClosed;
    for (const char* u : kUncounted) {
      if (name == u) counted = false;
    }
    if (closing) {
      if (counted && depth > 0) --depth;
    } else {
      if (++elements > maxElements) return lt;
      if (counted && ++depth > maxDepth) return lt;
    }
    i = gt == std::string::npos ? n : gt + 1;
  }
  return n;
}

}  // namespace

// ------------------------------------------------------------- building

cvDocument::cvDocument(const cvDocumentSettings& settings, std::string baseUrl)
    : m_settings(settings), m_pageUrl(baseUrl), m_baseUrl(std::move(baseUrl)) {
  m_context.load_master_stylesheet(kDefaultStyle);
}

cvDocument::~cvDocument() {
  // The tree goes first: its elements let go of their fonts through us.
  m_doc.reset();
}

std::shared_ptr<cvDocument> cvDocument::Read(const std::string& utf8, const std::string& baseUrl,
                                             const cvDocumentSettings& settings, cvFontSource* fonts,
                                             cvResourceSource* resources) {
  std::shared_ptr<cvDocument> doc(new (std::nothrow) cvDocument(settings, baseUrl));
  if (!doc) return nullptr;
  const size_t keep = BoundedLength(utf8, kMaxElements, kMaxDepth);
  // litehtml reads a NUL-ended text: a NUL inside the markup becomes U+FFFD
  // as the HTML parser would make it.
  std::string text = utf8.substr(0, keep);
  for (size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) text.replace(at, 1, "\xEF\xBF\xBD");
  return Build(text, std::move(doc), fonts, resources);
}

std::shared_ptr<cvDocument> cvDocument::ReadText(const std::string* text, const std::string& baseUrl,
                                                 const cvDocumentSettings& settings, cvFontSource* fonts,
                                                 cvResourceSource* resources) {
  if (!text) return nullptr;
  std::shared_ptr<cvDocument> doc(new (std::nothrow) cvDocument(settings, baseUrl));
  if (!doc) return nullptr;
  // The one <pre> of this markup becomes the text's block (create_element).
  doc->m_plain = text;
  return Build("<html><head></head><body><pre></pre></body></html>", std::move(doc), fonts, resources);
}

std::shared_ptr<cvDocument> cvDocument::Build(const std::string& markup, std::shared_ptr<cvDocument> doc,
                                              cvFontSource* fonts, cvResourceSource* resources) {
  doc->m_source = fonts;
  doc->m_resources = resources;
  if (resources) doc->m_sheetsSeen = resources->SheetsArrived();
  {
    // The parser's tree is lost to an exception while the document is built
    // from it: a page past the heap's budget is refused once it is built.
    const cvPageBudgetDeferral deferral;
    doc->m_doc = litehtml::document::createFromUTF8(markup.c_str(), doc.get(), &doc->m_context);
  }
  doc->m_plain = nullptr;
  cv_PageBudgetCheckpoint();
  if (doc->m_doc) doc->PresentationalStyles();
  doc->m_source = nullptr;
  if (!doc->m_doc) return nullptr;
  return doc;
}

void cvDocument::PresentationalStyles() {
  // HTML's presentational attributes as the styles they stand for: bgcolor
  // and background pictures, text on the body, a font element's size, and
  // the sizes, borders and spacing of tables.
  // Parents come before their children; an element under one whose
  // inherited style changed is read again too (once, whatever the depth).
  std::vector<std::pair<litehtml::element*, bool>> stack = {{m_doc->root().get(), false}};
  while (!stack.empty()) {
    auto [e, underChange] = stack.back();
    stack.pop_back();
    if (!e) continue;
    std::string style;
    bool inherited = false;  // a style the children inherit
    const char* tag = e->get_tagName();
    if (const char* bg = e->get_attr("bgcolor")) style += std::string("background-color:") + bg + ";";
    // The background picture of the body and the table parts (a URL that
    // cannot leave its quotes).
    if (const char* picture = e->get_attr("background");
        picture && *picture && !std::strpbrk(picture, "\"\\\r\n") && tag &&
        (!std::strcmp(tag, "body") || !std::strcmp(tag, "table") || !std::strcmp(tag, "td") || !std::strcmp(tag, "th") ||
         !std::strcmp(tag, "tr")))
      style += std::string("background-image:url(\"") + picture + "\");";
    if (const char* text = e->get_attr("text"); text && tag && !std::strcmp(tag, "body")) {
      style += std::string("color:") + text + ";";
      inherited = true;
    }
    // A table's border, cellspacing and cellpadding (whole numbers of
    // pixels only): its own border and spacing, its cells' padding and,
    // under a border, a pixel of border each.
    const auto pixels = [](const char* value, int* out) {
      if (!value || !*value) return false;
      char* end = nullptr;
      const long n = std::strtol(value, &end, 10);
      if (end == value || (*end && std::strcmp(end, "px") != 0) || n < 0 || n > 1000) return false;
      *out = int(n);
      return true;
    };
    // A border attribute that is there but not a number stands for one
    // pixel; border="0" draws none.
    const auto borderWidth = [&](litehtml::element* table) {
      const char* border = table->get_attr("border");
      int width = 0;
      return !border ? 0 : pixels(border, &width) ? width : 1;
    };
    // A font element's size: 1 to 7, or a step from 3 ("+2"), given to
    // litehtml as the whole number it reads; a size that is no number
    // leaves the inherited one.
    if (const char* size = e->get_attr("size"); size && tag && !std::strcmp(tag, "font")) {
      char* end = nullptr;
      const long value = std::strtol(size, &end, 10);
      if (end != size && !*end) {
        const long step = std::clamp(*size == '+' || *size == '-' ? 3 + value : value, 1L, 7L);
        e->set_attr("size", std::to_string(step).c_str());
        e->parse_attributes();
      } else {
        style += "font-size:inherit !important;";
      }
      inherited = true;
    }
    int n = 0;
    // The height attribute of a table and its rows and cells, in pixels.
    if (tag && (!std::strcmp(tag, "table") || !std::strcmp(tag, "tr") || !std::strcmp(tag, "td") || !std::strcmp(tag, "th")) &&
        pixels(e->get_attr("height"), &n))
      style += "height:" + std::to_string(n) + "px;";
    if (tag && !std::strcmp(tag, "table")) {
      if ((n = borderWidth(e)) > 0) style += "border:" + std::to_string(n) + "px outset #808080;";
      if (pixels(e->get_attr("cellspacing"), &n)) style += "border-spacing:" + std::to_string(n) + "px;";
    } else if (tag && (!std::strcmp(tag, "td") || !std::strcmp(tag, "th"))) {
      litehtml::element::ptr table = e->parent();
      for (int up = 0; table && up < 4 && std::strcmp(table->get_tagName(), "table") != 0; ++up) table = table->parent();
      if (table && !std::strcmp(table->get_tagName(), "table")) {
        if (pixels(table->get_attr("cellpadding"), &n)) style += "padding:" + std::to_string(n) + "px;";
        if (borderWidth(table.get()) > 0) style += "border:1px inset #808080;";
      }
    }
    // A button input is as wide as its label (litehtml sees no text in it).
    if (tag && !std::strcmp(tag, "input")) {
      const char* type = e->get_attr("type");
      std::string t = type ? type : "";
      for (char& c : t) c = char(std::tolower(static_cast<unsigned char>(c)));
      if (t == "submit" || t == "reset" || t == "button") {
        const char* value = e->get_attr("value");
        const std::string label = value ? value : t == "reset" ? "Reset" : t == "submit" ? "Submit" : "";
        litehtml::font_metrics fm;
        const litehtml::uint_ptr font = create_font("sans-serif", kFieldFontPx, 400, litehtml::fontStyleNormal, 0, &fm);
        if (!e->get_attr("style") || !std::strstr(e->get_attr("style"), "width"))
          style += "width:" + std::to_string(text_width(label.c_str(), font)) + "px;";
      }
    }
    const bool styled = !style.empty() && style.find_first_of("{}") == std::string::npos;
    if (styled) e->add_style(style, m_baseUrl);
    if (styled || inherited || underChange) e->parse_styles(true);
    // What the children inherit (a colour, a font size) reaches them only
    // when they are read again too.
    for (size_t i = e->get_children_count(); i-- > 0;)
      stack.emplace_back(e->get_child(int(i)).get(), underChange || inherited);
  }
}

bool cvDocument::SetViewSize(int32_t width, int32_t height, cvFontSource* fonts) {
  if (m_settings.viewWidth == width && m_settings.viewHeight == height) return false;
  m_settings.viewWidth = width;
  m_settings.viewHeight = height;
  m_source = fonts;
  const bool changed = m_doc && m_doc->media_changed();
  m_source = nullptr;
  if (changed) m_laidOut = false;
  return changed;
}

ICanvasText* cvDocument::TextTable(ICanvas* canvas) {
  void* out = nullptr;
  if (!canvas || fw_Failed(canvas->QueryInterface(IID_CANVAS_TEXT, &out))) return nullptr;
  return static_cast<ICanvasText*>(out);
}

bool cvDocument::Layout(int32_t width, cvFontSource* fonts) {
  if (!m_doc) return false;
  width = std::max<int32_t>(width, 1);
  if (m_laidOut && m_layoutFonts == fonts && m_layoutWidth == width) return true;
  m_source = fonts;
  m_doc->render(width);
  m_source = nullptr;
  // The layout placed every box's content at its start: the scrolled ones
  // move theirs again, held within their new range.
  std::map<const litehtml::element*, Offset> wanted;
  wanted.swap(m_boxOffsets);
  for (const auto& [node, offset] : wanted) ScrollBox(const_cast<litehtml::element*>(node), offset.x, offset.y);
  m_layoutFonts = fonts;
  m_layoutWidth = width;
  m_width = std::max(width, m_doc->width());
  m_height = std::max(m_doc->height(), 0);
  m_laidOut = true;
  return true;
}

// ------------------------------------------------------------- scrolled boxes

namespace {

bool ScrollsOverflow(const litehtml::element& e) {
  const litehtml::overflow o = e.get_overflow();
  return (o == litehtml::overflow_scroll || o == litehtml::overflow_auto) && e.get_display() != litehtml::display_none;
}

// The far edges of a box's children (their margin boxes), in the box's
// content positions as laid out now.
void ChildExtent(const litehtml::element& box, int32_t* right, int32_t* bottom) {
  *right = *bottom = 0;
  for (size_t i = 0; i < box.get_children_count(); ++i) {
    const litehtml::element::ptr c = box.get_child(int(i));
    if (!c || c->get_display() == litehtml::display_none) continue;
    *right = std::max(*right, c->left() + c->width());
    *bottom = std::max(*bottom, c->top() + c->height());
  }
}

}  // namespace

void cvDocument::ShiftChildren(litehtml::element* box, int32_t dx, int32_t dy) {
  for (size_t i = 0; i < box->get_children_count(); ++i) {
    const litehtml::element::ptr c = box->get_child(int(i));
    if (!c) continue;
    c->get_position().x -= dx;
    c->get_position().y -= dy;
  }
}

bool cvDocument::IsScrollBox(const litehtml::element* box) const { return box && m_doc && ScrollsOverflow(*box); }

bool cvDocument::BoxScroll(const litehtml::element* box, int32_t* x, int32_t* y, int32_t* maxX,
                           int32_t* maxY) const {
  if (!IsScrollBox(box)) return false;
  const auto it = m_boxOffsets.find(box);
  const Offset offset = it == m_boxOffsets.end() ? Offset() : it->second;
  int32_t right = 0, bottom = 0;
  ChildExtent(*box, &right, &bottom);
  // The extent at the content's start, less what the box shows.
  const litehtml::position& pos = const_cast<litehtml::element*>(box)->get_position();
  *x = offset.x;
  *y = offset.y;
  *maxX = std::max<int32_t>(0, right + offset.x - pos.width);
  *maxY = std::max<int32_t>(0, bottom + offset.y - pos.height);
  return true;
}

bool cvDocument::ScrollBox(litehtml::element* box, int32_t dx, int32_t dy) {
  int32_t x = 0, y = 0, maxX = 0, maxY = 0;
  if (!BoxScroll(box, &x, &y, &maxX, &maxY)) return false;
  const int32_t toX = int32_t(std::clamp<int64_t>(int64_t(x) + dx, 0, maxX));
  const int32_t toY = int32_t(std::clamp<int64_t>(int64_t(y) + dy, 0, maxY));
  if (toX == x && toY == y) return false;
  ShiftChildren(box, toX - x, toY - y);
  if (toX == 0 && toY == 0) m_boxOffsets.erase(box);
  else m_boxOffsets[box] = Offset{toX, toY};
  return true;
}

litehtml::element* cvDocument::ScrollBoxAt(int32_t x, int32_t y, int32_t dx, int32_t dy) const {
  if (!m_doc || !m_doc->root()) return nullptr;
  litehtml::element* found = nullptr;
  // Depth first with each element's content origin on the page; a deeper
  // box under the point replaces the one found above it.
  struct Step {
    litehtml::element* e;
    int32_t left, top;  // the parent's content origin
  };
  std::vector<Step> stack = {{m_doc->root().get(), 0, 0}};
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    const litehtml::position& pos = step.e->get_position();
    const int32_t ox = step.left + pos.x, oy = step.top + pos.y;
    if (ScrollsOverflow(*step.e)) {
      const litehtml::margins pad = step.e->get_paddings(), border = step.e->get_borders();
      const bool inside = x >= ox - pad.left - border.left && x < ox + pos.width + pad.right + border.right &&
                          y >= oy - pad.top - border.top && y < oy + pos.height + pad.bottom + border.bottom;
      int32_t sx = 0, sy = 0, maxX = 0, maxY = 0;
      if (inside && BoxScroll(step.e, &sx, &sy, &maxX, &maxY) && (maxX > 0 || maxY > 0)) {
        const bool moves = (dx == 0 && dy == 0) || (dx > 0 && sx < maxX) || (dx < 0 && sx > 0) ||
                           (dy > 0 && sy < maxY) || (dy < 0 && sy > 0);
        if (moves) found = step.e;
      }
    }
    for (size_t i = step.e->get_children_count(); i-- > 0;) {
      const litehtml::element::ptr c = step.e->get_child(int(i));
      if (c) stack.push_back({c.get(), ox, oy});
    }
  }
  return found;
}

litehtml::position cvDocument::Placement(const litehtml::element& e) {
  return e.get_placement();
}

bool cvDocument::Background(mwColor* out) const {
  if (!m_doc || !m_doc->root()) return false;
  // The root's background, else the body's (it paints the whole canvas).
  litehtml::element::ptr root = m_doc->root();
  for (litehtml::element::ptr e = root; e;) {
    const litehtml::background* bg = e->get_background(true);
    if (bg && bg->m_color.alpha > 0) {
      *out = ColourOf(bg->m_color);
      return true;
    }
    if (e != root) break;
    litehtml::element::ptr body;
    for (size_t i = 0; i < e->get_children_count(); ++i) {
      litehtml::element::ptr c = e->get_child(int(i));
      if (c && c->is_body()) body = c;
    }
    e = body;
  }
  return false;
}

// ------------------------------------------------------------- fonts

litehtml::uint_ptr cvDocument::create_font(const litehtml::tchar_t* faceName, int size, int weight,
                                           litehtml::font_style italic, unsigned int decoration,
                                           litehtml::font_metrics* fm) {
  FontRecord f;
  f.style.face = FaceOf(faceName);
  f.style.bold = weight >= 600;
  f.style.italic = italic == litehtml::fontStyleItalic;
  f.style.underline = (decoration & litehtml::font_decoration_underline) != 0;
  f.style.strike = (decoration & litehtml::font_decoration_linethrough) != 0;
  f.size = std::clamp(size, 1, 512);
  // The metrics of the font the view will draw with, else estimated from
  // the size.
  f.ascent = (f.size * 4 + 4) / 5;
  f.descent = f.size / 5 + 1;
  if (IFont* font = m_source ? m_source->Font(f.style, f.size) : nullptr) {
    uint16_t a = 0, d = 0;
    font->GetAscent(&a);
    font->GetDescent(&d);
    f.ascent = a;
    f.descent = d;
  }
  if (fm) {
    fm->ascent = f.ascent;
    fm->descent = f.descent;
    fm->height = f.ascent + f.descent;
    fm->x_height = std::max(1, f.ascent / 2);
    fm->draw_spaces = f.style.underline || f.style.strike;
  }
  m_fonts.push_back(f);
  return litehtml::uint_ptr(m_fonts.size());
}

void cvDocument::delete_font(litehtml::uint_ptr) {
  // The records live as long as the document: handles stay valid.
}

const cvDocument::FontRecord* cvDocument::FontOf(litehtml::uint_ptr handle) const {
  if (handle == 0 || handle > m_fonts.size()) return nullptr;
  return &m_fonts[size_t(handle - 1)];
}

IFont* cvDocument::ScaledFont(const FontRecord& f, double scale) {
  if (!m_source) return nullptr;
  const int32_t px = std::clamp<int32_t>(int32_t(std::lround(double(f.size) * scale)), 1, 1024);
  return m_source->Font(f.style, px);
}

int cvDocument::text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) {
  const FontRecord* f = FontOf(hFont);
  if (!f || !text || !*text) return 0;
  const std::u16string u = cv_ToUtf16(text, std::strlen(text));
  ICanvas* canvas = m_source ? m_source->MeasuringCanvas() : nullptr;
  IFont* font = m_source ? m_source->Font(f->style, f->size) : nullptr;
  ICanvasText* table = canvas ? TextTable(canvas) : nullptr;
  if (!table || !font) return int(u.size()) * f->size / 2;
  fwSize size;
  if (fw_Failed(table->MeasureWideText(font, u.data(), 0, int32_t(std::min<size_t>(u.size(), 0x7FFFFFF)), &size,
                                       MW_WS_KEEP, 0)))
    return 0;
  return size.width;
}

int cvDocument::pt_to_px(int pt) const { return pt * 96 / 72; }
int cvDocument::get_default_font_size() const { return m_settings.fontPx; }
const litehtml::tchar_t* cvDocument::get_default_font_name() const { return "sans-serif"; }

// ------------------------------------------------------------- drawing

fwRect cvDocument::ToCanvas(const litehtml::position& p) const {
  const Target& t = *m_target;
  const double s = t.scale;
  const int32_t l = int32_t(std::floor(double(p.x) * s)) - t.areaLeft + t.destX;
  const int32_t top = int32_t(std::floor(double(p.y) * s)) - t.areaTop + t.destY;
  const int32_t r = int32_t(std::floor(double(p.x + p.width) * s)) - t.areaLeft + t.destX;
  const int32_t b = int32_t(std::floor(double(p.y + p.height) * s)) - t.areaTop + t.destY;
  return fwRect(l, top, r, b);
}

void cvDocument::Fill(const fwRect& r, mwColor colour) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  mwColor old = 0;
  m_target->canvas->SetBrushColor(&colour, &old);
  m_target->canvas->FillRect(&r);
  m_target->canvas->SetBrushColor(&old, nullptr);
}

void cvDocument::ApplyClip() {
  fwRect c = m_target->bounds;
  for (const fwRect& r : m_target->clips) {
    c = fwRect(std::max(c.left, r.left), std::max(c.top, r.top), std::min(c.right, r.right),
               std::min(c.bottom, r.bottom));
  }
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  // The canvas keeps a stack of clips, each within the one below: the one
  // pushed last goes first, or a clip could never widen again.
  if (m_target->clipPushed) m_target->canvas->ResetClipRect();
  m_target->clipPushed = !fw_Failed(m_target->canvas->SetClipRect(&c));
}

void cvDocument::Draw(ICanvas* canvas, cvFontSource* fonts, double scale, const fwRect& area, int32_t x,
                      int32_t y) {
  if (!canvas || !fonts || !m_doc || !m_laidOut || !(scale > 0.0)) return;
  m_source = fonts;
  Target t;
  t.canvas = canvas;
  t.text = TextTable(canvas);
  t.scale = scale;
  t.areaLeft = area.left;
  t.areaTop = area.top;
  t.destX = x;
  t.destY = y;
  t.bounds = fwRect(x, y, x + (area.right - area.left), y + (area.bottom - area.top));
  m_target = &t;
  ApplyClip();
  // litehtml draws at scale 1: the clip it skips boxes by is the area
  // brought back to scale 1, with a pixel of slack.
  const litehtml::position clip(int(std::floor(area.left / scale)) - 1, int(std::floor(area.top / scale)) - 1,
                                int(std::ceil((area.right - area.left) / scale)) + 2,
                                int(std::ceil((area.bottom - area.top) / scale)) + 2);
  t.area = clip;
  m_doc->draw(litehtml::uint_ptr(&t), 0, 0, &clip);
  if (t.clipPushed) canvas->ResetClipRect();
  m_target = nullptr;
  m_source = nullptr;
}

void cvDocument::draw_text(litehtml::uint_ptr, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                           litehtml::web_color color, const litehtml::position& pos) {
  const FontRecord* f = FontOf(hFont);
  if (!m_target || !m_target->text || !f || !text || !*text || color.alpha == 0) return;
  IFont* font = ScaledFont(*f, m_target->scale);
  if (!font) return;
  const std::u16string u = cv_ToUtf16(text, std::strlen(text));
  fwRect r = ToCanvas(pos);
  // The text's own box is as wide as its measure at scale 1: at other
  // scales the glyphs may need a little more.
  r.right += int32_t(std::ceil(m_target->scale)) + 1 + int32_t(u.size());
  r.bottom += int32_t(std::ceil(m_target->scale));
  mwPen pen = {ColourOf(color), 1}, old = {0, 1};
  m_target->canvas->SetPen(&pen, &old);
  m_target->text->DrawWideText(font, u.data(), 0, int32_t(std::min<size_t>(u.size(), 0x7FFFFFF)), &r, MW_WS_KEEP,
                               0);
  m_target->canvas->SetPen(&old, nullptr);
}

void cvDocument::draw_list_marker(litehtml::uint_ptr, const litehtml::list_marker& marker) {
  if (!m_target) return;
  const fwRect r = ToCanvas(marker.pos);
  const mwColor colour = ColourOf(marker.color);
  switch (marker.marker_type) {
    case litehtml::list_style_type_disc:
    case litehtml::list_style_type_square:
      Fill(r, colour);
      break;
    case litehtml::list_style_type_circle: {
      const int32_t w = std::max(1, int32_t(std::lround(m_target->scale)));
      Fill(fwRect(r.left, r.top, r.right, r.top + w), colour);
      Fill(fwRect(r.left, r.bottom - w, r.right, r.bottom), colour);
      Fill(fwRect(r.left, r.top, r.left + w, r.bottom), colour);
      Fill(fwRect(r.right - w, r.top, r.right, r.bottom), colour);
      break;
    }
    default:
      break;  // numbered markers arrive as text
  }
}

void cvDocument::draw_background(litehtml::uint_ptr, const litehtml::background_paint& bg) {
  if (!m_target) return;
  const fwRect box = ToCanvas(bg.clip_box);
  if (bg.color.alpha > 0 && !bg.is_root) Fill(box, ColourOf(bg.color));
  if (!bg.image.empty()) DrawPicture(bg);
}

void cvDocument::DrawPicture(const litehtml::background_paint& bg) {
  std::string url;
  const cvPicture* picture =
      m_resources && ResourceUrl(bg.image.c_str(), bg.baseurl.c_str(), &url, true) ? m_resources->Picture(url) : nullptr;
  const int w = bg.image_size.width, h = bg.image_size.height;
  // A picture that is not there (yet) draws nothing: its box stays.
  if (!picture || !picture->image || w <= 0 || h <= 0) return;
  // The tiles that cover the clip box as the repeat asks, only those that
  // meet the part of the page drawn.
  const litehtml::position& c = bg.clip_box;
  const litehtml::position& a = m_target->area;
  const int64_t left = std::max(c.left(), a.left()), right = std::min(c.right(), a.right());
  const int64_t top = std::max(c.top(), a.top()), bottom = std::min(c.bottom(), a.bottom());
  if (left >= right || top >= bottom) return;
  const bool repeatX = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
  const bool repeatY = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
  auto first = [](int64_t origin, int64_t from, int64_t step) {
    // The tile start at or before `from` on the grid through `origin`.
    const int64_t d = from - origin;
    return origin + (d >= 0 ? d / step : -((-d + step - 1) / step)) * step;
  };
  const int64_t x0 = repeatX ? first(bg.position_x, left, w) : bg.position_x;
  const int64_t y0 = repeatY ? first(bg.position_y, top, h) : bg.position_y;
  // The tiles drawn: from (x0, y0) until past the drawn part.
  const int64_t allColumns = repeatX ? (right - x0 + w - 1) / w : 1, allRows = repeatY ? (bottom - y0 + h - 1) / h : 1;
  if (allColumns < 1 || allRows < 1) return;
  if (x0 + int64_t(w) * allColumns <= left || y0 + int64_t(h) * allRows <= top) return;
  m_target->clips.push_back(ToCanvas(c));
  ApplyClip();
  // One call per band of at most kMaxTiles tiles: the canvas repeats the
  // tile, at the scale drawn. A small picture over a large part is drawn in
  // as many bands as it takes (the part drawn bounds them).
  const double s = m_target->scale;
  const fwSize tile(std::max<int32_t>(1, int32_t(std::lround(w * s))), std::max<int32_t>(1, int32_t(std::lround(h * s))));
  // The canvas lays the tiles at their drawn size: no more of them than
  // reach past the drawn part in canvas pixels (fewer than the page's
  // count when a tile of less than a pixel is drawn as one).
  const int64_t columns = std::min(allColumns, int64_t(std::ceil(double(right - x0) * s / tile.width)) + 1);
  const int64_t rows = std::min(allRows, int64_t(std::ceil(double(bottom - y0) * s / tile.height)) + 1);
  const int64_t bandColumns = std::min(columns, kMaxTiles);
  const int64_t bandRows = std::max<int64_t>(1, std::min(rows, kMaxTiles / bandColumns));
  for (int64_t row = 0; row < rows; row += bandRows) {
    for (int64_t column = 0; column < columns; column += bandColumns) {
      const int64_t across = std::min(bandColumns, columns - column), down = std::min(bandRows, rows - row);
      const fwRect r = ToCanvas(litehtml::position(int(x0 + column * w), int(y0 + row * h), w, h));
      const fwPoint at(r.left, r.top);
      const fwSize repeat{int32_t(across), int32_t(down)};
      const fwSize whole(int32_t(std::min<int64_t>(int64_t(tile.width) * across, INT32_MAX / 4)),
                         int32_t(std::min<int64_t>(int64_t(tile.height) * down, INT32_MAX / 4)));
      m_target->canvas->DrawImageScaled(picture->image, &at, &tile, &whole, &repeat, nullptr, 0, 0, 0);
    }
  }
  m_target->clips.pop_back();
  ApplyClip();
}

void cvDocument::draw_borders(litehtml::uint_ptr, const litehtml::borders& b, const litehtml::position& pos, bool) {
  if (!m_target) return;
  const fwRect r = ToCanvas(pos);
  const double s = m_target->scale;
  auto width = [&](const litehtml::border& side) {
    if (side.width <= 0 || side.style == litehtml::border_style_none || side.style == litehtml::border_style_hidden)
      return 0;
    return std::max(1, int32_t(std::lround(side.width * s)));
  };
  const int32_t top = width(b.top), bottom = width(b.bottom), left = width(b.left), right = width(b.right);
  if (top) Fill(fwRect(r.left, r.top, r.right, r.top + top), ColourOf(b.top.color));
  if (bottom) Fill(fwRect(r.left, r.bottom - bottom, r.right, r.bottom), ColourOf(b.bottom.color));
  if (left) Fill(fwRect(r.left, r.top + top, r.left + left, r.bottom - bottom), ColourOf(b.left.color));
  if (right) Fill(fwRect(r.right - right, r.top + top, r.right, r.bottom - bottom), ColourOf(b.right.color));
}

void cvDocument::set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool valid_x,
                          bool valid_y) {
  if (!m_target) return;
  fwRect r = ToCanvas(pos);
  if (!valid_x) {
    r.left = INT32_MIN / 2;
    r.right = INT32_MAX / 2;
  }
  if (!valid_y) {
    r.top = INT32_MIN / 2;
    r.bottom = INT32_MAX / 2;
  }
  m_target->clips.push_back(r);
  ApplyClip();
}

void cvDocument::del_clip() {
  if (!m_target || m_target->clips.empty()) return;
  m_target->clips.pop_back();
  ApplyClip();
}

// ------------------------------------------------------------- the rest

bool cvDocument::ResourceUrl(const char* src, const char* base, std::string* out, bool picture) const {
  if (!src) return false;
  // Leading and trailing white space and quotes (an @import of a string)
  // are no part of the URL.
  std::string link = src;
  const size_t b = link.find_first_not_of(" \t\r\n\f\"'");
  const size_t e = link.find_last_not_of(" \t\r\n\f\"'");
  if (b == std::string::npos) return false;
  link = link.substr(b, e - b + 1);
  const std::string url = cv_ResolveUrl(base && *base ? std::string(base) : m_baseUrl, link);
  const std::string scheme = cv_UrlScheme(url);
  // A page names only what the network serves, or bytes it carries itself
  // ("data:"): never the device's files nor any other local scheme; but a
  // local page (a saved scrap's) shows the pictures of the scrap folder.
  if (scheme == "data") {
    *out = url;
    return true;
  }
  if (picture && scheme == "file" && cv_IsScrapPicture(m_pageUrl, url)) {
    *out = url.substr(0, url.find('#'));
    return true;
  }
  if (scheme != "http" && scheme != "https") return false;
  *out = url.substr(0, url.find('#'));
  return true;
}

void cvDocument::load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool) {
  std::string url;
  if (m_resources && ResourceUrl(src, baseurl, &url, true)) m_resources->Picture(url);
}

void cvDocument::get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) {
  sz.width = 0;
  sz.height = 0;
  std::string url;
  const cvPicture* picture = m_resources && ResourceUrl(src, baseurl, &url, true) ? m_resources->Picture(url) : nullptr;
  if (!picture) return;
  sz.width = picture->width;
  sz.height = picture->height;
}

void cvDocument::set_caption(const litehtml::tchar_t* caption) { m_caption = caption ? caption : ""; }
void cvDocument::set_base_url(const litehtml::tchar_t* base_url) {
  if (base_url && *base_url) m_baseUrl = base_url;
}
void cvDocument::link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) {}
void cvDocument::on_anchor_click(const litehtml::tchar_t*, const litehtml::element::ptr&) {}
void cvDocument::set_cursor(const litehtml::tchar_t*) {}

void cvDocument::transform_text(litehtml::tstring& text, litehtml::text_transform tt) {
  // ASCII letters only: other scripts keep their case.
  for (size_t i = 0; i < text.size(); ++i) {
    char& c = text[i];
    const bool wordStart = i == 0 || text[i - 1] == ' ';
    if (tt == litehtml::text_transform_uppercase || (tt == litehtml::text_transform_capitalize && wordStart)) {
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    } else if (tt == litehtml::text_transform_lowercase) {
      if (c >= 'A' && c <= 'Z') c = char(c + 32);
    }
  }
}

void cvDocument::import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) {
  text.clear();
  std::string absolute;
  if (!m_resources || !ResourceUrl(url.c_str(), baseurl.c_str(), &absolute)) return;
  // A sheet imported by a sheet is one level deeper than it; the document's
  // own sheets (<link>, @import in <style>) are at level 1.
  int depth = 1;
  for (const auto& sheet : m_sheets) {
    if (sheet.first == baseurl) depth = sheet.second + 1;
  }
  if (depth > kMaxImportDepth || m_sheets.size() >= kMaxStyleSheets) return;
  m_sheets.emplace_back(absolute, depth);
  std::string sheet;
  if (!m_resources->StyleSheet(absolute, &sheet)) return;
  text = sheet;
  // Relative URLs inside the sheet resolve against the sheet.
  baseurl = absolute;
}

void cvDocument::get_client_rect(litehtml::position& client) const {
  client = litehtml::position(0, 0, m_settings.viewWidth, m_settings.viewHeight);
}

std::shared_ptr<litehtml::element> cvDocument::create_element(const litehtml::tchar_t* tag,
                                                              const litehtml::string_map&,
                                                              const std::shared_ptr<litehtml::document>& doc) {
  ++m_created;
  // Only the markup of ReadText has a text: no page's markup makes a block.
  if (!m_plain || !tag || std::strcmp(tag, "pre") != 0) return nullptr;
  auto block = std::make_shared<cvTextBlock>(doc, m_plain);
  m_plain = nullptr;
  block->set_tagName("pre");
  return block;
}

void cvDocument::get_media_features(litehtml::media_features& media) const {
  media.type = m_settings.handheld ? litehtml::media_type_handheld : litehtml::media_type_screen;
  media.width = m_settings.viewWidth;
  media.height = m_settings.viewHeight;
  media.device_width = m_settings.viewWidth;
  media.device_height = m_settings.viewHeight;
  media.color = 8;
  media.color_index = 0;
  media.monochrome = 0;
  media.resolution = 96;
}

void cvDocument::get_language(litehtml::tstring& language, litehtml::tstring& culture) const {
  language = "en";
  culture = "";
}

// ------------------------------------------------------------- text block

cvTextBlock::cvTextBlock(const std::shared_ptr<litehtml::document>& doc, const std::string* text)
    : litehtml::html_tag(doc), m_text(text) {
  const std::string& t = *m_text;
  // A line ends at LF (a CR before it is no part of it); a text that ends
  // with its line end has no empty line after it.
  size_t lines = t.empty() || t.back() == '\n' ? 0 : 1;
  for (char c : t) lines += c == '\n';
  m_starts.reserve(lines);
  size_t at = 0;
  while (at < t.size()) {
    m_starts.push_back(uint32_t(at));
    const size_t end = t.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

void cvTextBlock::Line(size_t line, size_t* begin, size_t* end) const {
  const std::string& t = *m_text;
  *begin = m_starts[line];
  size_t e = t.find('\n', *begin);
  if (e == std::string::npos) e = t.size();
  if (e > *begin && t[e - 1] == '\r') --e;
  *end = e;
}

std::string cvTextBlock::Shown(size_t line) const {
  size_t begin = 0, end = 0;
  Line(line, &begin, &end);
  const std::string& t = *m_text;
  std::string shown;
  shown.reserve(end - begin);
  size_t column = 0;
  for (size_t i = begin; i < end; ++i) {
    const char c = t[i];
    if (c == '\t') {
      const size_t next = (column / 8 + 1) * 8;
      shown.append(next - column, ' ');
      column = next;
      continue;
    }
    shown.push_back(c);
    // A column per character: continuation bytes add none.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
  }
  return shown;
}

void cvTextBlock::Measure() {
  litehtml::document::ptr doc = get_document();
  if (!doc) return;
  auto* owner = static_cast<cvDocument*>(doc->container());
  const litehtml::uint_ptr font = get_font();
  // Measured again only for other fonts.
  if (font == m_measuredFont && owner->Measuring() == m_measuredBy && m_widths.size() == m_starts.size()) return;
  m_widths.assign(m_starts.size(), 0);
  m_widest = 0;
  for (size_t i = 0; i < m_starts.size(); ++i) {
    const std::string shown = Shown(i);
    m_widths[i] = shown.empty() ? 0 : owner->text_width(shown.c_str(), font);
    m_widest = std::max(m_widest, m_widths[i]);
  }
  m_measuredFont = font;
  m_measuredBy = owner->Measuring();
}

int cvTextBlock::render(int x, int y, int max_width, bool second_pass) {
  const int width = litehtml::html_tag::render(x, y, max_width, second_pass);
  Measure();
  m_pitch = std::max(1, line_height());
  // The lines stand one under the other; a line wider than the block
  // overflows it (the page grows to hold it), as preformatted text does.
  m_pos.height = int(std::min<int64_t>(int64_t(m_pitch) * int64_t(m_starts.size()), INT32_MAX / 4));
  m_pos.width = std::max(m_pos.width, m_widest);
  return std::max(width, m_widest + content_margins_left() + content_margins_right());
}

litehtml::position cvTextBlock::LineBox(const litehtml::position& content, size_t line) const {
  const int32_t width = line < m_widths.size() ? m_widths[line] : 0;
  return litehtml::position(content.x, int(content.y + int64_t(m_pitch) * int64_t(line)), width, m_pitch);
}

void cvTextBlock::draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) {
  litehtml::html_tag::draw(hdc, x, y, clip);
  litehtml::document::ptr doc = get_document();
  if (!doc || m_starts.empty() || get_visibility() != litehtml::visibility_visible) return;
  litehtml::position content = m_pos;
  content.x += x;
  content.y += y;
  // Only the lines within the clip.
  size_t first = 0, last = m_starts.size();
  if (clip) {
    const int64_t top = int64_t(clip->top()) - content.y, bottom = int64_t(clip->bottom()) - content.y;
    first = size_t(std::clamp<int64_t>(top / m_pitch, 0, int64_t(last)));
    last = size_t(std::clamp<int64_t>(bottom / m_pitch + 1, 0, int64_t(last)));
  }
  litehtml::font_metrics fm;
  const litehtml::uint_ptr font = get_font(&fm);
  const litehtml::web_color colour = get_color("color", true, doc->get_def_color());
  const int lead = std::max(0, (m_pitch - fm.height) / 2);
  for (size_t i = first; i < last; ++i) {
    const std::string shown = Shown(i);
    if (shown.empty()) continue;
    litehtml::position box = LineBox(content, i);
    box.y += lead;
    box.height = fm.height;
    doc->container()->draw_text(hdc, shown.c_str(), font, colour, box);
  }
}
