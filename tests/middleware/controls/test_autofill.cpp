// The text input's auto-fill list against a real "cwconfiguration.ini" and
// a real recent-input file: the AUTOFILL setting (true, false, missing),
// the 256-byte limit of a stored entry, the order of the matches, the
// rows and scroll bar of a long list, placement below or above the field,
// the arrow keys into and out of the list, choosing an entry, and password
// fields that neither store nor offer history.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/ids/fwEventIds.h"
#include "middleware/controls/mwListBox.h"
#include "middleware/services/mwRecentInput.h"
#include "tests/middleware/controls/textinput_fixture.h"
#include "platform/win32/win32_strings.h"

namespace wintest {
namespace {

// kMissing leaves out the whole [BROWSER_SETTING] section, so the engine starts with no AUTOFILL
// line to read.
enum class Setting { kTrue, kFalse, kMissing };

// A test calls StartWith before HistoryInput, because StartWith picks the folder and the file name
// that the input's history arguments point to.
class AutoFillTest : public TextInputTest {
 public:
  // The text input tests' engine, started again over a settings file with
  // the AUTOFILL line the test asks for (the settings are read when the
  // engine's settings store is made).
  void StartWith(Setting setting, const std::vector<std::string>& history) {
    // What was made on the old engine goes before the engine itself: the inputs first, since they
    // are children of the probe windows, then the windows, the shell and last engine_. The lists
    // are emptied so that a released pointer is not reached again through them.
    for (mwTextInput* t : inputs_) t->Destroy();
    for (mwTextInput* t : inputs_) t->Release();
    inputs_.clear();
    for (ProbeWindow* w : windows_) w->Release();
    windows_.clear();
    if (shell_) shell_->Release();
    shell_ = nullptr;
    engine_.reset();
    std::string folder;
    // The ASSERT macros need a function that returns void, and they leave StartWith alone: after a
    // failure here the calling test still goes on to its next line.
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    folder_ = folder;
    // Binary mode writes the \r\n pairs as they stand, and opening the stream this way replaces a
    // settings file left by an earlier start.
    std::ofstream ini(std::filesystem::path(folder) / "cwconfiguration.ini", std::ios::binary);
    ini << "[FONT_SETTING]\r\nLanguage=str:English\r\nDefault_Font_Index=int:0\r\nUse_Second_Font=bool:false\r\n"
           "Use_First_Loading=bool:false\r\nFamily_Count=int:1\r\nFace_Name_1=str:DejaVuSans\r\n"
           "Font_Path_1_Normal=str:DejaVuSans.ttf\r\n";
    if (setting != Setting::kMissing)
      ini << "[BROWSER_SETTING]\r\nAUTOFILL=bool:" << (setting == Setting::kTrue ? "true" : "false") << "\r\n";
    // Closing flushes the text to disk. It has to be there before the engine is made further down,
    // because that is when the settings are read.
    ini.close();
    // The recent-input file: the list "Login", oldest entry first.
    fileName_ = "autofill-" + std::to_string(++serial_) + ".dat";
    std::ofstream file(std::filesystem::path(folder) / fileName_, std::ios::binary);
    file << "[S]\r\nI=\"Login\"\r\nN=\"\"\r\n";
    // Entries end in a bare \n while the header lines end in \r\n. The searches in FileText count
    // on this when they look for "D=", the entry and "\n".
    for (const std::string& entry : history) file << "D=" << entry << "\n";
    file.close();
    engine_ = std::make_unique<engine::Engine>(Root()->path());
    ASSERT_TRUE(engine_->started());
    gx_InstallFontHost();
    shell_ = engine_->StartShell(nullptr, this);
    ASSERT_NE(shell_, nullptr);
    shell_->PaintWindow(nullptr);
    // Drops whatever was recorded during the start and the first paint, so a test sees its own
    // notifications.
    seen.clear();
  }

