// Index-map procs: device pixels of one row to tiled source indices.
#include "graphics/raster/shade/gxIndexMap.h"

namespace {

// Positions wrap like the device's 32-bit registers did.
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
// The product is taken on unsigned values, where overflow wraps by definition; the same signed
// multiplication would be undefined behaviour.
inline int32_t Mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline int32_t Clamp(int32_t v, int32_t last) {
  v = v < 0 ? 0 : v;
  return v > last ? last : v;
}
// Shifting as unsigned keeps a negative v well defined. Pixel 3 becomes 0x38000, that is 3.5 in
// 16.16.
inline gxFixed PixelCentre(int v) { return int32_t((uint32_t(v) << 16) | 0x8000); }

// One axis of the both-clamp table: positions in source pixels.
struct ClampAxis {
  int32_t last;
  static ClampAxis X(const gxSamplerState& s) { return {int32_t(s.source->Width()) - 1}; }
  static ClampAxis Y(const gxSamplerState& s) { return {int32_t(s.source->Height()) - 1}; }
  uint32_t Index(gxFixed pos) const { return uint32_t(Clamp(pos >> 16, last)); }
  // Half a pixel is taken off so that the whole part names the neighbour whose centre lies at or
  // before pos, and the top four fraction bits weigh the next one. For 0x2c000 (2.75), p is
  // 0x24000: column 2, weight 4, neighbour 3. Left of the first centre, 0x4000 gives p = -0x4000,
  // and both neighbours clamp to column 0.
  uint32_t Filter(gxFixed pos) const {
    const int32_t p = Add(pos, -0x8000);
    return gx_PackFilter(uint32_t(Clamp(p >> 16, last)), uint32_t(p >> 12) & 15,
                         uint32_t(Clamp(Add(p, 0x10000) >> 16, last)));
  }
};

// One axis of the both-repeat table: positions are fractions of the size.
struct RepeatAxis {
  uint32_t dim;
  // The width of one source pixel as a fraction of the size, taken from the state, so
  // gx_ChooseIndexMapProc must have filled oneX and oneY first.
  int32_t one;
  static RepeatAxis X(const gxSamplerState& s) { return {s.source->Width(), s.oneX}; }
  static RepeatAxis Y(const gxSamplerState& s) { return {s.source->Height(), s.oneY}; }
  // The mask drops whole repeats and also brings negative positions into range: with dim 100,
  // 0x18000 gives 50 and -0x4000 becomes 0xc000, giving 75.
  uint32_t Index(gxFixed pos) const { return ((uint32_t(pos) & 0xffff) * dim) >> 16; }
  uint32_t Filter(gxFixed pos) const {
    // Both neighbours are masked separately, so a pixel on the seam blends the two edges. With dim
    // 4 and one 0x4000, position 0 gives p = -0x2000, hence index 3 with weight 8 and neighbour 0.
    const int32_t p = Add(pos, -(one >> 1));
    const uint32_t t = (uint32_t(p) & 0xffff) * dim;
    return gx_PackFilter(t >> 16, (t >> 12) & 15, ((uint32_t(Add(p, one)) & 0xffff) * dim) >> 16);
  }
};

// One axis of the general table: through the state's tile procedure.
struct GeneralAxis {
  // Returns the position already multiplied by the size: the index in the high 16 bits and the
  // fraction below it.
  gxTileProc tile;
  int32_t last;
  int32_t one;
  static GeneralAxis X(const gxSamplerState& s) { return {s.xTile, int32_t(s.source->Width()) - 1, s.oneX}; }
  static GeneralAxis Y(const gxSamplerState& s) { return {s.yTile, int32_t(s.source->Height()) - 1, s.oneY}; }
  // The cast to unsigned comes before the shift so that an index of 32768 or more does not come
  // out sign-extended.
  uint32_t Index(gxFixed pos) const { return uint32_t(tile(pos, last)) >> 16; }
  uint32_t Filter(gxFixed pos) const {
    const int32_t p = Add(pos, -(one >> 1));
    // The second neighbour gets its own tile call below, because at a clamped or mirrored edge it
    // is not simply the first index plus one.
    const uint32_t t = uint32_t(tile(p, last));
    return gx_PackFilter(t >> 16, (t >> 12) & 15, uint32_t(tile(Add(p, one), last)) >> 16);
  }
};

// ------------------------------------------------------------ translate

inline gxIndex16* Columns(uint32_t* out) { return reinterpret_cast<gxIndex16*>(out + 1); }

// Writes the layout shared with ScaleProc: one 32-bit row index, then count 16-bit column indices
// packed behind it.
void ClampTranslate(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const int32_t lastX = int32_t(s.source->Width()) - 1, lastY = int32_t(s.source->Height()) - 1;
  // The arithmetic shift rounds the translation down, so -0.25 moves by -1 and not by 0.
  const int32_t col = Add(x, s.inverse->Get(gxMatrix::kTransX) >> 16);
  out[0] = uint32_t(Clamp(Add(y, s.inverse->Get(gxMatrix::kTransY) >> 16), lastY));
  gxIndex16* cols = Columns(out);
  for (int i = 0; i < count; ++i) cols[i] = uint16_t(Clamp(Add(col, i), lastX));
}

void RepeatTranslate(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const int32_t lastX = int32_t(s.source->Width()) - 1, lastY = int32_t(s.source->Height()) - 1;
  // Only the first column needs the division; the loop then steps by one and returns to 0 after
  // lastX.
  int32_t col = gx_TileRepeatIndex(Add(x, s.inverse->Get(gxMatrix::kTransX) >> 16), lastX);
  out[0] = uint32_t(gx_TileRepeatIndex(Add(y, s.inverse->Get(gxMatrix::kTransY) >> 16), lastY));
  gxIndex16* cols = Columns(out);
  for (int i = 0; i < count; ++i) {
    cols[i] = uint16_t(col);
    col = col == lastX ? 0 : col + 1;
  }
}

// Like the other translate procs, this reads the matrix translation as whole source pixels, while
// GeneralAxis takes fractions of the size. Hence the separate index tile procedures.
void GeneralTranslate(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const int32_t lastX = int32_t(s.source->Width()) - 1, lastY = int32_t(s.source->Height()) - 1;
  const int32_t col = Add(x, s.inverse->Get(gxMatrix::kTransX) >> 16);
  out[0] = uint32_t(s.yIndexTile(Add(y, s.inverse->Get(gxMatrix::kTransY) >> 16), lastY));
  gxIndex16* cols = Columns(out);
  for (int i = 0; i < count; ++i) cols[i] = uint16_t(s.xIndexTile(Add(col, i), lastX));
}

// ---------------------------------------------------------------- scale

// The last position of a row of `count` steps, or false when the walk
// would leave the 32-bit range (then only the stepwise path is exact).
inline bool LastPosition(gxFixed first, gxFixed step, int count, int64_t* last) {
  *last = int64_t(first) + int64_t(count - 1) * step;
  // The step is constant, so the positions between the two ends cannot leave the range if the last
  // one does not.
  return *last >= INT32_MIN && *last <= INT32_MAX;
}

template <class A>
void ScaleProc(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const A ax = A::X(s), ay = A::Y(s);
  gxFixed fx = Add(s.tx, Mul(s.sx, x));
  // A scale has no cross terms, so one row index serves the whole span.
  out[0] = ay.Index(Add(s.ty, Mul(s.sy, y)));
  gxIndex16* cols = Columns(out);
  for (int i = 0; i < count; ++i, fx = Add(fx, s.sx)) cols[i] = uint16_t(ax.Index(fx));
}

// Both clamp: a row whose ends both lie inside needs no clamping at all.
template <>
void ScaleProc<ClampAxis>(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const ClampAxis ax = ClampAxis::X(s), ay = ClampAxis::Y(s);
  gxFixed fx = Add(s.tx, Mul(s.sx, x));
  out[0] = ay.Index(Add(s.ty, Mul(s.sy, y)));
  gxIndex16* cols = Columns(out);
  int64_t end = 0;
  // As unsigned, a negative index turns into a huge one, so each comparison tests both sides. From
  // 0x8000 in steps of 0x20000, four pixels end at 0x68000, column 6: a width of 8 takes the fast
  // loop, a width of 6 the clamping one.
  if (count > 0 && LastPosition(fx, s.sx, count, &end) && uint32_t(fx >> 16) <= uint32_t(ax.last) &&
      uint32_t(int32_t(end) >> 16) <= uint32_t(ax.last)) {
    for (int i = 0; i < count; ++i, fx = Add(fx, s.sx)) cols[i] = uint16_t(fx >> 16);
    return;
  }
  for (int i = 0; i < count; ++i, fx = Add(fx, s.sx)) cols[i] = uint16_t(ax.Index(fx));
}

template <class A>
void ScaleFilterProc(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const A ax = A::X(s), ay = A::Y(s);
  gxFixed fx = Add(s.tx, Mul(s.sx, x));
  // Filtered output uses a full word per column, since each packs two indices and a weight: the
  // row word first, then out[1] to out[count].
  out[0] = ay.Filter(Add(s.ty, Mul(s.sy, y)));
  for (int i = 1; i <= count; ++i, fx = Add(fx, s.sx)) out[i] = ax.Filter(fx);
}

// Both clamp, rising columns that stay left of the last one: the second
// neighbour is always the next column.
template <>
void ScaleFilterProc<ClampAxis>(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const ClampAxis ax = ClampAxis::X(s), ay = ClampAxis::Y(s);
  gxFixed fx = Add(s.tx, Mul(s.sx, x));
  out[0] = ay.Filter(Add(s.ty, Mul(s.sy, y)));
  int64_t end = 0;
  const gxFixed p = Add(fx, -0x8000);
  // The end must lie strictly before the last column because index + 1 is written unclamped. With
  // a positive step the first position is the lowest and the end the highest, so testing these two
  // covers the row.
  if (count > 0 && s.sx > 0 && LastPosition(p, s.sx, count, &end) && uint32_t(p >> 16) <= uint32_t(ax.last) &&
      (int32_t(end) >> 16) < ax.last) {
    gxFixed q = p;
    int i = 1;
    // An odd count writes one column alone, so the pairs end exactly at out[count]: for 5, column
    // 1, then 2-3 and 4-5.
    if (count & 1) {
      out[i++] = gx_PackFilter(uint32_t(q >> 16), uint32_t(q >> 12) & 15, uint32_t(q >> 16) + 1);
      q = Add(q, s.sx);
    }
    for (; i <= count; i += 2) {
      const gxFixed q1 = Add(q, s.sx);
      out[i] = gx_PackFilter(uint32_t(q >> 16), uint32_t(q >> 12) & 15, uint32_t(q >> 16) + 1);
      out[i + 1] = gx_PackFilter(uint32_t(q1 >> 16), uint32_t(q1 >> 12) & 15, uint32_t(q1 >> 16) + 1);
      q = Add(q1, s.sx);
    }
    return;
  }
  // Starts from fx and not p, because Filter takes off the half pixel itself.
  for (int i = 1; i <= count; ++i, fx = Add(fx, s.sx)) out[i] = ax.Filter(fx);
}

// --------------------------------------------------------------- affine

template <class A>
void AffineProc(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const A ax = A::X(s), ay = A::Y(s);
  gxPoint p;
  // Only the first pixel centre goes through the matrix; the others follow by adding sx and ky,
  // the change in source x and y per device pixel.
  s.mapProc(*s.inverse, PixelCentre(x), PixelCentre(y), &p);
  for (int i = 0; i < count; ++i) {
    // The row can change at each pixel, so each word carries both: row in the high half, column in
    // the low half. Indices must therefore fit in 16 bits.
    out[i] = (ay.Index(p.y) << 16) | ax.Index(p.x);
    p.x = Add(p.x, s.sx);
    p.y = Add(p.y, s.ky);
  }
}

template <class A>
void AffineFilterProc(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const A ax = A::X(s), ay = A::Y(s);
  gxPoint p;
  s.mapProc(*s.inverse, PixelCentre(x), PixelCentre(y), &p);
  for (int i = 0; i < count; ++i) {
    // Two words per pixel, row before column, so out must hold 2 * count words.
    out[2 * i] = ay.Filter(p.y);
    out[2 * i + 1] = ax.Filter(p.x);
    p.x = Add(p.x, s.sx);
    p.y = Add(p.y, s.ky);
  }
}

// ---------------------------------------------------------- perspective

template <class A>
void PerspectiveProc(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const A ax = A::X(s), ay = A::Y(s);
  gxPerspectiveIter iter(*s.inverse, PixelCentre(x), PixelCentre(y), count);
  // Points come in runs until Next returns 0; out keeps advancing across the runs.
  for (int n; (n = iter.Next()) != 0;) {
    const gxPoint* pts = iter.Points();
    for (int i = 0; i < n; ++i) *out++ = (ay.Index(pts[i].y) << 16) | ax.Index(pts[i].x);
  }
}

template <class A>
void PerspectiveFilterProc(const gxSamplerState& s, uint32_t* out, int count, int x, int y) {
  const A ax = A::X(s), ay = A::Y(s);
  gxPerspectiveIter iter(*s.inverse, PixelCentre(x), PixelCentre(y), count);
  for (int n; (n = iter.Next()) != 0;) {
    const gxPoint* pts = iter.Points();
    for (int i = 0; i < n; ++i) {
      *out++ = ay.Filter(pts[i].y);
      *out++ = ax.Filter(pts[i].x);
    }
  }
}

template <class A>
constexpr gxIndexMapProc Table(gxIndexMapProc translate, int entry) {
  constexpr gxIndexMapProc procs[7] = {&ScaleProc<A>,       &ScaleFilterProc<A>,  &AffineProc<A>,
                                       &AffineFilterProc<A>, &PerspectiveProc<A>, &PerspectiveFilterProc<A>};
  // Entries 0 and 1 both give the translate proc, which is how the filter flag gets ignored there.
  // Entry 5 gives procs[3], the filtered affine proc.
  return entry < 2 ? translate : procs[entry - 2];
}

// Indexed by (0 translate, 2 scale, 4 affine, 6 perspective) + filter; a
// translation is never filtered.
template <class A>
struct ProcTable {
  gxIndexMapProc procs[8];
  constexpr explicit ProcTable(gxIndexMapProc translate) : procs{} {
    for (int i = 0; i < 8; ++i) procs[i] = Table<A>(translate, i);
  }
};

constexpr ProcTable<ClampAxis> kClampProcs(&ClampTranslate);
constexpr ProcTable<RepeatAxis> kRepeatProcs(&RepeatTranslate);
constexpr ProcTable<GeneralAxis> kGeneralProcs(&GeneralTranslate);

}  // namespace

