// The text input panel under the keyboard: the own line of modes 0 and 3,
// its commit to the target with EV_TEXT_INPUT_DONE {field, text}, the close
// handle that closes without committing, the maximum length (never above
// 2049, multi-byte text cut at a character boundary), password targets,
// Enter in the address mode, and opening a keyboard for a request record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/ui/app/view/keyboard/keyboard_fixture.h"
#include "ui/app/view/uiHeaderBar.h"

namespace kbtest {
namespace {

// Goes through the text one character at a time: the lead byte gives the length, then the bytes
// after it must be continuation bytes (10xxxxxx). This looks at bit patterns and not at code point
// values, which is enough to notice a character cut in two. An empty text passes.
bool WholeUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The shifts leave just the marker bits of the lead byte: 0xc3 >> 5 is 6 (two bytes), 0xe2 >>
    // 4 is 14 (three), 0xf0 >> 3 is 30 (four). A stray continuation byte such as 0xa9 matches none
    // and gives 0, which the next line refuses; a step of 0 would otherwise keep the loop in
    // place.
    size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // The second condition catches a character cut off at the end: in "a\xc3" the lead at 1 asks
    // for two bytes, and 1 + 2 > 2. It also keeps the loop below within the text.
    if (!n || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
    }
    i += n;
  }
  return true;
}

std::string Repeat(const char* piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// ------------------------------------------------------------ byte cuts

TEST(CutUtf8, KeepsWholeCharacters) {
  // Each row has a text, a limit in bytes and what must remain. A limit inside a character drops
  // that character whole: "a\xc3\xa9" cut to 2 leaves "a", and a four-byte character cut to 3
  // leaves nothing. A limit beyond the end, as in "abc" to 5, changes nothing.
  struct {
    const char* text;
    size_t bytes;
    const char* kept;
  } const cases[] = {
      {"abc", 5, "abc"},           {"abc", 2, "ab"},
      {"a\xc3\xa9", 2, "a"},       {"a\xc3\xa9", 3, "a\xc3\xa9"},
      {"\xe2\x82\xac\xe2\x82\xac", 4, "\xe2\x82\xac"},
      {"\xf0\x9f\x98\x80z", 3, ""}, {"\xf0\x9f\x98\x80z", 4, "\xf0\x9f\x98\x80"},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    // The cut is made in place, so each literal is first copied to writable memory. The longest
    // text here is six bytes and its terminator.
    char buffer[32];
    std::strcpy(buffer, c.text);
    const size_t n = ui_CutUtf8(buffer, c.bytes);
    EXPECT_STREQ(buffer, c.kept) << c.text << " to " << c.bytes;
    // The return value is the length after the cut, not the limit asked for: two euro signs cut to
    // 4 bytes return 3.
    EXPECT_EQ(n, std::strlen(c.kept));
  }
}

// ------------------------------------------------------------ own line and commit

TEST_F(KeyboardTest, ModeThreeCommitsTheOwnLineToTheTargetAndReportsFieldAndText) {
  uiEdit* target = Edit("old.example");
  uiKeyboardPanel* keyboard = Keyboard(3, target);
  uiEdit* line = keyboard->OwnLine();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(Text(line), "old.example") << "the line starts from the target's text";
  EXPECT_EQ(line->SelectionStart(), 0) << "a text not being edited is selected whole";
  // Nothing is cleared first: the letters replace the old address because the line opened with its
  // text selected.
  TypeText(keyboard, u"new");
  EXPECT_EQ(Text(line), "new") << "typing replaced the selection";
  EXPECT_EQ(Text(target), "old.example") << "the target waits for the commit";
  // One key puts in the four characters of the fixture's string 513, so "new" becomes "new.com"
  // before Enter commits it.
  TapKey(keyboard, KBK_DOTCOM);
  TapKey(keyboard, KBK_ENTER);
  // The address mode's line completes an address as it commits.
  EXPECT_EQ(Text(target), "http://new.com");
  const auto done = seen_.Of(EV_TEXT_INPUT_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].window, keyboard);
  EXPECT_EQ(done[0].param1, reinterpret_cast<uintptr_t>(target));
  EXPECT_STREQ(reinterpret_cast<const char*>(done[0].param2), "http://new.com");
  EXPECT_FALSE(keyboard->IsVisible()) << "the input closed";
  EXPECT_EQ(seen_.Of(EV_HIDE_KEYBOARD).size(), 1u) << "closed once, though both Enter and the commit close";
}

