// Independent references for the scan-conversion and stroke tests, in
// doubles: paths flattened finely into polygons, the winding number at a
// point, the distance to a polyline and the exact area of a polygon inside
// a pixel.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/raster/geometry/gxPath.h"

namespace raster_reference {

struct Pt {
  double x, y;
};
typedef std::vector<Pt> Poly;

inline gxFixed Fx(double v) { return gxFixed(std::lround(v * 65536.0)); }
inline double Dbl(gxFixed v) { return v / 65536.0; }

inline void AddLine(Poly* p, double x, double y) { p->push_back({x, y}); }
inline void AddQuad(Poly* p, double cx, double cy, double x, double y, int steps) {
  const Pt a = p->back();
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    p->push_back({u * u * a.x + 2 * u * t * cx + t * t * x, u * u * a.y + 2 * u * t * cy + t * t * y});
  }
}
inline void AddCubic(Poly* p, double c1x, double c1y, double c2x, double c2y, double x, double y, int steps) {
  const Pt a = p->back();
  for (int i = 1; i <= steps; ++i) {
    const double t = double(i) / steps, u = 1 - t;
    const double k0 = u * u * u, k1 = 3 * u * u * t, k2 = 3 * u * t * t, k3 = t * t * t;
    p->push_back({k0 * a.x + k1 * c1x + k2 * c2x + k3 * x, k0 * a.y + k1 * c1y + k2 * c2y + k3 * y});
  }
}

// Every contour closed, curves cut into `steps` chords.
inline std::vector<Poly> Flatten(const gxPath& path, int steps) {
  std::vector<Poly> out;
  gxPath::Iter it(path, true);
  gxPoint p[4];
  for (uint8_t v; (v = it.Next(p)) != GX_VERB_DONE;) {
    if (v == GX_VERB_MOVE) {
      out.push_back(Poly{{Dbl(p[0].x), Dbl(p[0].y)}});
    } else if (v == GX_VERB_LINE) {
      AddLine(&out.back(), Dbl(p[1].x), Dbl(p[1].y));
    } else if (v == GX_VERB_QUAD) {
      AddQuad(&out.back(), Dbl(p[1].x), Dbl(p[1].y), Dbl(p[2].x), Dbl(p[2].y), steps);
    } else if (v == GX_VERB_CUBIC) {
      AddCubic(&out.back(), Dbl(p[1].x), Dbl(p[1].y), Dbl(p[2].x), Dbl(p[2].y), Dbl(p[3].x), Dbl(p[3].y), steps);
    }
  }
  return out;
}

// The winding number of the closed polygons at (x, y): edges crossing the
// row to the right of the point, +1 running downward, -1 upward.
inline int Winding(const std::vector<Poly>& contours, double x, double y) {
  int w = 0;
  for (const Poly& c : contours) {
    const size_t n = c.size();
    for (size_t i = 0; i < n; ++i) {
      const Pt& a = c[i];
      const Pt& b = c[(i + 1) % n];
      if ((a.y <= y) == (b.y <= y)) continue;
      const double t = (y - a.y) / (b.y - a.y);
      if (a.x + t * (b.x - a.x) > x) w += b.y > a.y ? 1 : -1;
    }
  }
  return w;
}

inline double DistanceToPolyline(const Poly& p, double x, double y) {
  double best = 1e300;
  for (size_t i = 0; i + 1 < p.size(); ++i) {
    const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y;
    const double len = dx * dx + dy * dy;
    double t = len > 0 ? ((x - p[i].x) * dx + (y - p[i].y) * dy) / len : 0;
    t = std::clamp(t, 0.0, 1.0);
    best = std::min(best, std::hypot(p[i].x + t * dx - x, p[i].y + t * dy - y));
  }
  if (p.size() == 1) best = std::hypot(p[0].x - x, p[0].y - y);
  return best;
}

// The area of a simple polygon inside the square [px, px+1) x [py, py+1)
// (Sutherland-Hodgman clipping, then the shoelace formula).
inline double AreaInPixel(const Poly& poly, int px, int py) {
  Poly cur = poly;
  auto clip = [&](auto inside, auto cut) {
    Poly out;
    for (size_t i = 0; i < cur.size(); ++i) {
      const Pt a = cur[i], b = cur[(i + 1) % cur.size()];
      const bool ia = inside(a), ib = inside(b);
      if (ia) out.push_back(a);
      if (ia != ib) out.push_back(cut(a, b));
    }
    cur.swap(out);
  };
  auto atX = [](double X) {
    return [X](Pt a, Pt b) { return Pt{X, a.y + (X - a.x) * (b.y - a.y) / (b.x - a.x)}; };
  };
  auto atY = [](double Y) {
    return [Y](Pt a, Pt b) { return Pt{a.x + (Y - a.y) * (b.x - a.x) / (b.y - a.y), Y}; };
  };
  clip([&](Pt p) { return p.x >= px; }, atX(px));
  if (!cur.empty()) clip([&](Pt p) { return p.x <= px + 1; }, atX(px + 1));
  if (!cur.empty()) clip([&](Pt p) { return p.y >= py; }, atY(py));
  if (!cur.empty()) clip([&](Pt p) { return p.y <= py + 1; }, atY(py + 1));
  double a = 0;
  for (size_t i = 0; i < cur.size(); ++i) {
    const Pt& p = cur[i];
    const Pt& q = cur[(i + 1) % cur.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::fabs(a) / 2;
}

}  // namespace raster_reference
