// The stand-in core's fonts, measuring and painting through the library's
// canvas.
#include "standins/core/cvPainter.h"

#include <algorithm>
#include <cmath>

#include "framework/ids/mwClassIds.h"
#include "standins/core/cvAutomation.h"

namespace {

// The middleware's component entry (class block 0x1000).
constexpr int kMiddlewareEntry = int(MW_CLASS_BLOCK >> 12);

}  // namespace

IBase* cv_CreateComponentObject(int entry, uint32_t classId) {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* component = cm ? cm->Entry(entry) : nullptr;
  IBase* object = nullptr;
  if (component) component->CreateObject(classId, &object);
  return object;
}

IBase* cv_CreateLibraryObject(uint32_t classId) { return cv_CreateComponentObject(kMiddlewareEntry, classId); }

// The form controls' figures as the library's controls draw themselves,
// in the colours of the library's default look.
namespace {

// Check box colours: background, mark strokes (two passes), outline, inner
// shadow, the outline and background when disabled, the box's fill.
constexpr mwColor kBoxBackground = 0xFFFFFF, kBoxStroke1 = 0xC65900, kBoxStroke2 = 0x793600,
                  kBoxOutline = 0xFFDDDD, kBoxShadow = 0xFFEFDD, kBoxDisabledLine = 0xC6C6C6,
                  kBoxDisabledBack = 0xEDEDED, kBoxFill = 0xFFFFFF;
// Radio button colours: background, dot, ring, the ring's inner shade, the
// disc inside the ring, the dot's outline, the ring when disabled.
constexpr mwColor kRadioBackground = 0xFFFFFF, kRadioDot = 0xC65900, kRadioRing = 0xFFDDDD,
                  kRadioShade = 0xFFEFDD, kRadioDisc = 0xFFFFFF, kRadioDotOutline = 0x0C0C0C,
                  kRadioDisabledRing = 0xC0C0C0;

// Pixels of one colour on a canvas, positions inclusive at both ends.
struct Plotter {
  ICanvas* canvas;
  mwColor old = 0;  // the brush before the first colour, given back at the end
  bool saved = false;
  explicit Plotter(ICanvas* c) : canvas(c) {}
  ~Plotter() {
    if (saved) canvas->SetBrushColor(&old, nullptr);
  }
  Plotter(const Plotter&) = delete;
  Plotter& operator=(const Plotter&) = delete;
  void Colour(mwColor c) {
    canvas->SetBrushColor(&c, saved ? nullptr : &old);
    saved = true;
  }
  void Fill(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (r < l || b < t) return;
    const fwRect rect(l, t, r + 1, b + 1);
    canvas->FillRect(&rect);
  }
  // A line from one end to the other (straight, diagonal or any slope).
  void Line(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 || y1 == y2) {
      Fill(std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2));
      return;
    }
    const int32_t dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int32_t sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int32_t err = dx + dy;
    for (int guard = 0; guard < 100000; ++guard) {
      Fill(x1, y1, x1, y1);
      if (x1 == x2 && y1 == y2) break;
      const int32_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x1 += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y1 += sy;
      }
    }
  }
};

}  // namespace