TEST_F(KeyboardTest, ModeZeroWithoutTargetReportsTheTypedText) {
  uiKeyboardPanel* keyboard = Keyboard(0, nullptr, "");
  EXPECT_FALSE(keyboard->CurrentPage().AddressVariant());
  // The text mixes a capital, small letters, a space and a digit, so that TypeText has to change
  // pages along the way. It sends the space as KBK_SPACE, and the line must still receive an
  // ordinary space.
  TypeText(keyboard, u"Hi 2u");
  TapKey(keyboard, KBK_ENTER);
  const auto done = seen_.Of(EV_TEXT_INPUT_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].param1, 0u) << "no target field";
  EXPECT_STREQ(reinterpret_cast<const char*>(done[0].param2), "Hi 2u");
}

TEST_F(KeyboardTest, TheOwnLineHasNoTextMarginsAndItsOwnColourWords) {
  for (const uint32_t mode : {0u, 3u}) {
    SCOPED_TRACE(mode);
    uiKeyboardPanel* keyboard = Keyboard(mode, nullptr, "");
    // OwnLine() returns a uiEdit, and the cast is unchecked: it relies on the panel making its
    // line as a uiHeaderBar in modes 0 and 3, the two modes run here.
    auto* line = static_cast<uiHeaderBar*>(keyboard->OwnLine());
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Margins(), fwRect(0, 0, 0, 0));
    // The text starts at the line's left edge and may use its whole width.
    EXPECT_EQ(line->CaretX(), 0);
    EXPECT_EQ(line->UsableWidth(), line->TextArea().Width());
    EXPECT_EQ(line->UsableHeight(), line->TextArea().Height());
    const uint32_t words[4] = {line->ColourWord(0), line->ColourWord(1), line->ColourWord(2), line->ColourWord(3)};
    EXPECT_EQ(words[0], 0x664228u);
    EXPECT_EQ(words[1], 0xf0e1c8u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
  }
}

TEST_F(KeyboardTest, TheCloseHandleClosesWithoutCommitting) {
  uiEdit* target = Edit("keep");
  uiKeyboardPanel* keyboard = Keyboard(0, target);
  TypeText(keyboard, u"xyz");
  const fwRect close = keyboard->CloseRect();
  // CloseRect() is in the keyboard's client coordinates while the host presses at screen
  // coordinates, so the centre has to be converted. Press and release are sent separately so that
  // the pressed state can be read in between.
  fwPoint p((close.left + close.right) / 2, (close.top + close.bottom) / 2);
  keyboard->ClientToScreenPoint(&p);
  Host().Press(p.x, p.y);
  EXPECT_TRUE(keyboard->ClosePressed());
  Host().Release(p.x + 30, p.y - 200);  // released anywhere
  EXPECT_FALSE(keyboard->IsVisible());
  EXPECT_TRUE(seen_.Of(EV_TEXT_INPUT_DONE).empty());
  // The typed "xyz" went to the own line, and without a commit the target keeps its text.
  EXPECT_EQ(Text(target), "keep");
}

TEST_F(KeyboardTest, ActivationCommitsWithoutTheDoneEvent) {
  uiEdit* target = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(3, target);
  TypeText(keyboard, u"abc");
  fwEvent activate = {UIEV_APP_ACTIVATE, 0, 0, 0};
  uiWindow::DispatchEvent(keyboard, &activate);
  EXPECT_EQ(Text(target), "abc");
  EXPECT_TRUE(seen_.Of(EV_TEXT_INPUT_DONE).empty());
}

