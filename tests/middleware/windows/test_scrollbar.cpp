// The scroll bar control: thumb arithmetic, renderers by look kind, the
// interface answers, presses with their notifications and focus moves, and
// thumb drags with their anchor, on the started engine's headless host.
#include <gtest/gtest.h>

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwTheme.h"
#include "tests/middleware/windows/scrollbar_fixture.h"

namespace wintest {
namespace {

// ------------------------------------------------------------ thumb

struct ThumbCase {
  const char* name;
  int32_t length;   // of a vertical bar of width 8 (arrows of 8)
  uint32_t range;
  // A content offset as passed to SetPosition, limited to range minus bar length: 1000 with range
  // 200 on a bar of 100 counts as 100 and gives the same thumb as TwiceTheBarAtTheEnd.
  uint32_t offset;
  // What GetRange answers afterwards: the range itself when it exceeds the bar length, otherwise
  // 0, because content that fits leaves nothing to scroll. A range of 100 on a bar of 100 is
  // stored as 0, and 101 stays 101.
  uint32_t storedRange;
  // Track times bar length over range, rounded down, where the track is the length less both
  // arrows: 84 * 100 / 400 = 21. It is raised to at least 4 (84 * 100 / 10000 gives 0) and then
  // cut to the track, so a bar of 18 with a track of 2 gets a thumb of 2.
  uint16_t thumbLength;
  // Measured from the start of the track: free track times offset over the scrollable range,
  // rounded down. For FourTimes that is (84 - 21) * 150 / (400 - 100) = 31. A thumb that fills its
  // track has no free track and stays at 0.
  uint32_t thumbPosition;
};

const ThumbCase kThumbCases[] = {
    {"RangeBelowTheBar", 100, 50, 0, 0, 0, 0},
    {"RangeEqualToTheBar", 100, 100, 30, 0, 0, 0},
    {"OnePixelMore", 100, 101, 1, 101, 83, 1},
    {"TwiceTheBar", 100, 200, 50, 200, 42, 21},
    {"TwiceTheBarAtTheEnd", 100, 200, 100, 200, 42, 42},
    {"OffsetPastTheEnd", 100, 200, 1000, 200, 42, 42},
    {"FourTimes", 100, 400, 150, 400, 21, 31},
    {"MinimumThumb", 100, 10000, 0, 10000, 4, 0},
    {"MinimumThumbAtTheEnd", 100, 10000, 9900, 10000, 4, 80},
    {"ThumbAtTheMinimumExactly", 100, 2100, 2000, 2100, 4, 80},
    // Bars shorter than their arrows and the minimum thumb: the thumb stays
    // inside what track there is (unsigned arithmetic would wrap here).
    {"TrackShorterThanTheMinimum", 18, 1000, 500, 1000, 2, 0},
    {"TrackOfTheMinimum", 20, 1000, 990, 1000, 4, 0},
    {"NoTrackAtAll", 10, 1000, 500, 1000, 0, 0},
    {"BarShorterThanOneArrow", 5, 1000, 1000, 1000, 0, 0},
};

class ThumbTable : public ScrollBarTest, public ::testing::WithParamInterface<ThumbCase> {};

// GetPosition does not give back the offset handed to SetPosition. It answers the thumb's place on
// the track, which is why the table holds both an offset and a thumbPosition. The range is set
// first because the offset limit and the thumb both depend on it.
TEST_P(ThumbTable, LengthAndPosition) {
  const ThumbCase& c = GetParam();
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200));
  mwScrollBar* bar = MakeBar(CLSID_VSCROLLBAR, owner, fwRect(190, 0, 198, c.length));
  ASSERT_NE(bar, nullptr);
  ASSERT_EQ(bar->ArrowLength(), 8);
  EXPECT_EQ(bar->ThumbLength(), 0) << "a new bar shows no thumb";
  EXPECT_EQ(bar->SetRange(c.range), MW_OK);
  EXPECT_EQ(bar->SetPosition(c.offset), MW_OK);
  // Both start at 1 so that the rows expecting 0 show that the getters really wrote their answer.
  uint32_t range = 1, position = 1;
  EXPECT_EQ(bar->GetRange(&range), MW_OK);
  EXPECT_EQ(bar->GetPosition(&position), MW_OK);
  EXPECT_EQ(range, c.storedRange);
  EXPECT_EQ(bar->ThumbLength(), c.thumbLength);
  EXPECT_EQ(position, c.thumbPosition);
  const int32_t track = c.length - 16;
  // The sum is taken in 64 bits, so a position that had wrapped below zero would show up as a huge
  // value and fail here. A bar of 10 has a track of -6, which counts as 0.
  EXPECT_LE(int64_t(position) + bar->ThumbLength(), track > 0 ? track : 0) << "inside the track";
}

