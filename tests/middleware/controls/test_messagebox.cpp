// The message box control (class 4131) and its part kinds on a started
// engine: answers by key, pointer, command and timer, the hook, the
// description record's defaults, the box rectangle and its relayout.
#include <cstring>
#include <string>
#include <vector>

#include "middleware/controls/mwMessageBoxControl.h"
#include "middleware/controls/mwMessageBoxParts.h"
#include "middleware/controls/mwTextInput.h"
#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/controls/button_fixture.h"

namespace buttontest {
namespace {

// The fixture for the box tests. Boxes made by NewBox are kept in boxes_ and ended in TearDown;
// the hook's log and answer are static, because the box calls Hook as a plain function with no
// fixture object at hand.
class MessageBoxTest : public ButtonsTest {
 public:
  void SetUp() override {
    ButtonsTest::SetUp();
    // The log and the answer are function statics that outlive a fixture, so ids or a key-taking
    // answer left by one test would show up in the next.
    hookIds().clear();
    hookAnswer() = MW_OK;
  }
  void TearDown() override {
    // Tests change the theme through its singleton: colours, the hook pair and the preset
    // rectangle. All three are put back here, otherwise later boxes would start with another
    // test's width, hook or rectangle.
    if (mwTheme* theme = mwTheme::GetInstance()) {
      theme->ResetColors();
      theme->SetValuePair(MW_THEME_MESSAGE_BOX, 0, 0);
      theme->SetRectValue(MW_THEME_MESSAGE_BOX, nullptr);
    }
    // A box that a test destroyed itself is still in the list; a null EventManager() marks it and
    // keeps Destroy from running twice. The boxes have to go before the base TearDown ends the
    // engine under them.
    for (mwMessageBox* box : boxes_)
      if (box->EventManager()) box->Destroy();
    boxes_.clear();
    ButtonsTest::TearDown();
  }

  // A created, shown message box of a kind with buttons "Yes" (value 10) and
  // "No" (value 20); null when Create failed (its answer in `result`).
  mwMessageBox* NewBox(uint32_t kind, const char* message = "Is this so?", fwResult* result = nullptr,
                       uint32_t displayTime = 0, const char* input = nullptr) {
    auto* itf = New<IMessageBox>(CLSID_MESSAGE_BOX);
    if (!itf) return nullptr;
    itf->SetNotifyHandler(&Notified);
    // The records form a linked list, so "No" is built first and "Yes" points to it; the list head
    // "Yes" becomes button 0. Both records and the description are locals and are gone when NewBox
    // returns, while the labels are literals and last.
    mwMessageBoxButton no{nullptr, "No", 20};
    mwMessageBoxButton yes{&no, "Yes", 10};
    mwMessageBoxDesc desc{};
    desc.title = "Title";
    desc.message = message;
    desc.kind = kind;
    desc.firstButton = &yes;
    desc.displayTime = displayTime;
    desc.inputText = input;
    const fwResult r = itf->Create(&desc, 0, 0, 77);
    // The answer is stored before the failure check, so a caller can read why it got null. A box
    // whose Create failed is not put into boxes_.
    if (result) *result = r;
    if (fw_Failed(r)) return nullptr;
    mwMessageBox* box = mw_MessageBoxOf(itf);
    boxes_.push_back(box);
    box->Show(1, 0);
    return box;
  }

  // Hands the key straight to the box, so the tests using it do not depend on which window has the
  // focus.
  static fwResult Key(mwMessageBox* box, uint32_t key) {
    fwEvent event = {EV_KEY_DOWN, 0, key, 0};
    return box->DispatchEvent(&event, 0);
  }

  // A release at a point inside the box, as the host passes it on.
  void TapInBox(mwMessageBox* box, const fwRect& inBox) {
    // Part rectangles count from the box's top left corner, while Press and ReleaseAt take screen
    // points. With the box at left 5 and a button from 20 to 60, x is 5 + 40 = 45.
    const fwRect& r = box->BoxRect();
    const int x = r.left + (inBox.left + inBox.right) / 2, y = r.top + (inBox.top + inBox.bottom) / 2;
    Press(x, y);
    ReleaseAt(x, y);
  }

  // Returns a reference to a function static, so both the static Hook and the tests can read,
  // clear and fill the same list.
  static std::vector<uint32_t>& hookIds() {
    static std::vector<uint32_t> ids;
    return ids;
  }
  static fwResult& hookAnswer() {
    static fwResult answer = MW_OK;
    return answer;
  }
  // Records the hook's events; takes over the keys when asked to.
  static fwResult Hook(const fwEvent* event, uintptr_t context) {
    // Each registration of Hook has to pass 0x5150 as its context, or this check fails on every
    // event.
    EXPECT_EQ(context, 0x5150u);
    hookIds().push_back(event->id);
    // The chosen answer is given for key events alone; layout, paint and destroy events get MW_OK,
    // so a test that takes the keys leaves the rest of the box working.
    return event->id == MSGBOX_HOOK_KEY ? hookAnswer() : MW_OK;
  }

