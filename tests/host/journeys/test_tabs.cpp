// Tabs as a user meets them: the tab row, the address and the Manage Tabs
// badge of the command bar tell of the same windows after every way of
// opening, switching and closing one (the tab row's buttons and tabs, the
// Manage Tabs screen's strip and its own commands).
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "tests/host/journeys/journey.h"

namespace journey {
namespace {

// The pages of /tab?n=N, one colour each.
const std::map<int, QRgb> kPageColour = {
    {1, 0xFFB22222u}, {2, 0xFF2E8B57u}, {3, 0xFF4169E1u}, {4, 0xFFDAA520u}};

// The tab row (landscape): a row through the tabs' faces, the face of a tab
// and the face of the active tab's close button, which lies at that tab's
// right end.
constexpr int kTabRowY = 30;
constexpr QRgb kTabFace = 0xFFF7FBFFu, kButtonFace = 0xFFE7EBF7u;
constexpr int kTabTop = 8, kTabBottom = 38;
// The address: the text area of the URL field, right of its favicon.
constexpr int kAddressLeft = 178, kAddressTop = 52, kAddressRight = 862, kAddressBottom = 94;
// Places of the bars and the Manage Tabs screen.
constexpr int kManageTabsX = 500, kCommandY = 480;
constexpr int kNewTabX = 962, kNewTabY = 21;
constexpr int kScreenNewX = 166, kScreenCloseX = 833;
// The current entry of the strip lies in the middle (its close button at
// its top right); the entry before it one pitch to the left.
constexpr int kEntryCloseX = 580, kEntryCloseY = 96, kEntryY = 218, kEntryPitch = 235, kCurrentEntryX = 500;
// The Manage Tabs item of the command bar: its cell (the fourth of seven)
// and its picture (9 + N with N windows open, 56 x 48, centred, 2 rows below
// the bar's top); the count stands on a round badge in its top right.
constexpr int kBadgeCellLeft = 426, kBadgeCellWidth = 142;

struct Tabs {
  std::vector<std::pair<int, int>> faces;  // left and right column of each tab's face
  int active = -1;
};

// The tabs shown: each run of tab face at least 40 columns wide along the
// row; the active one is followed at once by its close button (a single tab
// has none).
Tabs ReadTabs(const QImage& s) {
  Tabs t;
  int x = 0;
  while (x < s.width()) {
    if (!Near(s.pixel(x, kTabRowY), kTabFace)) {
      ++x;
      continue;
    }
    const int from = x;
    while (x < s.width() && Near(s.pixel(x, kTabRowY), kTabFace)) ++x;
    if (x - from < 40) continue;
    if (x < s.width() && Near(s.pixel(x, kTabRowY), kButtonFace)) t.active = int(t.faces.size());
    t.faces.emplace_back(from, x - 1);
  }
  if (t.faces.size() == 1 && t.active == -1) t.active = 0;
  return t;
}

bool Dark(QRgb p) { return qGray(p) < 150; }

// The ink of a label or a text: the dark pixels of an area, cut to their
// bounding box (an empty picture when there are none).
QImage Ink(const QImage& s, int left, int top, int right, int bottom) {
  int l = right, t = bottom, r = left - 1, b = top - 1;
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (Dark(s.pixel(x, y))) {
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
      }
  if (r < l) return QImage();
  QImage ink(r - l + 1, b - t + 1, QImage::Format_Mono);
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x) ink.setPixel(x - l, y - t, Dark(s.pixel(x, y)) ? 1 : 0);
  return ink;
}

// The pixels in which two inks differ (all of the larger when their sizes
// differ).
int InkDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return std::max(a.width() * a.height(), b.width() * b.height()) + 1;
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += a.pixelIndex(x, y) != b.pixelIndex(x, y) ? 1 : 0;
  return n;
}

QImage Address(const QImage& s) {
  return s.copy(kAddressLeft, kAddressTop, kAddressRight - kAddressLeft, kAddressBottom - kAddressTop);
}

// The pixels in which two pictures of the address differ.
int AddressDifference(const QImage& a, const QImage& b) {
  int n = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) n += Near(a.pixel(x, y), b.pixel(x, y)) ? 0 : 1;
  return n;
}

