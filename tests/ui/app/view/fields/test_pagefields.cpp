// Editable form fields of a served page, end to end: a tap through the
// headless host on the started library focuses a text input, a password
// input or a text area through the stand-in core's notices; the host's text
// exchange edits the field's text and the new value reaches the page; a tap
// on the submit button or Enter in a field loads the GET query that the
// page server decodes with Python's urllib.parse. And the form encoding of
// the core's page model against Python's quote_plus.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "framework/engine/fwEngineTables.h"
#include "framework/fwObject.h"
#include "framework/fwWString.h"
#include "framework/engine/cvEngine.h"
#include "middleware/windows/mwWindow.h"
#include "standins/core/cvLayout.h"
#include "standins/core/cvPage.h"
#include "tests/common/support/debug_lines.h"
#include "tests/common/support/hex.h"
#include "tests/ui/app/view/browser/view_fixture.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiKeyboard.h"
#include "ui/app/view/uiSelectListDialog.h"
#include "ui/app/view/uiViewDialog.h"
#include "ui/toolkit/uiListRow.h"
#include "ui/app/view/uiWebView.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/pages/uiFileHelper.h"
#include "ui/screens/uiDownloadScreen.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiPartListView.h"

namespace {

using viewtest::ViewTest;

// ------------------------------------------------------------ form encoding

// What Python's urllib.parse.quote_plus makes of a UTF-8 text.
std::string PythonQuotePlus(const std::string& text) {
  const std::string hex = testbytes::ToHex(text);
  const std::string command = "/usr/bin/python3 -c \"import sys, urllib.parse; "
                              "sys.stdout.write(urllib.parse.quote_plus(bytes.fromhex('" +
                              hex + "')))\"";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return "<python did not start>";
  std::string out;
  char buffer[256];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

TEST(FormEncoding, MatchesPythonsQuotePlus) {
  const char* texts[] = {
      "hello",
      "two words",
      "a+b&c=d?e#f%g/h",
      "-._~*'()!",
      "\xc3\xa9t\xc3\xa9",              // 2-byte characters
      "\xe2\x9c\x93 check",              // a 3-byte character
      "\xf0\x9f\x98\x80 face",           // outside the BMP
      "line1\r\nline2\ttab",
      "",
  };
  for (const char* text : texts) EXPECT_EQ(cv_FormEncode(text), PythonQuotePlus(text)) << text;
}

TEST(FormEncoding, QueryOfAFormTakesItsNamedFieldsInOrder) {
  cvPage page;
  page.url = "http://example.test/dir/page.html?x=1";
  uintptr_t serials = 0;
  cv_ParseMarkup(
      "<p>before</p><input name=\"outside\" value=\"no\">"
      "<form action=\"go?old=1#frag\"><div><input name=\"a\" value=\"1 2\"></div>"
      "<input type=\"password\" name=\"p\" value=\"pw\">"
      "<input name=\"\" value=\"unnamed\"><input value=\"nameless\">"
      "<input name=\"off\" value=\"x\" disabled>"
      "<textarea name=\"t\">l1\nl2</textarea>"
      "<input type=\"checkbox\" name=\"c1\" checked><input type=\"checkbox\" name=\"c2\" value=\"v\">"
      "<input type=\"radio\" name=\"r\" value=\"one\"><input type=\"radio\" name=\"r\" value=\"two\" checked>"
      "<select name=\"s\"><option>first</option><option value=\"2nd\" selected>second</option></select>"
      "<input type=\"submit\" name=\"go\" value=\"Go\"><button name=\"b\" value=\"B\">Press</button>"
      "<input type=\"reset\" name=\"rs\" value=\"R\"></form>",
      page, serials);
  int form = -1, submit = -1, button = -1;
  for (size_t i = 0; i < page.elements.size(); ++i) {
    if (page.elements[i].tag == "form") form = int(i);
    if (page.elements[i].tag == "button") button = int(i);
    const std::string* type = page.elements[i].Find("type");
    if (type && *type == "submit") submit = int(i);
  }
  ASSERT_GE(form, 0);
  const std::string fields = "a=1+2&p=pw&t=l1%0D%0Al2&c1=on&r=two&s=2nd";
  EXPECT_EQ(cv_FormQuery(page, size_t(form), -1), fields);
  EXPECT_EQ(cv_FormQuery(page, size_t(form), submit), "a=1+2&p=pw&t=l1%0D%0Al2&c1=on&r=two&s=2nd&go=Go");
  EXPECT_EQ(cv_FormQuery(page, size_t(form), button), fields + "&b=B");
  std::string url;
  ASSERT_TRUE(cv_FormTarget(page, size_t(form), -1, &url));
  EXPECT_EQ(url, "http://example.test/dir/go?" + fields) << "the action's own query and fragment go";
  // A POST form is not submitted; a form without an action goes to the page.
  page.elements[size_t(form)].Set("method", "POST");
  EXPECT_FALSE(cv_FormTarget(page, size_t(form), -1, &url));
  page.elements[size_t(form)].Set("method", "get");
  page.elements[size_t(form)].Set("action", "");
  ASSERT_TRUE(cv_FormTarget(page, size_t(form), -1, &url));
  EXPECT_EQ(url, "http://example.test/dir/page.html?" + fields);
}

// ------------------------------------------------------------ field boxes

// Laid out without a view's fonts: a text is half its font's size wide a
// character (13 / 2 in a field's 13-pixel font).
TEST(FieldBoxes, FieldsAreBoxesShowingTheirValues) {
  cvPage page;
  uintptr_t serials = 0;
  cv_ParseMarkup(
      "<form><p>a</p><input name=\"q\" value=\"hi\"> after"
      "<p>b</p><input type=\"password\" value=\"x\xc3\xa9\xf0\x9f\x98\x80\">"
      "<p>c</p><textarea>one\ntwo</textarea><input type=\"hidden\" value=\"secret\">"
      "<input type=\"submit\"><input type=\"submit\" value=\"Go on\">"
      "<p>d</p><input value=\"" + std::string(100, 'w') + "\"></form>",
      page, serials);
  ASSERT_NE(page.document, nullptr);
  ASSERT_TRUE(page.document->Layout(480, nullptr));
  cvLayout layout;
  cv_LayoutPage(page, &layout);
  std::vector<const cvRun*> boxes;
  for (const cvRun& run : layout.runs) {
    if (run.field) boxes.push_back(&run);
  }
  ASSERT_EQ(boxes.size(), 6u) << "the hidden input shows no box";
  auto tag = [&](const cvRun* run) { return page.elements[size_t(run->field - 1)].tag; };
  // A text input is 12em of its 13-pixel font wide, with its padding (4)
  // and border (1) on each side.
  constexpr int32_t kFrame = 2 * 4 + 2 * 1;
  EXPECT_EQ(tag(boxes[0]), "input");
  EXPECT_EQ(boxes[0]->text, u"hi");
  EXPECT_EQ(boxes[0]->width, 12 * 13 + kFrame);
  EXPECT_EQ(boxes[1]->text, u"***") << "one star a character, a pair of surrogates is one";
  EXPECT_EQ(tag(boxes[2]), "textarea");
  EXPECT_EQ(boxes[2]->text, u"one\ntwo") << "a text area keeps its line ends: it shows its lines";
  EXPECT_TRUE(boxes[2]->lines);
  EXPECT_FALSE(boxes[0]->lines);
  // A submit button is as wide as its label.
  EXPECT_EQ(boxes[3]->text, u"Submit");
  EXPECT_EQ(boxes[3]->width, 6 * 13 / 2 + kFrame);
  EXPECT_EQ(boxes[4]->text, u"Go on");
  EXPECT_EQ(boxes[4]->width, 5 * 13 / 2 + kFrame);
  EXPECT_EQ(boxes[4]->y, boxes[3]->y) << "fields sit in the line";
  EXPECT_GE(boxes[4]->x, boxes[3]->x + boxes[3]->width);
  // A value wider than its box keeps its box: the drawing clips it.
  EXPECT_EQ(boxes[5]->width, boxes[0]->width);
  EXPECT_EQ(boxes[5]->text.size(), 100u);
  // Text after a field is a run of its own on the field's line.
  bool after = false;
  for (const cvRun& run : layout.runs) {
    after |= !run.field && run.text == u"after" && run.y >= boxes[0]->y && run.y < boxes[0]->y + boxes[0]->height;
  }
  EXPECT_TRUE(after);
  // A written value is shown at the next layout; a single-line field shows
  // a line end as a blank.
  page.elements[size_t(boxes[0]->field - 1)].Set("value", "changed\nagain");
  cv_LayoutPage(page, &layout);
  bool shown = false;
  for (const cvRun& run : layout.runs) shown |= run.field && run.text == u"changed again";
  EXPECT_TRUE(shown);
}

// ------------------------------------------------------------ end to end

class FieldsTest : public viewtest::ActiveViewTest {
 protected:
  void SetUp() override {
    ActiveViewTest::SetUp();
    if (HasFatalFailure()) return;
    debug_ = std::make_unique<testdebug::DebugLines>();
  }
  void TearDown() override {
    debug_.reset();
    ActiveViewTest::TearDown();
  }
  // Taps the middle of an element's box through the host. A field tapped
  // before brought the frame keyboard up over the page's lower part: a box
  // under it is tapped once the keyboard is put away, as its OK key does.
  void TapOn(uintptr_t element) {
    fwRect r;
    ASSERT_EQ(view_->Controller()->GetElementRect(element, &r), 1);
    fwPoint point;
    fwRect shown;
    for (int round = 0; round < 2; ++round) {
      int32_t sx = 0, sy = 0;
      view_->Controller()->GetScrollPosition(&sx, &sy, 1);
      const fwRect at = view_->Controller()->ViewRect();
      point = fwPoint(at.left + (r.left + r.right) / 2 - sx, at.top + (r.top + r.bottom) / 2 - sy);
      ASSERT_NE(view_->Native(), nullptr);
      view_->Native()->GetRect(2, &shown);
      if (shown.PtInRect(point) || !Frame()->IsFrameKeyboardVisible()) break;
      Frame()->HideFrameKeyboard(0);
      Pump(30);
    }
    ASSERT_TRUE(shown.PtInRect(point)) << "the tap lands on the page shown";
    engine_->host().Tap(point.x, point.y);
    Pump(30);
  }
  std::string Value(uintptr_t element) {
    char buffer[4096] = {};
    uint32_t length = sizeof buffer - 1;
    if (view_->Controller()->GetFieldValue(element, buffer, &length) != 1) return "<unreadable>";
    return std::string(buffer, length);
  }
  // The decoded query pairs of the last submission the server saw, as the
  // JSON text Python printed.
  std::string Submitted() {
    std::string last;
    for (const std::string& line : server_->Lines(20)) {
      if (line.rfind("form ", 0) == 0) last = line.substr(5);
    }
    return last;
  }
  // The content type of the last POST the server saw.
  std::string Posted() {
    std::string last;
    for (const std::string& line : server_->Lines(20)) {
      if (line.rfind("post ", 0) == 0) last = line.substr(5);
    }
    return last;
  }
  bool WaitSubmitted() {
    return engine_->host().PumpUntil([&] { return !Submitted().empty(); }, 5000);
  }
  // Python's JSON of a text (what json.dumps writes for it).
  static std::string Json(const std::string& text) {
    std::string out = "\"";
    size_t i = 0;
    while (i < text.size()) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      uint32_t cp = c;
      size_t n = 1;
      if (c >= 0xf0) cp = c & 7, n = 4;
      else if (c >= 0xe0) cp = c & 15, n = 3;
      else if (c >= 0xc0) cp = c & 31, n = 2;
      for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 63);
      i += n;
      char b[16];
      if (cp == '\r' || cp == '\n' || cp == '\t') {
        out += cp == '\r' ? "\\r" : cp == '\n' ? "\\n" : "\\t";
      } else if (cp == '"' || cp == '\\') {
        out.push_back('\\');
        out.push_back(char(cp));
      } else if (cp >= 0x20 && cp < 0x7f) {
        out.push_back(char(cp));
      } else if (cp >= 0x10000) {
        cp -= 0x10000;
        std::snprintf(b, sizeof b, "\\u%04x\\u%04x", 0xd800 + (cp >> 10), 0xdc00 + (cp & 0x3ff));
        out += b;
      } else {
        std::snprintf(b, sizeof b, "\\u%04x", cp);
        out += b;
      }
    }
    return out + "\"";
  }
  static std::string Pair(const std::string& name, const std::string& value) {
    return "[" + Json(name) + ", " + Json(value) + "]";
  }