TEST_F(KeyboardTest, EnterInTheAddressModeGivesTheFieldItsOkKey) {
  // A field that writes down the command keys it is given.
  struct OkField : uiEdit {
    // The key is recorded and reported as handled without calling uiEdit's own handler. The list
    // ends up with KC_OK alone, so the typed "a" does not reach the field as a command key.
    fwResult OnCommandKey(uint32_t key) override {
      keys.push_back(key);
      return UI_HANDLED_SUCCESS;
    }
    std::vector<uintptr_t> keys;
  };
  // Created by hand because Edit() makes a plain uiEdit, which could not record the keys.
  auto* field = Own(new OkField());
  const fwRect r(10, 100, 470, 150);
  ASSERT_EQ(field->Create(root_, &r, ""), 1);
  uiKeyboardPanel* keyboard = Keyboard(1, field);
  TypeText(keyboard, u"a");
  TapKey(keyboard, KBK_ENTER);
  EXPECT_EQ(field->keys, (std::vector<uintptr_t>{KC_OK}));
  EXPECT_TRUE(seen_.Of(EV_TEXT_INPUT_DONE).empty()) << "in mode 1 the field itself acts on Enter";
  EXPECT_FALSE(keyboard->IsVisible());
  EXPECT_EQ(Text(field), "a");
}

// ------------------------------------------------------------ maximum length

TEST_F(KeyboardTest, MaximumLengthIsAtMost2049AndCutsTheLine) {
  // Fifteen letters, so that the first limit lies far above the length and the second, 10, cuts
  // off the last five.
  uiKeyboardPanel* keyboard = Keyboard(0, nullptr, "abcdefghijklmno");
  uiEdit* line = keyboard->OwnLine();
  ASSERT_NE(line, nullptr);
  keyboard->SetMaxLength(5000);
  EXPECT_EQ(keyboard->MaxLength(), 2049);
  EXPECT_EQ(Text(line), "abcdefghijklmno") << "the line is left as it is";
  keyboard->SetMaxLength(10);
  EXPECT_EQ(keyboard->MaxLength(), 10);
  EXPECT_EQ(Text(line), "abcdefghij");
  EXPECT_EQ(line->Caret(), 10) << "the caret stands at the end";
  TapKey(keyboard, u'z');
  EXPECT_EQ(Text(line), "abcdefghij") << "no character beyond the maximum";
}

TEST_F(KeyboardTest, TargetMaximumLengthIsTakenOver) {
  uiEdit* target = Edit("");
  // Set before the keyboard is created, so that the limit is there to be taken over from the
  // target.
  target->SetMaxLength(4);
  uiKeyboardPanel* keyboard = Keyboard(3, target);
  EXPECT_EQ(keyboard->MaxLength(), 4);
  TypeText(keyboard, u"abcdef");
  EXPECT_EQ(Text(keyboard->OwnLine()), "abcd");
}

TEST_F(KeyboardTest, LongMultiByteTextIsCutAtACharacterBoundary) {
  // 1500 two-byte characters: 3000 bytes, more than the 2048 of the buffer.
  const std::string initial = Repeat("\xc3\xa9", 1500);
  uiKeyboardPanel* keyboard = Keyboard(0, nullptr, initial.c_str());
  const std::string kept = Text(keyboard->OwnLine());
  EXPECT_TRUE(WholeUtf8(kept));
  // 2048 bytes hold exactly 1024 two-byte characters, so the cut falls on a boundary here by
  // arithmetic alone; the three-byte test below covers a limit that falls inside a character.
  EXPECT_EQ(kept, Repeat("\xc3\xa9", 1024));
  TapKey(keyboard, KBK_ENTER);
  const auto done = seen_.Of(EV_TEXT_INPUT_DONE);
  ASSERT_EQ(done.size(), 1u);
  const std::string sent = reinterpret_cast<const char*>(done[0].param2);
  EXPECT_TRUE(WholeUtf8(sent));
  EXPECT_LE(sent.size(), 2048u);
}