// The badge part of the windows item's picture for `windows` windows (the
// art of the image pack), as the command bar shows it: whether the screen
// shows it, at its place or a few pixels off.
bool BadgeShows(const QImage& s, int windows) {
  static std::map<int, QImage> art;
  QImage& picture = art[windows];
  if (picture.isNull()) {
    char name[64];
    std::snprintf(name, sizeof name, "/ui/res/art/%03d.png", 9 + windows);
    picture = QImage(QString::fromStdString(std::string(CORVANE_SOURCE_DIR) + name))
                  .convertToFormat(QImage::Format_ARGB32);
  }
  if (picture.isNull()) return false;
  const int left = kBadgeCellLeft + (kBadgeCellWidth - picture.width()) / 2, top = kCommandBarTop + 2;
  // The badge: the opaque pixels of the picture's top right quarter.
  for (int dy = -3; dy <= 3; ++dy)
    for (int dx = -3; dx <= 3; ++dx) {
      int opaque = 0, wrong = 0;
      for (int y = 0; y < picture.height() / 2; ++y)
        for (int x = picture.width() / 2; x < picture.width(); ++x) {
          const QRgb p = picture.pixel(x, y);
          if (qAlpha(p) != 255) continue;
          ++opaque;
          wrong += Near(s.pixel(left + dx + x, top + dy + y), p) ? 0 : 1;
        }
      if (opaque > 100 && wrong <= 4) return true;
    }
  return false;
}

class TabsJourney : public JourneyTest {
 protected:
  // What the screen must show: the page of each window in the tab row's
  // order (0 for a blank window), the active one among them, its address.
  struct Expect {
    std::vector<int> pages;
    int active;
    const char* step;
  };

  bool Agrees(const QImage& s, const Expect& e) {
    const Tabs tabs = ReadTabs(s);
    const int page = e.pages[size_t(e.active)];
    if (tabs.faces.size() != e.pages.size() || tabs.active != e.active) return false;
    if (page && !Near(s.pixel(500, 300), kPageColour.at(page))) return false;
    if (!BadgeShows(s, int(e.pages.size()))) return false;
    auto shown = address_.find(page);
    if (shown != address_.end() && AddressDifference(Address(s), shown->second) > 8) return false;
    for (size_t i = 0; i < tabs.faces.size(); ++i) {
      auto label = labels_.find(e.pages[i]);
      if (label == labels_.end()) continue;
      if (InkDifference(TabLabel(s, tabs, int(i)), label->second) > 6) return false;
    }
    return true;
  }

  static QImage TabLabel(const QImage& s, const Tabs& tabs, int i) {
    return Ink(s, tabs.faces[size_t(i)].first + 4, kTabTop, tabs.faces[size_t(i)].second - 4, kTabBottom);
  }

  // Waits until the screen agrees with `e`; then tells each part that does
  // not.
  void Check(const Expect& e) {
    SCOPED_TRACE(e.step);
    const bool agreed = screen_.WaitFor([&](const QImage& s) { return Agrees(s, e); }, 15000);
    const QImage s = screen_.Settle();
    if (agreed && Agrees(s, e)) return;
    const Tabs tabs = ReadTabs(s);
    const int page = e.pages[size_t(e.active)];
    EXPECT_EQ(tabs.faces.size(), e.pages.size()) << "tabs in the tab row";
    EXPECT_EQ(tabs.active, e.active) << "the active tab";
    if (page) {
      EXPECT_TRUE(Near(s.pixel(500, 300), kPageColour.at(page))) << "the page of tab " << page;
    }
    EXPECT_TRUE(BadgeShows(s, int(e.pages.size()))) << "the Manage Tabs badge shows " << e.pages.size();
    auto shown = address_.find(page);
    if (shown != address_.end()) {
      EXPECT_LE(AddressDifference(Address(s), shown->second), 8) << "the address of page " << page;
    }
    for (size_t i = 0; i < tabs.faces.size() && i < e.pages.size(); ++i) {
      auto label = labels_.find(e.pages[i]);
      if (label != labels_.end()) {
        EXPECT_LE(InkDifference(TabLabel(s, tabs, int(i)), label->second), 6) << "the label of tab " << i;
      }
    }
    FAIL() << "the screen does not agree";
  }

  // Page n came (or, with `asked`, was asked for) in the active window: its
  // address and its tab's label as shown once it is drawn are the known
  // pictures of them.
  void Learn(int n, bool asked = false) {
    SCOPED_TRACE("page " + std::to_string(n));
    if (!asked) {
      ASSERT_FALSE(WaitForRequest("GET", "/tab?n=" + std::to_string(n)).empty());
    }
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return Near(s.pixel(500, 300), kPageColour.at(n)); }, 15000));
    // The title comes with the page: the active tab's label is "Tab n".
    const QImage s = screen_.Settle();
    const Tabs tabs = ReadTabs(s);
    ASSERT_GE(tabs.active, 0);
    address_[n] = Address(s);
    labels_[n] = TabLabel(s, tabs, tabs.active);
    ASSERT_FALSE(labels_[n].isNull());
    for (const auto& [other, picture] : address_) {
      if (other != n) {
        ASSERT_GT(AddressDifference(address_[n], picture), 30) << "the addresses of " << n << " and " << other;
      }
    }
    for (const auto& [other, picture] : labels_) {
      if (other != n) {
        ASSERT_GT(InkDifference(labels_[n], picture), 6) << "the labels of " << n << " and " << other;
      }
    }
  }

  // The Manage Tabs screen by its command, once it is in front.
  void OpenManageTabs() {
    screen_.Settle();
    screen_.Tap(kManageTabsX, kCommandY);
    ASSERT_TRUE(screen_.WaitFor([&](const QImage& s) { return ReadTabs(s).faces.empty(); }, 15000)) << "Manage Tabs";
    screen_.Settle();
  }

  std::map<int, QImage> address_;  // by page; 0 the blank window's "about:blank"
  std::map<int, QImage> labels_;   // by page
};