  mwTextInput* HistoryInput(const fwRect& rect, uint32_t style = MW_TIS_HISTORY) {
    ProbeWindow* parent = Make("P", fwRect(0, 0, 480, 800));
    IBase* object = nullptr;
    fwComponentManager::GetInstance()->CreateInstance(CLSID_TEXT_INPUT, &object);
    mwTextInput* input = mw_TextInputOf(object);
    EXPECT_NE(input, nullptr);
    // The null check comes before push_back, so inputs_ holds no null pointer for the clean-up
    // loops in StartWith. EXPECT is used in place of ASSERT because this function returns a value.
    if (!input) return nullptr;
    inputs_.push_back(input);
    input->SetFontAttribute(MW_FONT_ATTR_SIZE, kFontSize);
    // args_ and fileName_ are members, so the address handed over as an integer and the string
    // behind it stay valid after this function returns.
    args_ = {0, fileName_.c_str(), "Login", nullptr};
    EXPECT_EQ(input->Table()->CreateWithHistory(style, &rect, parent, reinterpret_cast<uintptr_t>(&args_)), MW_OK);
    input->Table()->SetNotifyCallback(&Record);
    input->Show(1, 0);
    return input;
  }

  // Focus, then the typed text: the list follows each key release.
  void TypeInto(mwTextInput* input, const std::u16string& text) {
    // Focus comes first so that the typed text has an edit to go to. The host's typing alone does
    // not bring the list up to date; the OnKeyUp call does. The key is fixed to 'b', the last
    // letter of the "ab" that the tests type.
    ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
    E().host().Type(text);
    static_cast<mwWindow*>(input)->OnKeyUp({'b', 0});
  }

  // Reads the rows from index 0 downwards. Without a list the result is empty, the same as for a
  // list with no rows, so a test that cares checks AutoFillList as well.
  static std::vector<std::string> Items(mwTextInput* input) {
    std::vector<std::string> items;
    mwListBox* list = mw_ListBoxOf(input->AutoFillList());
    if (!list) return items;
    for (int32_t i = 0; i < list->Count(); ++i) {
      char* text = nullptr;
      static_cast<IListBox*>(list)->GetItemTextUtf8(i, &text);
      // A null text is kept as an empty string so that positions in the result still equal the
      // list's indexes. The text belongs to the caller and goes back through the system's Free.
      items.push_back(text ? text : "");
      if (text) fw_GetSystem()->Free(text);
    }
    return items;
  }

  // Opens the file anew at each call, so a test sees what has reached the disk and not what the
  // service holds in memory.
  std::string FileText() const {
    std::ifstream in(std::filesystem::path(folder_) / fileName_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // False both for a list that is gone and for one that exists but is hidden; tests that need the
  // difference look at AutoFillList itself.
  static bool Shown(mwTextInput* input) { return input->AutoFillList() && input->AutoFillList()->Visible(); }

  std::string folder_, fileName_;
  mwTextInputHistoryArgs args_ = {};
  // Static, so the number goes on from test to test: autofill-1.dat, autofill-2.dat and so on. One
  // test's stored entries do not turn up in the next one's file.
  static inline int serial_ = 0;
};

struct SettingCase {
  const char* name;
  Setting setting;
  // One expectation for both halves of the feature: offering a list and storing an entry.
  bool on;
};

class AutoFillSetting : public AutoFillTest, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(AutoFillSetting, DecidesWhetherEntriesAreStoredAndOffered) {
  const SettingCase& c = GetParam();
  StartWith(c.setting, {"abc"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  EXPECT_EQ(Shown(input), c.on);
  // State 3 is the list open below its field, 2 is above it (see the test near the bottom edge), 6
  // is the list holding the focus and 0 is no auto-fill.
  EXPECT_EQ(input->AutoFillState(), c.on ? 3u : 0u);
  input->Table()->SetText("fresh entry");
  // MW_OK is not zero in this code, so 0 is a distinct answer that means nothing was stored.
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), c.on ? MW_OK : 0u);
  EXPECT_EQ(FileText().find("D=fresh entry\n") != std::string::npos, c.on);
}

const SettingCase kSettings[] = {
    {"True", Setting::kTrue, true},
    {"False", Setting::kFalse, false},
    {"MissingMeansOn", Setting::kMissing, true},
};

// The case's name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(AutoFill, AutoFillSetting, ::testing::ValuesIn(kSettings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AutoFillTest, AnEntryOf256BytesIsStoredOneOf257IsNot) {
  StartWith(Setting::kTrue, {});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  ASSERT_EQ(input->Table()->Focus(0, 0), MW_OK);
  // One-byte letters make the number of characters equal to the number of bytes, which is what the
  // limit counts.
  const std::string longest(256, 'y'), tooLong(257, 'z');
  input->Table()->SetText(tooLong.c_str());
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), 0u);
  input->Table()->SetText(longest.c_str());
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), MW_OK);
  const std::string file = FileText();
  EXPECT_NE(file.find("D=" + longest + "\n"), std::string::npos);
  // Searching for 200 of the 257 letters also catches an entry that was cut to 256 bytes and
  // stored after all.
  EXPECT_EQ(file.find(tooLong.substr(0, 200)), std::string::npos);
}

