// Pixels of the idle text input painted through the paint cycle onto the
// headless host's screen, against reference images that
// test_textinput_looks.py draws with Pillow from the drawing rules (frame,
// fills, background image tiles, selection box; the multi-line control's bar
// from test_scrollbar_looks.py). Glyph pixels are not drawn by the
// reference: inside the text band a pixel may differ from it only by lying
// between the colour behind the text and the pen's colour, and the ink is
// checked on its own (its darkest pixel is the pen's colour; a password
// shows one '*' per character; the box sits where FreeType's advances put
// it).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "graphics/images/gxImage.h"
#include "tests/middleware/controls/textinput_fixture.h"
#include "tests/middleware/windows/text_canvas_fixture.h"

namespace wintest {
namespace {

// Each case builds one text input, puts it in one visual state, repaints it and compares every
// pixel of its rectangle on the host's screen with a reference. The sizes, colours and boxes go as
// one job line to a Python script, which answers with one line of hex words, row by row. A
// difference inside the text band that lies between the colour behind and the pen counts as ink;
// other differences are mismatches. The multi-line case asks a second script for its bar and lays
// those pixels over the first reference.
enum class Look { kTheme, kHighlighted, kDisabled, kPassword, kSelection, kImage0, kImage1, kImage2, kImage3, kMulti };

struct LookCase {
  Look look;
  const char* name;
};

// GoogleTest builds the test's name from this string, so names must be unique and hold only
// letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<LookCase>& info) { return info.param.name; }

// The last four fields are the image, its offsets and its repeat mode; the image cases fill them
// in on a copy.
constexpr mwTextInputColors kColours = {0x202020, 0xF0E0D0, 0x0000A0, 0xC0F0C0, 0xA05030, 0x3030A0,
                                        nullptr,  0,        0,        0};

// A failing script is recorded but does not stop the test, so callers must check the number of
// lines before they index the result.
std::vector<std::string> Reference(const std::string& program, const std::string& job) {
  int status = 0;
  const std::string out = canvas_test::Run("/usr/bin/python3 '" CORVANE_SOURCE_DIR "/tests/" + program + "'",
                                           job + "\n", &status);
  EXPECT_EQ(status, 0) << program;
  std::vector<std::string> lines;
  std::istringstream s(out);
  for (std::string line; std::getline(s, line);) lines.push_back(line);
  return lines;
}

uint32_t Channel(uint32_t rgb, int shift) { return (rgb >> shift) & 0xff; }

// Whether a screen pixel lies, channel by channel, between two screen
// colours (a glyph's edge blends the pen over what is behind it).
bool Between(uint32_t got, uint32_t a, uint32_t b) {
  // Each channel is tested alone with a margin of 10, in signed arithmetic so that the lower bound
  // may drop below zero. For channels 0x20 and 0xF0, values from 22 to 250 pass.
  for (int shift : {0, 8, 16}) {
    const int lo = int(std::min(Channel(a, shift), Channel(b, shift))) - 10;
    const int hi = int(std::max(Channel(a, shift), Channel(b, shift))) + 10;
    const int c = int(Channel(got, shift));
    if (c < lo || c > hi) return false;
  }
  return true;
}

// Sums the absolute channel differences: 0 for equal colours, 765 between black and white.
int Distance(uint32_t a, uint32_t b) {
  int d = 0;
  for (int shift : {0, 8, 16}) d += std::abs(int(Channel(a, shift)) - int(Channel(b, shift)));
  return d;
}

uint32_t FromReference(const std::string& word) {
  const uint32_t rgb = uint32_t(std::stoul(word, nullptr, 16));
  // The scripts answer with red in the high byte while the control's colours keep it in the low
  // byte, so the two are swapped before conversion: ff8000 becomes 0x0080ff.
  return ScreenPixel(((rgb >> 16) & 0xff) | (rgb & 0xff00) | ((rgb & 0xff) << 16));
}

// A 6 x 4 image of distinct RGB565 colours; their colour words.
gxImage* PatternImage(std::vector<uint32_t>* words) {
  static uint16_t pixels[24];
  for (int i = 0; i < 24; ++i) {
    // Blue runs from 31 down to 8 and never repeats, which alone keeps the 24 colours distinct.
    const uint32_t r = uint32_t(i * 7 + 3) & 31, g = uint32_t(i * 13 + 9) & 63, b = uint32_t(31 - i) & 31;
    pixels[i] = uint16_t((r << 11) | (g << 5) | b);
    // The low bits are filled with zeros, so a full blue of 31 becomes 0xF8 and not 0xFF. Pixel 0
    // has r=3, g=9, b=31 and gives the word 0xF82418.
    words->push_back((r << 3) | ((g << 2) << 8) | ((b << 3) << 16));
  }
  gxImage* image = gxImage::New();
  if (!image) return nullptr;
  // This reference passes to the caller, who must release it; the failure path gives it back here.
  image->AddRef();
  gxPixelDescription d = {6, 4, 16, pixels, 0, 0, 0};
  if (image->CreateFromPixels(&d, 0, GX_PIXELS_COPY) != MW_OK) {
    image->Release();
    return nullptr;
  }
  return image;
}

class TextInputLooks : public TextInputTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(TextInputLooks, MatchTheReference) {
  const Look look = GetParam().look;
  const bool multi = look == Look::kMulti;
  ProbeWindow* parent = Win("P", fwRect(0, 0, 480, 400), nullptr, 0, 0x808080);
  // The multi-line box is only 120 x 64, small enough for the long text to overflow it and need a
  // bar.
  const fwRect rect = multi ? fwRect(20, 30, 140, 94) : fwRect(20, 30, 180, 60);
  mwTextInput* input = MakeInput(parent, rect, multi ? MW_TIS_MULTI_LINE : MW_TIS_SINGLE_LINE, false);
  ASSERT_NE(input, nullptr);
  const int32_t W = rect.Width(), H = rect.Height();
  mwTextInputColors colours = kColours;
  std::vector<uint32_t> pattern;
  gxImage* image = nullptr;
  const char* text = "Hello";
  // The range test and the subtraction below rely on the four image values being consecutive in
  // the enum; they yield repeat modes 0 to 3.
  if (look >= Look::kImage0 && look <= Look::kImage3) {
    image = PatternImage(&pattern);
    ASSERT_NE(image, nullptr);
    colours.image = image;
    // An offset of 9 exceeds the image's width of 6, so this case also covers a start beyond one
    // whole tile.
    colours.imageX = look == Look::kImage1 ? 9 : 0;
    colours.imageY = 0;
    colours.repeat = uint32_t(int(look) - int(Look::kImage0));
    // Without text no glyph can hide a wrong tile pixel: the test ends by requiring zero ink.
    text = "";
  }
  if (look == Look::kPassword) {
    // Five bytes but three characters, so a mask that counted bytes would show five asterisks.
    text = "ab\xED\x95\x9C";  // three characters, the last of three bytes
    input->Table()->SetStyle(MW_TIS_PASSWORD | MW_TIS_SINGLE_LINE);
  }
  if (multi) text = "one two three four five six seven eight nine ten eleven";
  if (look != Look::kTheme) {
    ASSERT_EQ(input->Table()->SetColors(&colours), MW_OK);
  }
  input->Table()->SetText(text);
  if (look == Look::kHighlighted) {
    ASSERT_EQ(input->Table()->SetHighlight(1), MW_OK);
  }
  if (look == Look::kDisabled) input->Enable(0);
  if (look == Look::kSelection) input->Table()->SetSelection(1, 3);
  Repaint(parent);
  Repaint(input);

