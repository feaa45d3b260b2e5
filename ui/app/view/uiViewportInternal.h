// Small helpers shared by the viewport's units: reference handling, 32-bit
// positions computed without signed overflow, the settings it reads and the
// library objects it makes.
#pragma once

#include <algorithm>
#include <cstdint>

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/fwRect.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/windows/mwCanvas.h"
#include "ui/app/base/uiSettings.h"

namespace ui_viewport {

// Grey shown beyond the document's edges (a canvas colour word).
constexpr uint32_t kOutsideGrey = 0x606060u;
// The checker tile: 90 x 90 pixels of 15-pixel squares.
constexpr int32_t kTileSize = 90;
constexpr int32_t kTileSquare = 15;
// The tile pattern repeats every two squares.
constexpr int32_t kTilePeriod = 2 * kTileSquare;
constexpr uint16_t kTileGrey565 = 0xCE79;
constexpr uint16_t kTileGrey555 = 0x6739;
constexpr uint16_t kTileWhite = 0xFFFF;
// Shown positions from this far down or right are drawn whole by the core.
constexpr int32_t kFarPosition = 30000;

template <class T>
void ReleaseRef(T*& p) {
  if (p) {
    T* q = p;
    p = nullptr;
    q->Release();
  }
}

inline int32_t Narrow(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
inline int32_t Add(int32_t a, int32_t b) { return Narrow(int64_t(a) + b); }
inline int32_t Sub(int32_t a, int32_t b) { return Narrow(int64_t(a) - b); }

// value / divisor to the nearest integer, halves up, in 1/128 fixed point.
inline int64_t RoundFixed(int64_t value, int64_t divisor) {
  if (divisor == 0) return 0;
  return ((value * 128) / divisor + 64) >> 7;
}

inline fwRect Intersect(const fwRect& a, const fwRect& b) {
  fwRect r(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom));
  if (r.IsRectEmpty()) r.SetRectEmpty();
  return r;
}

inline bool Contains(const fwRect& outer, const fwRect& inner) {
  return !outer.IsRectEmpty() && inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

// A rectangle clipped to the document (0, 0, width, height).
inline fwRect ClipToDocument(const fwRect& r, int32_t width, int32_t height) {
  return fwRect(std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width), std::min(r.bottom, height));
}

// A setting as a 32-bit word (booleans in the low byte); the key's default
// when it cannot be read.
inline int32_t SettingInt(uint32_t key) {
  uiSettings* settings = uiSettings::GetInstance();
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (!settings) return 0;
  if (!settings->Access(nullptr, UI_SETTING_READ, key, &value, &size, 0)) {
    value = 0;
    size = sizeof value;
    settings->Access(nullptr, UI_SETTING_READ, key, &value, &size, 1);
  }
  return value;
}
inline bool SettingOn(uint32_t key) {
  return (SettingInt(key) & 0xFF) != 0;
}

// A new canvas (class 4106) with one reference, or null.
inline ICanvas* NewCanvas() {
  fwRef object;
  if (!fw_CreateInstance(&object, CLSID_CANVAS)) return nullptr;
  void* itf = nullptr;
  fw_QueryInterface(object.Get(), CLSID_CANVAS, &itf);
  return static_cast<ICanvas*>(static_cast<IBase*>(itf));
}

}  // namespace ui_viewport