// ---------------------------------------------------------------- tiles

gxFixed gx_TileClamp(gxFixed v, int32_t last) {
  const uint32_t dim = uint32_t(last) + 1;
  if (v < 0) return 0;
  // Positions from 1.0 up use 0xffff, just below one, so the index stops at last: with dim 100,
  // 100 * 0xffff >> 16 is 99.
  return int32_t(dim * (v >= 0x10000 ? 0xffffu : uint32_t(v)));
}

gxFixed gx_TileRepeat(gxFixed v, int32_t last) { return int32_t((uint32_t(v) & 0xffff) * (uint32_t(last) + 1)); }

gxFixed gx_TileMirror(gxFixed v, int32_t last) {
  const uint32_t dim = uint32_t(last) + 1;
  if (!(uint32_t(v) & 0x10000)) return int32_t((uint32_t(v) & 0xffff) * dim);
  // Odd repeats run backwards. The complement reflects the position, and the xor turns the
  // fraction round again so that the filter weight still grows in the walking direction. With dim
  // 4, 0x12000 gives 0x38003: index 3, weight 8.
  return int32_t((((~uint32_t(v)) & 0xffff) * dim) ^ 0xffff);
}

int32_t gx_TileClampIndex(int32_t i, int32_t last) { return Clamp(i, last); }