  // What the control should show, state by state.
  const mwTextInputColors c = look == Look::kTheme ? input->Colors() : colours;
  const bool hl = look == Look::kHighlighted;
  const uint32_t brush = hl ? c.highlightBackground : c.background;
  // The disabled colour wins over both the highlighted and the normal text colour.
  uint32_t pen = look == Look::kDisabled ? MW_TI_DISABLED_TEXT : (hl ? c.highlightText : c.text);
  fwRect box;
  canvas_test::Advances ft;
  ASSERT_TRUE(ft.ok());
  if (look == Look::kSelection) {
    // Selection 1 to 3 covers "el", so its edges are the advances of "H" and "Hel". If those were
    // 12 and 26, the box would span x = 14 up to, but not including, 28.
    const int before = ft.Run(u"H", kFontSize), upTo = ft.Run(u"Hel", kFontSize);
    box = fwRect(2 + before, 1, 2 + upTo, 1 + kFontSize);
  }
  fwRect K;
  input->GetClientRect(&K);
  char head[256];
  // The script reads these fields by position. Without an image its size is sent as 0 0 and no
  // colour words follow.
  std::snprintf(head, sizeof head, "%d %d %x %x %x %d %d %d %d %x %d %d %d %d %d %d %d %d %u", W, H, c.background,
                brush, hl ? c.highlightBorder : c.border, box.left, box.top, box.right, box.bottom, MW_TI_SELECTION,
                K.left, K.top, K.right, K.bottom, image ? 6 : 0, image ? 4 : 0, c.imageX, c.imageY, c.repeat);
  std::string job = head;
  for (uint32_t w : pattern) {
    char word[16];
    std::snprintf(word, sizeof word, " %x", w);
    job += word;
  }
  const std::vector<std::string> lines = Reference("middleware/controls/test_textinput_looks.py", job);
  ASSERT_EQ(lines.size(), 1u) << "python3-pil missing?";
  std::istringstream reference(lines[0]);

