// The stand-in core's fonts, measuring and painting through the library's
// canvas.
#include "platform/core/cvPainter.h"

#include <algorithm>
#include <cmath>

#include "framework/ids/mwClassIds.h"
#include "platform/core/cvAutomation.h"

namespace {

// The middleware's component entry (class block 0x1000).
constexpr int kMiddlewareEntry = int(MW_CLASS_BLOCK >> 12);

// Null when there is no canvas or it does not offer the text interface, so callers test the result
// before measuring or drawing.
cvICanvasText* TextTable(cvICanvas* canvas) {
  void* out = nullptr;
  if (!canvas || fw_Failed(canvas->QueryInterface(CV_IID_CANVAS_TEXT, &out))) return nullptr;
  return static_cast<cvICanvasText*>(out);
}

// Measures text for the layout and for marks through the canvas's text interface. LineHeight calls
// the font without a null check, so a measurer may only be built once a font has been obtained, as
// Layout and Paint do.
class CanvasMeasurer final : public cvMeasurer {
 public:
  CanvasMeasurer(cvICanvas* canvas, cvIFont* font) : m_text(TextTable(canvas)), m_font(font) {}
  int32_t Width(const char16_t* text, size_t length) override {
    fwSize size;
    if (!m_text || !length) return 0;
    // A failed measurement counts as zero width, the same answer as for empty text.
    if (fw_Failed(m_text->MeasureWideText(m_font, text, 0, int32_t(length), &size, CV_TEXT_KEEP, 0))) return 0;
    return size.width;
  }
  int32_t LineHeight() override {
    uint16_t ascent = 0, descent = 0;
    m_font->GetAscent(&ascent);
    m_font->GetDescent(&descent);
    return int32_t(ascent) + int32_t(descent);
  }
  // Layout asks this first, because without the text interface Width answers 0 for everything and
  // the page would be laid out with text that takes no room.
  bool ok() const { return m_text != nullptr; }

 private:
  cvICanvasText* m_text;
  cvIFont* m_font;
};

}  // namespace

IBase* cv_CreateLibraryObject(uint32_t classId) {
  fwComponentEntries* cm = cv_Manager();
  fwComponent* middleware = cm ? cm->Entry(kMiddlewareEntry) : nullptr;
  IBase* object = nullptr;
  if (middleware) middleware->CreateObject(classId, &object);
  return object;
}

bool cvImageCanvas::Make(int32_t w, int32_t h) {
  // Letting go of an earlier pair first means Make can be called again on the same object, and
  // that a refused size leaves it empty.
  Drop();
  if (w < 1 || h < 1) return false;
  image = cv_CreateLibraryObject(CLSID_IMAGE);
  canvas = static_cast<cvICanvas*>(cv_CreateLibraryObject(CLSID_CANVAS));
  const fwRect rect(0, 0, w, h);
  fwSize size;
  // The tests run left to right: both objects must exist before the image is attached, and it must
  // be attached before painting on it begins. A failure at any point drops whatever was made.
  if (!image || !canvas || fw_Failed(canvas->AttachImage(image, CV_IMAGE_OFFSCREEN, &rect, &size)) ||
      fw_Failed(canvas->BeginPaintSurface(image))) {
    Drop();
    return false;
  }
  // Set last, so a Make that fails leaves both at 0.
  width = w;
  height = h;
  return true;
}

void cvImageCanvas::Drop() {
  if (canvas) {
    // Painting ends before the canvas is released, and the canvas goes before the image it is
    // attached to.
    canvas->EndPaint();
    canvas->Release();
  }
  if (image) image->Release();
  // Cleared pointers make a second Drop harmless, which matters because Make, the painter's Drop
  // and the destructor all call it.
  canvas = nullptr;
  image = nullptr;
  width = height = 0;
}

cvIFont* cvPainter::Font(int32_t px) {
  // Clamping comes before the lookup, so out-of-range sizes share an entry: 0 is stored under 1,
  // and 250 under 199.
  px = std::clamp<int32_t>(px, 1, 199);
  auto it = m_fonts.find(px);
  if (it != m_fonts.end()) return it->second;
  auto* font = static_cast<cvIFont*>(cv_CreateLibraryObject(CLSID_FONT));
  if (!font) return nullptr;
  cvFontDesc desc;
  desc.size = px;
  desc.faceName = kFace;
  if (fw_Failed(font->Create(&desc, 1))) {
    // A font that could not be set up is released and not remembered, so the next call for that
    // size tries again.
    font->Release();
    return nullptr;
  }
  // The map keeps the one reference. The returned pointer is borrowed and is good only until Drop
  // or Abandon empties the map.
  m_fonts[px] = font;
  return font;
}

void cvPainter::Drop() {
  for (auto& f : m_fonts) f.second->Release();
  m_fonts.clear();
  m_measure.Drop();
}

bool cvPainter::Layout(const cvPage& page, int32_t width, int32_t fontPx, cvLayout* out) {
  *out = cvLayout();
  cvIFont* font = Font(fontPx);
  // One pixel is enough, since this canvas is only measured with and never drawn on here. It is
  // kept for later layouts.
  if (!font || (!m_measure.canvas && !m_measure.Make(1, 1))) return false;
  CanvasMeasurer measurer(m_measure.canvas, font);
  if (!measurer.ok()) return false;
  cv_LayoutPage(page, width, measurer, out);
  return true;
}