  std::vector<mwMessageBox*> boxes_;
};

// Every kind against every way of answering: what the notification
// handler hears.
TEST_F(MessageBoxTest, KindsAgainstKeysAndCommands) {
  struct Case {
    uint32_t kind;
    uint32_t key;  // 0: command 0x4002
    std::vector<uint32_t> heard;
    // An answer (0x4602) ends the active state, a cancel (0x4603) does not: after a cancel the box
    // stays active until its creator destroys it.
    bool activeAfter;
  };
  // Kinds 2 and 5 ignore the OK key but do answer to the command, while the delete key cancels
  // every kind. An empty list means the handler hears nothing and the box stays active.
  const std::vector<Case> cases = {
      {1, KC_OK, {0x4602}, false},     {1, KC_DELETE, {0x4603}, true}, {1, 0, {0x4602}, false},
      {1, KC_LEFT, {}, true},          {2, KC_OK, {}, true},           {2, KC_DELETE, {0x4603}, true},
      {2, 0, {0x4602}, false},         {3, KC_OK, {0x4602}, false},    {3, KC_DELETE, {0x4603}, true},
      {3, KC_RIGHT, {}, true},         {3, 0, {0x4602}, false},        {4, KC_OK, {0x4602}, false},
      {4, KC_DELETE, {0x4603}, true},  {5, KC_OK, {}, true},           {5, KC_DELETE, {0x4603}, true},
      {5, 0, {0x4602}, false},         {6, KC_OK, {0x4602}, false},    {6, KC_DELETE, {0x4603}, true},
      {6, 0, {0x4602}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " key " + std::to_string(c.key));
    // The long display time keeps the timed kind 4 from answering by itself while its keys are
    // tested.
    mwMessageBox* box = NewBox(c.kind, "Is this so?", nullptr, 60000);
    ASSERT_NE(box, nullptr);
    notes.clear();
    // The key call returns MW_KEY_NOT_USED even when the key answered or cancelled the box, so the
    // return value does not tell whether the box reacted; the notes do.
    if (c.key) EXPECT_EQ(Key(box, c.key), MW_KEY_NOT_USED);
    else EXPECT_EQ(box->Command(MSGBOX_CMD_ANSWER, 0), MW_OK);
    EXPECT_EQ(Codes(), c.heard);
    // Each notification carries the address of the box's interface table in param1, which tells a
    // handler shared by several boxes who is speaking.
    for (const Note& n : notes) EXPECT_EQ(n.param1, reinterpret_cast<uintptr_t>(box->Table()));
    EXPECT_EQ(box->Active(), c.activeAfter);
    EXPECT_EQ(box->IsModalOwner(), c.activeAfter ? 1 : 0);
    // Destroy sends a notification of its own, whether or not the box was answered before, so the
    // earlier notes are cleared first.
    notes.clear();
    box->Destroy();
    EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_DESTROYED});
    EXPECT_FALSE(box->Active());
  }
}

TEST_F(MessageBoxTest, TheNotificationHandlerGetsTheUserDataOfCreate) {
  // A static can be used in the lambda without a capture, and a lambda without captures is what
  // converts to the plain function pointer the handler needs.
  static uintptr_t seen = 0;
  auto* itf = New<IMessageBox>(CLSID_MESSAGE_BOX);
  ASSERT_NE(itf, nullptr);
  itf->SetNotifyHandler([](fwEvent*, uintptr_t user) -> fwResult {
    seen = user;
    return MW_OK;
  });
  mwMessageBoxDesc desc{};
  desc.message = "m";
  desc.kind = 5;
  ASSERT_EQ(itf->Create(&desc, 0, 0, 0x1234), MW_OK);
  // This box does not come from NewBox, so it has to be added by hand for TearDown to end it.
  boxes_.push_back(mw_MessageBoxOf(itf));
  itf->Command(MSGBOX_CMD_ANSWER, 0);
  EXPECT_EQ(seen, 0x1234u);
}

TEST_F(MessageBoxTest, AQuestionAnsweredByPointerGivesTheValueAndLabelOfThatButton) {
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    // A fresh box for each button, since an answer makes the box inactive.
    mwMessageBox* box = NewBox(3);
    ASSERT_NE(box, nullptr);
    box->SetFocus();
    // The cast is not checked at run time: the part's class follows from the kind, so kind 3 here
    // and mwMsgPartButtons must stay together. The same holds for the other part casts, such as
    // kind 6 with mwMsgPartPrompt.
    auto* part = static_cast<mwMsgPartButtons*>(box->Part());
    notes.clear();
    TapInBox(box, part->ButtonRect(which));
    EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_ANSWER});
    mwMessageBoxResult result{};
    ASSERT_EQ(box->GetResult(&result), MW_OK);
    EXPECT_EQ(result.kind, 3u);
    EXPECT_EQ(result.value, which ? 20u : 10u);
    EXPECT_STREQ(result.text, which ? "No" : "Yes");
    box->Destroy();
  }
}

