// A small GIF writer for the GIF decoder's hand-made files: any screen,
// colour tables, frames with graphic control blocks, interlace, extensions
// before a frame, and image data written as literal codes only (a clear
// code before the table would grow, so the code width stays the minimum
// code size + 1), or as raw data bytes given by the test. Sub-blocks of a
// chosen length.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gif_test {

struct Frame {
  int left = 0, top = 0;
  int width = 0, height = 0;      // written in the descriptor
  int pixW = 0, pixH = 0;         // size of `pixels` (0: width x height)
  std::vector<uint8_t> pixels;    // indices, rows top to bottom
  std::vector<uint32_t> local;    // 0xRRGGBB entries (a power of two, 2-256); empty: none
  bool interlace = false;
  bool gce = false;
  int transparent = -1;
  int delay = 0;
  int disposalField = 0;          // bits 2-4 of the control block's flags
  int codeSize = 7;
  bool endCode = true;
  size_t blockSize = 255;
  bool rawData = false;           // `data` holds the LZW bytes to split into sub-blocks
  std::vector<uint8_t> data;
  std::vector<uint8_t> before;    // bytes written before the frame (extensions)
};

struct File {
  std::string signature = "GIF89a";
  int screenW = 0, screenH = 0;
  std::vector<uint32_t> global;   // empty: no global table
  std::vector<Frame> frames;
  std::vector<uint8_t> tail;      // bytes before the trailer
  bool trailer = true;
};

inline int TableBits(size_t entries) {
  int bits = 1;
  while ((size_t(1) << bits) < entries) ++bits;
  return bits - 1;
}

inline void Put16(std::vector<uint8_t>& out, int v) {
  out.push_back(uint8_t(v & 0xff));
  out.push_back(uint8_t((v >> 8) & 0xff));
}

inline void PutTable(std::vector<uint8_t>& out, const std::vector<uint32_t>& table) {
  for (uint32_t c : table) {
    out.push_back(uint8_t(c >> 16));
    out.push_back(uint8_t(c >> 8));
    out.push_back(uint8_t(c));
  }
}

// The rows of a w x h image in the order they are stored.
inline std::vector<int> RowOrder(int h, bool interlace) {
  std::vector<int> rows;
  if (!interlace) {
    for (int y = 0; y < h; ++y) rows.push_back(y);
    return rows;
  }
  const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
  for (int p = 0; p < 4; ++p)
    for (int y = start[p]; y < h; y += step[p]) rows.push_back(y);
  return rows;
}

// Codes (value, width in bits) packed least significant bit first.
inline std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
  std::vector<uint8_t> out;
  uint32_t acc = 0;
  int bits = 0;
  for (const auto& [value, width] : codes) {
    acc |= uint32_t(value) << bits;
    bits += width;
    while (bits >= 8) {
      out.push_back(uint8_t(acc));
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out.push_back(uint8_t(acc));
  return out;
}

// Literal codes: clear, then the indices with a clear before the table
// would grow, then the end code (when asked).
inline std::vector<uint8_t> LiteralData(const Frame& f) {
  const int s = f.codeSize;
  const int clear = 1 << s, width = s + 1;
  const int run = clear - 2 > 1 ? clear - 2 : 1;
  std::vector<int> codes;
  const int w = f.pixW ? f.pixW : f.width, h = f.pixH ? f.pixH : f.height;
  int inRun = run;
  for (int y : RowOrder(h, f.interlace)) {
    for (int x = 0; x < w; ++x) {
      if (inRun == run) {
        codes.push_back(clear);
        inRun = 0;
      }
      codes.push_back(f.pixels[size_t(y) * size_t(w) + size_t(x)]);
      ++inRun;
    }
  }
  if (f.endCode) codes.push_back(clear + 1);
  std::vector<std::pair<int, int>> sized;
  for (int c : codes) sized.push_back({c, width});
  return PackCodes(sized);
}

inline std::vector<uint8_t> Write(const File& file) {
  std::vector<uint8_t> out(file.signature.begin(), file.signature.end());
  Put16(out, file.screenW);
  Put16(out, file.screenH);
  out.push_back(uint8_t(file.global.empty() ? 0 : 0x80 | TableBits(file.global.size())));
  out.push_back(0);  // background
  out.push_back(0);  // aspect
  PutTable(out, file.global);
  for (const Frame& f : file.frames) {
    out.insert(out.end(), f.before.begin(), f.before.end());
    if (f.gce) {
      out.insert(out.end(), {0x21, 0xF9, 0x04});
      out.push_back(uint8_t((f.disposalField & 7) << 2 | (f.transparent >= 0 ? 1 : 0)));
      Put16(out, f.delay);
      out.push_back(uint8_t(f.transparent >= 0 ? f.transparent : 0));
      out.push_back(0);
    }
    out.push_back(0x2C);
    Put16(out, f.left);
    Put16(out, f.top);
    Put16(out, f.width);
    Put16(out, f.height);
    uint8_t flags = f.interlace ? 0x40 : 0;
    if (!f.local.empty()) flags |= uint8_t(0x80 | TableBits(f.local.size()));
    out.push_back(flags);
    PutTable(out, f.local);
    out.push_back(uint8_t(f.codeSize));
    const std::vector<uint8_t> data = f.rawData ? f.data : LiteralData(f);
    for (size_t at = 0; at < data.size(); at += f.blockSize) {
      const size_t n = std::min(f.blockSize, data.size() - at);
      out.push_back(uint8_t(n));
      out.insert(out.end(), data.begin() + long(at), data.begin() + long(at + n));
    }
    out.push_back(0);
  }
  out.insert(out.end(), file.tail.begin(), file.tail.end());
  if (file.trailer) out.push_back(0x3B);
  return out;
}

}  // namespace gif_test
