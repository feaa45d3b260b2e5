// The theme singleton: the defaults word by word, the group copies, the
// value pair, the rectangles, the pair tables and the singleton's life with
// the middleware.
#include <gtest/gtest.h>

#include <vector>

#include "framework/fwObject.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/windows/windows_fixture.h"

namespace wintest {
namespace {

using Words = std::vector<uint32_t>;

// The built-in colours as the controls expect them, group by group.
const Words kExpected[MW_THEME_GROUP_COUNT] = {
    {0x000000, 0xffffff, 0xffdddd, 0xffefdd, 0xffefdd, 0xffefdd, 0xcbcbcb, 0xd6d6d6, 0xdddcdb, 0x000000,
     0xc0c0c0, 0xffdddd, 0xffefdd, 0xffefdd, 0xffefdd, 0x595959, 0x848484, 0x989898, 0xffffff, 0x2e2e2e,
     0xffdddd, 0xffefdd, 0xffefdd, 0xe1e1e1, 0x838383, 0x848484, 0x8d8d8d, 0x000000, 0x000000},
    {0xffffff, 0xc65900, 0x793600, 0xffdddd, 0xffefdd, 0xc0c0c0, 0xc65900, 0x793600, 0xffdddd, 0xffefdd,
     0xc6c6c6, 0xededed, 0xffffff},
    {0x000000, 0xffffff, 0xc2b4b4, 0xc5c5c5, 0x797979, 0x000000, 0x000000, 0xc0c0c0, 0xc2b4b4, 0xc5c5c5,
     0x797979, 0x000000, 0x000000, 0xdfdfdf, 0x7d097efa},
    {0x000000, 0xffffff, 0x000000, 0x7db2fdfd, 0xf5917e, 0xf5917e, 0x000000, 0x000000, 0x000000, 0x000000},
    {0x000000, 0xffffff, 0x000000, 0x8a8582, 0x000000, 0xc0c0c0, 0x000000, 0xa4a4a4, 0xc0c0c0, 0xededed,
     0xffdddd, 0xffefdd, 0xffdddd, 0xaaaab0, 0x000000, 0x7d097efa, 0xaf3ac7ff, 0},
    {0x000000, 0xffffff, 0xffdddd, 0x000000, 0xffdddd, 0x000000, 0x000000, 0x000000, 0x000000, 0x000000},
    {0xffffff, 0xc65900, 0x793600, 0xffb27b, 0xffdddd, 0xffefdd, 0xc0c0c0, 0xc65900, 0x793600, 0xffb27b,
     0xffdddd, 0xffefdd, 0xc0c0c0, 0xc65900, 0x793600, 0xffb27b, 0xffdddd, 0xffefdd, 0xffffff},
    {0xeeeeee, 0xffb27b, 0xffb27b, 0xffdddd, 0xc65900, 0xffdddd, 0xffdddd, 0xeeeeee, 0xffb27b, 0xffb27b,
     0xffdddd, 0xc65900, 0xffdddd, 0xffdddd, 0xeeeeee, 0xffb27b, 0xffb27b, 0xffdddd, 0xc65900, 0xffdddd,
     0xffdddd},
    {0x000000, 0xededed, 0x000000, 0x000000, 0xc0c0c0, 0x000000, 0x000000, 0x808080, 0x000000, 0x404040,
     0xc0c0c0, 0x404040, 0xb0acac, 0x5b595c, 0x000000},
    {0x000000, 0xffdddd, 0},
};

// This pattern equals none of the default colours in kExpected, so a guard slot that was
// overwritten can't pass for untouched.
constexpr uint32_t kGuard = 0xa5a5a5a5u;

// Tests reach the theme through the ITheme interface and then cast it to mwTheme, because the
// hook, the held rectangles and the pair tables are read back through the concrete class. The
// fixture keeps the factory's reference in theme_, and tests work with the bare pointer.
class ThemeTest : public WindowTest {
 protected:
  // The theme through the class factory, as the controls' owners reach it.
  ITheme* FromFactory() {
    // Any earlier holder is dropped before a new request; the singleton test calls this twice,
    // with an engine restart in between.
    theme_ = fwRef();
    if (!fw_CreateInstance(&theme_, CLSID_THEME)) return nullptr;
    // The caller gets a plain pointer and releases nothing for it; theme_ stays the holder.
    return theme_.As<ITheme>();
  }
  // A group read through GetColorGroup, with a guard word behind it.
  Words Read(ITheme* theme, uint32_t group) {
    // Each slot starts as the guard, so a copy that stops early shows up too, as guard words
    // inside the result. Group 9 has three words, for example: four slots are made and slot 3 must
    // stay as it was.
    Words out(kThemeGroupWords[group] + 1, kGuard);
    EXPECT_EQ(theme->GetColorGroup(group, out.data()), MW_OK);
    EXPECT_EQ(out.back(), kGuard) << "group " << group << " copies no word more";
    // Without the guard the result has exactly the group's length and can be compared whole with a
    // record.
    out.pop_back();
    return out;
  }
  void TearDown() override {
    // The theme's references count nothing, but the holder must not outlive
    // the middleware that ends the theme.
    theme_ = fwRef();
    WindowTest::TearDown();
  }
  fwRef theme_;
};

TEST_F(ThemeTest, DefaultsWordByWord) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  mwTheme* direct = mwTheme::GetInstance();
  EXPECT_EQ(static_cast<ITheme*>(direct), theme) << "the factory and the controls share one theme";
  for (uint32_t g = 0; g < MW_THEME_GROUP_COUNT; ++g) {
    SCOPED_TRACE(g);
    // This has to stop the test on a mismatch, because the loop below indexes kExpected by the
    // theme's own word count.
    ASSERT_EQ(kExpected[g].size(), kThemeGroupWords[g]);
    EXPECT_EQ(Read(theme, g), kExpected[g]);
    for (uint32_t w = 0; w < kThemeGroupWords[g]; ++w) EXPECT_EQ(direct->Color(g, w), kExpected[g][w]) << w;
  }
  EXPECT_EQ(direct->Color(MW_THEME_SCROLL_BAR, 0), 0xeeeeeeu);
  // The answer 0 is also a legal colour, black in many defaults, so a caller can't recognise a bad
  // word index by the value.
  EXPECT_EQ(direct->Color(MW_THEME_LABEL, 3), 0u) << "beyond the group";
  // Groups run from 0 to 9, so 10 is the first index without one.
  EXPECT_EQ(direct->Group(10), nullptr);
}

TEST_F(ThemeTest, GroupsAreCopiedInAndOutAndResetRestoresOnlyTheColours) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  auto* t = static_cast<mwTheme*>(theme);
  for (uint32_t g = 0; g < MW_THEME_GROUP_COUNT; ++g) {
    SCOPED_TRACE(g);
    Words record(kThemeGroupWords[g]);
    // Each word of each group gets its own value: group 2, word 3 becomes 0x02000004. The added 1
    // keeps group 0, word 0 from being 0, which is its default and would hide a lost write.
    for (uint32_t w = 0; w < record.size(); ++w) record[w] = 0x01000000u * g + w + 1;
    ASSERT_EQ(theme->SetColorGroup(g, record.data()), MW_OK);
    EXPECT_EQ(Read(theme, g), record);
    // The next group keeps its words.
    if (g + 1 < MW_THEME_GROUP_COUNT) {
      // This relies on groups being written in ascending order: group g + 1 still has its defaults
      // at this point.
      EXPECT_EQ(Read(theme, g + 1), kExpected[g + 1]);
    }
  }
  ASSERT_EQ(theme->SetGroup3Value(MW_THEME_TEXT_INPUT, 12), MW_OK);
  ASSERT_EQ(theme->SetValuePair(MW_THEME_MESSAGE_BOX, 0x1111, 0x2222), MW_OK);
  ASSERT_EQ(theme->ResetColors(), MW_OK);
  for (uint32_t g = 0; g < MW_THEME_GROUP_COUNT; ++g) EXPECT_EQ(Read(theme, g), kExpected[g]) << g;
  EXPECT_EQ(t->TextInputValue(), 12u) << "the extra values stay";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t->HookFunction()), 0x1111u);
}

