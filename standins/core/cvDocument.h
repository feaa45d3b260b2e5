// The stand-in core's document: a page's markup parsed (HTML5, by gumbo),
// styled, laid out and drawn by litehtml, with this class as litehtml's
// document container. The container measures and draws text through the
// library's font objects and the canvas's UTF-16 text table, fills
// backgrounds and borders and draws list markers and images through the
// canvas: nothing is drawn but through the library's objects. Fonts come
// from the view that reads, lays out and draws the document (cvFontSource);
// a document read without one (a page given to the automation alone)
// estimates its font metrics from the pixel sizes.
//
// Images and style sheets the document names are asked for through its
// resource loader (cvResources), which fetches them through the network
// component; a document never asks for a URL of a local scheme (file:,
// about:, data: ... anything but http and https).
//
// A document is owned by its page (cvPage) and used on the UI thread only.
#pragma once

#include <litehtml/litehtml.h>
#include <litehtml/el_script.h>
#include <litehtml/el_style.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/engine/gxGraphicsTables.h"
#include "framework/engine/mwWindowTables.h"
#include "framework/fwRect.h"

// The font families the device has: a CSS family list maps to one.
enum cvFace : uint8_t { CV_FACE_SANS = 0, CV_FACE_SERIF, CV_FACE_MONO };

struct cvFontStyle {
  cvFace face = CV_FACE_SANS;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strike = false;
  bool operator<(const cvFontStyle& o) const {
    return Key() < o.Key();
  }
  uint32_t Key() const {
    return uint32_t(face) | (bold ? 8u : 0u) | (italic ? 16u : 0u) | (underline ? 32u : 0u) | (strike ? 64u : 0u);
  }
};

// What measures and draws text for a document: the fonts of a view.
class cvFontSource {
 public:
  virtual ~cvFontSource() = default;
  // A font of the style at a pixel size (not counted: the source keeps it),
  // or null.
  virtual IFont* Font(const cvFontStyle& style, int32_t px) = 0;
  // A canvas to measure text with, or null.
  virtual ICanvas* MeasuringCanvas() = 0;
};

// A picture a document shows: the library's image object (kept by the
// source that made it) and the picture's own size.
struct cvPicture {
  IImage* image = nullptr;
  int32_t width = 0;
  int32_t height = 0;
};

// What fetches the style sheets and pictures a document names (the view's
// resources of a page). Each URL (absolute, http or https) is asked for once
// however often the document names it; its answer comes once it arrived.
class cvResourceSource {
 public:
  virtual ~cvResourceSource() = default;
  // The text (UTF-8) of the style sheet at the URL; false while it is being
  // fetched (the first call asks for it) or when it could not be had.
  virtual bool StyleSheet(const std::string& url, std::string* text) = 0;
  // The picture at the URL, or null while it is being fetched (the first
  // call asks for it) or when it could not be had.
  virtual const cvPicture* Picture(const std::string& url) = 0;
  // How many style sheets arrived (or failed) until now: a document read
  // before the last of them must be read again to take them.
  virtual uint32_t SheetsArrived() const = 0;
};

// What a document needs of the world when it is built: its fonts' base size
// and the media its style sheets are matched against.
struct cvDocumentSettings {
  int32_t fontPx = 16;
  int32_t viewWidth = 480;
  int32_t viewHeight = 640;
  bool handheld = false;
  bool operator==(const cvDocumentSettings& o) const {
    return fontPx == o.fontPx && viewWidth == o.viewWidth && viewHeight == o.viewHeight && handheld == o.handheld;
  }
};

class cvDocument final : public litehtml::document_container {
 public:
  // The most elements a document keeps: markup past them is not read.
  static constexpr size_t kMaxElements = 20000;
  // The deepest nesting read: deeper markup is flattened into the deepest
  // element kept.
  static constexpr size_t kMaxDepth = 256;

  // A document of UTF-8 markup whose relative URLs resolve against baseUrl,
  // its fonts' metrics from `fonts` (or estimated when null).
  // Style sheets and pictures come from `resources` (none when null; it
  // outlives the document).
  static std::shared_ptr<cvDocument> Read(const std::string& utf8, const std::string& baseUrl,
                                          const cvDocumentSettings& settings, cvFontSource* fonts,
                                          cvResourceSource* resources = nullptr);
  // A document of plain text (UTF-8, its lines kept as they are): the text
  // shown as one preformatted block (cvTextBlock) that reads it where it is
  // (its page's text, which outlives the document) and lays it out and
  // draws it line by line, not as an element per word.
  static std::shared_ptr<cvDocument> ReadText(const std::string* text, const std::string& baseUrl,
                                              const cvDocumentSettings& settings, cvFontSource* fonts,
                                              cvResourceSource* resources = nullptr);
  // Whether style sheets arrived since the document was read.
  bool SheetsOutOfDate() const { return m_resources && m_resources->SheetsArrived() != m_sheetsSeen; }
  void SheetsTaken() {
    if (m_resources) m_sheetsSeen = m_resources->SheetsArrived();
  }
  // The most style sheets a document takes, and how deep @import nests.
  static constexpr size_t kMaxStyleSheets = 32;
  static constexpr int kMaxImportDepth = 4;
  // The most tiles of a repeated background one canvas call draws.
  static constexpr int64_t kMaxTiles = 1 << 18;
  // The absolute URL of a style sheet or picture the document names
  // (against `base`, else the document's); false for any URL the document
  // may not fetch (every scheme but http and https; a local page's pictures
  // of the device's scrap folder are the one exception).
  bool ResourceUrl(const char* src, const char* base, std::string* out, bool picture = false) const;
  ~cvDocument();
  cvDocument(const cvDocument&) = delete;
  cvDocument& operator=(const cvDocument&) = delete;