INSTANTIATE_TEST_SUITE_P(Windows, ThumbTable, ::testing::ValuesIn(kThumbCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollBarTest, HorizontalThumbAndTheScaleOfTheBar) {
  ProbeWindow* owner = Win("O", fwRect(0, 0, 300, 200));
  mwScrollBar* bar = MakeBar(CLSID_HSCROLLBAR, owner, fwRect(0, 190, 200, 198));
  ASSERT_NE(bar, nullptr);
  bar->SetRange(800);
  bar->SetPosition(300);
  EXPECT_EQ(bar->ThumbLength(), 46);  // 184 * 200 / 800
  EXPECT_EQ(bar->ThumbPosition(), 69u);  // 138 * 300 / 600
  // The scale is content length per bar pixel over the whole bar, arrows included: 800 / 200 = 4,
  // not 800 / 184. Thumb length and position use the track of 184 instead.
  EXPECT_FLOAT_EQ(bar->Scale(), 4.0f);
  uint32_t* none = nullptr;
  EXPECT_EQ(bar->GetRange(none), MW_E_INVALID_PARAMETER);
}

// ------------------------------------------------------------ renderers

struct LookCase {
  const char* name;
  uint32_t kind;
  int32_t managerWidth;  // 0: the event manager's width left alone
  // The width the renderer names, not that of the bar's rectangle, which is 20 in every row. The
  // event manager's width reaches the default and slim looks (slim falls back to 5 without one),
  // while the compact row stays at 10 although the manager says 14.
  int32_t barWidth;
  // For the default look this follows the width: 8 gives 8, 10 gives 9, 12 gives 10 and 15 gives
  // 11. The slim look has no arrows, so its rows hold 0 at both widths.
  int32_t arrow;
  int32_t minimum;
};

const LookCase kLookCases[] = {
    {"DefaultWidth8", 0, 0, 8, 8, 4},   {"DefaultWidth15", 0, 15, 15, 11, 4},
    {"DefaultWidth10", 0, 10, 10, 9, 4}, {"UnknownKind", 3, 0, 8, 8, 4},
    {"KindAboveTen", 77, 12, 12, 10, 4}, {"Slim", 1, 0, 5, 0, 4},
    {"SlimWithASetWidth", 1, 12, 12, 0, 4}, {"Compact", 2, 14, 10, 7, 4},
    {"Dots", 5, 0, 13, 11, 0},           {"DotsLow", 9, 0, 13, 11, 0},
};

class LookTable : public ScrollBarTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(LookTable, MetricsOfTheRenderer) {
  const LookCase& c = GetParam();
  if (c.managerWidth) shell_->SetDefaultScrollBarWidth(c.managerWidth);
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200));
  const std::vector<uint32_t> words = LookWords(c.kind);
  ASSERT_EQ(owner->SetScrollLook(words.data()), MW_OK);
  mwScrollBar* bar = MakeBar(CLSID_VSCROLLBAR, owner, fwRect(180, 0, 200, 100));
  ASSERT_NE(bar, nullptr);
  // The addresses are compared: the bar points at the very record its owner holds, so the owner's
  // look has to be set before MakeBar for this check to hold.
  EXPECT_EQ(bar->Look(), owner->ScrollLookRecord());
  mwScrollRenderer* renderer = bar->Renderer();
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->GetBarWidth(), c.barWidth);
  EXPECT_EQ(renderer->GetArrowLength(), c.arrow);
  EXPECT_EQ(renderer->GetMinThumbLength(), c.minimum);
  // Only the slim and compact rows expect the style bit. Every other kind in the table, unknown
  // ones included, must leave it clear.
  const bool pointerTarget = c.kind == 1 || c.kind == 2;
  EXPECT_EQ((bar->Style() & MWS_POINTERTARGET) != 0, pointerTarget);
}