void cv_DrawCheckBox(ICanvas* canvas, int32_t left, int32_t top, int32_t w, int32_t h, int32_t fontPx, bool on,
                     bool disabled) {
  if (!canvas || w < 1 || h < 1) return;
  Plotter p(canvas);
  // The square: the larger of the font less two and two thirds of the
  // height, in the middle of the box.
  const int32_t s = std::max(fontPx - 2 < 0 ? 1 : fontPx - 2, h * 2 / 3);
  const int32_t x0 = left + (w - s) / 2, y0 = top + (h - s) / 2;
  p.Colour(disabled ? kBoxDisabledBack : kBoxBackground);
  p.Fill(left, top, left + w - 1, top + h - 1);
  p.Colour(kBoxFill);
  p.Fill(x0 + 1, y0 + 1, x0 + s - 2, y0 + s - 2);
  p.Colour(disabled ? kBoxDisabledLine : kBoxOutline);
  p.Line(x0, y0 + 1, x0, y0 + s - 2);
  p.Line(x0 + 1, y0, x0 + s - 2, y0);
  p.Line(x0 + s - 1, y0 + 1, x0 + s - 1, y0 + s - 2);
  p.Line(x0 + 1, y0 + s - 1, x0 + s - 1, y0 + s - 1);
  p.Colour(disabled ? kBoxDisabledLine : kBoxShadow);
  p.Line(x0 + s - 2, y0 + 1, x0 + s - 2, y0 + s - 2);
  p.Line(x0 + 1, y0 + s - 2, x0 + s - 2, y0 + s - 2);
  if (on) {
    // The tick: a short stroke down to the vertex and a long one up from
    // it, drawn in passes each a pixel higher than the one before.
    const int32_t b = s / 15, t = std::max(1, (s - 12) / 6), seventh = s / 7;
    int32_t shortSide = seventh, longSide = 2 * s / 5;
    const int32_t e = s - 2 * b - 5;
    while (e > longSide + shortSide) {
      if (3 * shortSide > longSide) ++longSide;
      else ++shortSide;
    }
    int32_t px = left + seventh + (w - s) / 2 + b, py = top + (h - s) / 2 - s / 4 - shortSide - t + s;
    for (int pass = 0; pass < 2 * b + 3; ++pass) {
      p.Colour(pass < b + 1 ? kBoxStroke1 : kBoxStroke2);
      const int32_t vx = px + shortSide, vy = py + shortSide;
      p.Line(px, py, vx, vy);
      p.Line(vx + longSide, vy - longSide, vx, vy);
      --py;
    }
  }
}

void cv_DrawRadioButton(ICanvas* canvas, int32_t left, int32_t top, int32_t w, int32_t h, int32_t fontPx,
                        bool on, bool disabled) {
  if (!canvas || w < 1 || h < 1) return;
  Plotter p(canvas);
  // An octagon of side d in the middle of the box, its corners cut by a
  // third of d.
  const int32_t d = std::max(fontPx - 2 < 0 ? 1 : fontPx - 2, h / 2);
  const int32_t x0 = left + (w - d) / 2, y0 = top + (h - d) / 2, r = d / 3;
  const int32_t half = std::max(1, h / 2);
  p.Colour(kRadioBackground);
  p.Fill(left, top, left + w - 1, top + h - 1);
  p.Colour(kRadioDisc);
  p.Fill(x0 + r, y0, x0 + 2 * r, y0 + d - 1);
  for (int32_t i = 0; i < r; ++i) {
    p.Line(x0 + r - 1 - i, y0 + 1 + i, x0 + r - 1 - i, y0 + d - 2 - i);
    p.Line(x0 + 2 * r + 1 + i, y0 + 1 + i, x0 + 2 * r + 1 + i, y0 + d - 2 - i);
  }
  // The ring, thicker when the font makes the figure large for its box.
  const int32_t n = d / (3 * half) + 1;
  p.Colour(disabled ? kRadioDisabledRing : kRadioRing);
  for (int32_t i = 0; i < n; ++i) {
    const bool diagonals = i <= r - 2;
    p.Line(x0 + r, y0, x0 + 2 * r, y0);
    if (diagonals) p.Line(x0 + 2 * r + 1, y0 + 1, x0 + 3 * r - 1 - i, y0 + r - 1 - i);
    p.Line(x0 + 3 * r - i, y0 + r - i, x0 + 3 * r - i, y0 + 2 * r - i);
    if (diagonals) p.Line(x0 + 3 * r - 1 - i, y0 + 2 * r + 1 - i, x0 + 2 * r + 1, y0 + 3 * r - 1 - 2 * i);
    p.Line(x0 + 2 * r, y0 + 3 * r - 2 * i, x0 + r, y0 + 3 * r - 2 * i);
    if (diagonals) p.Line(x0 + r - 1, y0 + 3 * r - 1 - 2 * i, x0 + 1 + i, y0 + 2 * r + 1 - i);
    p.Line(x0 + i, y0 + 2 * r - i, x0 + i, y0 + r - i);
    if (diagonals) p.Line(x0 + 1 + i, y0 + r - 1 - i, x0 + r - 1, y0 + 1);
  }
  // The inner shade along the lower right.
  const int32_t c = n - 1;
  p.Colour(kRadioShade);
  for (int32_t i = 0; i < n; ++i) {
    p.Line(x0 + d - 2 - c - i, y0 + r, x0 + d - 2 - c - i, y0 + 2 * r);
    if (i <= r - 3) p.Line(x0 + d - 3 - c - i, y0 + 2 * r + 1, x0 + d - c - r, y0 + 3 * r - 2 - i);
    if (r <= d - c - r - 1) p.Line(x0 + d - c - r - 1, y0 + 3 * r - 1 - i, x0 + r, y0 + 3 * r - 1 - i);
  }
  if (on) {
    // The dot: a small octagon in the middle, outlined dark.
    const int32_t dd = d / 3, q = dd / 3;
    const int32_t l = x0 + (d - q) / 2, t = y0 + (d - dd) / 2, rr = l - 2 * q + dd - 1;
    p.Colour(kRadioDot);
    p.Fill(l, t, rr, t + dd - 1);
    for (int32_t j = 0; j < q; ++j) {
      p.Line(l - 1 - j, t + 1 + j, l - 1 - j, t + dd - 2 - j);
      p.Line(rr + 1 + j, t + 1 + j, rr + 1 + j, t + dd - 2 - j);
    }
    const int32_t m = dd / (3 * half) + 1;
    p.Colour(kRadioDotOutline);
    for (int32_t j = 0; j < m; ++j) {
      p.Line(l, t - 1 - j, rr, t - 1 - j);
      p.Line(rr + 1, t - j, rr + q + j, t + q - 1);
      p.Line(rr + q + 1 + j, t + q, rr + q + 1 + j, t + dd - q - 1);
      p.Line(rr + q + j, t + dd - q, rr + 1, t + dd - 1 + j);
      p.Line(rr, t + dd + j, l, t + dd + j);
      p.Line(l - 1, t + dd - 1 + j, l - q - j, t + dd - q);
      p.Line(l - q - 1 - j, t + dd - q - 1, l - q - 1 - j, t + q);
      p.Line(l - q - j, t + q - 1, l - 1, t - j);
    }
  }
}