  // The multi-line control's bar, from the scroll bar looks' reference.
  mwScrollBar* bar = multi ? VBar(input) : nullptr;
  std::vector<std::string> barWords;
  fwRect barRect;
  if (multi) {
    ASSERT_NE(bar, nullptr);
    barRect = bar->Rect();  // in the control
    // The colour sets lie one after another in the record, so the active set's number times the
    // set size finds its first word.
    const uint32_t* s = bar->ColorRecord() + MW_LOOK_SET_WORDS * bar->ActiveSet();
    char barJob[256];
    std::snprintf(barJob, sizeof barJob, "0 1 %d %d %d %d %u %u %x 0 %d 0 %x %x %x %x %x %x %x", barRect.Width(),
                  barRect.Height(), bar->BarWidth(), bar->Renderer()->GetArrowLength(), bar->ThumbPosition(),
                  bar->ThumbLength(), c.background, barRect.Height(), s[0], s[1], s[2], s[3], s[4], s[5], s[6]);
    const std::vector<std::string> b = Reference("middleware/windows/test_scrollbar_looks.py", barJob);
    ASSERT_EQ(b.size(), 1u);
    std::istringstream words(b[0]);
    for (std::string w; words >> w;) barWords.push_back(w);
    // The exact count keeps the index into the bar's words within range in the pixel loop.
    ASSERT_EQ(barWords.size(), size_t(barRect.Width() * barRect.Height()));
  }