INSTANTIATE_TEST_SUITE_P(Windows, LookTable, ::testing::ValuesIn(kLookCases),
                         [](const auto& info) { return std::string(info.param.name); });

// CurrentRenderer only looks at the renderer the bar has, while Renderer makes one when there is
// none. The order matters for kind 6: asking Renderer first would create the default one and hide
// that SetLook had left the bar without any.
TEST_F(ScrollBarTest, SetLookReplacesTheRendererUnlessBothLooksAreKindZero) {
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200));
  mwScrollBar* bar = MakeBar(CLSID_VSCROLLBAR, owner, fwRect(180, 0, 200, 100));
  ASSERT_NE(bar, nullptr);
  mwScrollLook zeroA(LookWords(0).data()), zeroB(LookWords(0, 1, 2, 7).data()), slim(LookWords(1).data()),
      six(LookWords(6).data());
  bar->SetLook(&zeroA);
  mwScrollRenderer* first = bar->CurrentRenderer();
  ASSERT_NE(first, nullptr);
  bar->SetLook(&zeroB);
  EXPECT_EQ(bar->CurrentRenderer(), first) << "the same kind-0 look keeps the renderer";
  // The second kind-0 look is ignored as a whole. Its words differ from those of zeroA, yet the
  // bar goes on pointing at zeroA, so new words of kind 0 do not reach a bar through SetLook.
  EXPECT_EQ(bar->Look(), &zeroA);
  bar->SetLook(&slim);
  EXPECT_NE(dynamic_cast<mwScrollRendererSlim*>(bar->CurrentRenderer()), nullptr);
  bar->SetLook(&six);
  EXPECT_EQ(bar->CurrentRenderer(), nullptr) << "a kind without a renderer of its own";
  EXPECT_NE(dynamic_cast<mwScrollRendererDefault*>(bar->Renderer()), nullptr) << "made on first use";
  // The bar keeps the address of its look, as the check against zeroA shows, and these looks are
  // locals. Null is handed over while they still exist.
  bar->SetLook(nullptr);
}

TEST_F(ScrollBarTest, LookRecordsAndTheDefaultLookOfANewBar) {
  for (uint32_t kind : {0u, 1u, 2u, 3u, 5u, 10u, 11u}) {
    mwScrollLook look(LookWords(kind, 1, 2, kind).data());
    // Kinds 0, 1 and 2 are not overlays and the higher kinds are. The values on both sides of the
    // limit, 2 and 3, are in the list.
    EXPECT_EQ(look.Overlay(), kind > 2) << kind;
    EXPECT_EQ(look.ValidByte(), 1);
    EXPECT_EQ(look.Word(1), 1u);
    EXPECT_EQ(look.Word(44), LookWords(kind, 1, 2, kind)[44]);
  }
  // The caller owns the record that NewBarDefault returns, and the unique_ptr deletes it at the
  // end of the test.
  std::unique_ptr<mwScrollLook> own(mwScrollLook::NewBarDefault());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Kind(), 0u);
  EXPECT_FALSE(own->Overlay());
  for (int set = 0; set < 3; ++set) {
    const uint32_t* s = own->ColorSet(set);
    EXPECT_EQ(std::vector<uint32_t>(s, s + 7),
              (std::vector<uint32_t>{0, 0, 0, 0xffb27b, 0xc65900, 0xeeeeee, 0xeeeeee}));
  }
  // A new bar copies the event manager's default look colours into theme
  // group 7.
  std::vector<uint32_t> words = LookWords(0, 0, 0, 0x1234);
  // The default look must be in place before CreateInstance, because the colours reach the theme
  // when the bar is made.
  ASSERT_EQ(shell_->SetDefaultScrollLook(words.data()), MW_OK);
  IBase* object = nullptr;
  fwComponentManager::GetInstance()->CreateInstance(CLSID_HSCROLLBAR, &object);
  ASSERT_NE(mw_ScrollBarOf(object), nullptr);
  const uint32_t* group = mwTheme::GetInstance()->Group(7);
  // The colours are the last 21 of the 45 look words, three sets of seven starting at word 24. The
  // vectors differ in size, and so fail, if the layout ever grows.
  EXPECT_EQ(std::vector<uint32_t>(group, group + 21), std::vector<uint32_t>(words.begin() + 24, words.end()));
  int32_t orientation = 0;
  EXPECT_EQ(mw_ScrollBarOf(object)->GetOrientation(&orientation), MW_OK);
  EXPECT_EQ(orientation, MW_SCROLL_HORIZONTAL);
  object->Release();
}

