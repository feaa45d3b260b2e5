// Frameset geometry (see cvFrameGeometry.h).
#include "standins/core/cvFrameGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Turns a frameset's comma separated length list into whole pixel sizes, and finds the frameset
// that takes the place of a page's body. The list is first parsed into lengths of three kinds.
// Then the total is handed out by kind, pixels, percentages and shares in that order, in doubles,
// and only the last step rounds. The frameset search is separate and reads just the page's element
// list.
std::string Trim(const std::string& s) {
  const size_t begin = s.find_first_not_of(" \t\r\n\f");
  if (begin == std::string::npos) return std::string();
  return s.substr(begin, s.find_last_not_of(" \t\r\n\f") + 1 - begin);
}

}  // namespace

std::vector<cvFrameLength> cv_ParseFrameLengths(const std::string& list) {
  std::vector<cvFrameLength> lengths;
  size_t at = 0;
  // The bound lets an empty list run once and end, because `at` then becomes size + 1.
  while (at <= list.size()) {
    size_t comma = list.find(',', at);
    if (comma == std::string::npos) comma = list.size();
    const std::string entry = Trim(list.substr(at, comma - at));
    at = comma + 1;
    // Empty entries take no cell: "50%,,50%" gives two lengths.
    if (entry.empty()) continue;
    cvFrameLength length;
    const char last = entry.back();
    const std::string number = Trim(last == '*' || last == '%' ? entry.substr(0, entry.size() - 1) : entry);
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    // strtod stops at the first character it can't read, so "120px" counts as 120. Infinity and
    // NaN are refused because they would spoil the sums later.
    const bool read = !number.empty() && end && end != number.c_str() && std::isfinite(value);
    if (last == '*') {
      length.kind = cvFrameLength::kShare;
      length.value = read ? std::max(0.0, value) : 1.0;
    } else if (read) {
      length.kind = last == '%' ? cvFrameLength::kPercent : cvFrameLength::kPixels;
      length.value = std::max(0.0, value);
    }
    // An unreadable entry without a star keeps the struct's defaults, a share of weight 1.
    lengths.push_back(length);
  }
  // At least one length is returned, which cv_FrameSizes needs for its divisions by n.
  if (lengths.empty()) lengths.push_back({cvFrameLength::kPercent, 100.0});
  return lengths;
}

std::vector<int32_t> cv_FrameSizes(const std::string& list, int32_t total) {
  const std::vector<cvFrameLength> lengths = cv_ParseFrameLengths(list);
  const size_t n = lengths.size();
  const double whole = std::max(0, total);
  std::vector<double> size(n, 0.0);
  double pixels = 0.0, percents = 0.0, weights = 0.0;
  bool shares = false;
  for (const cvFrameLength& l : lengths) {
    if (l.kind == cvFrameLength::kPixels) pixels += l.value;
    if (l.kind == cvFrameLength::kPercent) percents += whole * l.value / 100.0;
    if (l.kind == cvFrameLength::kShare) weights += l.value, shares = true;
  }
  double left = whole;
  // Pixels first, cut in proportion when they do not fit.
  const double pixelCut = pixels > left ? left / pixels : 1.0;
  for (size_t i = 0; i < n; ++i) {
    if (lengths[i].kind == cvFrameLength::kPixels) size[i] = lengths[i].value * pixelCut;
  }
  left = std::max(0.0, left - pixels * pixelCut);
  // Then percentages of the whole, in proportion within what is left.
  const double percentCut = percents > left ? left / percents : 1.0;
  for (size_t i = 0; i < n; ++i) {
    if (lengths[i].kind == cvFrameLength::kPercent) size[i] = whole * lengths[i].value / 100.0 * percentCut;
  }
  left = std::max(0.0, left - percents * percentCut);
  if (shares) {
    // The shares by their weights ("0*" alone: equal parts).
    size_t count = 0;
    for (const cvFrameLength& l : lengths) count += l.kind == cvFrameLength::kShare ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
      if (lengths[i].kind != cvFrameLength::kShare) continue;
      // With 200 left, "*,3*" gives 50 and 150.
      size[i] = weights > 0.0 ? left * lengths[i].value / weights : left / double(count);
    }
  } else if (left > 0.0) {
    // Lengths that do not fill the frameset grow in proportion.
    double sum = 0.0;
    for (double s : size) sum += s;
    // "50,150" in 400 leaves 200, so the sizes grow to 100 and 300.
    for (size_t i = 0; i < n; ++i) size[i] += sum > 0.0 ? left * size[i] / sum : left / double(n);
  }
  // Whole pixels whose edges are the rounded edges of the exact sizes.
  std::vector<int32_t> out(n, 0);
  // Rounding edges instead of sizes keeps the error from adding up: three equal shares of 100 have
  // edges 33, 67 and 100, so the sizes are 33, 34 and 33.
  double edge = 0.0;
  int32_t previous = 0;
  for (size_t i = 0; i < n; ++i) {
    edge += size[i];
    const int32_t next = i + 1 == n ? int32_t(whole) : std::min(int32_t(whole), int32_t(std::lround(edge)));
    out[i] = std::max(0, next - previous);
    previous = std::max(previous, next);
  }
  return out;
}

// The first body or frameset in element order decides, so a frameset after a body is not used.
int cv_FramesetOf(const cvPage& page) {
  for (size_t i = 0; i < page.elements.size(); ++i) {
    const cvElement& e = page.elements[i];
    if (e.tag == "body") return -1;
    if (e.tag != "frameset") continue;
    const bool top = e.parent < 0 || page.elements[size_t(e.parent)].tag == "html";
    return top ? int(i) : -1;
  }
  return -1;
}
