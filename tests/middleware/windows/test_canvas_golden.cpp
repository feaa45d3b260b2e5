// The canvas's drawing against outside yardsticks, on RGB565 and 32-bit
// targets: axis-aligned lines, rectangles, borders and triangles equal
// ImageMagick's drawings without anti-aliasing pixel for pixel, and
// anti-aliased polygons and curves lie within a small tolerance of cairo's
// (python3-cairo). References are drawn at test time into the build folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "tests/middleware/windows/test_canvas_util.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

using namespace canvas_test;

// Two parameterised tests paint small pictures through mwCanvas and compare them with pictures
// another program draws from the same geometry. The exact test walks a table of cases, each
// pairing a paint callback with convert arguments, and demands equal pixels. The tolerant test
// sends point lists to a cairo script and compares grey levels, since two anti-aliasing
// rasterisers never agree exactly. Each picture gets a fresh image, while one canvas serves a
// whole test, and pixels are read only after EndPaint.
constexpr int kW = 24, kH = 16;

// Colour words (red in the low byte) and the same colours as ImageMagick
// writes them.
constexpr mwColor kOrange = 0x20a0e0;  // #e0a020
constexpr mwColor kBlue = 0xc04010;    // #1040c0
constexpr mwColor kGreen = 0x30b040;   // #40b030

// Prints the lowest byte first because that is red: 0x20a0e0 gives e0, a0, 20 and so "#e0a020".
// Seven characters and the terminator fill the buffer exactly.
std::string Hex(mwColor c) {
  char b[8];
  std::snprintf(b, sizeof b, "#%02x%02x%02x", c & 0xff, (c >> 8) & 0xff, (c >> 16) & 0xff);
  return b;
}
// The trailing space lets these fragments be joined with +. In convert a setting holds for later
// draws until another replaces it, so one Stroke can serve several Draw calls.
std::string Stroke(mwColor c, int width = 1) {
  return "-fill none -stroke '" + Hex(c) + "' -strokewidth " + std::to_string(width) + " ";
}
std::string Fill(mwColor c) { return "-stroke none -fill '" + Hex(c) + "' "; }
std::string Draw(const std::string& primitive) { return "-draw '" + primitive + "' "; }

// Both halves must describe the same picture; changing coordinates or colours in one means
// changing the other.
struct GoldenCase {
  const char* name;
  std::function<void(mwCanvas*)> paint;
  std::string reference;  // convert's drawing arguments
};

// A failed ASSERT here leaves only this helper, not the calling test, so painting goes on after
// the failure is recorded.
void SetPen(mwCanvas* c, mwColor colour, uint16_t width) {
  const mwPen pen = {colour, width};
  ASSERT_EQ(c->SetPen(&pen, nullptr), FW_PORT_OK);
}
void SetBrush(mwCanvas* c, mwColor colour) { ASSERT_EQ(c->SetBrushColor(&colour, nullptr), FW_PORT_OK); }
void Line(mwCanvas* c, int x1, int y1, int x2, int y2) {
  const fwPoint a(x1, y1), b(x2, y2);
  EXPECT_EQ(c->DrawLine(&a, &b), MW_OK);
}

// The border of DrawBorder as ImageMagick draws it: solid sides are filled
// side rectangles, edge styles one-pixel lines along the side's top and
// left edges (both ends drawn).
std::string BorderReference(const mwBorderSide* sides, const fwRect& o) {
  // Order is left, top, right, bottom, and the rectangles overlap at the corners. Since they are
  // drawn in this order, a later side covers an earlier one there, with bottom last.
  const fwRect rects[4] = {{o.left, o.top, o.left + sides[0].width, o.bottom},
                           {o.left, o.top, o.right, o.top + sides[1].width},
                           {o.right - sides[2].width, o.top, o.right, o.bottom},
                           {o.left, o.bottom - sides[3].width, o.right, o.bottom}};
  std::string out;
  char b[96];
  for (int i = 0; i < 4; ++i) {
    const mwBorderSide& s = sides[i];
    const fwRect& r = rects[i];
    if (s.style == MW_BORDER_NONE) continue;
    if (s.style == MW_BORDER_EDGE || s.style == MW_BORDER_CENTRED) {
      // Half the side's width, rounded down, moves a centred line inwards; a width of 1 gives 0,
      // the same place as an edge line.
      const int shift = s.style == MW_BORDER_CENTRED ? s.width >> 1 : 0;
      // Not an alternative to the height test below: a side with both extents gets both lines. The
      // left side of kEdges in (2,2,20,13) is (2,2,3,13), which yields a line from 2,2 to 3,2 and
      // one from 2,2 to 2,13.
      if (r.Width() > 0) {
        std::snprintf(b, sizeof b, "line %d,%d %d,%d", r.left, r.top + shift, r.right, r.top + shift);
        out += Stroke(s.color) + Draw(b);
      }
      if (r.Height() > 0) {
        std::snprintf(b, sizeof b, "line %d,%d %d,%d", r.left + shift, r.top, r.left + shift, r.bottom);
        out += Stroke(s.color) + Draw(b);
      }
    } else if (s.width > 0) {
      // ImageMagick fills both corner pixels it is given, while the rectangle's right and bottom
      // lie outside, hence the minus one.
      std::snprintf(b, sizeof b, "rectangle %d,%d %d,%d", r.left, r.top, r.right - 1, r.bottom - 1);
      out += Fill(s.color) + Draw(b);
    }
  }
  return out;
}

