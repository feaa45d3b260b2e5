// The stand-in core's drawing: the fonts of a view (class 4109, the device's
// DejaVu faces at the pixel sizes it paints), the measuring of its layouts,
// and the painting of a page rectangle into a canvas of the library (class
// 4106) that is painting. Objects of the library are made through its component
// manager and called through their tables (framework/engine: mwWindowTables.h,
// gxGraphicsTables.h).
// UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/engine/gxGraphicsTables.h"
#include "framework/engine/mwWindowTables.h"
#include "framework/fwRect.h"
#include "standins/core/cvDocument.h"
#include "standins/core/cvLayout.h"

// An object of the middleware's class factory (window, canvas, font, image),
// one reference; null when the library has none.
IBase* cv_CreateLibraryObject(uint32_t classId);
// An object of the component at an entry of the component manager (the
// class block's number), one reference; null when there is none.
IBase* cv_CreateComponentObject(int entry, uint32_t classId);

// A canvas bound to a new image of that size (pixels of its own), painting:
// what the surface renders into and the painter measures with. Null when
// the library cannot make one.
struct cvImageCanvas {
  IBase* image = nullptr;
  ICanvas* canvas = nullptr;
  int32_t width = 0;
  int32_t height = 0;

  bool Make(int32_t w, int32_t h);
  void Drop();
  // Forgets the objects without calling them (their library is gone).
  void Forget() {
    image = nullptr;
    canvas = nullptr;
  }
  ~cvImageCanvas() { Drop(); }
};

// A page's check box and radio button as the library's controls of those
// kinds draw themselves, in a box of w by h pixels at (left, top) on a
// painting canvas, for fields whose text is fontPx pixels: a square with a
// tick when `on`, an octagonal ring with a dot when `on`; the whole box is
// filled with the control's background first.
void cv_DrawCheckBox(ICanvas* canvas, int32_t left, int32_t top, int32_t w, int32_t h, int32_t fontPx, bool on,
                     bool disabled);
void cv_DrawRadioButton(ICanvas* canvas, int32_t left, int32_t top, int32_t w, int32_t h, int32_t fontPx,
                        bool on, bool disabled);

// A marked stretch of a laid-out run (a find match): `length` UTF-16 units
// of the run's text from `offset`.
struct cvTextMark {
  int32_t run = -1;
  size_t offset = 0;
  size_t length = 0;
};

// The caret of the field being edited: the field's element index and an
// offset in UTF-16 units of its value; for a field shown as stars, the value
// itself (the caret stands after as many stars as characters before it).
struct cvFieldCaret {
  int32_t field = -1;
  size_t offset = 0;
  bool stars = false;
  std::u16string value;
};

// The fonts of a view and its drawing of laid-out pages: the document draws
// what the page's styles ask for, the painter the page's background, the
// find marks and the contents of form fields.
class cvPainter final : public cvFontSource {
 public:
  static constexpr mwColor kTextColour = mw_Rgb(0, 0, 0);
  static constexpr mwColor kLinkColour = mw_Rgb(0, 0, 238);

  cvPainter() = default;
  ~cvPainter() override { Drop(); }
  cvPainter(const cvPainter&) = delete;
  cvPainter& operator=(const cvPainter&) = delete;

  // The device's face of a style (DejaVu Sans, Serif or Sans Mono).
  static const char* FaceName(const cvFontStyle& style);

  // Lays the page out at `width`; false when no font or canvas could be had
  // (the layout is then empty).
  bool Layout(const cvPage& page, int32_t width, cvLayout* out);

  // Paints the page rectangle `area` (positions at `scale`) of a layout of
  // the page into `canvas`, the rectangle's top-left at (x, y); nothing is
  // drawn outside that destination. The background fills it first.
  void Paint(ICanvas* canvas, const cvPage& page, const cvLayout& layout, float scale, mwColor background,
             const fwRect& area, int32_t x, int32_t y, const std::vector<cvTextMark>* marks = nullptr,
             const cvFieldCaret* caret = nullptr);
  // The colour behind marked text.
  static constexpr mwColor kMarkColour = mw_Rgb(255, 255, 0);

  // cvFontSource.
  IFont* Font(const cvFontStyle& style, int32_t px) override;
  ICanvas* MeasuringCanvas() override;

  // Lets go of the fonts and the measuring canvas (made again when needed).
  void Drop();
  // Lets go of the measuring canvas after a reading or a layout: it is made
  // for each, so that a view kept from one run of the library to the next
  // holds no canvas of the old run.
  void EndMeasuring() { m_measure.Drop(); }
  struct MeasuringScope {
    explicit MeasuringScope(cvPainter* painter) : painter(painter) {}
    ~MeasuringScope() { painter->EndMeasuring(); }
    MeasuringScope(const MeasuringScope&) = delete;
    MeasuringScope& operator=(const MeasuringScope&) = delete;
    cvPainter* painter;
  };
  // Forgets the fonts and the canvas without calling them (their library is
  // gone).
  void Abandon() {
    m_fonts.clear();
    m_measure.Forget();
  }

 private:
  std::map<std::pair<uint32_t, int32_t>, IFont*> m_fonts;  // (style, px): one reference each
  cvImageCanvas m_measure;
};