TEST_F(MessageBoxTest, ArrowsToggleTheButtonFocusOfAQuestion) {
  mwMessageBox* box = NewBox(3);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->Part()->Focus(), 0u);
  // With two buttons each arrow flips the focus whatever its direction: down goes from 0 to 1,
  // left from 1 back to 0.
  Key(box, KC_DOWN);
  EXPECT_EQ(box->Part()->Focus(), 1u);
  Key(box, KC_LEFT);
  EXPECT_EQ(box->Part()->Focus(), 0u);
  // The command puts the focus on the second button directly, so the OK key answers with that
  // button's 20 and not the first one's 10.
  box->Command(MSGBOX_CMD_FOCUS_SECOND, 0);
  Key(box, KC_OK);
  mwMessageBoxResult result{};
  box->GetResult(&result);
  EXPECT_EQ(result.value, 20u);
}

TEST_F(MessageBoxTest, AReleaseOutsideEveryElementIsNotHandled) {
  mwMessageBox* box = NewBox(1);
  ASSERT_NE(box, nullptr);
  // OnMouseUp takes a point relative to the box, unlike ReleaseAt. MW_FAIL says that nothing at
  // that point took the release: (1, 1) lies in the corner away from the button, and kind 5 has no
  // button to hit.
  EXPECT_EQ(box->OnMouseUp(mwPointerInput::At(1, 1, 0)), MW_FAIL);
  mwMessageBox* text = NewBox(5);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->OnMouseUp(mwPointerInput::At(20, 20, 0)), MW_FAIL);
  EXPECT_TRUE(notes.empty());
}

TEST_F(MessageBoxTest, ATimedBoxAnswersAfterItsDelayAndTheBackKeyCancelsBefore) {
  mwMessageBox* box = NewBox(4, "Saved", nullptr, 2000);
  ASSERT_NE(box, nullptr);
  notes.clear();
  // The delay of 2000 is run in two halves: nothing may be heard after the first, and the second
  // reaches the delay exactly.
  Tick(1000);
  EXPECT_TRUE(notes.empty());
  Tick(1000);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_ANSWER});
  EXPECT_FALSE(box->Active());
  Tick(2000);
  EXPECT_EQ(notes.size(), 1u) << "the timer stops after it fired";
  mwMessageBoxResult result{};
  box->GetResult(&result);
  // A box that timed out reports the value 5 with a null text, not the 10 or 20 of the buttons in
  // its description.
  EXPECT_EQ(result.value, 5u);
  EXPECT_EQ(result.text, nullptr);

  mwMessageBox* early = NewBox(4, "Saved", nullptr, 2000);
  ASSERT_NE(early, nullptr);
  notes.clear();
  Tick(1000);
  Key(early, KC_DELETE);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_CANCEL});
  early->Destroy();  // the creator ends the box on the cancel
  // Clears the cancel and also the notification sent by Destroy, so anything heard during the next
  // 2000 could come from the timer alone.
  notes.clear();
  Tick(2000);
  EXPECT_TRUE(notes.empty()) << "a destroyed box's timer is stopped";
}

TEST_F(MessageBoxTest, APromptAnsweredWithTheSecondButtonGivesTheSecondValueAndNoText) {
  mwMessageBox* box = NewBox(6, "Name?", nullptr, 0, "first");
  ASSERT_NE(box, nullptr);
  auto* part = static_cast<mwMsgPartPrompt*>(box->Part());
  ASSERT_NE(part->Field(), nullptr) << "the field is a real text input";
  EXPECT_EQ(part->Field()->Kind(), 7);
  EXPECT_EQ(part->Focus(), MSGBOX_FOCUS_INPUT);
  // The field's text now differs from the "first" of the description, so the result shows which of
  // the two an answer takes.
  part->Field()->SetText("typed");
  notes.clear();
  TapInBox(box, part->ButtonRect(1));
  EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_ANSWER});
  mwMessageBoxResult result{};
  box->GetResult(&result);
  EXPECT_EQ(result.kind, 6u);
  EXPECT_EQ(result.value, 20u);
  // The second button drops the typed text and gives an empty string, not null. The first button,
  // tested on the other box below, returns what is in the field at that moment, "typed".
  EXPECT_STREQ(result.text, "");
  // Every answer of a prompt is sent once.
  box->Command(MSGBOX_CMD_ANSWER, 0);
  EXPECT_EQ(notes.size(), 1u);

  mwMessageBox* other = NewBox(6, "Name?", nullptr, 0, "first");
  ASSERT_NE(other, nullptr);
  auto* second = static_cast<mwMsgPartPrompt*>(other->Part());
  second->Field()->SetText("typed");
  TapInBox(other, second->ButtonRect(0));
  other->GetResult(&result);
  EXPECT_EQ(result.value, 10u);
  EXPECT_STREQ(result.text, "typed");
}

