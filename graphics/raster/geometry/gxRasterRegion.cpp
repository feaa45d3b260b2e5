// The region value, its run lists and the band sweep behind the set
// operations. UI thread.
#include "graphics/raster/geometry/gxRasterRegion.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "graphics/raster/pixels/gxMemory.h"

namespace {

constexpr int32_t END = gx_RegionRunEnd;

// Tag ranges kept by ops 0-3: A only, both, A or B, exactly one.
constexpr uint8_t kOpTags[4][2] = {{1, 1}, {3, 3}, {1, 3}, {1, 2}};

gxRegionRuns* AsBlock(intptr_t runs) { return reinterpret_cast<gxRegionRuns*>(runs); }

void DropBlock(gxRegionRuns* block) {
  if (block && --block->refCount == 0) gx_Free(block);
}

// Bands and the most pairs of one band of a list.
void ListShape(const int32_t* list, int32_t* bands, int32_t* maxPairs) {
  int32_t b = 0, widest = 0;
  const int32_t* p = list + 1;
  while (*p != END) {
    ++p;  // bottom
    int32_t pairs = 0;
    while (*p != END) {
      p += 2;
      ++pairs;
    }
    ++p;
    ++b;
    widest = std::max(widest, pairs);
  }
  *bands = b;
  *maxPairs = widest;
}

// Segment tags of one band of A and B; appends the kept segments at out and
// returns the new end (the end word written).
int32_t* CombineBandSpans(const int32_t* a, const int32_t* b, int32_t* out, int minTag, int maxTag) {
  // One side only: its pairs are already canonical, or none are kept.
  if (a[0] == END || b[0] == END) {
    const int tag = a[0] == END ? 2 : 1;
    const int32_t* from = a[0] == END ? b : a;
    if (from[0] != END && tag >= minTag && tag <= maxTag) {
      while (*from != END) *out++ = *from++;
    }
    *out++ = END;
    return out;
  }
  int32_t aL = a[0], aR = aL == END ? END : a[1];
  int32_t bL = b[0], bR = bL == END ? END : b[1];
  int32_t* start = out;
  auto keep = [&](int tag, int32_t l, int32_t r) {
    if (tag < minTag || tag > maxTag || l >= r) return;
    if (out != start && l <= out[-1]) {
      out[-1] = std::max(out[-1], r);
    } else {
      out[0] = l;
      out[1] = r;
      out += 2;
    }
  };
  auto stepA = [&]() {
    a += 2;
    aL = a[0];
    aR = aL == END ? END : a[1];
  };
  auto stepB = [&]() {
    b += 2;
    bL = b[0];
    bR = bL == END ? END : b[1];
  };
  while (aL != END || bL != END) {
    if (aL < bL) {
      int32_t e = std::min(aR, bL);
      keep(1, aL, e);
      if (aR > bL) aL = bL;
      else stepA();
    } else if (bL < aL) {
      int32_t e = std::min(bR, aL);
      keep(2, bL, e);
      if (bR > aL) bL = aL;
      else stepB();
    } else {
      int32_t e = std::min(aR, bR);
      keep(3, aL, e);
      bool endA = aR == e, endB = bR == e;
      if (endA) stepA();
      else aL = e;
      if (endB) stepB();
      else bL = e;
    }
  }
  *out++ = END;
  return out;
}

// A cursor over the bands of a list.
struct BandCursor {
  const int32_t* next;   // the word holding the current band's bottom
  int32_t top, bottom;
  const int32_t* spans;  // the current band's pairs
  void Start(const int32_t* list) {
    top = list[0];
    next = list + 1;
    Load();
  }
  void Load() {
    if (*next == END) {
      top = bottom = END;
      spans = &kEmpty;
      return;
    }
    bottom = *next;
    spans = next + 1;
  }
  void Advance() {
    const int32_t* p = spans;
    while (*p != END) p += 2;
    next = p + 1;
    top = bottom;
    Load();
  }
  static const int32_t kEmpty;
};
const int32_t BandCursor::kEmpty = END;

// Whether two band span lists of n words (pairs and end word) are equal.
inline bool SameWords(const int32_t* a, const int32_t* b, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

// Copies the bands of c that end at or above limit, as the sweep would write
// them when the other list has nothing there and the operation keeps this
// one's pairs: each band verbatim, joined to the band before when their
// pairs are equal. The first band starts where the last written one ends.
// Bands that join nothing are copied as one block of words.
bool CopyBands(BandCursor& c, int32_t limit, gxRegionWork* w, int32_t* prevBand, int32_t* prevBottom) {
  // The pairs the next band is compared with: the last written band's.
  const int32_t* prevSpans = w->words + *prevBand + 1;
  int32_t prevCount = w->used - *prevBand - 1;
  const int32_t* run = nullptr;  // the first source word not yet written
  int32_t lastInRun = 0;         // offset of the run's last band from run
  // Writes the pending bands (and room for the final end word).
  auto flush = [&](const int32_t* upTo) {
    const int32_t n = int32_t(upTo - run);
    if (!w->Reserve(n + 1)) return false;
    std::memcpy(w->words + w->used, run, size_t(n) * sizeof(int32_t));
    *prevBand = w->used + lastInRun;
    w->used += n;
    run = nullptr;
    return true;
  };
  // The cursor in locals while the loop runs.
  const int32_t* next = c.next;
  const int32_t* spans = c.spans;
  int32_t bottom = c.bottom;
  int32_t last = *prevBottom;
  while (bottom != END && bottom <= limit) {
    const int32_t* p = spans;
    while (*p != END) p += 2;
    const int32_t count = int32_t(p - spans) + 1;  // the pairs and the end word
    if (count == prevCount && SameWords(prevSpans, spans, count)) {
      if (run && !flush(next)) return false;
      w->words[*prevBand] = bottom;
    } else {
      if (!run) run = next;
      lastInRun = int32_t(next - run);
    }
    prevSpans = spans;
    prevCount = count;
    last = bottom;
    next = p + 1;
    bottom = *next;
    spans = next + 1;
  }
  if (next != c.next) {
    *prevBottom = last;
    c.next = next;
    c.top = last;
    c.Load();
  }
  return !run || flush(next);
}

}  // namespace

gxRegionRuns* gx_AllocRegionRuns(int32_t n) {
  auto* block = static_cast<gxRegionRuns*>(gx_Alloc(sizeof(gxRegionRuns) + size_t(n) * sizeof(int32_t)));
  if (!block) return nullptr;
  block->refCount = 1;
  block->count = n;
  return block;
}

gxRegionRuns* gx_UniqueRegionRuns(gxRegionRuns* block) {
  if (block->refCount < 2) return block;
  gxRegionRuns* copy = gx_AllocRegionRuns(block->count);
  if (!copy) return nullptr;
  std::memcpy(copy->Words(), block->Words(), size_t(block->count) * sizeof(int32_t));
  DropBlock(block);
  return copy;
}

bool gx_RunsBounds(const int32_t* list, int32_t n, gxIRect* out) {
  if (n == 6) {
    *out = gxIRect{list[2], list[0], list[3], list[1]};
    return true;
  }
  int32_t left = END, right = -END, bottom = list[0];
  const int32_t* p = list + 1;
  while (*p != END) {
    bottom = *p++;
    if (*p != END) {
      left = std::min(left, *p);
      while (*p != END) p += 2;
      right = std::max(right, p[-1]);
    }
    ++p;
  }
  *out = gxIRect{left, list[0], right, bottom};
  return false;
}

bool gx_RectContainsRect(const gxIRect& a, const gxIRect& b) {
  if (a.left >= a.right || a.top >= a.bottom || b.left >= b.right || b.top >= b.bottom) return false;
  return a.left <= b.left && a.top <= b.top && a.right >= b.right && a.bottom >= b.bottom;
}

// ------------------------------------------------------------- value

void gxRasterRegion::Release() {
  if (IsComplex()) DropBlock(AsBlock(m_runs));
}

// The region becomes empty: a region that frees its runs and is freed
// again later must not drop the block twice.
void gxRasterRegion::FreeRuns() { SetEmpty(); }

void gxRasterRegion::Assign(const gxRasterRegion& other) {
  m_bounds = other.m_bounds;
  m_runs = other.m_runs;
  if (IsComplex()) ++AsBlock(m_runs)->refCount;
}

bool gxRasterRegion::Set(const gxRasterRegion& other) {
  if (this != &other) {
    if (other.IsComplex()) ++AsBlock(other.m_runs)->refCount;
    Release();
    m_bounds = other.m_bounds;
    m_runs = other.m_runs;
  }
  return !IsEmpty();
}

bool gxRasterRegion::SetEmpty() {
  Release();
  m_runs = -1;
  m_bounds = gxIRect{0, 0, 0, 0};
  return false;
}

bool gxRasterRegion::SetRectLTRB(int32_t l, int32_t t, int32_t r, int32_t b) {
  if (l >= r || t >= b) return SetEmpty();
  Release();
  m_runs = 0;
  m_bounds = gxIRect{l, t, r, b};
  return true;
}

void gxRasterRegion::TakeBlock(gxRegionRuns* block, const gxIRect& bounds) {
  Release();
  m_runs = reinterpret_cast<intptr_t>(block);
  m_bounds = bounds;
}

bool gxRasterRegion::SetRuns(int32_t* list, int32_t n) {
  if (n < 3) return SetEmpty();
  if (n > 6) {
    if (list[2] == END) {  // an empty first band: start one band later
      list[2] = list[1];
      list += 2;
      n -= 2;
    }
    if (list[n - 4] == END) {  // an empty last band
      list[n - 3] = END;
      n -= 2;
    }
  }
  gxIRect bounds;
  if (gx_RunsBounds(list, n, &bounds)) return SetRect(bounds);
  if (bounds.left >= bounds.right || bounds.top >= bounds.bottom) return SetEmpty();
  gxRegionRuns* block = nullptr;
  if (IsComplex() && AsBlock(m_runs)->count == n) {
    block = gx_UniqueRegionRuns(AsBlock(m_runs));
    if (!block) return !IsEmpty();
    m_runs = reinterpret_cast<intptr_t>(block);
    std::memcpy(block->Words(), list, size_t(n) * sizeof(int32_t));
    m_bounds = bounds;
    return true;
  }
  block = gx_AllocRegionRuns(n);
  if (!block) return !IsEmpty();
  std::memcpy(block->Words(), list, size_t(n) * sizeof(int32_t));
  TakeBlock(block, bounds);
  return true;
}

const int32_t* gxRasterRegion::GetRuns(int32_t buffer[6], int32_t* count) const {
  if (IsEmpty()) {
    buffer[0] = END;
    *count = 1;
    return buffer;
  }
  if (IsRect()) {
    buffer[0] = m_bounds.top;
    buffer[1] = m_bounds.bottom;
    buffer[2] = m_bounds.left;
    buffer[3] = m_bounds.right;
    buffer[4] = END;
    buffer[5] = END;
    *count = 6;
    return buffer;
  }
  const gxRegionRuns* block = AsBlock(m_runs);
  *count = block->count;
  return block->Words();
}

bool gxRasterRegion::Contains(int32_t x, int32_t y) const {
  if (uint32_t(x) - uint32_t(m_bounds.left) >= uint32_t(m_bounds.right) - uint32_t(m_bounds.left)) return false;
  if (uint32_t(y) - uint32_t(m_bounds.top) >= uint32_t(m_bounds.bottom) - uint32_t(m_bounds.top)) return false;
  if (IsRect()) return true;
  const int32_t* p = AsBlock(m_runs)->Words() + 1;
  while (*p != END && *p <= y) {  // skip bands above the row
    ++p;
    while (*p != END) p += 2;
    ++p;
  }
  if (*p == END) return false;
  for (++p; *p != END; p += 2) {
    if (x < p[0]) return false;
    if (x < p[1]) return true;
  }
  return false;
}

bool gxRasterRegion::FastContains(const gxIRect& r) const {
  if (r.left >= r.right || r.top >= r.bottom || !IsRect()) return false;
  return gx_RectContainsRect(m_bounds, r);
}

// ------------------------------------------------------------- combining

bool gxRegionWork::Reserve(int32_t more) {
  if (int64_t(used) + more <= capacity) return true;
  int64_t grown = std::max<int64_t>(int64_t(capacity) * 2, int64_t(used) + more);
  if (grown > INT32_MAX / 4) return false;
  // Laid out as a run block (two header words first), so that the result
  // can keep it.
  gxRegionRuns* block = gx_AllocRegionRuns(int32_t(grown));
  if (!block) return false;
  std::memcpy(block->Words(), words, size_t(used) * sizeof(int32_t));
  if (m_block) gx_Free(m_block);
  m_block = block;
  words = block->Words();
  capacity = int32_t(grown);
  return true;
}

gxRegionRuns* gxRegionWork::Release(int32_t count) {
  gxRegionRuns* block = m_block;
  if (block) block->count = count;
  m_block = nullptr;
  words = inlineWords;
  capacity = 32;
  used = 0;
  return block;
}

gxRegionWork::~gxRegionWork() {
  if (m_block) gx_Free(m_block);
}

namespace {

int32_t Pairs(const int32_t* spans) {
  int32_t n = 0;
  while (spans[2 * n] != END) ++n;
  return n;
}

}  // namespace

int32_t gxRasterRegion::Operate(const int32_t* listA, const int32_t* listB, gxRegionWork* w, int op) {
  const int minTag = kOpTags[op][0], maxTag = kOpTags[op][1];
  BandCursor a, b;
  a.Start(listA);
  b.Start(listB);
  w->used = 0;
  if (!w->Reserve(2)) return -1;
  w->words[0] = std::min(a.top, b.top);
  w->used = 1;
  int32_t prevBand = -1;  // index of the last written band's bottom word
  int32_t prevBottom = 0;
  bool written = false;
  // Whether the operation keeps the pairs of a band that only A (tag 1) or
  // only B (tag 2) covers.
  const bool keepsA = minTag <= 1 && 1 <= maxTag, keepsB = minTag <= 2 && 2 <= maxTag;
  while (a.bottom != END || b.bottom != END) {
    // Runs of whole bands of one list above the other's next band (or past
    // its end), contiguous with what is written: copied without the merge.
    if (written && keepsA && a.bottom != END && a.top == prevBottom && a.bottom <= b.top) {
      if (!CopyBands(a, b.top, w, &prevBand, &prevBottom)) return -1;
      continue;
    }
    if (written && keepsB && b.bottom != END && b.top == prevBottom && b.bottom <= a.top) {
      if (!CopyBands(b, a.top, w, &prevBand, &prevBottom)) return -1;
      continue;
    }
    int32_t top, bottom;
    const int32_t* spansA = &BandCursor::kEmpty;
    const int32_t* spansB = &BandCursor::kEmpty;
    if (a.top < b.top) {
      top = a.top;
      bottom = std::min(a.bottom, b.top);
      spansA = a.spans;
      if (a.bottom <= b.top) a.Advance();
      else a.top = b.top;
    } else if (b.top < a.top) {
      top = b.top;
      bottom = std::min(b.bottom, a.top);
      spansB = b.spans;
      if (b.bottom <= a.top) b.Advance();
      else b.top = a.top;
    } else {
      top = a.top;
      bottom = std::min(a.bottom, b.bottom);
      spansA = a.spans;
      spansB = b.spans;
      const bool advA = a.bottom == bottom, advB = b.bottom == bottom;
      if (advA) a.Advance();
      else a.top = bottom;
      if (advB) b.Advance();
      else b.top = bottom;
    }
    // Room for a gap band, this band (bottom, the pairs of both, end) and
    // the final end word.
    if (!w->Reserve(2 + 1 + 2 * (Pairs(spansA) + Pairs(spansB)) + 1 + 1)) return -1;
    int32_t* words = w->words;
    if (written && top > prevBottom) {  // a gap of empty rows
      if (words[prevBand + 1] == END) {
        words[prevBand] = top;
      } else {
        prevBand = w->used;
        words[w->used++] = top;
        words[w->used++] = END;
      }
      prevBottom = top;
    }
    // Combine after the output, then compare with the previous band.
    int32_t* spans = words + w->used + 1;
    int32_t* end = CombineBandSpans(spansA, spansB, spans, minTag, maxTag);
    const int32_t count = int32_t(end - spans);
    if (!written) {
      if (count == 1) {
        words[0] = bottom;  // leading empty band dropped
        continue;
      }
      words[0] = top;
    } else if (w->used - prevBand - 1 == count && SameWords(words + prevBand + 1, spans, count)) {
      words[prevBand] = bottom;
      prevBottom = bottom;
      continue;
    }
    words[w->used] = bottom;
    prevBand = w->used;
    prevBottom = bottom;
    w->used += 1 + count;
    written = true;
  }
  if (!written) {
    w->words[1] = END;
    return w->used = 2;
  }
  w->words[w->used++] = END;
  return w->used;
}

bool gxRasterRegion::Combine(gxRasterRegion* result, const gxRasterRegion& aIn, const gxRasterRegion& bIn, int op) {
  const gxRasterRegion* a = &aIn;
  const gxRasterRegion* b = &bIn;
  if (op == GX_REGION_REPLACE) return result->Set(*b);
  if (op == GX_REGION_REVERSE_DIFFERENCE) {
    std::swap(a, b);
    op = GX_REGION_DIFFERENCE;
  }
  if (op < 0 || op > GX_REGION_REPLACE) return !result->IsEmpty();
  const gxIRect& ba = a->m_bounds;
  const gxIRect& bb = b->m_bounds;
  const gxIRect meet = {std::max(ba.left, bb.left), std::max(ba.top, bb.top), std::min(ba.right, bb.right),
                        std::min(ba.bottom, bb.bottom)};
  const bool disjoint = meet.left >= meet.right || meet.top >= meet.bottom;
  switch (op) {
    case GX_REGION_DIFFERENCE:
      if (a->IsEmpty()) return result->SetEmpty();
      if (b->IsEmpty() || disjoint) return result->Set(*a);
      break;
    case GX_REGION_INTERSECT:
      if (a->IsEmpty() || b->IsEmpty() || disjoint) return result->SetEmpty();
      if (a->IsRect() && b->IsRect()) return result->SetRect(meet);
      break;
    case GX_REGION_UNION:
      if (a->IsEmpty()) return result->Set(*b);
      if (b->IsEmpty()) return result->Set(*a);
      if (a->IsRect() && gx_RectContainsRect(ba, bb)) return result->Set(*a);
      if (b->IsRect() && gx_RectContainsRect(bb, ba)) return result->Set(*b);
      break;
    default:
      if (a->IsEmpty()) return result->Set(*b);
      if (b->IsEmpty()) return result->Set(*a);
      break;
  }
  int32_t bufA[6], bufB[6], countA, countB;
  const int32_t* listA = a->GetRuns(bufA, &countA);
  const int32_t* listB = b->GetRuns(bufB, &countB);
  // The result can outgrow any fixed multiple of its inputs (many pairs
  // meeting many bands): the sweep grows its buffer.
  // Small lists stay on the stack; larger ones start at the size of both
  // inputs and grow as the sweep needs.
  gxRegionWork work;
  if (!work.Reserve(countA + countB + 8)) return !result->IsEmpty();
  int32_t words = Operate(listA, listB, &work, op);
  if (words < 0) return !result->IsEmpty();
  // A list of bands on the heap becomes the result's block as it is (the
  // sweep leaves no empty first band; an empty last one is cut here).
  int32_t* list = work.words;
  if (words > 6 && list[words - 4] == END) {
    list[words - 3] = END;
    words -= 2;
  }
  gxIRect bounds;
  bool isRect = false;
  if (op == GX_REGION_UNION && words > 6) {
    // Both inputs are non-empty with exact bounds: the union's are theirs.
    bounds = gxIRect{std::min(ba.left, bb.left), std::min(ba.top, bb.top), std::max(ba.right, bb.right),
                     std::max(ba.bottom, bb.bottom)};
  } else {
    isRect = words >= 3 && gx_RunsBounds(list, words, &bounds);
  }
  if (words < 3 || isRect || !work.OnHeap()) return result->SetRuns(list, words);
  result->TakeBlock(work.Release(words), bounds);
  return true;
}

bool gxRasterRegion::CombineRect(gxRasterRegion* result, const gxRasterRegion& a, const gxIRect& rect, int op) {
  gxRasterRegion b;
  b.SetRect(rect);
  return Combine(result, a, b, op);
}

void gxRasterRegion::Translate(const gxRasterRegion& src, int32_t dx, int32_t dy, gxRasterRegion* result) {
  if (!result) return;
  if (src.IsEmpty()) {
    result->SetEmpty();
    return;
  }
  const gxIRect b = src.m_bounds;
  if (src.IsRect()) {
    result->SetRectLTRB(b.left + dx, b.top + dy, b.right + dx, b.bottom + dy);
    return;
  }
  const gxRegionRuns* from = AsBlock(src.m_runs);
  const int32_t n = from->count;
  gxRegionRuns* to;
  if (result == &src) {
    to = gx_UniqueRegionRuns(AsBlock(result->m_runs));
    if (!to) return;
    result->m_runs = reinterpret_cast<intptr_t>(to);
  } else {
    to = gx_AllocRegionRuns(n);
    if (!to) return;
  }
  // Read from the words of the source before they may be replaced (the same
  // block when result is src and unique).
  const int32_t* s = (result == &src ? to : from)->Words();
  int32_t* d = to->Words();
  d[0] = s[0] + dy;
  int i = 1;
  while (s[i] != END) {
    d[i] = s[i] + dy;
    ++i;
    while (s[i] != END) {
      d[i] = s[i] + dx;
      d[i + 1] = s[i + 1] + dx;
      i += 2;
    }
    d[i++] = END;
  }
  d[i] = END;
  const gxIRect moved = {b.left + dx, b.top + dy, b.right + dx, b.bottom + dy};
  if (result == &src) result->m_bounds = moved;
  else result->TakeBlock(to, moved);
}

size_t gxRasterRegion::Unflatten(const uint8_t* bytes, size_t length) {
  auto word = [bytes](size_t i) {
    const uint8_t* p = bytes + 4 * i;
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
  };
  if (length < 4) return 0;
  const int32_t count = word(0);
  if (count < 0) {
    SetEmpty();
    return 4;
  }
  if (length < 20 || (length - 20) / 4 < size_t(count)) return 0;
  const gxIRect bounds = {word(1), word(2), word(3), word(4)};
  if (count == 0) {
    Release();
    m_runs = 0;
    m_bounds = bounds;
    return 20;
  }
  gxRegionRuns* block = gx_AllocRegionRuns(count);
  if (!block) return 0;
  for (int32_t i = 0; i < count; ++i) block->Words()[i] = word(5 + size_t(i));
  TakeBlock(block, bounds);
  return 20 + 4 * size_t(count);
}

int32_t gx_RegionSpanStats(const gxRasterRegion& region, int32_t* top, int32_t* bottom) {
  *top = region.Bounds().top;
  *bottom = region.Bounds().bottom;
  if (region.IsEmpty()) return 0;
  if (region.IsRect()) return 2;
  int32_t bands, pairs;
  ListShape(region.Runs()->Words(), &bands, &pairs);
  return 2 * pairs + 1;
}

// ------------------------------------------------------------- iterators

void gxRegionIterator::Start(const gxRasterRegion& region) {
  done = region.IsEmpty();
  m_pair = nullptr;
  if (done) return;
  const gxIRect& b = region.Bounds();
  if (region.IsRect()) {
    left = b.left, top = b.top, right = b.right, bottom = b.bottom;
    return;
  }
  const int32_t* w = region.Runs()->Words();
  top = w[0];
  bottom = w[1];
  m_pair = w + 2;
  left = m_pair[0];
  right = m_pair[1];
}

void gxRegionIterator::Next() {
  if (done) return;
  if (!m_pair) {
    done = true;
    return;
  }
  m_pair += 2;
  while (*m_pair == END) {  // the band's end: the next band with pairs
    const int32_t nextBottom = m_pair[1];
    if (nextBottom == END) {
      done = true;
      return;
    }
    top = bottom;
    bottom = nextBottom;
    m_pair += 2;
  }
  left = m_pair[0];
  right = m_pair[1];
}

void gxRegionClipIterator::Settle() {
  for (; !m_it.done; m_it.Next()) {
    if (m_it.top >= m_clip.bottom) break;
    const int32_t l = std::max(m_it.left, m_clip.left), r = std::min(m_it.right, m_clip.right);
    const int32_t t = std::max(m_it.top, m_clip.top), b = std::min(m_it.bottom, m_clip.bottom);
    if (l < r && t < b) {
      left = l, top = t, right = r, bottom = b;
      done = false;
      return;
    }
  }
  done = true;
}

void gxRegionClipIterator::Start(const gxRasterRegion& region, const gxIRect& clip) {
  m_clip = clip;
  m_it.Start(region);
  Settle();
}

void gxRegionClipIterator::Next() {
  if (done) return;
  m_it.Next();
  Settle();
}

bool gxRegionSpanIterator::Start(const gxRasterRegion& region, int32_t y, int32_t x0, int32_t x1) {
  done = true;
  m_pair = nullptr;
  const gxIRect& b = region.Bounds();
  if (region.IsEmpty() || y < b.top || y >= b.bottom || x1 <= b.left || x0 >= b.right) return false;
  m_x0 = x0;
  m_x1 = x1;
  if (region.IsRect()) {
    m_left = std::max(x0, b.left);
    m_right = std::min(x1, b.right);
    done = false;
    return true;
  }
  const int32_t* p = region.Runs()->Words() + 1;
  while (*p != END && *p <= y) {
    ++p;
    while (*p != END) p += 2;
    ++p;
  }
  if (*p == END) return false;
  ++p;
  while (*p != END && p[1] <= x0) p += 2;  // pairs ending before x0
  if (*p == END || *p >= x1) return false;
  m_pair = p;
  done = false;
  return true;
}

bool gxRegionSpanIterator::Next(int32_t* left, int32_t* right) {
  if (done) return false;
  if (!m_pair) {
    *left = m_left;
    *right = m_right;
    done = true;
    return true;
  }
  if (*m_pair == END || *m_pair >= m_x1) {
    done = true;
    return false;
  }
  *left = std::max(m_pair[0], m_x0);
  *right = std::min(m_pair[1], m_x1);
  m_pair += 2;
  return true;
}