  // What an element's editable-text interface answers.
  static bool L_IsEditable(uintptr_t element) {
    void* out = nullptr;
    if (fw_Failed(fw_QueryInterface(reinterpret_cast<IBase*>(element), CORE_IID_EDITABLE, &out)) || !out) return false;
    auto* editable = static_cast<IEngineEditable*>(out);
    uint8_t yes = 0;
    editable->IsEditableText(&yes);
    editable->Release();
    return yes != 0;
  }

  std::unique_ptr<testdebug::DebugLines> debug_;
};

TEST_F(FieldsTest, TapsEditTheFieldsAndTheSubmitButtonSendsThemInTheQuery) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0), password = Element(u"INPUT", 1), submit = Element(u"INPUT", 5);
  const uintptr_t area = Element(u"TEXTAREA");
  ASSERT_TRUE(text && password && submit && area);

  struct Edit {
    uintptr_t element;
    int32_t kind;
    std::string before, after;
  };
  const std::string name = "w\xc3\xb6rld \xe2\x9c\x93 \xf0\x9f\x98\x80";   // 2, 3 and 4 bytes
  const std::string secret = "p@ss w\xc3\xb6rd&=";
  const std::string lines = "line1\nline2 \xe2\x9c\x93";
  const Edit edits[] = {{text, 1, "hello", name}, {password, 1, "s3cret", secret}, {area, 2, "area", lines}};
  for (const Edit& e : edits) {
    intptr_t seenCapacity = -1;
    std::string seenText;
    fwRect seenRect;
    int calls = 0;
    ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
      ++calls;
      seenCapacity = record->capacity;
      seenText = record->text;
      seenRect = fwRect(int32_t(record->left), int32_t(record->top), int32_t(record->right), int32_t(record->bottom));
      std::memcpy(record->text, e.after.c_str(), e.after.size() + 1);
      return 1;
    };
    TapOn(e.element);
    EXPECT_EQ(calls, 1) << e.before;
    EXPECT_EQ(seenCapacity, 512) << e.before;
    EXPECT_EQ(seenText, e.before);
    EXPECT_NE(view_->FocusedElement(), 0u) << "the core's focus notice reached the view";
    EXPECT_EQ(view_->ElementKind(), e.kind);
    EXPECT_EQ(view_->TextInputState(), 2u) << "focused, then editing: the exchange ran at the tap's end";
    EXPECT_EQ(Value(e.element), e.after);
    fwRect field;
    ASSERT_EQ(view_->Controller()->GetElementRect(e.element, &field), 1);
    EXPECT_EQ(seenRect, field) << "the host is told where the field is";
    EXPECT_FALSE(seenRect.IsRectEmpty());
  }
  ViewTest::TextExchange() = nullptr;

  TapOn(submit);
  ASSERT_TRUE(WaitSubmitted());
  WaitIdle(view_);
  EXPECT_EQ(Submitted(), "[" + Pair("q", name) + ", " + Pair("pw", secret) + ", " +
                             Pair("t", "line1\r\nline2 \xe2\x9c\x93") + ", " + Pair("h", "x y&z") + ", " +
                             Pair("c", "yes") + ", " + Pair("go", "Send") + "]");
  EXPECT_EQ(TitleOf(view_), "Got");
  EXPECT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(view_->TextInputState(), 1u);
  // The password went to the server, never into a log line.
  EXPECT_EQ(debug_->Text().find("p@ss"), std::string::npos);
  EXPECT_EQ(debug_->Text().find("p%40ss"), std::string::npos);
  EXPECT_EQ(debug_->Text().find("s3cret"), std::string::npos);
}