TEST_F(MessageBoxTest, APromptCommitsItsFieldWhenEditingEndsWithoutAnswering) {
  mwMessageBox* box = NewBox(6, "Name?", nullptr, 0, "");
  ASSERT_NE(box, nullptr);
  auto* part = static_cast<mwMsgPartPrompt*>(box->Part());
  part->Field()->SetText("abc");
  notes.clear();
  fwEvent end = {MW_TIN_EDIT_END, 0, 0, 0};
  // The event is handed to the static callback with the part's address as its context, in place of
  // one coming from the field. In a prompt this copies the field's text to AnswerText() and moves
  // the focus to the first button.
  mwMsgPartPrompt::OnFieldEvent(&end, reinterpret_cast<uintptr_t>(part));
  EXPECT_TRUE(notes.empty()) << "a commit does not answer";
  EXPECT_STREQ(part->AnswerText().GetString(), "abc");
  EXPECT_EQ(part->Focus(), MSGBOX_FOCUS_FIRST);
  // 0x430a commits only under option 11.
  part->Field()->SetText("xyz");
  fwEvent del = {MW_TIN_DELETE_AT_START, 0, 0, 0};
  mwMsgPartPrompt::OnFieldEvent(&del, reinterpret_cast<uintptr_t>(part));
  EXPECT_STREQ(part->AnswerText().GetString(), "abc");
  // The same event is sent twice with "xyz" in the field: with the option off the answer text
  // stays "abc", with it on it becomes "xyz". The option is switched back before the check, so a
  // failure cannot leave it on.
  M()->SetOption(11, 1);
  mwMsgPartPrompt::OnFieldEvent(&del, reinterpret_cast<uintptr_t>(part));
  M()->SetOption(11, 0);
  EXPECT_STREQ(part->AnswerText().GetString(), "xyz");
}

TEST_F(MessageBoxTest, AnInputBoxAnswersWithTheEnteredTextWhenEditingEnds) {
  mwMessageBox* box = NewBox(2, "Your name", nullptr, 0, "start");
  ASSERT_NE(box, nullptr);
  auto* part = static_cast<mwMsgPartInput*>(box->Part());
  ASSERT_NE(part->Field(), nullptr);
  part->Field()->SetText("Ada");
  notes.clear();
  fwEvent end = {MW_TIN_LEAVE_KEY, 0, 0, 0};
  // Where a prompt would wait for a button, the input box has none: the end of editing is itself
  // the answer, and it carries "Ada" from the field instead of the initial "start".
  mwMsgPartInput::OnFieldEvent(&end, reinterpret_cast<uintptr_t>(part));
  EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_ANSWER});
  mwMessageBoxResult result{};
  box->GetResult(&result);
  EXPECT_EQ(result.kind, 2u);
  EXPECT_STREQ(result.text, "Ada");
}

TEST_F(MessageBoxTest, AHookThatTakesKeysSwallowsThem) {
  mwMessageBox* box = NewBox(3);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->SetHook(nullptr, 0), MW_E_INVALID_PARAMETER);
  ASSERT_EQ(box->SetHook(&Hook, 0x5150), MW_OK);
  hookAnswer() = 0x40360101u;  // low 20 bits 0x60101: taken
  notes.clear();
  for (uint32_t key : {KC_RIGHT, KC_OK, KC_DELETE}) Key(box, key);
  EXPECT_TRUE(notes.empty());
  EXPECT_EQ(box->Part()->Focus(), 0u) << "the part never saw the arrow";
  // The hook was set after Create, so the list holds no layout events, just one entry for each of
  // the three keys. The hook is asked before the part, which is why a taken key neither moves the
  // focus nor notifies.
  EXPECT_EQ(hookIds(), (std::vector<uint32_t>{0x3000, 0x3000, 0x3000}));
  hookAnswer() = MW_OK;
  Key(box, KC_OK);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_ANSWER});
}

TEST_F(MessageBoxTest, TheHookComesFromThemeGroupFiveAndSeesLayoutPaintAndDestroy) {
  // The pair holds the hook function and its context. It has to be in the theme before the box is
  // created, because the layout events expected below are sent while NewBox runs.
  mwTheme::GetInstance()->SetValuePair(MW_THEME_MESSAGE_BOX, reinterpret_cast<uintptr_t>(&Hook), 0x5150);
  mwMessageBox* box = NewBox(6);
  ASSERT_NE(box, nullptr);
  const std::vector<uint32_t> layout = {0x1000, 0x1001, 0x1004, 0x1003, 0x1002};
  ASSERT_GE(hookIds().size(), layout.size());
  // Just the first five ids are compared, in order; more events may follow while the box is shown.
  EXPECT_EQ(std::vector<uint32_t>(hookIds().begin(), hookIds().begin() + 5), layout);
  hookIds().clear();
  box->InvalidateRect(nullptr, 0);
  box->Update();
  Cycle();
  EXPECT_EQ(hookIds(), (std::vector<uint32_t>{0x2004, 0x2005}));
  hookIds().clear();
  box->Destroy();
  EXPECT_EQ(hookIds(), std::vector<uint32_t>{0x5001});
}