const mwBorderSide kSolid[4] = {{kOrange, 2, 1}, {kBlue, 1, 1}, {kGreen, 3, 1}, {kOrange, 2, 1}};
// The last side keeps a colour and a width although its style suppresses it, so the case shows
// that style alone decides.
const mwBorderSide kEdges[4] = {{kOrange, 1, MW_BORDER_EDGE}, {kBlue, 1, MW_BORDER_CENTRED},
                                {kGreen, 1, MW_BORDER_EDGE}, {kBlue, 1, MW_BORDER_NONE}};

const std::vector<GoldenCase>& Cases() {
  // Built once on the first call and shared by both pixel formats, so the callbacks must not keep
  // state between runs.
  static const std::vector<GoldenCase> cases = {
      {"horizontal, vertical and backward lines",
       [](mwCanvas* c) {
         SetPen(c, kOrange, 1);
         Line(c, 2, 3, 12, 3);
         Line(c, 5, 1, 5, 11);
         Line(c, 20, 8, 3, 8);
         Line(c, 18, 14, 18, 2);
       },
       Stroke(kOrange) + Draw("line 2,3 12,3") + Draw("line 5,1 5,11") + Draw("line 20,8 3,8") +
           Draw("line 18,14 18,2")},
      {"outline of one pixel",
       [](mwCanvas* c) {
         SetPen(c, kBlue, 1);
         // Unlike a fill, an outline includes its right column 13 and bottom row 9, so the
         // reference uses the same corners without subtracting one.
         const fwRect r(2, 2, 13, 9);
         EXPECT_EQ(c->DrawRect(&r), MW_OK);
       },
       Stroke(kBlue) + Draw("rectangle 2,2 13,9")},
      {"outline of three pixels",
       [](mwCanvas* c) {
         SetPen(c, kGreen, 3);
         const fwRect r(3, 3, 14, 11);
         EXPECT_EQ(c->DrawRect(&r), MW_OK);
       },
       Stroke(kGreen, 3) + Draw("rectangle 3,3 14,11")},
      {"filled rectangles, right and bottom edges outside",
       [](mwCanvas* c) {
         SetBrush(c, kOrange);
         // The two overlap in columns 9 to 10 and rows 6 to 8, where the blue one painted second
         // must win.
         const fwRect a(2, 3, 11, 9), b(9, 6, 20, 14);
         EXPECT_EQ(c->FillRect(&a), MW_OK);
         SetBrush(c, kBlue);
         EXPECT_EQ(c->FillRect(&b), MW_OK);
       },
       Fill(kOrange) + Draw("rectangle 2,3 10,8") + Fill(kBlue) + Draw("rectangle 9,6 19,13")},
      {"degenerate rectangles draw a point or a line",
       [](mwCanvas* c) {
         SetPen(c, kGreen, 1);
         // The single point uses Fill in the reference because ImageMagick colours a point with
         // the fill colour, not the stroke.
         const fwRect point(4, 4, 4, 4), across(2, 7, 15, 7), down(18, 2, 18, 12);
         EXPECT_EQ(c->DrawRect(&point), MW_OK);
         EXPECT_EQ(c->DrawRect(&across), MW_OK);
         EXPECT_EQ(c->DrawRect(&down), MW_OK);
         SetBrush(c, kBlue);
         // With no height the expected result includes the end column 12, whereas an ordinary fill
         // stops before its right edge.
         const fwRect thin(3, 12, 12, 12);
         EXPECT_EQ(c->FillRect(&thin), MW_OK) << "a flat fill is a line in the brush colour";
       },
       Fill(kGreen) + Draw("point 4,4") + Stroke(kGreen) + Draw("line 2,7 15,7") + Draw("line 18,2 18,12") + Stroke(kBlue) +
           Draw("line 3,12 12,12")},
      {"solid border sides",
       [](mwCanvas* c) {
         const fwRect outer(2, 2, 21, 14);
         fwRect inner;
         EXPECT_EQ(c->DrawBorder(&kSolid[0], &kSolid[1], &kSolid[2], &kSolid[3], &outer, &inner), MW_OK);
         // The outer rectangle less each side's width: 2+2, 2+1, 21-3 and 14-2.
         EXPECT_EQ(inner, fwRect(4, 3, 18, 12));
       },
       BorderReference(kSolid, fwRect(2, 2, 21, 14))},
      {"edge and centred border lines, a side of style 2 left out",
       [](mwCanvas* c) {
         const fwRect outer(2, 2, 20, 13);
         EXPECT_EQ(c->DrawBorder(&kEdges[0], &kEdges[1], &kEdges[2], &kEdges[3], &outer, nullptr), MW_OK);
       },
       BorderReference(kEdges, fwRect(2, 2, 20, 13))},
      {"only the left side: all four sides take it",
       [](mwCanvas* c) {
         const fwRect outer(1, 1, 22, 15);
         EXPECT_EQ(c->DrawBorder(&kSolid[2], nullptr, nullptr, nullptr, &outer, nullptr), MW_OK);
       },
       [] {
         // The lambda is called on the spot, so the case stores the finished argument string.
         const mwBorderSide all[4] = {kSolid[2], kSolid[2], kSolid[2], kSolid[2]};
         return BorderReference(all, fwRect(1, 1, 22, 15));
       }()},
      {"triangles pointing up and down",
       [](mwCanvas* c) {
         SetBrush(c, kBlue);
         const fwPoint up(1, 1), down(12, 2);
         EXPECT_EQ(c->DrawTriangle(&up, 0, 5, 1), MW_OK);
         EXPECT_EQ(c->DrawTriangle(&down, 0, 4, 2), MW_OK);
       },
       // Up: apex (6, 1), base row 5 from 2 to 10. Down: rows 3..6, the
       // widest (13..19) first, apex (16, 6).
       Fill(kBlue) + "-stroke '" + Hex(kBlue) + "' " + Draw("polygon 6,1 2,5 10,5") +
           Draw("polygon 13,3 19,3 16,6")},
  };
  return cases;
}