TEST_F(FieldsTest, AFullCapacityTextIsKeptWholeAndHandedBackWithRoomForIt) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0);
  ASSERT_NE(text, 0u);
  // 170 three-byte characters and two letters: 512 bytes, no terminator.
  std::string full;
  for (int i = 0; i < 170; ++i) full += "\xe2\x9c\x93";
  full += "ab";
  ASSERT_EQ(full.size(), 512u);
  intptr_t seenCapacity = -1;
  std::string seenText;
  ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
    seenCapacity = record->capacity;
    seenText = record->text;
    std::memcpy(record->text, full.data(), full.size());
    return 1;
  };
  TapOn(text);
  EXPECT_EQ(seenCapacity, 512);
  EXPECT_EQ(Value(text), full);
  // Tapped again: the field's 172 UTF-16 units come back whole, with room
  // for three bytes each.
  TapOn(text);
  EXPECT_GE(seenCapacity, 172 * 3 + 1);
  EXPECT_EQ(seenText, full);
  ViewTest::TextExchange() = nullptr;
}

TEST_F(FieldsTest, EnterInAFieldSubmitsItsForm) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0);
  ASSERT_NE(text, 0u);
  ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
    std::strcpy(record->text, "a b+c");
    return 1;
  };
  TapOn(text);
  ViewTest::TextExchange() = nullptr;
  ASSERT_EQ(Value(text), "a b+c");
  engine_->host().Key(VK_RETURN);
  ASSERT_TRUE(WaitSubmitted());
  WaitIdle(view_);
  // No submit button took part; the action's own query is replaced.
  EXPECT_EQ(Submitted(), "[" + Pair("q", "a b+c") + ", " + Pair("pw", "s3cret") + ", " + Pair("t", "area") + ", " +
                             Pair("h", "x y&z") + ", " + Pair("c", "yes") + "]");
  bool sawPlus = false;
  for (const std::string& line : server_->Lines(20)) sawPlus |= line.find("q=a+b%2Bc&") != std::string::npos;
  EXPECT_TRUE(sawPlus) << "a blank is '+', a plus is %2B";
  EXPECT_EQ(debug_->Text().find("s3cret"), std::string::npos);
}