TEST_F(KeyboardTest, ThreeByteTextFromATargetArrivesWhole) {
  // 700 euro signs: 2100 bytes; the 2049-byte buffer keeps 682 of them.
  uiEdit* target = Edit(Repeat("\xe2\x82\xac", 700).c_str());
  uiKeyboardPanel* keyboard = Keyboard(3, target);
  const std::string line = Text(keyboard->OwnLine());
  EXPECT_TRUE(WholeUtf8(line));
  // The terminator takes one of the 2049 bytes and leaves 2048 for text. 682 signs take 2046
  // bytes; one more would need 2049, so two bytes stay unused rather than holding part of a sign.
  EXPECT_EQ(line, Repeat("\xe2\x82\xac", 682));
  EXPECT_TRUE(WholeUtf8(keyboard->TextBuffer()));
}

// ------------------------------------------------------------ password

TEST_F(KeyboardTest, APasswordTargetHidesTheOwnLineToo) {
  uiEdit* target = Edit("secret", UIEDIT_PASSWORD);
  uiKeyboardPanel* keyboard = Keyboard(0, target);
  EXPECT_TRUE(keyboard->IsPassword());
  EXPECT_NE(keyboard->OwnLine()->Flags() & UIEDIT_PASSWORD, 0u);
  // The counterpart with a plain target shows that the password flag comes from the target and is
  // not set on each own line.
  uiEdit* plain = Edit("open");
  uiKeyboardPanel* other = Keyboard(0, plain);
  EXPECT_EQ(other->OwnLine()->Flags() & UIEDIT_PASSWORD, 0u);
}

// ------------------------------------------------------------ the page mode's element

// The page's keyboard (mode 2) is for the page element being edited, which
// it holds while it lives; a toolkit edit is no target of that mode.
TEST_F(KeyboardTest, ThePageModeHoldsItsElementWhileItLives) {
  // The count starts at 1 for the test's own reference. Release() deletes nothing, since the
  // element lives on the stack and its count is read after the keyboard has gone.
  struct Element : IBase {
    fwResult AddRef() override { return ++refs, FW_OK; }
    fwResult Release() override { return --refs, FW_OK; }
    int refs = 1;
  } element;
  const fwRect r = Layout(uiKeyboardPanel::kRectPlain);
  // Not given to Own(), because the test destroys and deletes this keyboard itself to see the
  // reference come back.
  auto* keyboard = new uiKeyboardPanel();
  ASSERT_EQ(keyboard->CreateForElement(root_, &r, &element), 1);
  EXPECT_EQ(keyboard->InputMode(), 2u);
  EXPECT_EQ(keyboard->TargetElement(), &element);
  EXPECT_EQ(keyboard->Target(), nullptr);
  EXPECT_EQ(keyboard->OwnLine(), nullptr);
  EXPECT_EQ(element.refs, 2) << "one reference held";
  keyboard->Destroy();
  delete keyboard;
  EXPECT_EQ(element.refs, 1) << "given back";
  auto* withField = Own(new uiKeyboardPanel());
  // Both refused calls return 0, and the same panel object can be tried again after the first
  // refusal.
  EXPECT_EQ(withField->Create(root_, &r, Edit("field"), 2), 0);
  EXPECT_EQ(withField->CreateForElement(root_, &r, nullptr), 0);
}

// ------------------------------------------------------------ opening for a request

TEST_F(KeyboardTest, ARequestOpensAKeyboardWithItsListenerAndLimit) {
  uiEdit* target = Edit("start");
  poptest::Listener requester;
  // In order after the leading 0: target, mode, listener, initial text, extra flags and maximum
  // length. The checks below find each of those given here in the opened keyboard.
  uiKeyboardRequest request = {0, target, 3, &requester, nullptr, 0x40, 6};
  uiKeyboardPanel* keyboard = Own(uiKeyboardPanel::OpenForRequest(root_, &request));
  ASSERT_NE(keyboard, nullptr);
  EXPECT_EQ(keyboard->InputMode(), 3u);
  EXPECT_EQ(keyboard->Target(), target);
  EXPECT_EQ(keyboard->MaxLength(), 6);
  EXPECT_NE(keyboard->Flags() & 0x40, 0u);
  EXPECT_TRUE(keyboard->IsVisible());
  fwRect placed;
  keyboard->Native()->GetRect(2, &placed);
  EXPECT_EQ(placed, Layout(324)) << "modes 0 and 3 take the rectangle with the strip";
  // Eight letters against a limit of six: "g" and "h" are dropped as they are typed, before Enter
  // is pressed.
  TypeText(keyboard, u"abcdefgh");
  // "http://" in front would not fit the six characters: the typed text
  // stays whole rather than being cut to "http:/".
  TapKey(keyboard, KBK_ENTER);
  const auto done = requester.Of(EV_TEXT_INPUT_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(done[0].param2), "abcdef");
  EXPECT_EQ(Text(target), "abcdef");
}