TEST_F(MessageBoxTest, KindsOutsideOneToSixAndAMissingRecordFail) {
  fwResult r = 0;
  EXPECT_EQ(NewBox(7, "x", &r), nullptr);
  EXPECT_EQ(r, MW_E_INVALID_PARAMETER);
  EXPECT_EQ(NewBox(0, "x", &r), nullptr);
  EXPECT_EQ(r, MW_E_INVALID_PARAMETER);
  // A box without a successful Create has no part, so its calls must fail cleanly instead of
  // reaching through a null part. It is not added to boxes_ either.
  auto* itf = New<IMessageBox>(CLSID_MESSAGE_BOX);
  ASSERT_NE(itf, nullptr);
  EXPECT_EQ(itf->Create(nullptr, 0, 0, 0), MW_E_INVALID_PARAMETER);
  mwMessageBoxResult result{};
  EXPECT_EQ(itf->GetResult(&result), MW_E_INVALID_PARAMETER) << "no part yet";
  EXPECT_EQ(itf->SetBoxRect(nullptr), MW_FAIL);
  void* out = nullptr;
  EXPECT_EQ(itf->QueryInterface(4124, &out), MW_OK);
  EXPECT_EQ(itf->QueryInterface(4131, &out), MW_OK);
  EXPECT_EQ(out, static_cast<void*>(itf));
  EXPECT_EQ(itf->QueryInterface(4125, &out), MW_E_INVALID_PARAMETER);
}

TEST_F(MessageBoxTest, DefaultTitlesAndLabelsComeFromTheControlTexts) {
  void* table = nullptr;
  ASSERT_EQ(shell_->GetControlTexts(&table), MW_OK);
  auto* texts = static_cast<IControlTexts*>(table);
  // Ids and names go together by index, so each text shows which id it came from.
  const int32_t ids[] = {41, 24, 7, 5, 64, 34};
  static const char* names[] = {"text 41", "text 24", "text 7", "text 5", "text 64", "text 34"};
  for (int i = 0; i < 6; ++i) texts->SetText(ids[i], names[i]);
  struct Case {
    uint32_t kind;
    const char* title;
    const char* first;
    const char* second;
  };
  // The description has neither a title nor buttons, so all texts are defaults. A null label
  // stands for a button the kind does not have; kind 6 gives both buttons the same text 7.
  const Case cases[] = {{1, "text 41", "text 7", nullptr}, {2, "text 24", nullptr, nullptr},
                        {3, "text 7", "text 64", "text 34"}, {4, "text 41", nullptr, nullptr},
                        {5, "text 41", nullptr, nullptr},  {6, "text 41", "text 7", "text 7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    auto* itf = New<IMessageBox>(CLSID_MESSAGE_BOX);
    mwMessageBoxDesc desc{};
    desc.message = "m";
    desc.kind = c.kind;
    ASSERT_EQ(itf->Create(&desc, 0, 0, 0), MW_OK);
    boxes_.push_back(mw_MessageBoxOf(itf));
    uintptr_t out = 0;
    itf->GetField(7, &out);
    EXPECT_STREQ(reinterpret_cast<const char*>(out), c.title);
    itf->GetField(6, &out);
    EXPECT_EQ(out, c.kind);
    // GetField can return without writing to its output, as for an id the kind does not know.
    // Without this reset, the title's address from above would be taken for a label.
    out = 0;
    itf->GetField(9, &out);
    if (c.first) EXPECT_STREQ(reinterpret_cast<const char*>(out), c.first);
    else EXPECT_EQ(out, 0u);
    out = 0;
    itf->GetField(10, &out);
    if (c.second) EXPECT_STREQ(reinterpret_cast<const char*>(out), c.second);
    else EXPECT_EQ(out, 0u);
  }
  // A label that is there is never replaced.
  mwMessageBox* box = NewBox(3);
  ASSERT_NE(box, nullptr);
  uintptr_t out = 0;
  box->GetField(9, &out);
  EXPECT_STREQ(reinterpret_cast<const char*>(out), "Yes");
  box->GetField(7, &out);
  EXPECT_STREQ(reinterpret_cast<const char*>(out), "Title");
}

TEST_F(MessageBoxTest, TwoButtonsThatDoNotFitTakeTheDefaultTexts) {
  void* table = nullptr;
  ASSERT_EQ(shell_->GetControlTexts(&table), MW_OK);
  auto* texts = static_cast<IControlTexts*>(table);
  texts->SetText(64, "Y");
  texts->SetText(34, "N");
  mwTheme* theme = mwTheme::GetInstance();
  uint32_t group[10] = {};
  theme->GetColorGroup(MW_THEME_MESSAGE_BOX, group);
  // Entry 9 of the group is the box width, not a colour. The group is read first so that the other
  // nine entries keep their values.
  group[9] = 120;  // a narrow box
  theme->SetColorGroup(MW_THEME_MESSAGE_BOX, group);
  auto* itf = New<IMessageBox>(CLSID_MESSAGE_BOX);
  mwMessageBoxButton no{nullptr, "A rather long second label", 2};
  mwMessageBoxButton yes{&no, "A rather long first label", 1};
  mwMessageBoxDesc desc{};
  desc.message = "m";
  desc.kind = 3;
  desc.firstButton = &yes;
  ASSERT_EQ(itf->Create(&desc, 0, 0, 0), MW_OK);
  boxes_.push_back(mw_MessageBoxOf(itf));
  auto* part = static_cast<mwMsgPartButtons*>(mw_MessageBoxOf(itf)->Part());
  EXPECT_STREQ(part->Label(0).GetString(), "Y");
  EXPECT_STREQ(part->Label(1).GetString(), "N");
  // The buttons stand 5 apart and keep 5 from the box's edge: with a width of 120 the second one
  // may end at 115 at most. The long labels cannot meet that, so both give way to "Y" and "N".
  EXPECT_EQ(part->ButtonRect(1).left, part->ButtonRect(0).right + 5);
  EXPECT_LE(part->ButtonRect(1).right, 115);
}

TEST_F(MessageBoxTest, TheInitialRectangleFollowsTheRootTheBoxWidthAndAPresetRectangle) {
  mwMessageBox* box = NewBox(5, "Short");
  ASSERT_NE(box, nullptr);
  uintptr_t address = 0;
  ASSERT_EQ(box->GetField(0, &address), MW_OK);
  ASSERT_EQ(address, reinterpret_cast<uintptr_t>(&box->BoxRect())) << "a pointer-sized address";
  const fwRect r = box->BoxRect();
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 475);
  const int32_t height = box->Part()->BoxHeight();
  EXPECT_EQ(height, box->Part()->TextRect().bottom + 5);
  // The root is 480 by 800, and 55 is the sum of the 15 kept free at the top and the 40 at the
  // bottom. A box 45 high would start at 15 + (700 >> 1) = 365.
  EXPECT_EQ(r.top, 15 + ((800 - 55 - height) >> 1)) << "centred in the root less 15 and 40";
  EXPECT_EQ(r.Height(), height);
  fwRect window;
  box->GetWindowRect(&window);
  EXPECT_EQ(window, r);

  mwTheme* theme = mwTheme::GetInstance();
  uint32_t group[10] = {};
  theme->GetColorGroup(MW_THEME_MESSAGE_BOX, group);
  // An odd width shows how halves are rounded: (480 - 301) >> 1 is 179 >> 1, so the box starts at
  // 89.
  group[9] = 301;
  theme->SetColorGroup(MW_THEME_MESSAGE_BOX, group);
  mwMessageBox* wide = NewBox(5, "Short");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(wide->BoxRect().left, (480 - 301) >> 1);
  EXPECT_EQ(wide->BoxRect().Width(), 301);

  const fwRect preset(40, 100, 240, 300);
  ASSERT_EQ(wide->SetBoxRect(&preset), MW_OK);
  // The box is centred on the preset even when it is wider than it. Here (200 - 301) >> 1 is -51,
  // as the shift rounds down where a division would give -50, so left is -11.
  EXPECT_EQ(wide->BoxRect().left, 40 + ((200 - 301) >> 1));
  EXPECT_GE(wide->BoxRect().top, 100);
  EXPECT_LE(wide->BoxRect().bottom, 300);
}