TEST_F(FieldsTest, ATapOutsideTheFieldBlursIt) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0), after = Element(u"P", 4);
  ASSERT_TRUE(text && after);
  TapOn(text);
  ASSERT_NE(view_->FocusedElement(), 0u);
  EXPECT_EQ(view_->TextInputState(), 2u);
  TapOn(after);
  EXPECT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(view_->ElementKind(), 0);
  EXPECT_EQ(view_->TextInputState(), 1u);
  // A tap on another field moves the focus there.
  const uintptr_t area = Element(u"TEXTAREA");
  TapOn(text);
  TapOn(area);
  EXPECT_EQ(view_->ElementKind(), 2);
  EXPECT_EQ(view_->TextInputState(), 2u);
  // A new page: the view lets go of the old page's field it held.
  ASSERT_NE(view_->FocusedElement(), 0u);
  ASSERT_TRUE(Load(view_, Url("/fields")));
  EXPECT_EQ(view_->FocusedElement(), 0u);
}

TEST_F(FieldsTest, TheEditedValueIsDrawnInTheField) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0);
  ASSERT_NE(text, 0u);
  fwRect r;
  ASSERT_EQ(view_->Controller()->GetElementRect(text, &r), 1);
  const fwRect at = view_->Controller()->ViewRect();
  // The columns of the box (inside its frame) that hold dark pixels, and
  // how many there are.
  struct Ink {
    std::set<int> columns;
    size_t count = 0;
  };
  auto ink = [&] {
    engine_->host().Paint();
    Pump(50);
    Ink out;
    for (int y = at.top + r.top + 2; y < at.top + r.bottom - 2; ++y) {
      for (int x = at.left + r.left + 2; x < at.left + r.right - 2; ++x) {
        if ((engine_->host().Pixel(x, y) & 0xff) >= 0x80) continue;
        out.columns.insert(x);
        ++out.count;
      }
    }
    return out;
  };
  const Ink before = ink();
  EXPECT_GT(before.columns.size(), 10u) << "the value \"hello\" shows in the box";
  ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
    std::strcpy(record->text, "");
    return 1;
  };
  TapOn(text);
  ViewTest::TextExchange() = nullptr;
  ASSERT_EQ(Value(text), "");
  // The field is still edited: its caret stands alone at its start, a bar
  // one pixel wide.
  const Ink after = ink();
  EXPECT_EQ(after.columns.size(), 1u) << "an emptied field shows no text, only its caret";
  EXPECT_GE(after.count, 8u) << "the caret's bar";
  if (!after.columns.empty()) {
    EXPECT_LT(*after.columns.begin(), at.left + r.left + 8) << "at the value's start";
  }
  // Once the editing ends nothing is left in the box.
  TapOn(Element(u"P", 4));
  ASSERT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(ink().count, 0u) << "an emptied field that is not edited shows nothing";
}

// The field notices as the controller hands them to the view, in order.
struct NoticeLog {
  static std::vector<std::string>& Seen() {
    static std::vector<std::string> seen;
    return seen;
  }
  static uiWebViewListener& Original() {
    static uiWebViewListener original;
    return original;
  }
  static int32_t Focus(void* c, uintptr_t e, uintptr_t a2) {
    Seen().push_back("focus");
    return Original().OnFocusElement(c, e, a2);
  }
  static int32_t Blur(void* c, uintptr_t e, uintptr_t a2) {
    Seen().push_back("blur");
    return Original().OnBlurElement(c, e, a2);
  }
  static int32_t State(void* c, uintptr_t on, uintptr_t a2) {
    Seen().push_back(on ? "input on" : "input off");
    return Original().OnTextInputState(c, on, a2);
  }
  static int32_t Caret(void* c, uintptr_t a1, uintptr_t a2, uintptr_t a3, uintptr_t a4, uintptr_t a5) {
    Seen().push_back("caret " + std::to_string(a3) + " " + std::to_string(a4) + " " + std::to_string(a5));
    return Original().OnCaretChange(c, a1, a2, a3, a4, a5);
  }
  static int32_t TapDone(void* c, uintptr_t a1, uintptr_t a2, uintptr_t a3) {
    Seen().push_back("tap done");
    return Original().OnTapDone(c, a1, a2, a3);
  }
};