namespace {

// The rows between a text area's top edge and its first line: its frame
// and padding.
constexpr int32_t kAreaTop = 3;

void DrawField(ICanvas* canvas, ICanvasText* text, IFont* font, const cvRun& run, const fwRect& box,
               int32_t fieldPx, float scale, bool disabled, bool area, const cvFieldCaret* caret) {
  const int32_t w = box.right - box.left, h = box.bottom - box.top;
  switch (run.mark) {
    case CV_MARK_BOX_ON:
    case CV_MARK_BOX_OFF:
      cv_DrawCheckBox(canvas, box.left, box.top, w, h, fieldPx, run.mark == CV_MARK_BOX_ON, disabled);
      return;
    case CV_MARK_RADIO_ON:
    case CV_MARK_RADIO_OFF:
      cv_DrawRadioButton(canvas, box.left, box.top, w, h, fieldPx, run.mark == CV_MARK_RADIO_ON, disabled);
      return;
    default:
      break;
  }
  if (!text || !font) return;
  const int32_t pad = int32_t(std::lround(double(cvLayout::kFieldPad) * scale));
  const int32_t line = int32_t(std::ceil(double(cvLayout::kFieldFontPx) * 1.2 * scale));
  int32_t arrow = 0;
  if (run.mark == CV_MARK_SELECT) {
    // A select list's drop arrow at its right: a triangle pointing down,
    // drawn row by row as the library's combo box draws its own.
    arrow = fieldPx;
    Plotter p(canvas);
    p.Colour(cvPainter::kTextColour);
    int32_t x1 = box.right - pad - arrow + std::max(1, arrow / 6), x2 = box.right - pad - std::max(1, arrow / 6);
    for (int32_t y = box.top + (box.bottom - box.top) / 2 - (x2 - x1) / 4; x2 >= x1; ++x1, --x2, ++y)
      p.Line(x1, y, x2, y);
  }
  if (run.text.empty() && !caret) return;
  // The text sits in the middle of the box, left of the arrow; a text
  // area's lines from its top.
  fwRect r(box.left + pad, box.top, box.right - pad - arrow, box.bottom);
  if (r.right <= r.left) return;
  if (area) r.top += int32_t(std::lround(double(kAreaTop) * scale));
  else r.top += std::max(0, (r.bottom - r.top - line) / 2);
  if (fw_Failed(canvas->SetClipRect(&r))) return;
  // The caret's place in the shown text (a password shows a star for each
  // character of its value).
  size_t caretAt = caret ? std::min(caret->offset, run.text.size()) : 0;
  if (caret && caret->stars) caretAt = std::min(cv_CharCount(caret->value, caret->offset), run.text.size());
  size_t begin = 0;
  for (int32_t row = 0;; ++row) {
    size_t end = run.lines ? run.text.find(u'\n', begin) : std::u16string::npos;
    if (end == std::u16string::npos) end = run.text.size();
    fwRect lineRect = r;
    lineRect.top = r.top + row * line;
    if (lineRect.top >= r.bottom) break;
    if (end > begin)
      text->DrawWideText(font, run.text.data(), int32_t(begin), int32_t(end - begin), &lineRect, MW_WS_KEEP, 0);
    if (caret && caretAt >= begin && caretAt <= end) {
      fwSize size;
      if (caretAt == begin || fw_Failed(text->MeasureWideText(font, run.text.data(), int32_t(begin),
                                                               int32_t(caretAt - begin), &size, MW_WS_KEEP, 0)))
        size.width = 0;
      const int32_t width = std::max(1, int32_t(std::lround(scale)));
      const fwRect bar(lineRect.left + size.width, lineRect.top, lineRect.left + size.width + width,
                       std::min(lineRect.top + line, r.bottom));
      Plotter p(canvas);
      p.Colour(cvPainter::kTextColour);
      p.Fill(bar.left, bar.top, bar.right - 1, bar.bottom - 1);
    }
    if (end >= run.text.size()) break;
    begin = end + 1;
  }
  canvas->ResetClipRect();
}

}  // namespace

