// The extension table of stored bodies (see nwBodyExtensions.h).
#include "network/cache/nwBodyExtensions.h"

#include <cstring>

namespace {

// Maps a response's content-type code to a file-name extension by binary search in a constant
// table, and appends that extension to a name held in a fixed-size field. A new row must go in at
// its sorted place, or the search can miss it.
struct ExtensionRow {
  uint32_t code;
  const char* extension;
};

// Sorted by code.
constexpr ExtensionRow kRows[] = {
    // application
    {256, ".app"}, {257, ".whold"}, {258, ".wcert"}, {259, ".wrev"}, {260, ".whc"}, {261, ".wres"},
    {262, ".wreq"}, {263, ".wcom"}, {264, ".wsc"}, {267, ".dxf"}, {268, ".wmlc"}, {269, ".bin"},
    {270, ".ppd"}, {271, ".evdo"}, {272, ".late"}, {274, ".tcl"}, {275, ".tex"}, {276, ".texin"},
    {277, ".bell"}, {278, ".man"}, {279, ".me"}, {280, ".ms"}, {281, ".xls"}, {282, ".src"},
    {283, ".zip"}, {284, ".wml"}, {285, ".wmls"}, {286, ".mmf"}, {288, ".wbxml"},
    // audio
    {512, ".audio"}, {513, ".au"}, {514, ".aif"}, {521, ".wav"},
    // multipart
    {1024, ".multi"}, {1025, ".txt"}, {1026, ".zip"},
    // image
    {2048, ".image"}, {2049, ".gif"}, {2050, ".bmp"}, {2051, ".jpg"}, {2052, ".tif"}, {2053, ".xas"},
    {2054, ".pnm"}, {2055, ".pbm"}, {2056, ".pgm"}, {2057, ".ppm"}, {2058, ".png"}, {2059, ".xbm"},
    {2060, ".xpm"}, {2061, ".xwd"}, {2062, ".wbmp"},
    // text
    {4096, ".txt"}, {4097, ".css"}, {4098, ".html"}, {4099, ".txt"}, {4100, ".rtx"}, {4101, ".pmail"},
    {4102, ".xml"}, {4105, ".wml"}, {4106, ".wmls"},
    // video
    {8192, ".vedio"}, {8193, ".mpg"}, {8194, ".mov"}, {8195, ".avi"}, {8196, ".movie"},
    // a stored link
    {32769, ".url"},
};

constexpr const char kUnknown[] = ".unk";

}  // namespace

const char* nw_BodyExtension(uint32_t contentTypeCode) {
  size_t low = 0;
  size_t high = sizeof kRows / sizeof kRows[0];
  // The range is [low, high). For 4098 among the 66 rows it probes 1024, 2062, 4105, 4099 and 4097
  // before the match; for a code without a row, such as 265, it shrinks to nothing.
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (kRows[mid].code == contentTypeCode) return kRows[mid].extension;
    if (kRows[mid].code < contentTypeCode) low = mid + 1;
    else high = mid;
  }
  return kUnknown;
}

bool nw_AppendBodyExtension(char* name, size_t size, uint32_t contentTypeCode) {
  if (!name || !size) return false;
  const char* extension = nw_BodyExtension(contentTypeCode);
  const size_t have = strnlen(name, size);
  const size_t add = std::strlen(extension);
  // The first test catches a field without a terminator. In 16 bytes a 10-character name still
  // takes ".html" (10 + 5 + 1 = 16); an 11-character name is refused.
  if (have >= size || have + add + 1 > size) return false;
  std::memcpy(name + have, extension, add + 1);
  return true;
}