TEST_F(FieldsTest, TheCoreRaisesTheFieldNoticesInAnEnginesOrder) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  uiWebView* controller = view_->Controller();
  NoticeLog::Original() = controller->Listener();
  uiWebViewListener wrapped = controller->Listener();
  wrapped.OnFocusElement = &NoticeLog::Focus;
  wrapped.OnBlurElement = &NoticeLog::Blur;
  wrapped.OnTextInputState = &NoticeLog::State;
  wrapped.OnCaretChange = &NoticeLog::Caret;
  wrapped.OnTapDone = &NoticeLog::TapDone;
  controller->SetListener(wrapped);
  NoticeLog::Seen().clear();
  TapOn(Element(u"INPUT", 0));
  EXPECT_EQ(NoticeLog::Seen(), (std::vector<std::string>{"focus", "input on", "caret 5 5 5", "tap done"}));
  // The view lets go of the field (its keyboard closed): a tap on it again
  // tells of the focus again, and the host edits it.
  view_->ReleaseTracker();
  ASSERT_EQ(view_->FocusedElement(), 0u);
  NoticeLog::Seen().clear();
  int exchanges = 0;
  ViewTest::TextExchange() = [&](fwHostTextRecord*) -> intptr_t { return ++exchanges; };
  TapOn(Element(u"INPUT", 0));
  EXPECT_EQ(NoticeLog::Seen(), (std::vector<std::string>{"focus", "input on", "caret 5 5 5", "tap done"}));
  EXPECT_EQ(exchanges, 1);
  EXPECT_EQ(view_->TextInputState(), 2u);
  ViewTest::TextExchange() = nullptr;
  NoticeLog::Seen().clear();
  TapOn(Element(u"TEXTAREA"));
  EXPECT_EQ(NoticeLog::Seen(), (std::vector<std::string>{"blur", "input off", "focus", "input on", "caret 4 4 4",
                                                         "tap done"}));
  NoticeLog::Seen().clear();
  TapOn(Element(u"P", 4));
  EXPECT_EQ(NoticeLog::Seen(), (std::vector<std::string>{"blur", "input off", "tap done"}));
  controller->SetListener(NoticeLog::Original());
}

TEST_F(FieldsTest, TheFieldsHitTestAndDisabledOrReadOnlyFieldsTakeNoFocus) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0), off = Element(u"INPUT", 6);
  ASSERT_TRUE(text && off);
  fwRect r;
  ASSERT_EQ(view_->Controller()->GetElementRect(text, &r), 1);
  struct Case {
    int32_t x, y;
    uint8_t hit;
  } cases[] = {{r.left + 1, r.top + 1, 1}, {r.right - 1, r.bottom - 1, 1}, {r.right + 2, r.top + 1, 0},
               {r.left + 1, r.bottom + 2, 0}, {r.left - 2, r.top + 1, 0}};
  for (const Case& c : cases) {
    int32_t x = c.x, y = c.y;
    EXPECT_EQ(view_->Controller()->HitTestField(text, x, y), c.hit) << c.x << "," << c.y;
  }
  TapOn(text);
  ASSERT_NE(view_->FocusedElement(), 0u);
  TapOn(off);
  EXPECT_EQ(view_->FocusedElement(), 0u) << "a tap on a disabled field ends the editing";
  EXPECT_EQ(view_->TextInputState(), 1u);
  // A read-only field neither: the host never edits it.
  const uintptr_t fixed = Element(u"INPUT", 7);
  ASSERT_NE(fixed, 0u);
  int exchanges = 0;
  ViewTest::TextExchange() = [&](fwHostTextRecord* record) -> intptr_t {
    std::strcpy(record->text, "changed");
    return ++exchanges;
  };
  TapOn(text);
  EXPECT_EQ(exchanges, 1);
  TapOn(fixed);
  EXPECT_EQ(exchanges, 1);
  EXPECT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(Value(fixed), "read only");
  EXPECT_FALSE(L_IsEditable(fixed));
  EXPECT_TRUE(L_IsEditable(text));
  ViewTest::TextExchange() = nullptr;
}

TEST_F(FieldsTest, TheControllerHearsOfTheSubmissionFirst) {
  SetInt(KEY_PASSWORD_MANAGER, 1);
  ASSERT_TRUE(Load(view_, Url("/fields")));
  ASSERT_EQ(view_->Controller()->FormSubmitted(), 0);
  TapOn(Element(u"INPUT", 5));
  ASSERT_TRUE(WaitSubmitted());
  EXPECT_EQ(view_->Controller()->FormSubmitted(), 1) << "form routine 3 ran with the password manager on";
}

TEST_F(FieldsTest, ATapOnASubmitButtonSendsItsOwnNameAndValue) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  TapOn(Element(u"BUTTON"));
  ASSERT_TRUE(WaitSubmitted());
  WaitIdle(view_);
  EXPECT_EQ(Submitted(), "[" + Pair("q", "hello") + ", " + Pair("pw", "s3cret") + ", " + Pair("t", "area") + ", " +
                             Pair("h", "x y&z") + ", " + Pair("c", "yes") + ", " + Pair("b", "B") + "]");
  EXPECT_EQ(TitleOf(view_), "Got");
}

TEST_F(FieldsTest, EnterInATextAreaSubmitsNothing) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  TapOn(Element(u"TEXTAREA"));
  ASSERT_EQ(view_->ElementKind(), 2);
  engine_->host().Key(VK_RETURN);
  Pump(500);
  EXPECT_TRUE(Submitted().empty());
  EXPECT_EQ(TitleOf(view_), "Fields");
}