TEST_F(MessageBoxTest, TheBoxNeverGoesAboveOnePixelBelowTheSavedRectangle) {
  const fwRect saved(0, 500, 480, 800);
  M()->SetSavedRect(&saved);
  mwMessageBox* box = NewBox(5, "Short");
  // An empty rectangle is put back before the first assertion, so that a failing test does not
  // leave the limit in place.
  const fwRect none;
  M()->SetSavedRect(&none);
  ASSERT_NE(box, nullptr);
  // Centring would give at most 15 + (745 >> 1) = 387, so the limit decides: 500 + 1. The box is
  // moved down and not cut, as its height shows.
  EXPECT_EQ(box->BoxRect().top, 501) << "centred it would start higher";
  EXPECT_EQ(box->BoxRect().Height(), box->Part()->BoxHeight());
}

TEST_F(MessageBoxTest, AMessageThatDoesNotFitKeepsOneLineLessAndEndsWithDots) {
  std::string message;
  for (int i = 0; i < 2000; ++i) message += "word ";
  mwMessageBox* box = NewBox(1, message.c_str());
  ASSERT_NE(box, nullptr);
  mwMessageBoxPart* part = box->Part();
  const int32_t step = part->LineHeight() + 2;
  // With no font height the step would be just the 2 of spacing, and the line counts below would
  // prove nothing.
  ASSERT_GT(part->LineHeight(), 0);
  // Whole lines that fit, the last of them given up for the dots. With a line height of 18 and a
  // space of 405 the step is 20: 20 lines, dots at index 19, and a text rectangle 400 high.
  const int32_t fit = part->GetTextSpace() / step;
  ASSERT_EQ(part->LineCount(), uint32_t(fit));
  EXPECT_STREQ(part->LineAt(uint32_t(fit - 1)).GetString(), "...");
  EXPECT_STRNE(part->LineAt(0).GetString(), "...");
  EXPECT_EQ(part->TextRect().Height(), fit * step);
  // A short message keeps all its lines.
  mwMessageBox* small = NewBox(1, "word word");
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->Part()->LineCount(), 1u);
  EXPECT_STREQ(small->Part()->LineAt(0).GetString(), "word word");
}