class CanvasGolden : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(CanvasGolden, AxisAlignedShapesEqualImageMagick) {
  const int bpp = GetParam();
  mwCanvas* canvas = NewCanvas();
  ASSERT_NE(canvas, nullptr);
  for (const GoldenCase& gc : Cases()) {
    SCOPED_TRACE(gc.name);
    gxImage* image = NewImage(kW, kH, bpp);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(canvas->BeginPaintSurface(image), GX_OK);
    gc.paint(canvas);
    EXPECT_TRUE(canvas->Drawn());
    canvas->EndPaint();
    std::vector<uint32_t> want;
    ASSERT_TRUE(Convert(kW, kH, gc.reference, &want)) << "convert " << gc.reference;
    const std::vector<uint32_t> got = Pixels(image);
    int wrong = 0;
    std::string map;
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        // The reference is reduced to 565 for the 16-bit target, so colour precision that format
        // cannot hold is not counted as an error.
        const uint32_t w = bpp == 16 ? As565(want[size_t(y) * kW + x]) : want[size_t(y) * kW + x];
        const uint32_t g = got[size_t(y) * kW + x];
        const bool ok = w == g;
        wrong += !ok;
        // In the map a dot is matching white and # matching colour; x also covers ink where the
        // reference is white.
        map += ok ? (g == 0xffffff ? '.' : '#') : (g == 0xffffff ? 'm' : 'x');
      }
      map += '\n';
    }
    EXPECT_EQ(wrong, 0) << "x: wrong colour, m: missing\n" << map;
    image->Release();
  }
  canvas->Release();
}