// Every control kind through taps as a user makes them (a box ticked and
// one cleared, the other radio button, an option of the select list), then
// the POST the server decodes with Python's urllib.parse; the other submit
// button's formaction and formmethod send a GET. The controller's form
// routine gets every entry before anything is sent.
TEST_F(FieldsTest, EveryControlKindIsTappedAndPostedOrSentByItsSubmitter) {
  SetInt(KEY_PASSWORD_MANAGER, 1);
  ASSERT_TRUE(Load(view_, Url("/kinds")));
  const uintptr_t shortText = Element(u"INPUT", 0), c1 = Element(u"INPUT", 2), c2 = Element(u"INPUT", 3);
  const uintptr_t radioB = Element(u"INPUT", 5), send = Element(u"INPUT", 12), alt = Element(u"INPUT", 13);
  const uintptr_t select = Element(u"SELECT", 0);
  ASSERT_TRUE(shortText && c1 && c2 && radioB && send && alt && select);

  // maxlength: the host's longer text is cut to 5 characters.
  ViewTest::TextExchange() = [](fwHostTextRecord* record) -> intptr_t {
    std::strcpy(record->text, "\xc3\xa9" "bcdefgh");
    return 1;
  };
  TapOn(shortText);
  ViewTest::TextExchange() = nullptr;
  EXPECT_EQ(Value(shortText), "\xc3\xa9" "bcde");
  TapOn(c1);
  TapOn(c2);
  TapOn(radioB);
  ASSERT_TRUE(Frame()->IsFrameKeyboardVisible()) << "the keyboard of the text field tapped first";
  TapOn(select);
  uiSelectListDialog* list = Frame()->SelectList();
  ASSERT_NE(list, nullptr) << "a tap on the select list shows its options";
  EXPECT_FALSE(Frame()->IsFrameKeyboardVisible()) << "the options put the keyboard away";
  EXPECT_FALSE(list->IsMultiple());
  ASSERT_EQ(list->RowCount(), 2);
  list->RowAt(0)->SetTicked(0);
  list->RowAt(1)->SetTicked(1);
  Frame()->AnswerSelectList(1);
  Pump(30);
  EXPECT_EQ(Value(select), "y");
  // The select of several: check boxes, the page's choices ticked; M1 off
  // and M2 on.
  TapOn(Element(u"SELECT", 1));
  list = Frame()->SelectList();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(list->IsMultiple()) << "a select of several offers several";
  ASSERT_EQ(list->RowCount(), 3);
  EXPECT_TRUE(list->RowAt(0)->IsTicked() && !list->RowAt(1)->IsTicked() && list->RowAt(2)->IsTicked());
  list->RowAt(0)->SetTicked(0);
  list->RowAt(1)->SetTicked(1);
  Frame()->AnswerSelectList(1);
  Pump(30);

  TapOn(send);
  ASSERT_TRUE(WaitSubmitted());
  WaitIdle(view_);
  EXPECT_EQ(Posted(), "application/x-www-form-urlencoded");
  EXPECT_EQ(Submitted(), "[" + Pair("short", "\xc3\xa9" "bcde") + ", " + Pair("pw", "s3cret") + ", " +
                             Pair("t", "one") + ", " + Pair("c2", "no") + ", " + Pair("r", "b") + ", " +
                             Pair("s", "y") + ", " + Pair("m", "m2") + ", " + Pair("m", "m3") + ", " +
                             Pair("h", "hid") + ", " + Pair("ro", "kept") + ", " + Pair("go", "Send") + "]");
  EXPECT_EQ(TitleOf(view_), "Got");
  EXPECT_EQ(view_->Controller()->FormSubmitted(), 1) << "the form routine ran before the POST";

  // The other submitter: its formaction and formmethod.
  ASSERT_TRUE(Load(view_, Url("/kinds")));
  TapOn(Element(u"INPUT", 13));
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return Submitted().find("alt") != std::string::npos; }, 5000));
  WaitIdle(view_);
  EXPECT_EQ(Submitted(), "[" + Pair("short", "ab") + ", " + Pair("pw", "s3cret") + ", " + Pair("t", "one") + ", " +
                             Pair("c1", "yes") + ", " + Pair("r", "a") + ", " + Pair("s", "x") + ", " +
                             Pair("m", "m1") + ", " + Pair("m", "m3") + ", " + Pair("h", "hid") + ", " +
                             Pair("ro", "kept") + ", " + Pair("alt", "Alt") + "]")
      << "a GET replaces the action's query with the form's";
}

// A multipart POST: the text field, the file the user picked (a tap on the
// file input opens the downloads screen, a tap on a row there picks its
// file, read by the file layer from the download folder), and a file input
// the user picked nothing for sends no file, whatever its markup names.
TEST_F(FieldsTest, AMultipartPostSendsOnlyTheFileTheUserPicked) {
  uiFileHelper::MakeDirectory("download");
  {
    uiFileHelper file;
    const std::string lines = "first line\nsecond line\n";
    ASSERT_TRUE(file.File() && fw_Succeeded(file.Open("download/upload.txt", "wb")));
    ASSERT_TRUE(uiFileHelper::WriteAll(file.File(), lines.data(), uint32_t(lines.size())));
    file.File()->Close();
  }
  ASSERT_TRUE(Load(view_, Url("/upload")));
  const uintptr_t up = Element(u"INPUT", 1), none = Element(u"INPUT", 2), go = Element(u"INPUT", 3);
  ASSERT_TRUE(up && none && go);
  EXPECT_EQ(Value(none), "") << "the markup's value names no file";
  // The host's text exchange is for text fields: a file input never asks it.
  bool exchanged = false;
  ViewTest::TextExchange() = [&exchanged](fwHostTextRecord* record) -> intptr_t {
    exchanged = true;
    std::strcpy(record->text, "/etc/passwd");
    return 1;
  };
  TapOn(up);
  uiScreenFactory* factory = Frame()->ScreenFactory();
  ASSERT_NE(factory, nullptr);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return factory->Slot(UISLOT_DOWNLOADS) != nullptr; }, 15000))
      << "the file input opens the downloads screen";
  ViewTest::TextExchange() = nullptr;
  EXPECT_FALSE(exchanged);
  auto* screen = dynamic_cast<uiDownloadScreen*>(factory->Slot(UISLOT_DOWNLOADS));
  ASSERT_NE(screen, nullptr);
  int32_t row = -1;
  for (uint32_t i = 0; i < screen->EntryCount(); ++i) {
    if (std::strcmp(screen->EntryAt(i)->name, "upload.txt") == 0) row = int32_t(i);
  }
  ASSERT_GE(row, 0) << "the screen lists the download folder";
  fwEvent pick = {UIEV_CLICKED, 0, reinterpret_cast<uintptr_t>(screen->List()), uintptr_t(row)};
  uiWindow::DispatchEvent(screen->List(), &pick);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return factory->Slot(UISLOT_DOWNLOADS) == nullptr; }, 5000));
  EXPECT_EQ(Value(up), "download\\upload.txt");
  EXPECT_EQ(Value(none), "") << "only the input that opened the screen takes the file";
  TapOn(go);
  ASSERT_TRUE(WaitSubmitted());
  WaitIdle(view_);
  EXPECT_EQ(Posted(), "multipart/form-data");
  const std::string parts = Submitted();
  EXPECT_EQ(parts.substr(0, parts.find("[\"none\"")),
            "[[\"q\", null, \"caf\\u00e9\", null], [\"up\", \"upload.txt\", \"first line\\nsecond line\\n\", "
            "\"text/plain\"], ")
      << parts;
  EXPECT_NE(parts.find("[\"none\", "), std::string::npos) << parts;
  EXPECT_EQ(parts.find("passwd"), std::string::npos) << "no file the user did not pick";
  EXPECT_EQ(parts.find("root:"), std::string::npos);
  EXPECT_NE(parts.find("[\"go\", null, \"Up\", null]"), std::string::npos) << parts;
}

