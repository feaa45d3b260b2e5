// Reviewed pictures of download rows and history rows in a list view, in
// both orientations, drawn with the real image pack and DejaVu Sans. Only
// the list's area is kept (tests/data/screenrows/); each paint must match
// its picture. After a reviewed change of the look the pictures are written
// anew by running the test with CORVANE_UPDATE_ROW_SNAPSHOTS=1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/ui/screens/rows/rows_fixture.h"
#include "ui/screens/uiDownloadRow.h"
#include "ui/screens/uiHistoryRow.h"

namespace rowstest {
namespace {

using gridtest::ScreenSize;

// Top of the list on the screen. The tests pass it to Show and Check cuts the picture from it, so
// both must use the same value.
constexpr int32_t kTop = 40;

class Snapshots : public RowsTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  void SetUp() override {
    // The size is in place before the base SetUp runs, and UseScreen follows only once that has
    // succeeded.
    hostWidth_ = GetParam().width;
    hostHeight_ = GetParam().height;
    RowsTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    UseScreen(GetParam().width, GetParam().height);
  }

  // The list's area (kTop to kTop + height) against its picture.
  void Check(const std::string& name, int32_t height) {
    PaintAll();
    const int w = GetParam().width, h = GetParam().height;
    const std::vector<uint32_t> screen = E().host().Snapshot();
    // The cut below counts on exactly w * h pixels. The caller must also keep kTop + height within
    // h, or the cut would run past the end.
    ASSERT_EQ(screen.size(), size_t(w) * size_t(h));
    // The list's area spans the full width, so it is one unbroken run of pixels: at a width of 480
    // it starts at 40 * 480 = 19200.
    std::vector<uint32_t> ours(screen.begin() + ptrdiff_t(kTop) * w, screen.begin() + ptrdiff_t(kTop + height) * w);
    int ink = 0;
    // The top byte is masked off, and neither white nor black counts, so a blank area of either
    // colour adds no ink.
    for (uint32_t p : ours) ink += (p & 0xffffff) != 0xffffff && (p & 0xffffff) != 0;
    // One pixel in twenty must be ink: 480 x 400 needs more than 9600. This also keeps an empty
    // picture from being stored as the new golden one.
    EXPECT_GT(ink, w * height / 20) << "the rows are nearly empty";
    const std::string folder = std::string(CORVANE_SOURCE_DIR "/tests/data/screenrows");
    const std::string golden = folder + "/" + name + "_" + std::to_string(w) + "x" + std::to_string(h) + ".png";
    EXPECT_EQ(corvane::testhost::ComparePicture(golden, ours, w, height, 8, "CORVANE_UPDATE_ROW_SNAPSHOTS"), 0)
        << "differs from its picture (or has none of its size) " << golden;
  }
};

TEST_P(Snapshots, Downloads) {
  auto* plain = new uiDownloadRow("report-2024.pdf", UIDL_KIND_TEXT, 0);
  auto* song = new uiDownloadRow("Evening concert recording.mp3", UIDL_KIND_AUDIO, 0);
  song->ShowButtons(1);
  song->SetButtonText("Play");
  auto* pressed = new uiDownloadRow("holiday photos from the seaside, all of them.tar.gz", UIDL_KIND_ARCHIVE, 0);
  pressed->ShowButtons(1);
  pressed->SetButtonText("Open");
  pressed->SetStatus(1);
  // The escapes are the UTF-8 bytes of an accented e; the blank after them ends the last escape.
  auto* selected = new uiDownloadRow("Caf\xC3\xA9 menu.JPG", UIDL_KIND_IMAGE, 0);
  selected->SetIconHighlight(1);
  auto* folder = new uiDownloadRow("Downloads", UIDL_KIND_FOLDER, 0);
  const int32_t height = 5 * LayoutRect(166).Height();
  uiListView* list = Show({plain, song, pressed, selected, folder}, kTop, kTop + height);
  // Set after Show but still pictured, because Check paints everything again first.
  pressed->SetPartPressedByte(UIDL_PART_SECOND_BUTTON);
  list->SelectItem(3, 1);
  Check("downloads", height);
}

TEST_P(Snapshots, History) {
  auto* today = new uiHistoryRow("Today", nullptr, uintptr_t(-1));
  auto* first = new uiHistoryRow("News of the day from everywhere around the world", "http://news.example.com/today", 1);
  auto* second = new uiHistoryRow("Weather", "http://weather.example.org/", 2);
  // This row is also the one selected below, so the picture has an underlined address in the
  // selected colours.
  second->SetUnderlineAddress(1);
  auto* older = new uiHistoryRow("Yesterday", nullptr, uintptr_t(-1));
  older->SetExpanded(0);
  // Exactly two headings and two entries high, so the picture ends with the last row.
  const int32_t height = 2 * LayoutRect(140).Height() + 2 * LayoutRect(143).Height();
  uiListView* list = Show({today, first, second, older}, kTop, kTop + height);
  list->SelectItem(2, 1);
  Check("history", height);
}

INSTANTIATE_TEST_SUITE_P(Orientations, Snapshots, testing::Values(ScreenSize{480, 800}, ScreenSize{800, 480}),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                           // The suffix, such as 480x800, uses only letters and digits, as
                           // GoogleTest requires of test names.
                           return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
                         });

}  // namespace
}  // namespace rowstest