TEST_F(MessageBoxTest, AScreenChangeLaysTheCurrentBoxOutAgainKeepingItsFocus) {
  mwMessageBox* box = NewBox(3);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(shell_->CurrentMessageBox(), static_cast<void*>(box->Table()));
  box->Command(MSGBOX_CMD_FOCUS_SECOND, 0);
  const fwRect preset(20, 100, 300, 500);
  // Changing the theme does not move a box that is already laid out; the screen change below makes
  // the shell lay out its current box again. The box keeps 5 inside the preset, so 20 to 300
  // becomes 25 to 295.
  mwTheme::GetInstance()->SetRectValue(MW_THEME_MESSAGE_BOX, &preset);
  fwEvent changed = {EV_SCREEN_CHANGED, 0, 0, 0};
  shell_->SendEvent(nullptr, &changed);
  EXPECT_EQ(box->BoxRect().left, 25);
  EXPECT_EQ(box->BoxRect().right, 295);
  fwRect window;
  box->GetWindowRect(&window);
  EXPECT_EQ(window, box->BoxRect());
  EXPECT_EQ(box->Part()->Focus(), 1u);
  box->Destroy();
  EXPECT_EQ(shell_->CurrentMessageBox(), nullptr);
}

TEST_F(MessageBoxTest, AFocusedActiveBoxIsTheModalOwnerAndCapturesThePointer) {
  mwMessageBox* box = NewBox(3);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->IsModalOwner(), 1) << "an active box is the modal owner";
  box->SetFocus();
  EXPECT_EQ(shell_->FocusWindow(), static_cast<mwWindow*>(box));
  EXPECT_EQ(shell_->CaptureWindow(), static_cast<mwWindow*>(box));
  Key(box, KC_OK);
  EXPECT_FALSE(box->Active());
  EXPECT_EQ(box->IsModalOwner(), 0);
  // The answer ended the modal ownership; the pointer capture taken by SetFocus is checked once
  // the box has lost the focus.
  box->OnKillFocus();
  EXPECT_EQ(shell_->CaptureWindow(), nullptr);
}

TEST_F(MessageBoxTest, ASecondCreateReplacesTheFirstPart) {
  mwMessageBox* box = NewBox(3);
  ASSERT_NE(box, nullptr);
  mwMessageBoxDesc desc{};
  desc.message = "again";
  desc.kind = 1;
  // The same box object is created again and is already in boxes_, so it must not be added a
  // second time.
  ASSERT_EQ(box->Create(&desc, 0, 0, 5), MW_OK);
  uintptr_t kind = 0;
  box->GetField(6, &kind);
  EXPECT_EQ(kind, 1u);
  notes.clear();
  Key(box, KC_OK);
  EXPECT_EQ(Codes(), std::vector<uint32_t>{MSGBOX_NOTIFY_ANSWER});
}

}  // namespace
}  // namespace buttontest

namespace buttontest {
namespace {

class MessageBoxMore : public MessageBoxTest {};

// Takes over the background event alone, with the same low 20 bits that mark an event as taken.
// Unlike Hook it ignores its context and records nothing.
fwResult TakeBackground(const fwEvent* event, uintptr_t) {
  return event->id == MSGBOX_HOOK_BACKGROUND ? 0x40360101u : MW_OK;
}

TEST_F(MessageBoxMore, AHookThatTakesTheBackgroundLeavesItUnpaintedButTheFrameIsDrawn) {
  uint32_t group[10];
  for (int i = 0; i < 10; ++i) group[i] = Shade(5, i);
  // Entry 9 is the box width, so a shade left there would be read as a number of pixels.
  group[9] = 0;
  mwTheme::GetInstance()->SetColorGroup(MW_THEME_MESSAGE_BOX, group);
  // The box that takes its background over goes first: under it is only
  // what was on the screen before any box.
  for (int taken = 1; taken >= 0; --taken) {
    SCOPED_TRACE(taken);
    mwMessageBox* box = NewBox(5, "Short");
    ASSERT_NE(box, nullptr);
    // The hook has to be in place before the first Update and Cycle; a background painted earlier
    // would still be on the screen and spoil the comparison.
    if (taken) box->SetHook(&TakeBackground, 0);
    box->InvalidateRect(nullptr, 0);
    box->Update();
    Cycle();
    const fwRect r = box->BoxRect();
    // Below the text, above the frame: only the background paints there.
    const uint32_t below = E().host().Pixel(r.left + r.Width() / 2, r.bottom - 3) & 0xffffffu;
    const uint32_t background = wintest::ScreenPixel(group[1]);
    if (taken) EXPECT_NE(below, background);
    else EXPECT_EQ(below, background);
    // The frame's left line is drawn either way.
    EXPECT_EQ(E().host().Pixel(r.left, r.top + 10) & 0xffffffu, wintest::ScreenPixel(group[4]));
    box->Destroy();
  }
}

TEST_F(MessageBoxMore, ARelayoutKeepsThePromptsTextAndFocus) {
  mwMessageBox* box = NewBox(6, "Name?", nullptr, 0, "start");
  ASSERT_NE(box, nullptr);
  auto* part = static_cast<mwMsgPartPrompt*>(box->Part());
  part->Field()->SetText("kept");
  // The part object stays the same over a relayout, but its field is asked for again afterwards
  // instead of being held in a pointer from before.
  ASSERT_EQ(box->Relayout(0), MW_OK);
  ASSERT_NE(part->Field(), nullptr);
  uint32_t length = 0;
  part->Field()->GetTextLength(&length);
  // The length does not count a terminator, or the comparison with "kept" would fail on an extra
  // character.
  std::string text(length, '\0');
  part->Field()->GetText(text.data());
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(part->Focus(), MSGBOX_FOCUS_INPUT);
  box->Command(MSGBOX_CMD_FOCUS_SECOND, 0);
  ASSERT_EQ(box->Relayout(0), MW_OK);
  EXPECT_EQ(part->Focus(), MSGBOX_FOCUS_SECOND);
}

TEST_F(MessageBoxMore, AReleaseOnTheInputFieldStartsEditingThere) {
  mwMessageBox* box = NewBox(2, "Your name", nullptr, 0, "x");
  ASSERT_NE(box, nullptr);
  auto* part = static_cast<mwMsgPartInput*>(box->Part());
  ASSERT_NE(part->Field(), nullptr);
  box->SetFocus();
  const fwRect field = part->InputRect();
  const fwPoint middle((field.left + field.right) / 2, (field.top + field.bottom) / 2);
  // The middle of InputRect is passed without adding the box's corner, since OnMouseUp already
  // counts from the box. The focus then moves from the box to the field's own window, and no
  // answer is sent.
  EXPECT_EQ(box->OnMouseUp(mwPointerInput::At(middle.x, middle.y, 0)), MW_OK);
  EXPECT_EQ(part->Focus(), MSGBOX_FOCUS_INPUT);
  EXPECT_EQ(shell_->FocusWindow(), static_cast<mwWindow*>(part->Field()));
  EXPECT_TRUE(notes.empty());
}

}  // namespace
}  // namespace buttontest