TEST_F(FieldsTest, AFormNeverPostsToAFileUrl) {
  ASSERT_TRUE(Load(view_, Url("/tofileform")));
  const size_t before = server_->Lines(20).size();
  TapOn(Element(u"INPUT", 1));
  Pump(300);
  EXPECT_EQ(TitleOf(view_), "To File") << "nothing was loaded";
  EXPECT_EQ(server_->Lines(20).size(), before);
}

// A page reached by a POST asks before the data is sent again: the view's
// ReplyDialog answers; "no" sends nothing, "yes" the same body again.
TEST_F(FieldsTest, AReloadedPostAsksFirstAndNoSendsNothing) {
  ASSERT_TRUE(Load(view_, Url("/kinds")));
  TapOn(Element(u"INPUT", 12));
  ASSERT_TRUE(WaitSubmitted());
  WaitIdle(view_);
  auto posts = [&] {
    int n = 0;
    for (const std::string& line : server_->Lines(20)) n += line.rfind("req POST", 0) == 0;
    return n;
  };
  ASSERT_EQ(posts(), 1);
  const std::string first = Submitted();
  EXPECT_EQ(view_->Controller()->ReplyDialog(1), 2) << "no question is open yet";
  view_->Controller()->Reload();
  Pump(200);
  EXPECT_EQ(posts(), 1) << "nothing is sent before the answer";
  EXPECT_EQ(view_->Controller()->ReplyDialog(0), 1) << "the question was asked";
  Pump(300);
  EXPECT_EQ(posts(), 1) << "no sends nothing";
  EXPECT_EQ(TitleOf(view_), "Got");

  view_->Controller()->Reload();
  Pump(50);
  EXPECT_EQ(view_->Controller()->ReplyDialog(1), 1);
  ASSERT_TRUE(engine_->host().PumpUntil([&] { return posts() == 2; }, 5000));
  WaitIdle(view_);
  EXPECT_EQ(Submitted(), first) << "the same data again";
}

// Every dialog the core raises is answered through the view's ReplyDialog
// as its popup hands the answer on: a confirm's yes and no, a prompt's
// text (none when cancelled), an alert's closing.
TEST_F(FieldsTest, EveryDialogIsAnsweredThroughReplyDialog) {
  ASSERT_TRUE(Load(view_, Url("/bare")));
  void* out = nullptr;
  ASSERT_FALSE(fw_Failed(fw_QueryInterface(view_->Controller()->CoreView(), CORE_IID_STANDIN_RAISE, &out)));
  auto* raise = static_cast<ICoreStandInRaise*>(out);
  struct Case {
    int32_t routine;  // of the UI request table's dialogs: 0 alert, 1 confirm, 2 prompt
    uiViewAnswer what;
    int32_t value;
    const char* text;
    int32_t answer;
    std::string replyText;
  };
  const Case cases[] = {
      {1, uiViewAnswer::kReply, 1, nullptr, 1, ""},
      {1, uiViewAnswer::kReply, 0, nullptr, 0, ""},
      {2, uiViewAnswer::kPrompt, 0, "typed \xc3\xa9", 1, "typed \xc3\xa9"},
      {2, uiViewAnswer::kPrompt, 0, nullptr, 0, ""},
      {0, uiViewAnswer::kAlertClosed, 0, nullptr, 1, ""},
  };
  uint32_t replies = 0;
  for (const Case& c : cases) {
    ASSERT_EQ(raise->RaiseDialog(c.routine, u"Question?", u"default"), FW_OK);
    Pump(30);
    uiViewDialog::Answer(view_->Controller(), c.what, c.value, c.text);
    uint32_t count = 0;
    int32_t answer = -1;
    char text[64] = {};
    raise->GetDialogReply(&count, &answer, text, sizeof text);
    EXPECT_EQ(count, ++replies) << c.routine;
    EXPECT_EQ(answer, c.answer) << c.routine;
    EXPECT_EQ(std::string(text), c.replyText) << c.routine;
  }
  EXPECT_EQ(view_->Controller()->ReplyDialog(1), 2) << "each dialog takes one answer";
  raise->Release();
}

