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

bool cvImageCanvas::Make(int32_t w, int32_t h) {
  Drop();
  if (w < 1 || h < 1) return false;
  image = cv_CreateLibraryObject(CLSID_IMAGE);
  canvas = static_cast<cvICanvas*>(cv_CreateLibraryObject(CLSID_CANVAS));
  const fwRect rect(0, 0, w, h);
  fwSize size;
  if (!image || !canvas || fw_Failed(canvas->AttachImage(image, CV_IMAGE_OFFSCREEN, &rect, &size)) ||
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


cvIFont* cvPainter::Font(const cvFontStyle& style, int32_t px) {
  px = std::clamp<int32_t>(px, 1, 1024);
  const auto key = std::make_pair(style.Key(), px);
  auto it = m_fonts.find(key);
  if (it != m_fonts.end()) return it->second;
  auto* font = static_cast<cvIFont*>(cv_CreateLibraryObject(CLSID_FONT));
  if (!font) return nullptr;
  cvFontDesc desc;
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

cvICanvas* cvPainter::MeasuringCanvas() {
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

void cvPainter::Paint(cvICanvas* canvas, const cvPage& page, const cvLayout& layout, float scale,
                      cvColor background, const fwRect& area, int32_t x, int32_t y,
                      const std::vector<cvTextMark>* marks) {
  if (!canvas || area.right <= area.left || area.bottom <= area.top) return;
  const fwRect dest(x, y, x + (area.right - area.left), y + (area.bottom - area.top));
  if (fw_Failed(canvas->SetClipRect(&dest))) return;
  cvColor old = 0;
  canvas->SetBrushColor(&background, &old);
  canvas->FillRect(&dest);
  canvas->SetBrushColor(&old, nullptr);
  cvICanvasText* text = cvDocument::TextTable(canvas);
  const auto toDest = [&](double left, double top, double right, double bottom) {
    return fwRect(int32_t(std::floor(left * scale)) - area.left + x, int32_t(std::floor(top * scale)) - area.top + y,
                  int32_t(std::ceil(right * scale)) - area.left + x,
                  int32_t(std::ceil(bottom * scale)) - area.top + y);
  };
  // Marked text gets its background first, measured word by word as laid
  // out.
  if (marks && !marks->empty()) {
    const cvColor markColour = kMarkColour;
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
  // The fields' contents: what each shows, inside its box.
  canvas->SetClipRect(&dest);
  cvIFont* font = text ? Font(cvFontStyle(), int32_t(std::lround(double(cvLayout::kFieldFontPx) * scale))) : nullptr;
  if (font) {
    cvPen pen = {kTextColour, 1}, oldPen = {0, 1};
    canvas->SetPen(&pen, &oldPen);
    for (const cvRun& run : layout.runs) {
      if (!run.field) continue;
      if (run.mark == 1 || run.mark == 2) {
        // A checked box or chosen radio button: a dark square inside its frame.
        const int32_t inset = run.mark == 1 ? 3 : 4;
        const fwRect m = toDest(run.x + inset, run.y + inset, run.x + run.width - inset, run.y + run.height - inset);
        const fwRect clip(std::max(m.left, dest.left), std::max(m.top, dest.top), std::min(m.right, dest.right),
                          std::min(m.bottom, dest.bottom));
        if (clip.right > clip.left && clip.bottom > clip.top) {
          cvColor markColour = kTextColour, oldBrush = 0;
          canvas->SetClipRect(&clip);
          canvas->SetBrushColor(&markColour, &oldBrush);
          canvas->FillRect(&m);
          canvas->SetBrushColor(&oldBrush, nullptr);
        }
        continue;
      }
      int32_t arrow = 0;
      if (run.mark == 3) {
        // A select list's arrow at its right.
        arrow = cvLayout::kFieldFontPx;
        static const char16_t kArrow[] = u"\u25BE";
        fwRect a = toDest(run.x + run.width - cvLayout::kFieldPad - arrow, run.y,
                          run.x + run.width - cvLayout::kFieldPad, run.y + run.height);
        const int32_t line = int32_t(std::ceil(double(cvLayout::kFieldFontPx) * 1.2 * scale));
        a.top += std::max(0, (a.bottom - a.top - line) / 2);
        const fwRect clip(std::max(a.left, dest.left), std::max(a.top, dest.top), std::min(a.right, dest.right),
                          std::min(a.bottom, dest.bottom));
        if (clip.right > clip.left && clip.bottom > clip.top) {
          canvas->SetClipRect(&clip);
          text->DrawWideText(font, kArrow, 0, 1, &a, CV_TEXT_KEEP, 0);
        }
      }
      if (run.text.empty()) continue;
      fwRect r = toDest(run.x + cvLayout::kFieldPad, run.y, run.x + run.width - cvLayout::kFieldPad - arrow,
                        run.y + run.height);
      if (r.bottom <= dest.top || r.top >= dest.bottom || r.right <= dest.left || r.left >= dest.right) continue;
      // The text sits in the middle of the box.
      const int32_t line = int32_t(std::ceil(double(cvLayout::kFieldFontPx) * 1.2 * scale));
      r.top += std::max(0, (r.bottom - r.top - line) / 2);
      const fwRect clip(std::max(r.left, dest.left), std::max(r.top, dest.top), std::min(r.right, dest.right),
                        std::min(r.bottom, dest.bottom));
      canvas->SetClipRect(&clip);
      text->DrawWideText(font, run.text.data(), 0, int32_t(run.text.size()), &r, CV_TEXT_KEEP, 0);
    }
    canvas->SetPen(&oldPen, nullptr);
  }
  canvas->ResetClipRect();
}
