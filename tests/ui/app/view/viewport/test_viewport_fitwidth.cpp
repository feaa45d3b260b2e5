// The fit-width zoom's rounding in 1/128 fixed point, checked against
// Python's integer arithmetic over random view widths, document widths and
// zooms (products beyond 32 bits included): fit = (width x zoom x 128 /
// document width + 64) / 128, kept between the minimum and the fixed rate.
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/app/view/viewport/viewport_fixture.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

namespace viewporttest {
namespace {

class ViewportFitWidth : public ViewportTest {};

// Python's answers, one line of output per line of input; empty when it
// could not run.
std::vector<long long> PythonFits(const std::string& dir, const std::string& cases) {
  const std::string script = dir + "/fit.py", input = dir + "/cases.txt";
  std::ofstream(script) << "import sys\n"
                           "for line in open(sys.argv[1]):\n"
                           "    w, z, d, lo, hi = map(int, line.split())\n"
                           "    fit = (w * z * 128 // d + 64) // 128\n"
                           "    print(max(lo, min(fit, hi)))\n";
  std::ofstream(input) << cases;
  std::vector<long long> out;
  FILE* pipe = popen(("/usr/bin/python3 " + script + " " + input).c_str(), "r");
  if (!pipe) return out;
  char line[64];
  while (std::fgets(line, sizeof line, pipe)) out.push_back(std::stoll(line));
  if (pclose(pipe) != 0) out.clear();
  return out;
}

TEST_F(ViewportFitWidth, RoundingMatchesPythonIntegerArithmetic) {
  ASSERT_TRUE(Load("/lines"));
  // Limits far apart, so that the rounding itself shows; a few cases keep
  // ordinary limits to show the clamping.
  std::mt19937 random(20261213u);
  struct Case {
    int32_t width, zoom, document, least, most, got;
  };
  std::vector<Case> cases;
  std::ostringstream text;
  for (int i = 0; i < 80; ++i) {
    const bool ordinary = i % 10 == 0;
    const int32_t least = ordinary ? 25 : 1, most = ordinary ? 400 : 1000000;
    SetSetting(KEY_ZOOM_OUT_MIN_RATE, least);
    SetSetting(KEY_ZOOM_IN_FIX_RATE, most);
    const int32_t width = std::uniform_int_distribution<int32_t>(1, 4000)(random);
    const int32_t zoom = std::uniform_int_distribution<int32_t>(4, 9000)(random);
    const int32_t layout = std::uniform_int_distribution<int32_t>(1, 6000)(random);
    view_->SetRect(0, 0, width, kHeight);
    // The core's scale alone: the controller reads its zoom from there.
    ASSERT_EQ(Core()->SetScale(float(zoom) / 100.0f), FW_OK);
    SetLayoutWidth(layout);
    Case c{width, 0, 0, least, most, 0};
    view_->GetZoomPercent(&c.zoom);
    int32_t height = 0;
    view_->GetDocumentSize(&c.document, &height);
    ASSERT_GT(c.document, 0);
    c.got = view_->GetFitWidthPercent();
    cases.push_back(c);
    text << c.width << ' ' << c.zoom << ' ' << c.document << ' ' << c.least << ' ' << c.most << '\n';
  }
  const std::vector<long long> expected = PythonFits(root_->path(), text.str());
  ASSERT_EQ(expected.size(), cases.size()) << "python3 did not answer";
  int beyond32 = 0;
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    beyond32 += int64_t(c.width) * c.zoom * 128 > INT32_MAX;
    EXPECT_EQ(c.got, expected[i]) << "width " << c.width << " zoom " << c.zoom << " document " << c.document;
  }
  EXPECT_GT(beyond32, 5) << "some products need more than 32 bits";
  view_->SetRect(0, 0, kWidth, kHeight);
}

}  // namespace
}  // namespace viewporttest