  const litehtml::document::ptr& Tree() const { return m_doc; }
  const cvDocumentSettings& Settings() const { return m_settings; }
  // The view's size changed: media queries are matched again (true when
  // the styles changed and the document must be laid out again).
  bool SetViewSize(int32_t width, int32_t height, cvFontSource* fonts);

  // Lays the document out at `width` pixels with the fonts of a view (again
  // only when the width, the fonts or the document changed); without fonts
  // (null) a character is half its font's size wide. False without a tree.
  bool Layout(int32_t width, cvFontSource* fonts);
  // The fonts a layout is being made with now (compared only), or null.
  const void* Measuring() const { return m_source; }
  // Whether the last layout was made at that width with those fonts.
  bool LaidOutBy(const cvFontSource* fonts, int32_t width) const {
    return m_laidOut && m_layoutFonts == fonts && m_layoutWidth == width;
  }
  // The laid-out document's size (at least the layout width).
  int32_t Width() const { return m_width; }
  int32_t Height() const { return m_height; }
  // The layout is out of date (an image arrived, a style changed).
  void Invalidate() { m_laidOut = false; }

  // Draws the page rectangle `area` (positions at `scale`) with its top-left
  // at (x, y) of the canvas, with the fonts of the view that laid it out.
  // Nothing is drawn outside that destination.
  void Draw(ICanvas* canvas, cvFontSource* fonts, double scale, const fwRect& area, int32_t x, int32_t y);

  // Boxes whose overflow is auto or scroll and whose content is larger than
  // they are move that content within them (their scroll offset, kept
  // across layouts of the document and held within the content's range).
  // The innermost such box under a point (page positions at scale 1) that
  // can still move by (dx, dy) in either direction asked, the innermost of
  // any when both are 0; null when there is none.
  litehtml::element* ScrollBoxAt(int32_t x, int32_t y, int32_t dx, int32_t dy) const;
  // Whether an element is such a box of this document's.
  bool IsScrollBox(const litehtml::element* box) const;
  // Moves a box's content by (dx, dy) within its range; false when it did
  // not move (no such box, at its end). The layout's positions change.
  bool ScrollBox(litehtml::element* box, int32_t dx, int32_t dy);
  // A box's scroll offset and range; false when it is no such box.
  bool BoxScroll(const litehtml::element* box, int32_t* x, int32_t* y, int32_t* maxX, int32_t* maxY) const;

  // The background colour the root or the body asks for; false when none.
  bool Background(mwColor* out) const;

  // The absolute position of an element's content box at scale 1.
  static litehtml::position Placement(const litehtml::element& e);
  // The canvas's UTF-16 text table, or null.
  static ICanvasText* TextTable(ICanvas* canvas);