void cvPainter::Paint(cvICanvas* canvas, const cvLayout& layout, int32_t fontPx, float scale, cvColor background,
                      const fwRect& area, int32_t x, int32_t y, const std::vector<cvTextMark>* marks) {
  if (!canvas || area.right <= area.left || area.bottom <= area.top) return;
  // The destination has the size of the area, moved to (x, y): area (100, 200, 300, 260) at (10,
  // 20) gives (10, 20, 210, 80).
  const fwRect dest(x, y, x + (area.right - area.left), y + (area.bottom - area.top));
  // Runs that cross the edge are drawn whole and cut by this clip, so without it nothing may be
  // painted.
  if (fw_Failed(canvas->SetClipRect(&dest))) return;
  cvColor old = 0;
  canvas->SetBrushColor(&background, &old);
  canvas->FillRect(&dest);
  canvas->SetBrushColor(&old, nullptr);
  cvICanvasText* text = TextTable(canvas);
  // The text is drawn in a font of the scaled size: 16 pixels at a scale of 1.25 asks for a 20
  // pixel font.
  cvIFont* font = Font(int32_t(std::lround(double(fontPx) * scale)));
  // Marked text gets its background first, measured in the font it is drawn in.
  if (text && font && marks && !marks->empty()) {
    CanvasMeasurer measure(canvas, font);
    const double markHeight = double(layout.lineHeight) * scale;
    const cvColor markColour = kMarkColour;
    canvas->SetBrushColor(&markColour, &old);
    for (const cvTextMark& mark : *marks) {
      if (mark.run < 0 || size_t(mark.run) >= layout.runs.size()) continue;
      const cvRun& run = layout.runs[size_t(mark.run)];
      // Subtracting after the offset has been checked avoids a wrapping sum. In a run of 10 units,
      // offset 8 with length 3 is skipped because 3 is more than the 2 left.
      if (mark.length == 0 || mark.offset > run.text.size() || mark.length > run.text.size() - mark.offset) continue;
      // Only the run's position is multiplied by the scale. The widths are already measured in the
      // scaled font and must not be scaled again.
      const int32_t left = int32_t(std::floor(double(run.x) * scale)) + measure.Width(run.text.data(), mark.offset);
      const int32_t right = left + measure.Width(run.text.data() + mark.offset, mark.length);
      const int32_t top = int32_t(std::floor(double(run.y) * scale));
      const int32_t bottom = int32_t(std::ceil(double(run.y) * scale + markHeight));
      if (bottom <= area.top || top >= area.bottom || right <= area.left || left >= area.right) continue;
      const fwRect r(left - area.left + x, top - area.top + y, right - area.left + x, bottom - area.top + y);
      canvas->FillRect(&r);
    }
    canvas->SetBrushColor(&old, nullptr);
  }
  if (text && font) {
    const double lineHeight = double(layout.lineHeight) * scale;
    cvPen oldPen = {0, 1};
    // This value means that no pen has been set yet. The first SetPen then saves the canvas's pen
    // in oldPen, and later ones pass null so that the saved pen is not overwritten by one of ours.
    cvColor current = 0xFFFFFFFFu;
    for (const cvRun& run : layout.runs) {
      const int32_t top = int32_t(std::floor(double(run.y) * scale));
      const int32_t left = int32_t(std::floor(double(run.x) * scale));
      const int32_t bottom = int32_t(std::ceil(double(run.y) * scale + lineHeight));
      // The width was measured in the unscaled font, so a little slack is added for the scaled
      // one: width 100 at scale 1.5 gives 150 + 2 + 1 = 153.
      const int32_t right = left + int32_t(std::ceil(double(run.width) * scale)) + int32_t(std::ceil(scale)) + 1;
      if (bottom <= area.top || top >= area.bottom || right <= area.left || left >= area.right) continue;
      const cvColor colour = run.link ? kLinkColour : kTextColour;
      if (colour != current) {
        const cvPen pen = {colour, 1};
        canvas->SetPen(&pen, current == 0xFFFFFFFFu ? &oldPen : nullptr);
        current = colour;
      }
      fwRect r(left - area.left + x, top - area.top + y, right - area.left + x, bottom - area.top + y);
      if (run.field) {
        // A field: a grey frame around a white box, its text inside.
        const int32_t fieldRight = left + int32_t(std::ceil(double(run.width) * scale)) - area.left + x;
        // The frame ends at the scaled width itself, without the slack that r.right carries.
        const fwRect frame(r.left, r.top, fieldRight, r.bottom);
        const fwRect inner(frame.left + 1, frame.top + 1, frame.right - 1, frame.bottom - 1);
        cvColor previous = 0;
        canvas->SetBrushColor(&kFieldFrameColour, &previous);
        canvas->FillRect(&frame);
        canvas->SetBrushColor(&kFieldColour, nullptr);
        // A frame two pixels wide or high, or less, has no inside left once a pixel is taken from
        // each edge.
        if (inner.right > inner.left && inner.bottom > inner.top) canvas->FillRect(&inner);
        canvas->SetBrushColor(&previous, nullptr);
        r.left += int32_t(std::lround(double(cvLayout::kFieldPad) * scale));
        r.right = frame.right;
      }
      text->DrawWideText(font, run.text.data(), 0, int32_t(run.text.size()), &r, CV_TEXT_KEEP, 0);
    }
    // oldPen holds the canvas's pen only if a run was drawn, so it is put back only then.
    if (current != 0xFFFFFFFFu) canvas->SetPen(&oldPen, nullptr);
  }
  canvas->ResetClipRect();
}