// HTTP logins: the core raises one login request per challenge with the
// realm and host; a wrong password is refused again, a cancel shows the
// refusal, the right one resumes the load.
TEST_F(FieldsTest, BasicAndDigestLoginsAskOncePerChallenge) {
  for (const char* path : {"/secret/basic", "/vault/digest"}) {
    SCOPED_TRACE(path);
    const std::string url = Url(path);
    auto nextLogin = [&]() -> IEngineLoginRequest* {
      IBase* request = nullptr;
      if (!engine_->host().PumpUntil([&] { return (request = view_->TakePendingAuthRequest()) != nullptr; }, 5000))
        return nullptr;
      void* out = nullptr;
      fw_QueryInterface(request, CORE_IID_LOGIN_REQUEST, &out);
      request->Release();
      return static_cast<IEngineLoginRequest*>(out);
    };
    auto read = [](IEngineLoginRequest* login, bool realm) {
      char16_t buffer[128] = {};
      int32_t length = 128;
      if (realm) login->GetRealm(buffer, &length);
      else login->GetHost(buffer, &length);
      std::string out;
      for (const char16_t* c = buffer; *c; ++c) out.push_back(char(*c));
      return out;
    };
    view_->Controller()->LoadUrl(url.c_str());
    IEngineLoginRequest* login = nextLogin();
    ASSERT_NE(login, nullptr);
    EXPECT_EQ(read(login, true), "Corvane Test");
    EXPECT_EQ(read(login, false), url.substr(7, url.find('/', 7) - 7));
    login->Answer("user", "wrong");
    login->Release();
    login = nextLogin();
    ASSERT_NE(login, nullptr) << "the wrong password is refused and asked again";
    login->Answer(nullptr, nullptr);
    login->Release();
    ASSERT_TRUE(WaitIdle(view_));
    EXPECT_EQ(view_->TakePendingAuthRequest(), nullptr) << "one request per challenge";

    view_->Controller()->LoadUrl(url.c_str());
    login = nextLogin();
    ASSERT_NE(login, nullptr);
    login->Answer("user", "right");
    login->Release();
    ASSERT_TRUE(engine_->host().PumpUntil([&] { return TitleOf(view_) == "Inside"; }, 5000)) << TitleOf(view_);
    EXPECT_EQ(view_->TakePendingAuthRequest(), nullptr);
  }
}

}  // namespace

namespace {

// The frame keyboard laid under an edited field: the caret's words are kept
// and the field is scrolled into view as the caret moves, a drag leaves the
// field being edited alone, OK puts the keyboard away, and a drag with the
// keyboard up and no field edited lets the focused field go.
// A keyboard for a page element (input mode 2) takes the field's password
// state and text through the field's own interface, and its caret from what
// the page reported for the field being edited (else the text's end).
TEST_F(FieldsTest, ThePageModeKeyboardTakesItsFieldsPasswordStateTextAndCaret) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0), password = Element(u"INPUT", 1);
  ASSERT_TRUE(text && password);
  uiMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  const fwRect r = ui_LayoutRect(uiKeyboardPanel::kRectPlain);
  struct Case {
    uintptr_t element;
    bool edited;  // tapped, with a caret reported
    const char* text;
    bool password;
    int32_t caret;
  } cases[] = {
      {text, false, "hello", false, 5},
      {password, false, "s3cret", true, 6},
      {password, true, "s3cret", true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.edited ? " edited" : ""));
    uintptr_t element = c.element;
    if (c.edited) {
      // The field being edited, as the view holds it.
      TapOn(c.element);
      frame->SetPointerModeFlag(0);
      ASSERT_EQ(frame->ShowFrameKeyboard(), 1);
      element = view_->FocusedElement();
      ASSERT_NE(element, 0u);
      view_->OnCaretChange(0, 0, 2, 2, 2);
    }
    auto* keyboard = new uiKeyboardPanel();
    ASSERT_EQ(keyboard->CreateForElement(frame, &r, reinterpret_cast<IBase*>(element)), 1);
    EXPECT_EQ(keyboard->InputMode(), 2u);
    EXPECT_EQ(keyboard->IsPassword(), c.password);
    EXPECT_STREQ(keyboard->TextBuffer(), c.text);
    EXPECT_EQ(keyboard->Caret(), c.caret);
    keyboard->Destroy();
    delete keyboard;
  }
  frame->HideFrameKeyboard(0);
}

TEST_F(FieldsTest, WhileTheFrameKeyboardShowsTheFieldFollowsTheCaretAndOkPutsItAway) {
  ASSERT_TRUE(Load(view_, Url("/fields")));
  const uintptr_t text = Element(u"INPUT", 0);
  ASSERT_NE(text, 0u);
  TapOn(text);
  ASSERT_EQ(view_->TextInputState(), 2u);
  uiMainFrame* frame = Frame();
  ASSERT_NE(frame, nullptr);
  frame->SetPointerModeFlag(0);
  ASSERT_EQ(frame->ShowFrameKeyboard(), 1);
  ASSERT_TRUE(frame->IsFrameKeyboardVisible());
  const uintptr_t focused = view_->FocusedElement();
  ASSERT_NE(focused, 0u);
  auto* probe = new viewtest::EventProbe();
  ASSERT_TRUE(view_->AddListener(probe));

  view_->OnCaretChange(0, 0, 5, 2, 5);
  EXPECT_EQ(view_->CaretWords()[0], 5u);
  EXPECT_EQ(view_->CaretWords()[1], 2u);
  EXPECT_EQ(view_->CaretWords()[2], 5u);
  EXPECT_TRUE(engine_->host().PumpUntil([&] { return probe->Count(EV_VIEW_EVENT_42) > 0; }, 5000))
      << "the field is scrolled into view";
  view_->OnDrag(0, 0);
  EXPECT_EQ(view_->FocusedElement(), focused) << "the field being edited stays";

  fwEvent ok = {EV_KEY_DOWN, 0, KC_OK, 0};
  uiWindow::DispatchEvent(view_, &ok);
  EXPECT_FALSE(frame->IsFrameKeyboardVisible());

  ASSERT_EQ(frame->ShowFrameKeyboard(), 1);
  view_->SetTextInputState(1);
  const int scrolls = probe->Count(EV_VIEW_EVENT_42);
  view_->OnCaretChange(0, 0, 1, 1, 1);
  Pump(50);
  EXPECT_EQ(probe->Count(EV_VIEW_EVENT_42), scrolls) << "no field edited: the caret is not followed";
  view_->OnDrag(0, 0);
  EXPECT_EQ(view_->FocusedElement(), 0u);
  EXPECT_EQ(view_->TextInputState(), 1u);
  frame->HideFrameKeyboard(0);
  delete probe;
}

}  // namespace