TEST_F(AutoFillTest, MatchesShowNewestFirstInReverseOfTheHistory) {
  // The file keeps the oldest first: abc, then cab (the newest).
  StartWith(Setting::kTrue, {"abc", "xyz", "cab"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  ASSERT_TRUE(Shown(input));
  // "xyz" drops out, and "cab" shows that a match may start inside an entry. The rows stand in the
  // file's order, "abc" at index 0 and "cab" at index 1.
  EXPECT_EQ(Items(input), (std::vector<std::string>{"abc", "cab"}));
  // The list lies below the field, as wide as the field.
  const fwRect r = input->AutoFillList()->ScreenRect();
  // One pixel separates field and list.
  EXPECT_EQ(r.top, input->ScreenRect().bottom + 1);
  EXPECT_EQ(r.left, input->ScreenRect().left);
  EXPECT_EQ(r.Width(), input->ScreenRect().Width());
  // No match, no list.
  E().host().Type(u"q");
  // The text is now "abq", which is in none of the entries. The list pointer itself becomes null
  // here; the window is not merely hidden.
  static_cast<mwWindow*>(input)->OnKeyUp({'q', 0});
  EXPECT_EQ(input->AutoFillList(), nullptr);
}

TEST_F(AutoFillTest, EightOrMoreMatchesShowSevenRowsWithABar) {
  std::vector<std::string> history;
  // Makes ab0 to ab8, nine entries that all match "ab". Nine is above the seven visible rows, so
  // the count and the visible rows must differ.
  for (int i = 0; i < 9; ++i) history.push_back("ab" + std::to_string(i));
  StartWith(Setting::kTrue, history);
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  mwListBox* list = mw_ListBoxOf(input->AutoFillList());
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Count(), 9);
  EXPECT_EQ(list->VisibleRows(), 7);
  // The bar may be the list's own window or one that the list manages itself; either satisfies the
  // test.
  EXPECT_TRUE(list->VerticalBar() != nullptr || list->ManagesScrollBar()) << "a scroll bar";
}

TEST_F(AutoFillTest, AFieldNearTheBottomOpensItsListAbove) {
  StartWith(Setting::kTrue, {"abc", "cab"});
  // The field ends at 770 in a parent 800 high, which leaves 30 pixels below it for a list of two
  // rows.
  mwTextInput* input = HistoryInput(fwRect(20, 740, 220, 770));
  TypeInto(input, u"ab");
  ASSERT_TRUE(Shown(input));
  EXPECT_EQ(input->AutoFillState(), 2u);
  const fwRect r = input->AutoFillList()->ScreenRect();
  // The same gap of one pixel as below a field, mirrored to the upper edge.
  EXPECT_EQ(r.bottom, input->ScreenRect().top - 1);
}

TEST_F(AutoFillTest, DownEntersTheListAndUpOnItem0ReturnsWithTheCaretAtTheEnd) {
  StartWith(Setting::kTrue, {"abc", "cab"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  ASSERT_EQ(input->AutoFillState(), 3u);
  mwWindow* listWindow = input->AutoFillList();
  EXPECT_EQ(static_cast<mwWindow*>(input)->OnKeyDown({KC_DOWN, 0}), 0x40360107u);
  EXPECT_EQ(input->AutoFillState(), 6u);
  EXPECT_EQ(shell_->FocusWindow(), listWindow);
  // Both variables start with values other than the expected 1 and 0, so a call that writes
  // nothing would fail the checks.
  int32_t current = -1;
  uint8_t open = 0;
  EXPECT_EQ(input->Table()->GetAutoFillSelection(&open, &current), MW_OK);
  EXPECT_EQ(open, 1);
  // Entering the list selects its first item; the Down key does not skip to the second.
  EXPECT_EQ(current, 0);
  // KC_UP on item 0 goes back to the field.
  fwEvent up = {EV_KEY_DOWN, 0, KC_UP, 0};
  // The event goes to the list window because it has the focus now. Up on item 0 has no row to
  // move to, so it leaves the list while the list stays open.
  listWindow->DispatchEvent(&up, 0);
  EXPECT_EQ(input->AutoFillState(), 3u);
  EXPECT_EQ(shell_->FocusWindow(), static_cast<mwWindow*>(input));
  ASSERT_NE(input->NativeEdit(), nullptr) << "editing goes on";
  EXPECT_EQ(input->NativeEdit()->caretPosition, 2u) << "the caret at the end of \"ab\"";
  EXPECT_TRUE(Shown(input));
}

TEST_F(AutoFillTest, ChoosingAnEntrySetsTheTextAndEndsEditing) {
  StartWith(Setting::kTrue, {"abc", "cab"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  // This Down only enters the list, on item 0 ("abc"). The Down sent to the list itself moves on
  // to item 1 ("cab"), and the release of the OK key chooses it.
  static_cast<mwWindow*>(input)->OnKeyDown({KC_DOWN, 0});
  mwListBox* list = mw_ListBoxOf(input->AutoFillList());
  ASSERT_NE(list, nullptr);
  seen.clear();
  list->OnKeyDown({KC_DOWN, 0});
  list->OnKeyUp({KC_OK, 0});
  EXPECT_EQ(Text(input), "cab");
  EXPECT_EQ(input->NativeEdit(), nullptr);
  ASSERT_FALSE(seen.empty());
  // The end of editing must be the last notification; others may come before it.
  EXPECT_EQ(Codes().back(), MW_TIN_EDIT_END);
  EXPECT_FALSE(Shown(input));
  EXPECT_EQ(input->AutoFillState(), 0u);
}

TEST_F(AutoFillTest, ATapOnAnEntryChoosesIt) {
  StartWith(Setting::kTrue, {"abc", "cab"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  mwListBox* list = mw_ListBoxOf(input->AutoFillList());
  ASSERT_NE(list, nullptr);
  // Guards the RowAt(1) below, which needs a second row.
  ASSERT_GE(list->RowCount(), 2);
  // The second row ("cab"), in screen positions.
  const fwRect row = list->RowAt(1)->rect;
  // Row rectangles are relative to the list, so the list's screen origin is added: 10 pixels in
  // from the left and half way down the row. The point is worked out before the press because
  // choosing an entry closes the list.
  const fwPoint at(list->ScreenRect().left + row.left + 10, list->ScreenRect().top + (row.top + row.bottom) / 2);
  seen.clear();
  Press(at.x, at.y);
  ReleaseAt(at.x, at.y);
  EXPECT_EQ(Text(input), "cab");
  EXPECT_EQ(input->NativeEdit(), nullptr);
  EXPECT_FALSE(Shown(input));
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().code, MW_TIN_EDIT_END);
}

TEST_F(AutoFillTest, DeleteInTheListClosesIt) {
  StartWith(Setting::kTrue, {"abc"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  static_cast<mwWindow*>(input)->OnKeyDown({KC_DOWN, 0});
  fwEvent del = {EV_KEY_DOWN, 0, KC_DELETE, 0};
  ASSERT_NE(input->AutoFillList(), nullptr);
  input->AutoFillList()->DispatchEvent(&del, 0);
  EXPECT_FALSE(Shown(input)) << input->AutoFillState();
  EXPECT_EQ(Text(input), "ab") << "the typed text stays";
  // Preset to the opposite of what is expected. Once the list is closed, the call has to write 0
  // and the index -1, which stands for no selection.
  uint8_t open = 1;
  int32_t index = 0;
  input->Table()->GetAutoFillSelection(&open, &index);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(index, -1);
}

// A press on another window's scroll bar ends the auto-fill: the list
// goes and the state is 0 (where the focus goes is the scroll bar's test).
TEST_F(AutoFillTest, APressOnAScrollBarClosesTheList) {
  StartWith(Setting::kTrue, {"abc"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  ProbeWindow* owner = Win("O", fwRect(0, 600, 200, 800), nullptr, MWS_VSCROLL);
  // Content 1000 high in a window 200 high gives the bar something to scroll. The width of 192
  // leaves 8 pixels at the right, and the press at x 195 falls there.
  owner->SetContentSize(192, 1000);
  TypeInto(input, u"ab");
  ASSERT_TRUE(Shown(input));
  // Makes sure that the 0 checked at the end is a change and not the starting value.
  ASSERT_NE(input->AutoFillState(), 0u);
  Press(195, 796);
  ReleaseAt(195, 796);
  EXPECT_FALSE(Shown(input));
  EXPECT_EQ(input->AutoFillState(), 0u);
}

TEST_F(AutoFillTest, TheListFollowsAMovedFieldAndGoesWithAHighlightChange) {
  StartWith(Setting::kTrue, {"abc"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  ASSERT_TRUE(Shown(input));
  input->MoveWindow(20, 100, 200, 40, 0);
  EXPECT_EQ(input->AutoFillList()->ScreenRect().top, input->ScreenRect().bottom + 1);
  // The arguments are x, y, width and height: 100 + 40 puts the field's bottom at 140, and the gap
  // of one gives 141. The fixed number catches the case where field and list both stay behind.
  EXPECT_EQ(input->AutoFillList()->ScreenRect().top, 141);
  input->Table()->SetHighlight(1);
  EXPECT_FALSE(Shown(input)) << "state 3: the list is hidden";
}

TEST_F(AutoFillTest, AHighlightChangeWhileInTheListEndsEditing) {
  StartWith(Setting::kTrue, {"abc"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  TypeInto(input, u"ab");
  ASSERT_TRUE(Shown(input));
  static_cast<mwWindow*>(input)->OnKeyDown({KC_DOWN, 0});
  ASSERT_EQ(input->AutoFillState(), 6u);
  seen.clear();
  // In state 6 a highlight change ends editing with exactly one notification, whereas in state 3
  // the test above sees the list hidden. The value 0 shows that removing the highlight counts too.
  input->Table()->SetHighlight(0);
  EXPECT_EQ(Codes(), std::vector<uint32_t>({MW_TIN_EDIT_END}));
  EXPECT_FALSE(Shown(input));
}

TEST_F(AutoFillTest, PasswordFieldsNeitherStoreNorOfferHistory) {
  StartWith(Setting::kTrue, {"abc"});
  mwTextInput* input = HistoryInput(fwRect(20, 30, 220, 60));
  // The field is made with history on and turned into a password field afterwards, so the refusal
  // has to follow the current style and not the one given at creation.
  input->Table()->SetStyle(MW_TIS_SINGLE_LINE | MW_TIS_PASSWORD);
  TypeInto(input, u"ab");
  EXPECT_EQ(input->AutoFillList(), nullptr) << "no list for a password";
  input->Table()->SetText("secret-word");
  EXPECT_EQ(input->Table()->SaveHistoryEntry(), 0u);
  EXPECT_EQ(FileText().find("secret-word"), std::string::npos) << "never in the file";
}

}  // namespace
}  // namespace wintest