  const int textRight = multi ? W - (barRect.IsRectEmpty() ? 0 : barRect.Width()) : W;
  // A single line's band ends at row 23 (1 + 16 + 6), capped by the control's height.
  const fwRect band(2, 1, textRight, multi ? H : std::min(H, 1 + kFontSize + 6));
  // The huge start value makes the darkness check fail if no ink is found.
  int mismatches = 0, ink = 0, darkest = 1 << 30;
  std::string first;
  std::vector<bool> inkColumn(size_t(W), false);
  std::vector<int> inkRows;
  for (int y = 0; y < H; ++y) {
    bool rowInk = false;
    for (int x = 0; x < W; ++x) {
      std::string word;
      // The word is read before any branch can skip the pixel; otherwise the stream would fall out
      // of step with x and y.
      ASSERT_TRUE(reference >> word);
      uint32_t expected = FromReference(word);
      if (bar && barRect.PtInRect(fwPoint(x, y))) {
        const std::string& b = barWords[size_t((y - barRect.top) * barRect.Width() + (x - barRect.left))];
        // A dash marks a bar pixel for which the reference makes no statement.
        if (b == "-") continue;
        expected = FromReference(b);
      }
      const uint32_t got = E().host().Pixel(rect.left + x, rect.top + y) & 0xffffffu;
      if (got == expected) continue;
      // The box's edges: FreeType's advances against the rasteriser's, a
      // pixel either way.
      if (!box.IsRectEmpty() && (std::abs(x - box.left) <= 1 || std::abs(x - box.right) <= 1)) continue;
      const bool inBox = !box.IsRectEmpty() && x >= box.left && x < box.right;
      // Selected glyphs have their own pen colour, so the limit for blending depends on which side
      // of the box's edge the pixel lies.
      const uint32_t inkPen = ScreenPixel(inBox ? MW_TI_SELECTED_TEXT : pen);
      if (band.PtInRect(fwPoint(x, y)) && !(bar && barRect.PtInRect(fwPoint(x, y))) && Between(got, expected, inkPen)) {
        ++ink;
        rowInk = true;
        // Strong ink only: the asterisks' faint edges may touch.
        if (2 * Distance(got, inkPen) < Distance(expected, inkPen)) inkColumn[size_t(x)] = true;
        darkest = std::min(darkest, Distance(got, inkPen));
        continue;
      }
      if (mismatches++ == 0) {
        char t[128];
        std::snprintf(t, sizeof t, "first at (%d, %d): %06x, reference %06x", x, y, got, expected);
        first = t;
      }
    }
    if (rowInk) inkRows.push_back(y);
  }
  EXPECT_EQ(mismatches, 0) << first << " (" << job.substr(0, 120) << ")";
  if (*text) {
    EXPECT_GT(ink, 0) << "the text is drawn";
    EXPECT_LE(darkest, 40) << "its strongest pixels take the pen's colour";
  } else {
    EXPECT_EQ(ink, 0);
  }
  if (look == Look::kPassword) {
    int runs = 0;
    // A run is counted at its first column: ink in columns 3, 4 and 7 makes two runs.
    for (int x = 0; x < W; ++x)
      if (inkColumn[size_t(x)] && (x == 0 || !inkColumn[size_t(x - 1)])) ++runs;
    EXPECT_EQ(runs, 3) << "one '*' per character";
  }
  if (multi) {
    int bands = 0;
    // A gap between ink rows starts a new band: rows 5, 6, 7, 12, 13 make two.
    for (size_t i = 0; i < inkRows.size(); ++i)
      if (i == 0 || inkRows[i] != inkRows[i - 1] + 1) ++bands;
    EXPECT_GE(bands, 3) << "the text wraps into the visible lines";
    EXPECT_GT(input->LineCount(), input->VisibleLines());
  }
  if (image) {
    // The control's colours stop naming the image before the test drops its own reference.
    colours.image = nullptr;
    input->Table()->SetColors(&colours);
    image->Release();
  }
}

INSTANTIATE_TEST_SUITE_P(Controls, TextInputLooks,
                         ::testing::Values(LookCase{Look::kTheme, "Normal"}, LookCase{Look::kHighlighted, "Highlighted"},
                                           LookCase{Look::kDisabled, "Disabled"},
                                           LookCase{Look::kPassword, "Password"},
                                           LookCase{Look::kSelection, "Selection"},
                                           LookCase{Look::kImage0, "ImageRepeat0"},
                                           LookCase{Look::kImage1, "ImageRepeat1"},
                                           LookCase{Look::kImage2, "ImageRepeat2"},
                                           LookCase{Look::kImage3, "ImageRepeat3"},
                                           LookCase{Look::kMulti, "MultiLineWithBar"}),
                         CaseName);

}  // namespace
}  // namespace wintest
