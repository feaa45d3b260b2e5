// The stand-in core's drawing: the fonts of a view (class 4109, DejaVu Sans
// at the pixel sizes it paints), the measuring of its layouts, and the
// painting of a page rectangle into a canvas of the library (class 4106)
// that is painting. Objects of the library are made through its component
// manager and called through their tables (platform/core/cvLibraryTables.h).
// UI thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/fwRect.h"
#include "platform/core/cvLayout.h"
#include "platform/core/cvLibraryTables.h"

// An object of the middleware's class factory (window, canvas, font, image),
// one reference; null when the library has none.
IBase* cv_CreateLibraryObject(uint32_t classId);

// A canvas bound to a new image of that size (pixels of its own), painting:
// what the surface renders into and the painter measures with. Null when
// the library cannot make one.
struct cvImageCanvas {
  IBase* image = nullptr;
  cvICanvas* canvas = nullptr;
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

// A marked stretch of a laid-out run (a find match): `length` UTF-16 units
// of the run's text from `offset`.
struct cvTextMark {
  int32_t run = -1;
  size_t offset = 0;
  size_t length = 0;
};

class cvPainter {
 public:
  static constexpr const char* kFace = "DejaVuSans";
  static constexpr cvColor kTextColour = cv_Rgb(0, 0, 0);
  static constexpr cvColor kLinkColour = cv_Rgb(0, 0, 238);
  static constexpr cvColor kFieldFrameColour = cv_Rgb(118, 118, 118);
  static constexpr cvColor kFieldColour = cv_Rgb(255, 255, 255);

  cvPainter() = default;
  ~cvPainter() { Drop(); }
  cvPainter(const cvPainter&) = delete;
  cvPainter& operator=(const cvPainter&) = delete;

  // Lays the page out in a font of `fontPx` pixels at `width`; false when no
  // font or canvas could be had (the layout is then empty).
  bool Layout(const cvPage& page, int32_t width, int32_t fontPx, cvLayout* out);

  // Paints the page rectangle `area` (positions at `scale`) of a layout made
  // in `fontPx` into `canvas`, the rectangle's top-left at (x, y); nothing
  // is drawn outside that destination. The background fills it first.
  void Paint(cvICanvas* canvas, const cvLayout& layout, int32_t fontPx, float scale, cvColor background,
             const fwRect& area, int32_t x, int32_t y, const std::vector<cvTextMark>* marks = nullptr);
  // The colour behind marked text.
  static constexpr cvColor kMarkColour = cv_Rgb(255, 255, 0);

  // Lets go of the fonts and the measuring canvas (made again when needed).
  void Drop();
  // Forgets the fonts and the canvas without calling them (their library is
  // gone).
  void Abandon() {
    m_fonts.clear();
    m_measure.Forget();
  }

 private:
  cvIFont* Font(int32_t px);

  std::map<int32_t, cvIFont*> m_fonts;  // one reference each
  cvImageCanvas m_measure;
};