TEST_F(ThemeTest, OutOfRangeGroupsAndNullRecordsChangeNothing) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  // At 64 words the buffer is longer than the largest group, which has 29, and its single fill
  // value makes any stray write visible.
  Words big(64, 0x123456);
  // The calls run in order while the array is being filled, and the results are checked
  // afterwards, so one wrong result doesn't keep the other calls from running.
  struct Case {
    const char* what;
    fwResult got;
  } cases[] = {
      {"SetColorGroup 10", theme->SetColorGroup(10, big.data())},
      {"SetColorGroup -1", theme->SetColorGroup(uint32_t(-1), big.data())},
      {"GetColorGroup 10", theme->GetColorGroup(10, big.data())},
      {"SetColorGroup null", theme->SetColorGroup(0, nullptr)},
      {"GetColorGroup null", theme->GetColorGroup(0, nullptr)},
      {"SetValuePair 4", theme->SetValuePair(4, 1, 2)},
      {"GetValue 3", theme->GetValue(3, 0, reinterpret_cast<uintptr_t*>(big.data()))},
      {"GetValue null", theme->GetValue(5, 0, nullptr)},
      {"SetGroup3Value 2", theme->SetGroup3Value(2, 7)},
      {"SetPairByIndex 10", theme->SetPairByIndex(10, 1, 2)},
      {"SetSecondPairByIndex 10", theme->SetSecondPairByIndex(10, 1, 2)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, MW_E_INVALID_PARAMETER) << c.what;
  EXPECT_EQ(big, Words(64, 0x123456)) << "nothing was written out";
  for (uint32_t g = 0; g < MW_THEME_GROUP_COUNT; ++g) EXPECT_EQ(Read(theme, g), kExpected[g]) << g;
  // Zero and null are the starting values, so the refused SetGroup3Value and SetValuePair calls
  // stored nothing.
  EXPECT_EQ(static_cast<mwTheme*>(theme)->TextInputValue(), 0u);
  EXPECT_EQ(static_cast<mwTheme*>(theme)->HookFunction(), nullptr);
}