// Anti-aliased polygons and curves beside cairo's rendering of the same
// outlines (even-odd free, convex shapes): every pixel within a tolerance,
// and the covered area nearly the same.
TEST_P(CanvasGolden, AntiAliasedPolygonsAndCurvesAreCloseToCairo) {
  const int bpp = GetParam();
  struct Shape {
    const char* kind;  // fill, stroke, quad, cubic
    std::vector<fwPoint> points;
  };
  // Control points may lie outside the image while the curve stays inside: the quadratic with
  // middle point y -6 peaks at y 14/4 - 6/2 + 14/4 = 4.
  const std::vector<Shape> shapes = {
      {"fill", {{3, 2}, {21, 5}, {14, 14}, {2, 11}}},
      {"fill", {{12, 1}, {22, 14}, {1, 14}}},
      {"stroke", {{2, 2}, {20, 4}, {11, 13}}},
      {"quad", {{2, 14}, {12, -6}, {22, 14}}},
      {"cubic", {{1, 8}, {8, -4}, {15, 20}, {22, 8}}},
  };
  mwCanvas* canvas = NewCanvas();
  ASSERT_NE(canvas, nullptr);
  for (const Shape& s : shapes) {
    SCOPED_TRACE(s.kind);
    gxImage* image = NewImage(kW, kH, bpp);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(canvas->BeginPaintSurface(image), GX_OK);
    // Black ink on white keeps every pixel grey, which lets one colour byte stand for the whole
    // pixel below.
    SetPen(canvas, 0x000000, 1);
    SetBrush(canvas, 0x000000);
    const std::string kind = s.kind;
    const int32_t n = int32_t(s.points.size());
    // Starting from failure makes a kind that matches no branch fail the check.
    fwResult r = MW_FAIL;
    if (kind == "fill") r = canvas->FillPolygon(s.points.data(), n);
    if (kind == "stroke") r = canvas->DrawPolygon(s.points.data(), n);
    // Both curve kinds share this call; only the number of points, three or four, differs.
    if (kind == "quad" || kind == "cubic") r = canvas->DrawCurve(s.points.data(), n);
    EXPECT_EQ(r, MW_OK);
    canvas->EndPaint();
    // The script reads kind, size, then coordinate pairs, for example "fill 24 16 3 2 21 5 14 14 2
    // 11".
    std::string job = kind + " " + std::to_string(kW) + " " + std::to_string(kH);
    for (const fwPoint& p : s.points) job += " " + std::to_string(p.x) + " " + std::to_string(p.y);
    const std::vector<std::string> lines = Python("test_canvas_cairo.py", job + "\n");
    // Must stop here on a short reply, since the loop below indexes one line per row.
    ASSERT_EQ(lines.size(), size_t(kH)) << "python3-cairo missing?";
    std::vector<int> got(size_t(kW) * kH), want(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y) {
      std::istringstream row(lines[size_t(y)]);
      for (int x = 0; x < kW; ++x) {
        row >> want[size_t(y) * kW + x];  // grey 0-255
        got[size_t(y) * kW + x] = int(Pixel(image, x, y) & 0xff);
      }
    }
    // Fills compare pixel by pixel; the rasteriser's hairlines share their
    // ink between neighbours differently from cairo's one-pixel strokes, so
    // strokes compare the ink of every 3x3 neighbourhood (a stroke out of
    // place by a pixel differs there by about 500, a hairline's lighter
    // diagonal by up to 350), and their total ink within a fifth.
    const int radius = kind == "fill" ? 0 : 1;
    int worst = 0;
    double inkGot = 0, inkWant = 0;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        int g = 0, w = 0;
        for (int dy = -radius; dy <= radius; ++dy)
          for (int dx = -radius; dx <= radius; ++dx) {
            const int xx = x + dx, yy = y + dy;
            // Neighbours beyond the border are skipped for both pictures alike, so the sums stay
            // comparable.
            if (xx < 0 || yy < 0 || xx >= kW || yy >= kH) continue;
            // Ink is the distance from white: 255 for black, 0 for untouched paper.
            g += 255 - got[size_t(yy) * kW + xx];
            w += 255 - want[size_t(yy) * kW + xx];
          }
        worst = std::max(worst, std::abs(g - w));
        // Totals take the centre pixel only, so each pixel counts once rather than up to nine
        // times.
        inkGot += 255 - got[size_t(y) * kW + x];
        inkWant += 255 - want[size_t(y) * kW + x];
      }
    EXPECT_LE(worst, radius ? 360 : 48) << "the ink of a pixel or a neighbourhood";
    // The extra 255 allows one full black pixel on top of the percentage, which matters when
    // little ink is drawn.
    EXPECT_NEAR(inkGot, inkWant, inkWant * (radius ? 0.2 : 0.08) + 255) << "the covered area";
    // Without this, two blank pictures would pass both comparisons.
    EXPECT_GT(inkWant, 255 * 3) << "the reference drew something";
    image->Release();
  }
  canvas->Release();
}

// Runs both tests once per depth. Any value other than 16 is labelled ARGB8888, so a further depth
// needs its own name.
INSTANTIATE_TEST_SUITE_P(Targets, CanvasGolden, ::testing::Values(16, 32),
                         [](const ::testing::TestParamInfo<int>& i) { return i.param == 16 ? "RGB565" : "ARGB8888"; });

}  // namespace
}  // namespace wintest
