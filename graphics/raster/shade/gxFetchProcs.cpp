// Fetch procs: source pixels named by index words to premultiplied colours
// or RGB565 pixels, nearest or bilinear (4-bit weights).
#include "graphics/raster/shade/gxFetchProcs.h"

#include "graphics/raster/shade/gxColorTable.h"
#include "graphics/raster/shade/gxTransferMode.h"

namespace {

// What one call needs of the state, read once.
struct Source {
  // Row steps from here in bytes, and At then casts to the pixel type, so padding at the end of
  // rows needs no other handling.
  const uint8_t* pixels;
  uint32_t rowBytes;
  const uint32_t* colors;    // Index8
  const uint16_t* colors16;  // Index8, 16-bit procs (null: packed on the fly)
  uint32_t paint;            // A8
  // Without a colour table `colors` stays null; only the Index8 reads use it. `colors16` starts
  // null and is filled in by Fetch16 alone.
  explicit Source(const gxSamplerState& s)
      : pixels(static_cast<const uint8_t*>(s.source->Pixels())),
        rowBytes(s.source->RowBytes()),
        colors(s.source->ColorTable() ? s.source->ColorTable()->Colors() : nullptr),
        colors16(nullptr),
        paint(s.paintColor) {}
  const uint8_t* Row(uint32_t y) const { return pixels + size_t(y) * rowBytes; }
};

// The 8888 weights (sum 256), two channels per multiplication.
inline uint32_t Bilerp8888(uint32_t c00, uint32_t c01, uint32_t c10, uint32_t c11, uint32_t fx, uint32_t fy) {
  // These are the products of (16 - fx) or fx with (16 - fy) or fy. For fx = 4 and fy = 8 they are
  // w11 32, w00 96, w01 32 and w10 96. When fx + fy passes 16 the bracket wraps in unsigned
  // arithmetic and adding w11 brings it back: 15 and 15 give 225 - 224 = 1.
  const uint32_t w11 = fx * fy, w00 = w11 + ((16 - fx - fy) << 4), w01 = (16 - fy) * fx, w10 = (16 - fx) * fy;
  // Two channels sit 16 bits apart, and each sum is at most 255 * 256 = 65280, so the lower never
  // carries into the upper.
  const uint32_t lo = (c00 & 0xff00ff) * w00 + (c01 & 0xff00ff) * w01 + (c10 & 0xff00ff) * w10 +
                      (c11 & 0xff00ff) * w11;
  const uint32_t hi = ((c00 >> 8) & 0xff00ff) * w00 + ((c01 >> 8) & 0xff00ff) * w01 +
                      ((c10 >> 8) & 0xff00ff) * w10 + ((c11 >> 8) & 0xff00ff) * w11;
  // `hi` was moved down 8 bits before multiplying, so its results already lie in the alpha and
  // green bytes; only `lo` needs the shift.
  return ((lo >> 8) & 0xff00ff) | (hi & 0xff00ff00);
}

// Moves green up to bits 21 to 26, which leaves at least five free bits above each field. That is
// the room a multiplication by weights summing to 32 needs.
inline uint32_t Spread565(uint32_t p) { return (p | (p & 0x7e0) << 16) & ~0x7e0u; }
// Undoes the spreading and masks off fraction bits that the shift by 5 left between the fields.
inline uint16_t Fold565(uint32_t v) { return uint16_t((v & 0xf81f) | ((v >> 16) & 0x7e0)); }

// The 565 weights (sum 32) on spread pixels; the sum shifted right by 5.
inline uint32_t Bilerp565(uint32_t p00, uint32_t p01, uint32_t p10, uint32_t p11, uint32_t fx, uint32_t fy) {
  // For fx = 4 and fy = 8 the weights are w11 4, w00 12, w01 4 and w10 12. Taking w01 and w10 as
  // differences from w11 keeps the sum at 32 although w11 is rounded down.
  const uint32_t w11 = (fx * fy) >> 3, w00 = w11 + 2 * (16 - fx - fy), w01 = 2 * fx - w11, w10 = 2 * fy - w11;
  return (Spread565(p00) * w00 + Spread565(p01) * w01 + Spread565(p10) * w10 + Spread565(p11) * w11) >> 5;
}

inline uint32_t Expand565(uint32_t p) {
  const uint32_t r = p >> 11, g = (p >> 5) & 0x3f, b = p & 0x1f;
  // The top bits are repeated at the bottom so that the range ends at 255: a red of 31 becomes 248
  // | 7 = 255, and 16 becomes 128 | 4 = 132.
  return 0xff000000u | ((r << 3 | r >> 2) << 16) | ((g << 2 | g >> 4) << 8) | (b << 3 | b >> 2);
}

inline uint32_t Expand4444(uint32_t p) {
  // Alpha is the lowest nibble, with blue, green and red above it. Times 17 repeats a nibble in
  // both halves of the byte, so 15 gives 255 and 8 gives 136.
  return ((p & 0xf) * 17) << 24 | ((p >> 12) * 17) << 16 | (((p >> 8) & 0xf) * 17) << 8 | ((p >> 4) & 0xf) * 17;
}

// Each source configuration: nearest and bilinear reads, 32- and 16-bit.
struct F8888 {
  typedef uint32_t Pixel;
  static uint32_t Color(const Source&, Pixel p) { return p; }
  static uint32_t Bilinear(const Source&, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    return Bilerp8888(a, b, c, d, fx, fy);
  }
  static uint16_t Color16(const Source&, Pixel p) { return gx_PixelTo565(p); }
  static uint16_t Bilinear16(const Source& s, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    // Filtering runs at 8 bits a channel and the result is packed once, so rounding to 565 comes
    // last.
    return gx_PixelTo565(Bilinear(s, a, b, c, d, fx, fy));
  }
};

struct F565 {
  typedef uint16_t Pixel;
  static uint32_t Color(const Source&, Pixel p) { return Expand565(p); }
  static uint32_t Bilinear(const Source&, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    const uint32_t v = Bilerp565(a, b, c, d, fx, fy);
    // The fields are taken from their spread places and shifted up with zero low bits, so four
    // white pixels give 0xfff8fcf8 where the nearest read gives 0xffffffff.
    return 0xff000000u | ((v >> 11) & 0x1f) << 19 | ((v >> 21) & 0x3f) << 10 | (v & 0x1f) << 3;
  }
  static uint16_t Color16(const Source&, Pixel p) { return p; }
  static uint16_t Bilinear16(const Source&, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    return Fold565(Bilerp565(a, b, c, d, fx, fy));
  }
};

struct FIndex8 {
  typedef uint8_t Pixel;
  static uint32_t Color(const Source& s, Pixel p) { return s.colors[p]; }
  static uint32_t Bilinear(const Source& s, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    return Bilerp8888(s.colors[a], s.colors[b], s.colors[c], s.colors[d], fx, fy);
  }
  static uint16_t Entry16(const Source& s, Pixel p) {
    // The 16-bit copy is null for a translucent table or when memory was missing; the 32-bit entry
    // is then packed on the spot.
    return s.colors16 ? s.colors16[p] : gx_PixelTo565(s.colors[p]);
  }
  static uint16_t Color16(const Source& s, Pixel p) { return Entry16(s, p); }
  static uint16_t Bilinear16(const Source& s, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    return Fold565(Bilerp565(Entry16(s, a), Entry16(s, b), Entry16(s, c), Entry16(s, d), fx, fy));
  }
};

struct F4444 {
  typedef uint16_t Pixel;
  static uint32_t Color(const Source&, Pixel p) { return Expand4444(p); }
  static uint32_t Bilinear(const Source&, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    // Puts each nibble at the bottom of a byte of its own. With weights summing to 16 a byte
    // reaches at most 15 * 16 = 240, so no channel spills over.
    auto spread = [](uint32_t p) { return (p & 0x0f0f) | (p & 0xf0f0) << 12; };
    // The weights here sum to 16: fx = 4 and fy = 8 give w11 2, w00 6, w01 2 and w10 6.
    const uint32_t w11 = (fx * fy) >> 4, w00 = w11 - fx - fy + 16, w01 = fx - w11, w10 = fy - w11;
    const uint32_t v = spread(a) * w00 + spread(b) * w01 + spread(c) * w10 + spread(d) * w11;
    // Bytes from the top: red, blue, green, alpha, each 16 x its nibble.
    return (v & 0xff) << 24 | (v >> 24) << 16 | ((v >> 8) & 0xff) << 8 | ((v >> 16) & 0xff);
  }
};

struct FA8 {
  typedef uint8_t Pixel;
  static uint32_t Color(const Source& s, Pixel p) { return gx_ScaleColor(s.paint, gx_AlphaToScale(p)); }
  static uint32_t Bilinear(const Source& s, Pixel a, Pixel b, Pixel c, Pixel d, uint32_t fx, uint32_t fy) {
    const uint32_t w11 = fx * fy, w00 = w11 + ((16 - fx - fy) << 4), w01 = (16 - fy) * fx, w10 = (16 - fx) * fy;
    // Only the 8-bit coverage is interpolated, and the paint colour is scaled once by the result.
    // Halfway between rows of 0 and 255 this gives 128 * 255 >> 8 = 127.
    const uint32_t v = (w00 * a + w01 * b + w10 * c + w11 * d) >> 8;
    return gx_ScaleColor(s.paint, gx_AlphaToScale(v));
  }
};

template <class F>
inline typename F::Pixel At(const uint8_t* row, uint32_t col) {
  return reinterpret_cast<const typename F::Pixel*>(row)[col];
}

// The four neighbours of a bilinear sample and its two weights.
template <class F>
struct Quad {
  // The first digit is the row and the second the column, so p01 is the right neighbour in the
  // upper row.
  typename F::Pixel p00, p01, p10, p11;
  uint32_t fx, fy;
  Quad(const Source& s, uint32_t rowWord, uint32_t colWord) {
    // A filtered word holds the first coordinate in 14 bits, the weight in 4 and the second
    // coordinate in 14. (5 << 18) | (8 << 14) | 6 means rows 5 and 6, halfway between. Coordinates
    // above 16383 do not fit.
    const uint8_t* r0 = s.Row(rowWord >> 18);
    const uint8_t* r1 = s.Row(rowWord & 0x3fff);
    const uint32_t c0 = colWord >> 18, c1 = colWord & 0x3fff;
    p00 = At<F>(r0, c0);
    p01 = At<F>(r0, c1);
    p10 = At<F>(r1, c0);
    p11 = At<F>(r1, c1);
    fx = (colWord >> 14) & 15;
    fy = (rowWord >> 14) & 15;
  }
};

// One 32-bit proc; the output type and the per-pixel read are shared with
// the 16-bit ones through `Read`.
template <class F, class Out, class Read>
inline void FetchLoop(const Source& src, bool scaleOnly, bool bilinear, const uint32_t* idx, int count, Out* out,
                      Read read) {
  if (!bilinear) {
    if (scaleOnly) {
      const uint8_t* row = src.Row(idx[0]);
      // In this layout the first word is the whole row number, and the columns follow directly as
      // gxIndex16 units.
      const gxIndex16* cols = reinterpret_cast<const gxIndex16*>(idx + 1);
#pragma GCC unroll 4
      for (int i = 0; i < count; ++i) out[i] = read.Nearest(src, At<F>(row, cols[i]));
    } else {
#pragma GCC unroll 4
      // In the general layout one word names one pixel, the row in the upper half and the column
      // in the lower: 0x00050007 is row 5, column 7.
      for (int i = 0; i < count; ++i) out[i] = read.Nearest(src, At<F>(src.Row(idx[i] >> 16), idx[i] & 0xffff));
    }
    return;
  }
  if (scaleOnly) {
    // One row word, with its pair of rows and weight, serves the whole span; one column word a
    // pixel follows it.
    const uint32_t rowWord = idx[0];
#pragma GCC unroll 2
    for (int i = 0; i < count; ++i) out[i] = read.Blend(src, Quad<F>(src, rowWord, idx[1 + i]));
  } else {
#pragma GCC unroll 2
    // Two words a pixel, row first. This layout is why filtered chunks are half as long as
    // unfiltered ones.
    for (int i = 0; i < count; ++i) out[i] = read.Blend(src, Quad<F>(src, idx[2 * i], idx[2 * i + 1]));
  }
}

template <class F>
struct Read32 {
  static uint32_t Nearest(const Source& s, typename F::Pixel p) { return F::Color(s, p); }
  static uint32_t Blend(const Source& s, const Quad<F>& q) {
    return F::Bilinear(s, q.p00, q.p01, q.p10, q.p11, q.fx, q.fy);
  }
};

template <class F>
struct Read32Alpha {
  // Applied to the finished colour, after any filtering, so each pixel is scaled once and stays
  // premultiplied.
  uint32_t scale;
  uint32_t Nearest(const Source& s, typename F::Pixel p) const { return gx_ScaleColor(F::Color(s, p), scale); }
  uint32_t Blend(const Source& s, const Quad<F>& q) const {
    return gx_ScaleColor(F::Bilinear(s, q.p00, q.p01, q.p10, q.p11, q.fx, q.fy), scale);
  }
};

template <class F>
struct Read16 {
  static uint16_t Nearest(const Source& s, typename F::Pixel p) { return F::Color16(s, p); }
  static uint16_t Blend(const Source& s, const Quad<F>& q) {
    return F::Bilinear16(s, q.p00, q.p01, q.p10, q.p11, q.fx, q.fy);
  }
};

template <class F, int kIndex>
void Fetch32(const gxSamplerState& s, const uint32_t* idx, int count, uint32_t* out) {
  const Source src(s);
  // The bits of kIndex must agree with the index order given in the header. They are constants, so
  // each instance keeps a single path through FetchLoop.
  constexpr bool alpha = (kIndex & 1) != 0, scaleOnly = (kIndex & 2) != 0, bilinear = (kIndex & 4) != 0;
  if constexpr (alpha)
    FetchLoop<F>(src, scaleOnly, bilinear, idx, count, out, Read32Alpha<F>{s.alphaScale});
  else
    FetchLoop<F>(src, scaleOnly, bilinear, idx, count, out, Read32<F>{});
}

template <class F, int kIndex>
void Fetch16(const gxSamplerState& s, const uint32_t* idx, int count, uint16_t* out) {
  Source src(s);
  // Among the groups built for 16 bits only Index8 has one-byte pixels, so the size picks it out.
  // The lookup happens once a call, not once a pixel.
  if constexpr (sizeof(typename F::Pixel) == 1) {
    // Index8: the table's 16-bit copy, built once per table.
    if (gxColorTable* table = s.source->ColorTable()) src.colors16 = table->Lock16();
  }
  // Here bit 0 is scale-only and bit 1 is bilinear. There is no alpha bit, and the paint alpha is
  // not applied to 16-bit pixels.
  FetchLoop<F>(src, (kIndex & 1) != 0, (kIndex & 2) != 0, idx, count, out, Read16<F>{});
}

struct Tables {
  gxFetchProc procs32[40];
  gxFetchProc16 procs16[20];
};

// A8 sources carry the paint alpha in the premultiplied paint colour: there
// the alpha bit picks the same procedure.
template <class F>
constexpr void Group32(gxFetchProc* t, bool alphaSame) {
  t[0] = &Fetch32<F, 0>;
  // Odd entries are the paint-alpha versions of the even ones before them; with `alphaSame` they
  // repeat the even one instead.
  t[1] = alphaSame ? &Fetch32<F, 0> : &Fetch32<F, 1>;
  t[2] = &Fetch32<F, 2>;
  t[3] = alphaSame ? &Fetch32<F, 2> : &Fetch32<F, 3>;
  t[4] = &Fetch32<F, 4>;
  t[5] = alphaSame ? &Fetch32<F, 4> : &Fetch32<F, 5>;
  t[6] = &Fetch32<F, 6>;
  t[7] = alphaSame ? &Fetch32<F, 6> : &Fetch32<F, 7>;
}

template <class F>
constexpr void Group16(gxFetchProc16* t) {
  t[0] = &Fetch16<F, 0>;
  t[1] = &Fetch16<F, 1>;
  t[2] = &Fetch16<F, 2>;
  t[3] = &Fetch16<F, 3>;
}

constexpr Tables MakeTables() {
  // Starts every entry as null. The offsets below are the configuration bases of the header, 8
  // apart for 32-bit procs and 4 apart for 16-bit ones, so the order of groups must not change
  // alone.
  Tables t{};
  Group32<F8888>(t.procs32 + 0, false);
  Group32<F565>(t.procs32 + 8, false);
  Group32<FIndex8>(t.procs32 + 16, false);
  Group32<F4444>(t.procs32 + 24, false);
  Group32<FA8>(t.procs32 + 32, true);
  Group16<F8888>(t.procs16 + 0);
  Group16<F565>(t.procs16 + 4);
  Group16<FIndex8>(t.procs16 + 8);
  return t;
}

constexpr Tables kTables = MakeTables();

}  // namespace

// Each entry is copied from a constant table, so the array is filled at compile time and does not
// depend on start-up order.
const gxFetchProc gx_FetchProcs32[40] = {
#define E(i) kTables.procs32[i]
    E(0),  E(1),  E(2),  E(3),  E(4),  E(5),  E(6),  E(7),  E(8),  E(9),  E(10), E(11), E(12), E(13),
    E(14), E(15), E(16), E(17), E(18), E(19), E(20), E(21), E(22), E(23), E(24), E(25), E(26), E(27),
    E(28), E(29), E(30), E(31), E(32), E(33), E(34), E(35), E(36), E(37), E(38), E(39),
#undef E
};

const gxFetchProc16 gx_FetchProcs16[20] = {
#define E(i) kTables.procs16[i]
    E(0), E(1), E(2), E(3), E(4), E(5), E(6), E(7), E(8), E(9), E(10), E(11), nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr,
#undef E
};