TEST_F(ScrollBarTest, InterfacesAndCreateArguments) {
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200));
  IBase* object = nullptr;
  fwComponentManager::GetInstance()->CreateInstance(CLSID_VSCROLLBAR, &object);
  mwScrollBar* bar = mw_ScrollBarOf(object);
  ASSERT_NE(bar, nullptr);
  struct Row {
    fwClassId id;
    void* expected;
    fwResult result;
  };
  // Both scroll bar class ids are answered by the same vertical bar, so a query says nothing about
  // orientation. The casts matter: a base class may lie at another address within the object, and
  // each id has to give the pointer of its own interface.
  const Row rows[] = {
      {CLSID_VSCROLLBAR, static_cast<IScrollBar*>(bar), MW_OK},
      {CLSID_HSCROLLBAR, static_cast<IScrollBar*>(bar), MW_OK},
      {IID_CONTROL, static_cast<IControl*>(bar), MW_OK},
      {IID_BASE_OBJECT, static_cast<mwWindow*>(bar), MW_OK},
      {CLSID_WINDOW, static_cast<mwWindow*>(bar), MW_OK},
      {CLSID_TEXT_INPUT, nullptr, MW_E_INVALID_PARAMETER},
  };
  for (const Row& row : rows) {
    // The marker is not null, so the refused id passes only if QueryInterface itself clears the
    // output.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(object->QueryInterface(row.id, &out), row.result) << row.id;
    EXPECT_EQ(out, row.expected) << row.id;
  }
  EXPECT_EQ(bar->Create(nullptr, nullptr, 0), MW_E_INVALID_PARAMETER) << "an owner is required";
  // Without a rectangle the bar starts empty.
  EXPECT_EQ(bar->Create(nullptr, owner, 77), MW_OK);
  EXPECT_TRUE(bar->Rect().IsRectEmpty());
  EXPECT_EQ(bar->UserData(), 77u);
  EXPECT_EQ(owner->VerticalBar(), object);
  // The test gives up its own reference here and still reads the bar below. This relies on the
  // owner, which now names the bar as its vertical one, keeping it alive.
  object->Release();
  EXPECT_EQ(bar->Kind(), MW_KIND_SCROLL_BAR);
  EXPECT_EQ(bar->Parent(), owner);
}

// ------------------------------------------------------------ presses

struct PressCase {
  const char* name;
  bool vertical;
  // At scroll 0 a plain owner gets no report from the up arrow, while a list box or text input
  // does. This exception is for vertical bars: the left arrow at the start stays silent for a list
  // box too.
  int32_t ownerKind;
  int32_t scroll;  // owner's scroll position along the bar
  int x, y;        // screen point
  // Each note is an id, 0x4100 for vertical and 0x4200 for horizontal bars, then a code and a
  // value. Thumb presses carry the screen point as the value with y in the low 16 bits and x above
  // them, in both orientations: a press at (195, 20) gives 20 | 195 << 16.
  Notes expected;
};

