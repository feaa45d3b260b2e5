// Plain geometry values: points, sizes and half-open rectangles of signed
// 32-bit values. A rectangle covers x from left up to but not including
// right and y from top up to but not including bottom; it is empty when
// left >= right or top >= bottom, null when all four values are 0.
//
// Sums and differences wrap around as 32-bit values instead of overflowing.
#pragma once

#include <cstdint>

namespace fw_geometry {
constexpr int32_t Add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
constexpr int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
constexpr int32_t Min(int32_t a, int32_t b) { return a < b ? a : b; }
constexpr int32_t Max(int32_t a, int32_t b) { return a > b ? a : b; }
}  // namespace fw_geometry

struct fwSize {
  int32_t width = 0;
  int32_t height = 0;

  constexpr fwSize() = default;
  constexpr fwSize(int32_t w, int32_t h) : width(w), height(h) {}
  constexpr bool operator==(const fwSize&) const = default;
};

struct fwPoint {
  int32_t x = 0;
  int32_t y = 0;

  constexpr fwPoint() = default;
  constexpr fwPoint(int32_t px, int32_t py) : x(px), y(py) {}
  constexpr bool operator==(const fwPoint&) const = default;

  // Moves the point itself.
  constexpr void Offset(int32_t dx, int32_t dy) {
    x = fw_geometry::Add(x, dx);
    y = fw_geometry::Add(y, dy);
  }
  // A new point moved by (dx, dy), or by (-dx, -dy), given as a point or a
  // size.
  constexpr fwPoint operator+(const fwPoint& d) const { return {fw_geometry::Add(x, d.x), fw_geometry::Add(y, d.y)}; }
  constexpr fwPoint operator-(const fwPoint& d) const { return {fw_geometry::Sub(x, d.x), fw_geometry::Sub(y, d.y)}; }
  constexpr fwPoint operator+(const fwSize& d) const {
    return {fw_geometry::Add(x, d.width), fw_geometry::Add(y, d.height)};
  }
  constexpr fwPoint operator-(const fwSize& d) const {
    return {fw_geometry::Sub(x, d.width), fw_geometry::Sub(y, d.height)};
  }
};

struct fwRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr fwRect() = default;
  constexpr fwRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
  constexpr fwRect(const fwPoint& origin, const fwSize& size)
      : left(origin.x),
        top(origin.y),
        right(fw_geometry::Add(origin.x, size.width)),
        bottom(fw_geometry::Add(origin.y, size.height)) {}
  constexpr fwRect(const fwRect&) = default;
  constexpr fwRect& operator=(const fwRect&) = default;

  constexpr void CopyRect(const fwRect& other) { *this = other; }
  constexpr void Assign(const fwRect& other) { *this = other; }
  constexpr void SetRectFrom(const fwRect& other) { *this = other; }
  constexpr void SetRect(int32_t l, int32_t t, int32_t r, int32_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  constexpr void SetRectEmpty() { SetRect(0, 0, 0, 0); }

  // May be negative.
  constexpr int32_t Width() const { return fw_geometry::Sub(right, left); }
  constexpr int32_t Height() const { return fw_geometry::Sub(bottom, top); }
  constexpr fwSize Size() const { return {Width(), Height()}; }
  constexpr fwPoint TopLeft() const { return {left, top}; }
  constexpr fwPoint BottomRight() const { return {right, bottom}; }

  constexpr bool IsRectEmpty() const { return left >= right || top >= bottom; }
  constexpr bool IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // left <= x < right and top <= y < bottom; an empty rectangle holds no
  // point.
  constexpr bool PtInRect(const fwPoint& p) const { return left <= p.x && p.x < right && top <= p.y && p.y < bottom; }
  constexpr bool operator==(const fwRect&) const = default;
  constexpr bool EqualRect(const fwRect& other) const { return *this == other; }
  constexpr bool IsEqual(const fwRect& other) const { return *this == other; }
  // Both non-empty and the other lies wholly inside this one.
  constexpr bool ContainsRect(const fwRect& o) const {
    return !IsRectEmpty() && !o.IsRectEmpty() && left <= o.left && top <= o.top && right >= o.right &&
           bottom >= o.bottom;
  }

  constexpr void OffsetRect(int32_t dx, int32_t dy) { AddEdges(dx, dy, dx, dy); }
  constexpr fwRect& operator-=(const fwPoint& p) {
    AddEdges(fw_geometry::Sub(0, p.x), fw_geometry::Sub(0, p.y), fw_geometry::Sub(0, p.x), fw_geometry::Sub(0, p.y));
    return *this;
  }
  constexpr void InflateRect(int32_t dx, int32_t dy) {
    AddEdges(fw_geometry::Sub(0, dx), fw_geometry::Sub(0, dy), dx, dy);
  }
  constexpr void DeflateRect(int32_t dx, int32_t dy) {
    AddEdges(dx, dy, fw_geometry::Sub(0, dx), fw_geometry::Sub(0, dy));
  }
  constexpr void AddEdges(int32_t dl, int32_t dt, int32_t dr, int32_t db) {
    left = fw_geometry::Add(left, dl);
    top = fw_geometry::Add(top, dt);
    right = fw_geometry::Add(right, dr);
    bottom = fw_geometry::Add(bottom, db);
  }

  // Clips this rectangle to the other; all zeros when either is empty or
  // they do not overlap (touching edges do not overlap).
  constexpr void IntersectWith(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l < r && t < b && !IsRectEmpty() && left < r && l < right && top < b && t < bottom) {
      SetRect(fw_geometry::Max(left, l), fw_geometry::Max(top, t), fw_geometry::Min(right, r),
              fw_geometry::Min(bottom, b));
    } else {
      SetRectEmpty();
    }
  }
  constexpr void IntersectWith(const fwRect& o) { IntersectWith(o.left, o.top, o.right, o.bottom); }
  constexpr fwRect Intersect(int32_t l, int32_t t, int32_t r, int32_t b) const {
    fwRect result(*this);
    result.IntersectWith(l, t, r, b);
    return result;
  }
  constexpr fwRect Intersect(const fwRect& o) const { return Intersect(o.left, o.top, o.right, o.bottom); }

  // Grows this rectangle to cover the other: an empty other changes nothing,
  // an empty this becomes the other.
  constexpr void UnionWith(int32_t l, int32_t t, int32_t r, int32_t b) {
    if (l >= r || t >= b) return;
    if (IsRectEmpty()) {
      SetRect(l, t, r, b);
      return;
    }
    SetRect(fw_geometry::Min(left, l), fw_geometry::Min(top, t), fw_geometry::Max(right, r),
            fw_geometry::Max(bottom, b));
  }
  constexpr void UnionWith(const fwRect& o) { UnionWith(o.left, o.top, o.right, o.bottom); }
  constexpr fwRect Union(int32_t l, int32_t t, int32_t r, int32_t b) const {
    fwRect result(*this);
    result.UnionWith(l, t, r, b);
    return result;
  }
  constexpr fwRect Union(const fwRect& o) const { return Union(o.left, o.top, o.right, o.bottom); }
};

static_assert(sizeof(fwPoint) == 8 && sizeof(fwSize) == 8 && sizeof(fwRect) == 16);
