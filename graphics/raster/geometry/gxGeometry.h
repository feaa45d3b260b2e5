// Curve geometry in 16.16: vectors, quadratic and cubic Bezier segments
// (evaluation, de Casteljau splits, Y-monotonic splits, the sharpest bend)
// and arcs of the unit circle built from quadratic octants. Axis routines
// read one coordinate of consecutive points (stride of two words). Pure
// functions.
#pragma once

#include <cstdint>

#include "graphics/raster/geometry/gxFixed.h"

class gxMatrix;

// 17 points: 8 quadratic octants of the unit circle from (1, 0) toward +y.
extern const gxPoint gx_UnitCircleQuads[17];
// 2.14 seeds of 1/sqrt(k/8), entry k - 8 for k = 8..63.
extern const uint16_t gx_InvSqrtSeeds[56];

enum gxArcDirection { GX_ARC_CLOCKWISE = 0, GX_ARC_COUNTER_CLOCKWISE = 1 };

void gx_SortRect(gxRect* r);
void gx_PointsBounds(gxRect* out, const gxPoint points[], int n);
void gx_ScaleVector(const gxPoint& v, gxFixed s, gxPoint* out);
bool gx_SetVectorLength(gxPoint* out, gxFixed dx, gxFixed dy, gxFixed length);

// Roots of a*t^2 + b*t + c strictly inside (0, 1), ordered, as 16.16
// (coefficients of 16.16 values, wider than 32 bits where need be).
int gx_QuadRootsInUnit(int64_t a, int64_t b, int64_t c, gxFixed roots[2]);
// The 16.16 quotient n/m when it lies strictly inside (0, 1); 0 otherwise.
gxFixed gx_UnitQuotient(int64_t n, int64_t m);

// Axis values: values[0], values[2], values[4] (and values[6]).
gxFixed gx_QuadValueAt(const gxFixed* values, gxFixed t);
void gx_EvalQuad(const gxPoint src[3], gxFixed t, gxPoint* point, gxPoint* tangent);
void gx_SplitQuadAt(const gxPoint src[3], gxPoint dst[5], gxFixed t);
void gx_SplitQuadInHalf(const gxPoint src[3], gxPoint dst[5]);
int gx_SplitQuadAtYTurn(const gxPoint src[3], gxPoint dst[5]);
int gx_SplitQuadAtSharpestBend(const gxPoint src[3], gxPoint dst[5]);

gxFixed gx_CubicValueAt(const gxFixed* values, gxFixed t);
gxFixed gx_CubicTangentAt(const gxFixed* values, gxFixed t);
void gx_EvalCubic(const gxPoint src[4], gxFixed t, gxPoint* point, gxPoint* tangent, gxPoint* bend);
void gx_SplitCubicAt(const gxPoint src[4], gxPoint dst[7], gxFixed t);
// n splits at increasing t values: 3n + 4 points.
void gx_SplitCubicAtTValues(const gxPoint src[4], gxPoint dst[], const gxFixed tValues[], int n);
void gx_SplitCubicInHalf(const gxPoint src[4], gxPoint dst[7]);
// Splits at the turning points of y (0 to 2 splits, dst room for 10 points).
int gx_SplitCubicAtYTurns(const gxPoint src[4], gxPoint dst[10]);

// The arc from unit vector `start` to unit vector `stop` as quadratics,
// rotated into place and mapped through `matrix` (may be null). `out` has
// room for 17 points; returns 1 + 2 * the number of quadratics.
int gx_BuildUnitArc(const gxPoint& start, const gxPoint& stop, int direction, const gxMatrix* matrix, gxPoint out[17]);