// Four windows opened by the Manage Tabs screen's New and by the tab row's
// new-tab button, switched by taps on tabs and on the screen's strip, and
// closed by the tab row's close button and by the strip's: after each step
// the tab row has one tab per window (the shown one active, each labelled
// with its page's title), the address is the shown page's and the badge
// counts the windows.
TEST_F(TabsJourney, TabRowAddressAndBadgeAgreeAfterEveryStep) {
  ASSERT_NO_FATAL_FAILURE(Open("/tab?n=1"));
  ASSERT_NO_FATAL_FAILURE(Learn(1, true));
  Check({{1}, 0, "the first page"});

  // Manage Tabs, New: a window for a typed address.
  ASSERT_NO_FATAL_FAILURE(OpenManageTabs());
  screen_.Tap(kScreenNewX, kCommandY);
  ASSERT_TRUE(screen_.WaitForChange(screen_.Screen()));
  screen_.Type(Url("/tab?n=2").substr(7));
  screen_.Key(XK_Return);
  ASSERT_NO_FATAL_FAILURE(Learn(2));
  Check({{1, 2}, 1, "a window opened by Manage Tabs"});

  // The tab row's new-tab button: a blank window, then an address typed.
  screen_.Tap(kNewTabX, kNewTabY);
  ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return Near(s.pixel(500, 300), 0xFFFFFFFFu); }, 15000));
  address_[0] = Address(screen_.Settle());
  Check({{1, 2, 0}, 2, "a blank window from the tab row"});
  for (int n : {3, 4}) {
    if (n == 4) screen_.Tap(kNewTabX, kNewTabY);
    ASSERT_TRUE(screen_.WaitFor([](const QImage& s) { return Near(s.pixel(500, 300), 0xFFFFFFFFu); }, 15000));
    screen_.Settle();
    screen_.Tap(500, 72);  // the address
    ASSERT_TRUE(screen_.WaitForChange(screen_.Screen()));
    screen_.Type(Url("/tab?n=" + std::to_string(n)));
    screen_.Key(XK_Return);
    ASSERT_NO_FATAL_FAILURE(Learn(n));
  }
  Check({{1, 2, 3, 4}, 3, "four windows"});

  // Taps on tabs switch.
  Tabs tabs = ReadTabs(screen_.Screen());
  ASSERT_EQ(tabs.faces.size(), 4u);
  screen_.Tap((tabs.faces[0].first + tabs.faces[0].second) / 2, kTabRowY);
  Check({{1, 2, 3, 4}, 0, "a tap on the first tab"});
  tabs = ReadTabs(screen_.Screen());
  screen_.Tap((tabs.faces[1].first + tabs.faces[1].second) / 2, kTabRowY);
  Check({{1, 2, 3, 4}, 1, "a tap on the second tab"});

  // The active tab's close button: the window after it comes in front.
  tabs = ReadTabs(screen_.Screen());
  screen_.Tap(tabs.faces[1].second + 20, kTabRowY);
  Check({{1, 3, 4}, 1, "the second tab closed in the tab row"});

  // Manage Tabs, the current window's close button: again the window after
  // it comes in front.
  ASSERT_NO_FATAL_FAILURE(OpenManageTabs());
  screen_.Tap(kEntryCloseX, kEntryCloseY);
  // The strip without it, the window after it current, once the notice
  // that dims the screen while the window closes is gone.
  ASSERT_TRUE(screen_.WaitFor(
      [](const QImage& s) {
        return Near(s.pixel(kCurrentEntryX, kEntryY), kPageColour.at(4)) && Near(s.pixel(100, 300), 0xFFFFFFFFu);
      },
      15000));
  screen_.Tap(kScreenCloseX, kCommandY);
  Check({{1, 4}, 1, "a window closed in Manage Tabs"});

  // Manage Tabs, a tap on the other window's picture.
  ASSERT_NO_FATAL_FAILURE(OpenManageTabs());
  screen_.Tap(kCurrentEntryX - kEntryPitch, kEntryY);
  Check({{1, 4}, 0, "the first window chosen in Manage Tabs"});
}

}  // namespace
}  // namespace journey