TEST_F(ThemeTest, ValuePairHoldsPointerSizedWords) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  auto* t = static_cast<mwTheme*>(theme);
  // Only the address matters here: it stands in as a hook value and is never called.
  static int context = 0;
  auto hook = reinterpret_cast<uintptr_t>(&context);
  // Both halves are non-zero, so on a 64-bit build a value cut to 32 bits would come back as
  // 0x90abcdef and fail.
  uintptr_t wide = uintptr_t(0x1234567890abcdefull);
  ASSERT_EQ(theme->SetValuePair(MW_THEME_MESSAGE_BOX, hook, wide), MW_OK);
  uintptr_t out = 0;
  ASSERT_EQ(theme->GetValue(MW_THEME_MESSAGE_BOX, 0, &out), MW_OK);
  EXPECT_EQ(out, wide) << "the second word, whole";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(t->HookFunction()), hook);
  EXPECT_EQ(t->HookContext(), wide);
}

TEST_F(ThemeTest, RectanglesAreOwnedCopiesAndNullDropsThem) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  auto* t = static_cast<mwTheme*>(theme);
  EXPECT_EQ(t->ComboBoxRect(), nullptr);
  EXPECT_EQ(t->MessageBoxRect(), nullptr);
  for (uint32_t group : {MW_THEME_COMBO_BOX, MW_THEME_MESSAGE_BOX}) {
    SCOPED_TRACE(group);
    // The pointer is fetched anew at each use, since every SetRectValue call may replace or drop
    // the held copy.
    auto held = [&] { return group == MW_THEME_COMBO_BOX ? t->ComboBoxRect() : t->MessageBoxRect(); };
    fwRect r(1, 2, 30, 40);
    ASSERT_EQ(theme->SetRectValue(group, &r), MW_OK);
    // Had the theme kept the caller's address, the held rectangle would now read 9, 9, 9, 9.
    r = fwRect(9, 9, 9, 9);
    ASSERT_NE(held(), nullptr);
    EXPECT_EQ(*held(), fwRect(1, 2, 30, 40)) << "a copy, not the caller's rectangle";
    fwRect second(5, 6, 7, 8);
    ASSERT_EQ(theme->SetRectValue(group, &second), MW_OK);
    EXPECT_EQ(*held(), second);
    ASSERT_EQ(theme->SetRectValue(group, nullptr), MW_OK);
    EXPECT_EQ(held(), nullptr) << "null drops the held copy";
  }
  fwRect r(1, 1, 2, 2);
  // A group without a rectangle is accepted and ignored here, whereas SetValuePair and
  // SetGroup3Value refuse a group that doesn't suit them.
  EXPECT_EQ(theme->SetRectValue(MW_THEME_BUTTON, &r), MW_OK) << "other groups do nothing";
  EXPECT_EQ(t->ComboBoxRect(), nullptr);
  EXPECT_EQ(t->MessageBoxRect(), nullptr);
}