// The owner is (0, 0, 200, 200) with content 1000 long; its own bar is
// 8 wide at its right (vertical) or bottom (horizontal) edge, arrows of 8,
// a thumb of 36 (track from 9 to 191).
const PressCase kPressCases[] = {
    {"UpArrowAtTheTop", true, 0, 0, 195, 3, {}},
    {"UpArrowAtTheTopOfAListBox", true, MW_KIND_LIST_BOX, 0, 195, 3, {{0x4100, 0x4000, 0}}},
    {"UpArrowAtTheTopOfATextInput", true, MW_KIND_TEXT_INPUT, 0, 195, 3, {{0x4100, 0x4000, 0}}},
    {"UpArrowScrolled", true, 0, 100, 195, 7, {{0x4100, 0x4000, 0}}},
    {"DownArrow", true, 0, 0, 195, 196, {{0x4100, 0x4001, 0}}},
    // The content end is compared with the client end less one: the last
    // page still reports the line down (the owner then has nothing to do).
    {"DownArrowAtTheEnd", true, 0, 800, 195, 196, {{0x4100, 0x4001, 0}}},
    {"DownArrowAtTheEndOfAListBox", true, MW_KIND_LIST_BOX, 800, 195, 196, {{0x4100, 0x4001, 0}}},
    {"Thumb", true, 0, 0, 195, 20, {{0x4100, 0x4101, uintptr_t(20 | (195 << 16))}}},
    {"AfterTheThumb", true, 0, 0, 195, 100, {{0x4100, 0x4003, 0}}},
    {"BeforeTheThumb", true, 0, 400, 195, 50, {{0x4100, 0x4002, 0}}},
    {"BetweenArrowAndTrack", true, 0, 0, 195, 8, {}},
    {"LeftArrowAtTheStart", false, MW_KIND_LIST_BOX, 0, 3, 195, {}},
    {"LeftArrowScrolled", false, 0, 10, 3, 195, {{0x4200, 0x4004, 0}}},
    {"RightArrow", false, 0, 0, 196, 195, {{0x4200, 0x4005, 0}}},
    {"HorizontalThumb", false, 0, 0, 20, 195, {{0x4200, 0x4101, uintptr_t(195 | (20 << 16))}}},
    {"AfterTheHorizontalThumb", false, 0, 0, 100, 195, {{0x4200, 0x4007, 0}}},
    {"BeforeTheHorizontalThumb", false, 0, 400, 50, 195, {{0x4200, 0x4006, 0}}},
    {"OutsideArrowsAndTrack", false, 0, 0, 8, 195, {{0x4200, 0x4202, uintptr_t(195 | (8 << 16))}}},
};

class PressTable : public ScrollBarTest, public ::testing::WithParamInterface<PressCase> {};

TEST_P(PressTable, Notifications) {
  const PressCase& c = GetParam();
  // The style gives the owner its own bar. That bar takes 8 pixels, so the content is 192 across
  // and never needs scrolling in that direction; along the bar, 1000 over 200 leaves offsets up to
  // 800.
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200), nullptr, c.vertical ? MWS_VSCROLL : MWS_HSCROLL);
  owner->SetKind(c.ownerKind);
  if (c.vertical) owner->SetContentSize(192, 1000);
  else owner->SetContentSize(1000, 192);
  mwScrollBar* bar = c.vertical ? VBar(owner) : HBar(owner);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->Rect(), c.vertical ? fwRect(192, 0, 200, 200) : fwRect(0, 192, 200, 200));
  // The track is 200 - 16 = 184, and 184 * 200 / 1000 rounds down to 36. At scroll 400 the thumb
  // has moved (184 - 36) * 400 / 800 = 74 pixels, which puts the press at 50 before it.
  EXPECT_EQ(bar->ThumbLength(), 36);
  if (c.vertical) owner->ScrollTo(0, c.scroll);
  else owner->ScrollTo(c.scroll, 0);
  // Listening starts after the scrolling, and the notes are compared after the release. The list
  // therefore holds what press and release report, and a single expected entry also means that the
  // release adds nothing.
  Listen(bar);
  Press(c.x, c.y);
  ReleaseAt(c.x, c.y);
  EXPECT_EQ(notes, c.expected);
  EXPECT_FALSE(bar->Pressed());
  EXPECT_FALSE(bar->Dragging());
}

INSTANTIATE_TEST_SUITE_P(Windows, PressTable, ::testing::ValuesIn(kPressCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollBarTest, WithoutAHandlerThePressGoesToTheOwnerWindow) {
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200), nullptr, MWS_VSCROLL);
  owner->SetContentSize(192, 1000);
  // Creating and sizing the owner may already have left entries, so the trace is emptied: the
  // entry searched for below has to come from this press.
  Trace().clear();
  Press(195, 196);
  ReleaseAt(195, 196);
  EXPECT_EQ(owner->last.id, 0x4100u);
  EXPECT_EQ(owner->last.param1, 0x4001u);
  EXPECT_NE(std::find(Trace().begin(), Trace().end(), "O:4100"), Trace().end());
}