bool cvImageCanvas::Make(int32_t w, int32_t h) {
  Drop();
  if (w < 1 || h < 1) return false;
  image = cv_CreateLibraryObject(CLSID_IMAGE);
  canvas = static_cast<ICanvas*>(cv_CreateLibraryObject(CLSID_CANVAS));
  const fwRect rect(0, 0, w, h);
  fwSize size;
  if (!image || !canvas || fw_Failed(canvas->AttachImage(image, GX_IMAGE_OFFSCREEN, &rect, &size)) ||
      fw_Failed(canvas->BeginPaintSurface(image))) {
    Drop();
    return false;
  }
  width = w;
  height = h;
  return true;
}

void cvImageCanvas::Drop() {
  if (canvas) {
    canvas->EndPaint();
    canvas->Release();
  }
  if (image) image->Release();
  canvas = nullptr;
  image = nullptr;
  width = height = 0;
}

const char* cvPainter::FaceName(const cvFontStyle& style) {
  switch (style.face) {
    case CV_FACE_SERIF: return "DejaVuSerif";
    case CV_FACE_MONO: return "DejaVuSansMono";
    default: return "DejaVuSans";
  }
}


IFont* cvPainter::Font(const cvFontStyle& style, int32_t px) {
  px = std::clamp<int32_t>(px, 1, 1024);
  const auto key = std::make_pair(style.Key(), px);
  auto it = m_fonts.find(key);
  if (it != m_fonts.end()) return it->second;
  auto* font = static_cast<IFont*>(cv_CreateLibraryObject(CLSID_FONT));
  if (!font) return nullptr;
  gxFontDesc desc;
  desc.size = px;
  desc.faceName = FaceName(style);
  desc.weight = style.bold ? 7 : 4;
  desc.italic = style.italic ? 1 : 0;
  desc.underline = style.underline ? 1 : 0;
  desc.strikeThrough = style.strike ? 1 : 0;
  if (fw_Failed(font->Create(&desc, 1))) {
    font->Release();
    return nullptr;
  }
  m_fonts[key] = font;
  return font;
}