TEST_F(ThemeTest, PairIndexesMapToArrayPositions) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  auto* t = static_cast<mwTheme*>(theme);
  // The table is a permutation of 0 to 9, so no index overwrites another's pair; index 9, for
  // instance, lands at position 3.
  const uint32_t position[kThemePairEntries] = {0, 1, 7, 4, 8, 9, 2, 5, 6, 3};
  // The set upper half shows whether whole pointer-sized words are stored, and the offsets 0, 100,
  // 200 and 300 keep the four values of an index apart.
  const uintptr_t high = uintptr_t(0xfedcba9800000000ull);
  for (uint32_t index = 0; index < kThemePairEntries; ++index) {
    ASSERT_EQ(theme->SetPairByIndex(index, high + index, high + 100 + index), MW_OK);
    ASSERT_EQ(theme->SetSecondPairByIndex(index, high + 200 + index, high + 300 + index), MW_OK);
  }
  // Reading starts only after all indexes are written, so two indexes sharing a position would
  // show as an overwritten pair.
  for (uint32_t index = 0; index < kThemePairEntries; ++index) {
    SCOPED_TRACE(index);
    uintptr_t a = 0, b = 0;
    // The readers take the array position, while the setters take the index.
    ASSERT_TRUE(t->FirstPair(position[index], &a, &b));
    EXPECT_EQ(a, high + index);
    EXPECT_EQ(b, high + 100 + index);
    ASSERT_TRUE(t->SecondPair(position[index], &a, &b));
    EXPECT_EQ(a, high + 200 + index);
    EXPECT_EQ(b, high + 300 + index);
  }
  // Index 2 lands at position 7 and leaves position 2 to index 6.
  theme->SetPairByIndex(2, 77, 78);
  uintptr_t a = 0, b = 0;
  t->FirstPair(7, &a, &b);
  EXPECT_EQ(a, 77u);
  t->FirstPair(2, &a, &b);
  EXPECT_EQ(a, high + 6);
  EXPECT_FALSE(t->FirstPair(10, &a, &b));
}

TEST_F(ThemeTest, TheSingletonEndsWithTheMiddleware) {
  ITheme* theme = FromFactory();
  ASSERT_NE(theme, nullptr);
  EXPECT_EQ(theme->AddRef(), FW_OK);
  EXPECT_EQ(theme->Release(), FW_OK);
  // This is one release more than the AddRef above; with counted references it would use up the
  // one theme_ holds.
  EXPECT_EQ(theme->Release(), FW_OK);
  EXPECT_EQ(mwTheme::Instance(), static_cast<mwTheme*>(theme)) << "releases never end it";
  fwRect r(0, 0, 1, 1);
  theme->SetRectValue(MW_THEME_MESSAGE_BOX, &r);
  // The colours and the rectangle are changed before the stop so that the new theme can be shown
  // to inherit neither.
  const Words changed(kThemeGroupWords[MW_THEME_BUTTON], 0x123456);
  theme->SetColorGroup(MW_THEME_BUTTON, changed.data());
  int named = fw_NamedObjectCount();
  // The middleware unloads with the library: the theme goes with it.
  theme_ = fwRef();
  shell_->Release();
  shell_ = nullptr;
  E().Stop();
  // The null also shows that Instance doesn't create a theme on demand.
  EXPECT_EQ(mwTheme::Instance(), nullptr);
  // Only a drop is required, not an exact number of objects.
  EXPECT_LT(fw_NamedObjectCount(), named);
  // A new start makes a fresh theme with the defaults and no rectangle.
  engine_.reset();
  // The old engine is already destroyed by the reset; assigning alone would construct the new one
  // while the old still existed.
  engine_ = std::make_unique<engine::Engine>();
  ASSERT_TRUE(engine_->started());
  // The pointer from before the stop is dead by now, so the new theme must be fetched again.
  ITheme* again = FromFactory();
  ASSERT_NE(again, nullptr);
  auto* fresh = static_cast<mwTheme*>(again);
  EXPECT_EQ(fresh->MessageBoxRect(), nullptr);
  EXPECT_EQ(Read(again, MW_THEME_BUTTON), kExpected[MW_THEME_BUTTON]);
}

}  // namespace
}  // namespace wintest