TEST_F(ScrollBarTest, APressHidesADropDownListAndMovesTheFocusToTheTarget) {
  ProbeWindow* main = Win("M", fwRect(0, 300, 100, 400));
  ProbeWindow* target = Win("T", fwRect(0, 0, 10, 10), main);
  ASSERT_EQ(main->SetProperty(MW_PROP_MAIN_WINDOW, 0), MW_OK);
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200), nullptr, MWS_VSCROLL);
  owner->SetContentSize(192, 1000);
  Listen(VBar(owner));
  // Kind and style decide together. A list box on the top layer is hidden and loses the focus, but
  // one in place keeps both. A text input loses only the focus, and a plain window is left alone
  // even on the top layer.
  struct Row {
    const char* name;
    int32_t focusKind;
    uint32_t focusStyle;
    bool hidden;
    bool targetFocused;
  };
  const Row rows[] = {
      {"drop-down list box", MW_KIND_LIST_BOX, MWS_TOPLAYER, true, true},
      {"list box in place", MW_KIND_LIST_BOX, 0, false, false},
      {"text input", MW_KIND_TEXT_INPUT, 0, false, true},
      {"plain window", 0, MWS_TOPLAYER, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The window lies at x 300, clear of the bar at 192 to 200, so even a top-layer one cannot
    // take the press.
    ProbeWindow* focus = Win(row.name, fwRect(300, 0, 350, 50), nullptr, row.focusStyle);
    focus->SetKind(row.focusKind);
    // The focus is set anew for each row, because the press of an earlier row may have moved it to
    // the target.
    ASSERT_EQ(focus->SetFocus(), MW_OK);
    ASSERT_EQ(shell_->FocusWindow(), focus);
    notes.clear();
    Press(195, 196);
    ReleaseAt(195, 196);
    // The press is reported once in every row, whatever happens to the focus window.
    EXPECT_EQ(notes.size(), 1u);
    EXPECT_EQ(!focus->Visible(), row.hidden);
    EXPECT_EQ(shell_->FocusWindow() == target, row.targetFocused);
    focus->Show(0, 0);
  }
}

// ------------------------------------------------------------ drags

struct DragStep {
  // A step has to lie at least 10 pixels from pressY, or the host drops the move and the handler
  // never sees it.
  int y;               // screen y of the move (x stays 195)
  fwResult answer;     // of the handler for this move
  // For a vertical drag the value is the distance from the anchor times the scale of 5: 20 to 40
  // gives 100. Going back from 40 to 35 gives -25, carried in an unsigned parameter, so a receiver
  // has to turn it back into a signed number.
  Notes expected;      // what the move reports
  // An accepted move makes its own point the next anchor; a refused one or one outside the bar
  // leaves the old one. After a refused move to 30, the move to 32 reports (32 - 20) * 5 = 60
  // rather than 10. Cases without a drag hold 0 here, which is not checked.
  int32_t anchorY;     // afterwards (bar positions)
};

struct DragCase {
  const char* name;
  int32_t scroll;
  int pressY;
  fwResult pressAnswer;
  int32_t pointerMode;
  // A drag needs both an accepted press and the hidden pointer mode. Lacking either, the press is
  // still reported but later moves report nothing.
  bool drags;
  std::vector<DragStep> steps;
};

// Content 1000 over a bar of 200: scale 5. The host drops moves closer than
// 10 pixels to the press point.
const DragCase kDragCases[] = {
    {"AcceptedMovesTheAnchor", 0, 20, FW_E_EVT_PROCESS_DEF_HANDLER, MW_POINTER_HIDDEN, true,
     {{40, FW_E_EVT_PROCESS_DEF_HANDLER, {{0x4101, 0, 100}}, 40},
      {35, FW_E_EVT_PROCESS_DEF_HANDLER, {{0x4101, 0, uintptr_t(intptr_t(-25))}}, 35}}},
    {"RefusedMoveKeepsTheAnchor", 0, 20, FW_E_EVT_PROCESS_DEF_HANDLER, MW_POINTER_HIDDEN, true,
     {{30, FW_E_EVT_PASS_DEF_HANDLER, {{0x4101, 0, 50}}, 20},
      {32, FW_E_EVT_PROCESS_DEF_HANDLER, {{0x4101, 0, 60}}, 32}}},
    {"OutsideTheBarKeepsTheAnchor", 0, 20, FW_E_EVT_PROCESS_DEF_HANDLER, MW_POINTER_HIDDEN, true,
     {{250, FW_E_EVT_PROCESS_DEF_HANDLER, {}, 20}, {32, FW_E_EVT_PROCESS_DEF_HANDLER, {{0x4101, 0, 60}}, 32}}},
    {"LimitedAtTheEndOfTheTrack", 800, 170, FW_E_EVT_PROCESS_DEF_HANDLER, MW_POINTER_HIDDEN, true,
     {{190, FW_E_EVT_PROCESS_DEF_HANDLER, {{0x4101, 0, 5}}, 190}}},
    {"RefusedPressStartsNoDrag", 0, 20, FW_E_EVT_PASS_DEF_HANDLER, MW_POINTER_HIDDEN, false,
     {{30, FW_E_EVT_PROCESS_DEF_HANDLER, {}, 0}}},
    {"PointerModeOneStartsNoDrag", 0, 20, FW_E_EVT_PROCESS_DEF_HANDLER, MW_POINTER_SHOWN, false,
     {{30, FW_E_EVT_PROCESS_DEF_HANDLER, {}, 0}}},
};