ICanvas* cvPainter::MeasuringCanvas() {
  if (!m_measure.canvas && !m_measure.Make(1, 1)) return nullptr;
  return m_measure.canvas;
}

void cvPainter::Drop() {
  for (auto& f : m_fonts) f.second->Release();
  m_fonts.clear();
  m_measure.Drop();
}

bool cvPainter::Layout(const cvPage& page, int32_t width, cvLayout* out) {
  *out = cvLayout();
  if (!page.document || !MeasuringCanvas() || !page.document->Layout(width, this)) return false;
  cv_LayoutPage(page, out);
  return true;
}

void cvPainter::Paint(ICanvas* canvas, const cvPage& page, const cvLayout& layout, float scale,
                      mwColor background, const fwRect& area, int32_t x, int32_t y,
                      const std::vector<cvTextMark>* marks, const cvFieldCaret* caret) {
  if (!canvas || area.right <= area.left || area.bottom <= area.top) return;
  const fwRect dest(x, y, x + (area.right - area.left), y + (area.bottom - area.top));
  if (fw_Failed(canvas->SetClipRect(&dest))) return;
  mwColor old = 0;
  canvas->SetBrushColor(&background, &old);
  canvas->FillRect(&dest);
  canvas->SetBrushColor(&old, nullptr);
  ICanvasText* text = cvDocument::TextTable(canvas);
  const auto toDest = [&](double left, double top, double right, double bottom) {
    return fwRect(int32_t(std::floor(left * scale)) - area.left + x, int32_t(std::floor(top * scale)) - area.top + y,
                  int32_t(std::ceil(right * scale)) - area.left + x,
                  int32_t(std::ceil(bottom * scale)) - area.top + y);
  };
  // Marked text gets its background first, measured word by word as laid
  // out.
  if (marks && !marks->empty()) {
    const mwColor markColour = kMarkColour;
    canvas->SetBrushColor(&markColour, &old);
    for (const cvTextMark& mark : *marks) {
      if (mark.run < 0 || size_t(mark.run) >= layout.runs.size()) continue;
      const cvRun& run = layout.runs[size_t(mark.run)];
      if (mark.length == 0 || mark.offset > run.text.size() || mark.length > run.text.size() - mark.offset) continue;
      int32_t left = 0, right = 0;
      if (!layout.TextSpan(run, mark.offset, mark.length, &left, &right)) continue;
      const fwRect r = toDest(left, run.y, right, run.y + run.height);
      canvas->FillRect(&r);
    }
    canvas->SetBrushColor(&old, nullptr);
  }
  canvas->ResetClipRect();
  if (page.document) page.document->Draw(canvas, this, scale, area, x, y);
  // The fields' contents: what each shows, inside its box. Each box is a
  // clip of its own, popped again before the next one (the canvas narrows
  // every clip pushed to the one below it).
  const bool clipped = !fw_Failed(canvas->SetClipRect(&dest));
  const int32_t fieldPx = int32_t(std::lround(double(cvLayout::kFieldFontPx) * scale));
  IFont* font = text ? Font(cvFontStyle(), fieldPx) : nullptr;
  mwPen pen = {kTextColour, 1}, oldPen = {0, 1};
  canvas->SetPen(&pen, &oldPen);
  for (const cvRun& run : layout.runs) {
    if (!run.field) continue;
    const fwRect box = toDest(run.x, run.y, run.x + run.width, run.y + run.height);
    if (box.bottom <= dest.top || box.top >= dest.bottom || box.right <= dest.left || box.left >= dest.right)
      continue;
    const size_t element = size_t(run.field - 1);
    const bool disabled = element < page.elements.size() && page.elements[element].Find("disabled");
    const bool area = element < page.elements.size() && cv_FieldKind(page.elements[element]) == CV_FIELD_AREA;
    if (fw_Failed(canvas->SetClipRect(&box))) continue;
    const bool caretHere = caret && caret->field >= 0 && run.field == caret->field + 1;
    DrawField(canvas, text, font, run, box, fieldPx, scale, disabled, area, caretHere ? caret : nullptr);
    canvas->ResetClipRect();
  }
  canvas->SetPen(&oldPen, nullptr);
  if (clipped) canvas->ResetClipRect();
}