TEST_F(KeyboardTest, ARequestWithTextOnlyOpensThePlainRectangleInThePageMode) {
  uiKeyboardRequest request = {0, nullptr, 2, nullptr, "", 0, 0};
  uiKeyboardPanel* keyboard = Own(uiKeyboardPanel::OpenForRequest(root_, &request));
  ASSERT_NE(keyboard, nullptr);
  fwRect placed;
  keyboard->Native()->GetRect(2, &placed);
  EXPECT_EQ(placed, Layout(326));
  EXPECT_EQ(keyboard->OwnLine(), nullptr);
  // The flag records that the keyboard was opened from a text and not for a target.
  EXPECT_NE(keyboard->Flags() & uiInputPanel::kFlagInitialText, 0u);
}

TEST_F(KeyboardTest, ARequestThatCannotBeServedLeavesNothing) {
  uiKeyboardRequest notAnEdit = {0, root_, 1, nullptr, nullptr, 0, 0};
  EXPECT_EQ(uiKeyboardPanel::OpenForRequest(root_, &notAnEdit), nullptr) << "the target must be an edit";
  // Mode 1 has its field act on Enter, so a text cannot stand in for the missing target as it does
  // in modes 0 and 2.
  uiKeyboardRequest addressWithoutField = {0, nullptr, 1, nullptr, "x", 0, 0};
  EXPECT_EQ(uiKeyboardPanel::OpenForRequest(root_, &addressWithoutField), nullptr);
  uiKeyboardRequest badMode = {0, nullptr, 7, nullptr, "x", 0, 0};
  EXPECT_EQ(uiKeyboardPanel::OpenForRequest(root_, &badMode), nullptr);
  EXPECT_EQ(uiKeyboardPanel::OpenForRequest(nullptr, &badMode), nullptr);
}

}  // namespace
}  // namespace kbtest

namespace kbtest {
namespace {

TEST_F(KeyboardTest, TheHostsEnterKeyOnTheOwnLineCommits) {
  uiEdit* target = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(0, target);
  // The letters come from the panel's keys and Enter from the host's, so both routes must end in
  // the same line and the same commit.
  TypeText(keyboard, u"ok");
  Host().Activate();
  Host().Key(VK_RETURN);
  const auto done = seen_.Of(EV_TEXT_INPUT_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(done[0].param2), "ok");
  EXPECT_EQ(Text(target), "ok");
  EXPECT_FALSE(keyboard->IsVisible());
}

}  // namespace
}  // namespace kbtest

namespace kbtest {
namespace {

// Typed on the host's keyboard, each character goes into the own line once
// and as typed: capitals, small letters and signs; Backspace deletes one.
TEST_F(KeyboardTest, TheHostsTypedCharactersGoInAsTyped) {
  uiEdit* target = Edit("");
  uiKeyboardPanel* keyboard = Keyboard(0, target);
  Host().Activate();
  Host().Type(u"Ab:/.");
  // A key without its character must insert nothing: no "z" appears in the text expected below.
  Host().Key('Z');
  // Backspace as the host sends it: the key, then its character.
  Host().Key(VK_BACK);
  // The key and its character together count as one Backspace: "Ab:/." loses the dot and becomes
  // "Ab:/". If each of them deleted, "Ab:" would be left.
  Host().Type(u"\b");
  Host().Key(VK_RETURN);
  const auto done = seen_.Of(EV_TEXT_INPUT_DONE);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_STREQ(reinterpret_cast<const char*>(done[0].param2), "Ab:/");
  EXPECT_FALSE(keyboard->IsVisible());
}

}  // namespace
}  // namespace kbtest