class DragTable : public ScrollBarTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(DragTable, ReportsAndAnchor) {
  const DragCase& c = GetParam();
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200), nullptr, MWS_VSCROLL);
  owner->SetContentSize(192, 1000);
  owner->ScrollTo(0, c.scroll);
  mwScrollBar* bar = VBar(owner);
  ASSERT_NE(bar, nullptr);
  if (c.pointerMode == MW_POINTER_SHOWN) {
    ASSERT_NE(M()->Pointer(), nullptr);
    ASSERT_EQ(shell_->SetPointerMode(MW_POINTER_SHOWN), MW_OK);
  }
  Listen(bar);
  answer = c.pressAnswer;
  Press(195, c.pressY);
  // The next line reads the first note, so the test has to stop here if there is none.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].param1, 0x4101u) << "the thumb press is reported in every case";
  EXPECT_EQ(bar->Dragging(), c.drags);
  // Capture goes with the drag: the bar holds it exactly when a drag has started.
  EXPECT_EQ(shell_->CaptureWindow() == bar, c.drags);
  if (c.drags) {
    // The anchor is in bar positions. The bar starts at (192, 0), so screen x 195 becomes 3 and y
    // stays the same.
    EXPECT_EQ(bar->DragAnchor(), fwPoint(3, c.pressY));
  }
  for (const DragStep& step : c.steps) {
    SCOPED_TRACE(step.y);
    notes.clear();
    // The handler gives this answer while the move is being delivered, so it must be set before
    // Move.
    answer = step.answer;
    Move(195, step.y);
    EXPECT_EQ(notes, step.expected);
    if (c.drags) {
      EXPECT_EQ(bar->DragAnchor().y, step.anchorY);
    }
  }
  // The release is away from the last move in most steps, and it still ends both the drag and the
  // capture. Cases that never started a drag must pass the same checks.
  ReleaseAt(195, 30);
  EXPECT_FALSE(bar->Dragging());
  EXPECT_EQ(shell_->CaptureWindow(), nullptr);
  // The pointer mode belongs to the shell and not to this bar, so it is put back.
  if (c.pointerMode == MW_POINTER_SHOWN) shell_->SetPointerMode(MW_POINTER_HIDDEN);
}

INSTANTIATE_TEST_SUITE_P(Windows, DragTable, ::testing::ValuesIn(kDragCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollBarTest, HorizontalDragReportsTheContentDistanceFirst) {
  ProbeWindow* owner = Win("O", fwRect(0, 0, 200, 200), nullptr, MWS_HSCROLL);
  owner->SetContentSize(1000, 192);
  mwScrollBar* bar = HBar(owner);
  ASSERT_NE(bar, nullptr);
  Listen(bar);
  Press(20, 195);
  ASSERT_TRUE(bar->Dragging());
  notes.clear();
  Move(36, 197);
  // The move is 16 pixels along the bar and 2 across. Only the distance along it is scaled, 16 * 5
  // = 80; the 2 is passed on in pixels. A vertical bar puts the content distance in the second
  // parameter instead.
  EXPECT_EQ(notes, (Notes{{0x4201, 80, 2}}));
  // The bar starts at (0, 192), so screen y 197 is 5 within it.
  EXPECT_EQ(bar->DragAnchor(), fwPoint(36, 5));
  ReleaseAt(36, 197);
}

}  // namespace
}  // namespace wintest
