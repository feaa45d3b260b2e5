// Grid and row tests that draw text: the grid fixture on a device root
// whose one font family is DejaVu Sans (the windows' default font).
#pragma once

#include <string>
#include <vector>

#include "graphics/fonts/gxFontHost.h"
#include "tests/ui/toolkit/grid/grid_fixture.h"
#include "tests/ui/toolkit/widgets/dejavu_root.h"

namespace gridtest {

class TextTest : public toolkit_test::DejaVuTest<GridTest> {
 protected:

  // Whether every line is a run of whole characters of the text, in order
  // (a line may end in the ".." of the ellipsis).
  static bool WholeCharacters(const std::string& text, const std::vector<std::string>& lines) {
    size_t at = 0;
    for (std::string line : lines) {
      if (line.size() >= 2 && line.compare(line.size() - 2, 2, "..") == 0 && text.find(line, at) == std::string::npos)
        line.resize(line.size() - 2);
      const size_t found = text.find(line, at);
      if (found == std::string::npos) return false;
      const size_t end = found + line.size();
      // Neither edge may fall on a continuation byte.
      if (found < text.size() && (uint8_t(text[found]) & 0xc0) == 0x80) return false;
      if (end < text.size() && (uint8_t(text[end]) & 0xc0) == 0x80) return false;
      at = end;
    }
    return true;
  }
};

}  // namespace gridtest