  // litehtml::document_container.
  litehtml::uint_ptr create_font(const litehtml::tchar_t* faceName, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics* fm) override;
  void delete_font(litehtml::uint_ptr hFont) override;
  int text_width(const litehtml::tchar_t* text, litehtml::uint_ptr hFont) override;
  void draw_text(litehtml::uint_ptr hdc, const litehtml::tchar_t* text, litehtml::uint_ptr hFont,
                 litehtml::web_color color, const litehtml::position& pos) override;
  int pt_to_px(int pt) const override;
  int get_default_font_size() const override;
  const litehtml::tchar_t* get_default_font_name() const override;
  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
  void load_image(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, bool redraw_on_ready) override;
  void get_image_size(const litehtml::tchar_t* src, const litehtml::tchar_t* baseurl, litehtml::size& sz) override;
  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& borders, const litehtml::position& draw_pos,
                    bool root) override;
  void set_caption(const litehtml::tchar_t* caption) override;
  void set_base_url(const litehtml::tchar_t* base_url) override;
  void link(const std::shared_ptr<litehtml::document>& doc, const litehtml::element::ptr& el) override;
  void on_anchor_click(const litehtml::tchar_t* url, const litehtml::element::ptr& el) override;
  void set_cursor(const litehtml::tchar_t* cursor) override;
  void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
  void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
  void set_clip(const litehtml::position& pos, const litehtml::border_radiuses& bdr_radius, bool valid_x,
                bool valid_y) override;
  void del_clip() override;
  void get_client_rect(litehtml::position& client) const override;
  std::shared_ptr<litehtml::element> create_element(const litehtml::tchar_t* tag_name,
                                                    const litehtml::string_map& attributes,
                                                    const std::shared_ptr<litehtml::document>& doc) override;
  void get_media_features(litehtml::media_features& media) const override;
  void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

 private:
  struct FontRecord {
    cvFontStyle style;
    int32_t size = 0;  // pixels at scale 1
    int32_t ascent = 0;
    int32_t descent = 0;
  };
  // What one Draw call paints into.
  struct Target {
    ICanvas* canvas = nullptr;
    ICanvasText* text = nullptr;
    double scale = 1.0;
    // Page positions at scale 1 to canvas positions: (p * scale) - area + dest.
    int32_t areaLeft = 0, areaTop = 0, destX = 0, destY = 0;
    fwRect bounds;  // the destination: nothing is drawn outside it
    litehtml::position area;  // the page part drawn, at scale 1
    std::vector<fwRect> clips;
    bool clipPushed = false;  // the canvas holds a clip of ours
  };

  explicit cvDocument(const cvDocumentSettings& settings, std::string baseUrl);
  static std::shared_ptr<cvDocument> Build(const std::string& markup, std::shared_ptr<cvDocument> doc,
                                           cvFontSource* fonts, cvResourceSource* resources);
  void PresentationalStyles();
  const FontRecord* FontOf(litehtml::uint_ptr handle) const;
  IFont* ScaledFont(const FontRecord& f, double scale);
  fwRect ToCanvas(const litehtml::position& p) const;
  void Fill(const fwRect& r, mwColor colour);
  void ApplyClip();

  cvDocumentSettings m_settings;
  // The page's own URL (a <base> changes m_baseUrl, never this).
  const std::string m_pageUrl;
  std::string m_baseUrl;
  std::string m_caption;
  litehtml::context m_context;
  litehtml::document::ptr m_doc;
  std::vector<FontRecord> m_fonts;  // handle = index + 1
  cvFontSource* m_source = nullptr;  // during a layout or a drawing only
  const void* m_layoutFonts = nullptr;  // whose fonts made the layout (compared only)
  bool m_laidOut = false;
  int32_t m_layoutWidth = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  size_t m_created = 0;  // elements made by the parse
  // A plain text document's text, until its block is made of it.
  const std::string* m_plain = nullptr;
  cvResourceSource* m_resources = nullptr;
  uint32_t m_sheetsSeen = 0;
  // The style sheets taken, each with the depth of @import it came at.
  std::vector<std::pair<std::string, int>> m_sheets;
  void DrawPicture(const litehtml::background_paint& bg);
  Target* m_target = nullptr;
  // The boxes scrolled from their start: their offsets (what their content
  // is moved by), applied again after every layout.
  struct Offset {
    int32_t x = 0;
    int32_t y = 0;
  };
  std::map<const litehtml::element*, Offset> m_boxOffsets;
  // Moves the box's children by the offset's change.
  static void ShiftChildren(litehtml::element* box, int32_t dx, int32_t dy);
};

// A plain text page's text as one block of preformatted lines (the <pre>
// of a document read by cvDocument::ReadText). The text is its page's (not
// copied, never changed while the document lives); the block keeps where
// each line starts. A layout measures each line with the block's font and
// stacks the lines at the block's line height; a drawing draws only the
// lines within its clip. Tabs stand to the next multiple of eight columns.
// A long text as litehtml's elements (one per word and one per blank) costs
// some hundred bytes a word; here it costs eight bytes a line.
class cvTextBlock final : public litehtml::html_tag {
 public:
  cvTextBlock(const std::shared_ptr<litehtml::document>& doc, const std::string* text);

  const std::string& Text() const { return *m_text; }
  size_t LineCount() const { return m_starts.size(); }
  // The line's part of the text, without its line end.
  void Line(size_t line, size_t* begin, size_t* end) const;
  // The line's box (page positions at scale 1) in the last layout, the
  // block's content box at `content`.
  litehtml::position LineBox(const litehtml::position& content, size_t line) const;

  int render(int x, int y, int max_width, bool second_pass = false) override;
  void draw(litehtml::uint_ptr hdc, int x, int y, const litehtml::position* clip) override;

 private:
  // The line as drawn and measured: tabs expanded, NUL-ended.
  std::string Shown(size_t line) const;
  void Measure();

  const std::string* m_text;
  std::vector<uint32_t> m_starts;   // where each line starts
  std::vector<int32_t> m_widths;    // each line's width in the last layout
  litehtml::uint_ptr m_measuredFont = 0;
  const void* m_measuredBy = nullptr;  // the fonts measured with (compared only)
  int32_t m_widest = 0;
  int32_t m_pitch = 1;
};

