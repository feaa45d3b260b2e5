// The stroker: turns a path into the outline of its stroke (a path that,
// filled with the non-zero winding rule, covers every point within half the
// width of the source), with butt, round or square caps and miter, round or
// bevel joins. 16.16 throughout; the stroker state lives on the stack. UI
// thread.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"
#include "graphics/raster/geometry/gxPath.h"

struct gxStrokeParams {
  gxFixed width;
  gxFixed miterLimit;
  uint8_t cap;            // 0 butt, 1 round, 2 square
  uint8_t join;           // 0 miter, 1 round, 2 bevel
  uint8_t strokeAndFill;  // append the source to the outline
};

// Draws from pivot + normal (the current point) around the end to stop;
// `other` is given when the adjoining segment is a line.
typedef void (*gxCapProc)(gxPath* path, const gxPoint& pivot, const gxPoint& normal, const gxPoint& stop,
                          gxPath* other);
typedef void (*gxJoinProc)(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                           const gxPoint& afterUnit, gxFixed radius, gxFixed invMiterLimit, bool prevIsLine,
                           bool currIsLine);

void gx_CapButt(gxPath* path, const gxPoint& pivot, const gxPoint& normal, const gxPoint& stop, gxPath* other);
void gx_CapRound(gxPath* path, const gxPoint& pivot, const gxPoint& normal, const gxPoint& stop, gxPath* other);
void gx_CapSquare(gxPath* path, const gxPoint& pivot, const gxPoint& normal, const gxPoint& stop, gxPath* other);
void gx_JoinMiter(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                  const gxPoint& afterUnit, gxFixed radius, gxFixed invMiterLimit, bool prevIsLine, bool currIsLine);
void gx_JoinRound(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                  const gxPoint& afterUnit, gxFixed radius, gxFixed invMiterLimit, bool prevIsLine, bool currIsLine);
void gx_JoinBevel(gxPath* outer, gxPath* inner, const gxPoint& beforeUnit, const gxPoint& pivot,
                  const gxPoint& afterUnit, gxFixed radius, gxFixed invMiterLimit, bool prevIsLine, bool currIsLine);

extern const gxCapProc gx_StrokeCapProcs[3];
extern const gxJoinProc gx_StrokeJoinProcs[3];

// The cross product of two unit vectors is above 0.
bool gx_TurnsClockwise(const gxPoint& before, const gxPoint& after);

class gxStroke {
 public:
  static void StrokePath(const gxStrokeParams& params, const gxPath& source, gxPath* destination);
};

// The paint's stroker (gxStrokeProc): radius is half the width.
bool gx_StrokeOutline(const gxPath& source, gxPath* destination, gxFixed radius, gxFixed miterLimit, int cap,
                      int join, bool fillInside);