namespace buttontest {
namespace {

TEST_F(MessageBoxMore, FieldsOneToFourteen) {
  mwMessageBox* box = NewBox(6, "Name?", nullptr, 0, "start");
  ASSERT_NE(box, nullptr);
  auto* part = static_cast<mwMsgPartPrompt*>(box->Part());
  uintptr_t out = 0;
  const struct {
    uint32_t id;
    uintptr_t expected;
  } addresses[] = {{1, reinterpret_cast<uintptr_t>(&part->TitleRect())},
                   {2, reinterpret_cast<uintptr_t>(&part->TextRect())},
                   {12, reinterpret_cast<uintptr_t>(&part->ButtonRect(0))},
                   {13, reinterpret_cast<uintptr_t>(&part->ButtonRect(1))},
                   {14, reinterpret_cast<uintptr_t>(&part->InputRect())}};
  // These ids return the address of the part's own rectangle, not a copy, so what is read through
  // it follows later layouts.
  for (const auto& a : addresses) {
    ASSERT_EQ(box->GetField(a.id, &out), MW_OK) << a.id;
    EXPECT_EQ(out, a.expected) << a.id;
  }
  box->GetField(8, &out);
  EXPECT_STREQ(reinterpret_cast<const char*>(out), "Name?");
  box->GetField(11, &out);
  EXPECT_STREQ(reinterpret_cast<const char*>(out), "start");
  ASSERT_EQ(box->SetField(11, reinterpret_cast<uintptr_t>("answer")), MW_OK);
  box->GetField(11, &out);
  EXPECT_STREQ(reinterpret_cast<const char*>(out), "answer");
  // Setting a button rectangle fixes the layout (flag 0x1).
  const int32_t rect[4] = {10, 20, 60, 40};
  // A rectangle is passed as the address of four int32_t in the order left, top, right, bottom.
  ASSERT_EQ(box->SetField(13, reinterpret_cast<uintptr_t>(rect)), MW_OK);
  EXPECT_EQ(part->ButtonRect(1), fwRect(10, 20, 60, 40));
  EXPECT_TRUE(box->Flags() & MSGBOX_FLAG_FIXED);
  ASSERT_EQ(box->Relayout(0), MW_OK);
  EXPECT_EQ(part->ButtonRect(1), fwRect(10, 20, 60, 40)) << "no layout over what was set";
  // A position on an empty button rectangle sets flag 0x40, else 0x10.
  mwMessageBox* other = NewBox(3);
  ASSERT_NE(other, nullptr);
  const int32_t position[2] = {7, 9};
  other->SetField(4, reinterpret_cast<uintptr_t>(position));
  EXPECT_TRUE(other->Flags() & MSGBOX_FLAG_BUTTON_POS);
  other->GetField(4, &out);
  EXPECT_EQ(reinterpret_cast<const int32_t*>(out)[0], 7);
  EXPECT_EQ(reinterpret_cast<const int32_t*>(out)[1], 9);
  // Ids a kind does not know are ignored.
  out = 0x55;
  // A two-button box has no input field, so id 14 means nothing to it. The call still returns
  // MW_OK and leaves the output as it was, so a caller has to preset the variable to notice.
  EXPECT_EQ(other->GetField(14, &out), MW_OK);
  EXPECT_EQ(out, 0x55u);
}

}  // namespace
}  // namespace buttontest