int32_t gx_TileRepeatIndex(int32_t i, int32_t last) {
  const int32_t dim = last + 1;
  // The remainder takes the sign of i, hence the correction: with last 3, -1 becomes 3. A last of
  // -1 would divide by zero; the chooser returns null for empty sources before it picks a repeat
  // or mirror proc.
  int32_t r = i % dim;
  return r < 0 ? r + dim : r;
}

int32_t gx_TileMirrorIndex(int32_t i, int32_t last) {
  const int32_t dim = last + 1;
  const int32_t q = i / dim;
  int32_t r = i - q * dim;
  // Division truncates towards zero, so negative indices are folded here first. With last 3, -1
  // gives 0, and -5 gives q = -1, r = 0 and then 3 through the odd-repeat case.
  if (r < 0) r = -1 - r;
  return (q & 1) ? last - r : r;
}

// Besides choosing, this fills the fields of s that the procs read, so it must run before the
// returned proc is called and again if the tile modes or the source size change.
gxIndexMapProc gx_ChooseIndexMapProc(gxSamplerState& s) {
  const uint8_t type = s.matrixType;
  // The type bits may be combined, so the most general one is tested first. An affine matrix with
  // filtering gives 4 + 1 = 5.
  const int index = ((type & GX_MATRIX_PERSPECTIVE) ? 6
                     : (type & GX_MATRIX_AFFINE)    ? 4
                     : (type & GX_MATRIX_SCALE)     ? 2
                                                    : 0) +
                    (s.filter ? 1 : 0);
  if (s.xTileMode == GX_TILE_CLAMP && s.yTileMode == GX_TILE_CLAMP) {
    s.oneX = s.oneY = 0x10000;
    return kClampProcs.procs[index];
  }
  const int32_t width = int32_t(s.source->Width()), height = int32_t(s.source->Height());
  // Guards the divisions below; callers must handle the null result.
  if (width <= 0 || height <= 0) return nullptr;
  s.oneX = 0x10000 / width;
  s.oneY = 0x10000 / height;
  if (s.xTileMode == GX_TILE_REPEAT && s.yTileMode == GX_TILE_REPEAT) return kRepeatProcs.procs[index];
  auto tile = [](uint8_t mode) {
    return mode == GX_TILE_CLAMP ? &gx_TileClamp : mode == GX_TILE_REPEAT ? &gx_TileRepeat : &gx_TileMirror;
  };
  auto indexTile = [](uint8_t mode) {
    return mode == GX_TILE_CLAMP    ? &gx_TileClampIndex
           : mode == GX_TILE_REPEAT ? &gx_TileRepeatIndex
                                    : &gx_TileMirrorIndex;
  };
  s.xTile = tile(s.xTileMode);
  s.yTile = tile(s.yTileMode);
  s.xIndexTile = indexTile(s.xTileMode);
  s.yIndexTile = indexTile(s.yTileMode);
  // Both pairs of tile procedures are set by now, since the translate entries use the index pair
  // and the others the fixed-point pair.
  return kGeneralProcs.procs[index];
}
