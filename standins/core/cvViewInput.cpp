// The stand-in core view's input: the pointer, the key focus, scrolling of
// the page and its boxes, form fields and submission, and the window's
// events.
#include "standins/core/cvViewObject.h"
#include "standins/core/cvWmlFields.h"

namespace cvview {

fwResult ViewObject::Pointer(uint32_t id, uintptr_t word) {
  int which = id == EV_MOUSE_DOWN ? 0 : id == EV_MOUSE_MOVE ? 1 : id == EV_MOUSE_UP ? 2 : 3;
  const int32_t x = int16_t(uint16_t(word & 0xFFFFu)), y = int16_t(uint16_t((word >> 16) & 0xFFFFu));
  coreWords3Routine routine = m_pointer.OnPointer[which];
  if (!routine) return FW_E_EVT_PROCESS_DEF_HANDLER;
  // The core takes a press on a link or a form field; plain text it leaves
  // to the caller.
  uintptr_t handled = 0;
  int32_t link = 0, field = -1, pane = -1;
  // The page the link and field numbers belong to.
  const cvPagePtr shown = m_page;
  if (EnsureLayout() && m_scale > 0.0f) {
    const int32_t px = int32_t(std::floor((double(x) + m_scrollX) / m_scale));
    const int32_t py = int32_t(std::floor((double(y) + m_scrollY) / m_scale));
    if (PlaceFrames()) {
      // Frames: the link under the pointer in the pane's document. The
      // core takes every press on them: its drag moves the pane's content.
      pane = m_frames.PaneAt(px, py);
      const cvLayout* layout = pane >= 0 ? m_frames.Layout(size_t(pane), &m_painter, DocumentSettings()) : nullptr;
      int32_t dx = 0, dy = 0;
      if (layout) m_frames.ToDocument(size_t(pane), px, py, &dx, &dy);
      const cvRun* run = layout ? layout->RunAt(dx, dy) : nullptr;
      link = run ? run->link : 0;
      handled = pane >= 0 ? 1 : 0;
    } else {
      const cvRun* run = m_layout.RunAt(px, py);
      link = run ? run->link : 0;
      field = FieldOfRun(run);
      handled = (link || field >= 0) ? 1 : 0;
    }
  }
  if (which == 0) {
    // A press in a scrolled box is the core's: its drag moves the box.
    m_pressBox = m_page && m_page->document ? BoxAt(x, y, 0, 0) : nullptr;
    if (m_pressBox) m_boxDocument = m_page->document;
    if (m_pressBox) handled = 1;
    DropKeyFocus();
    m_pressLink = link;
    m_pressField = field;
    m_pressPane = m_keyPane = pane;
    DragEnd();
    m_drag.pressed = true;
    m_drag.pressX = m_drag.lastX = x;
    m_drag.pressY = m_drag.lastY = y;
    m_drag.box = m_pressBox != nullptr;
    m_drag.pane = m_drag.box ? -1 : pane;
  }
  AddRef();
  fwResult answer = routine(m_pointer.controller, handled, uintptr_t(intptr_t(x)), uintptr_t(intptr_t(y)));
  if (which == 0 && m_drag.pressed) {
    // The view answers 1 when it runs its own gestures on this press.
    coreWords3Routine viewGestures = m_pointer.Query[2];
    m_drag.own = handled || !viewGestures ||
                 viewGestures(m_pointer.controller, uintptr_t(intptr_t(x)), uintptr_t(intptr_t(y)), 0) != 1;
  } else if (which == 1 && m_drag.pressed && m_drag.own) {
    DragMove(x, y);
  }
  bool dragged = false;
  if (which == 2) {
    dragged = m_drag.moving;
    if (m_drag.pressed && m_drag.own) DragMove(x, y);
    DragEnd();
  }
  if (which == 2) {
    // A release where the press was is a tap, unless the caller moved the
    // page meanwhile: it follows a link, focuses a text field, submits a
    // form, or (anywhere else) ends the editing of the focused field.
    const int32_t pressedLink = m_pressLink, pressedField = m_pressField, pressedPane = m_pressPane;
    m_pressLink = 0;
    m_pressField = -1;
    m_pressPane = -1;
    coreWords3Routine scrolling = m_pointer.Query[0];
    const bool tap = !dragged && !(scrolling && scrolling(m_pointer.controller, 0, 0, 0) == 1);
    // The routines may have shown another page meanwhile: then the numbers
    // mean nothing.
    const cvPagePtr page = m_page;
    if (tap && page && page == shown && pane >= 0) {
      if (link && link == pressedLink && pane == pressedPane) FollowPaneLink(pane, link);
      TapDone();
    } else if (tap && page && page == shown) {
      if (link && link == pressedLink) {
        if (m_focusField >= 0) BlurField();
        FollowLink(link);
      } else if (field >= 0 && field == pressedField && !page->elements[size_t(field)].Find("disabled")) {
        ActivateField(field);
      } else if (m_focusField >= 0 && field != m_focusField) {
        // Anywhere else (a disabled field too) ends the editing.
        BlurField();
      }
      TapDone();
    }
  }
  Release();
  return fw_Failed(answer) ? FW_E_EVT_PROCESS_DEF_HANDLER : answer;
}

void ViewObject::ActivateField(int32_t field) {
  const cvPagePtr page = m_page;
  if (!page || field < 0 || size_t(field) >= page->elements.size()) return;
  const cvElement& e = page->elements[size_t(field)];
  const cvFieldKind kind = cv_FieldKind(e);
  const std::string* type = e.Find("type");
  const bool file = kind == CV_FIELD_OTHER && type && cv_SameNoCase(*type, "file");
  if (cv_IsEditableKind(kind)) {
    // A read-only field is not edited: the tap ends any editing.
    if (!e.Find("readonly")) FocusField(field);
    else if (m_focusField >= 0) BlurField();
    return;
  }
  if (file) {
    // A file input asks the view for its downloads screen: the path chosen
    // there comes back through SetChosenText, a closing without one
    // through DownloadScreenClosed.
    if (m_focusField >= 0) BlurField();
    m_pickingField = field;
    m_pickingPage = page;
    if (m_download.OnDownloadStart) {
      AddRef();
      m_download.OnDownloadStart(m_download.controller, 0, 0);
      Release();
    }
    return;
  }
  if (m_focusField >= 0) BlurField();
  const int form = page->FormOf(size_t(field));
  if (m_page != page) {
  } else if (kind == CV_FIELD_CHECK) {
    ToggleField(field);
  } else if (kind == CV_FIELD_SELECT) {
    OpenSelectList(field);
  } else if (kind == CV_FIELD_SUBMIT && form >= 0) {
    SubmitForm(form, field, field);
  }
}

// ------------------------------------------------------------- key focus

bool ViewObject::KeyFocusBox(fwRect* box) {
  if (m_keyFocus.Empty() || !m_page || m_keyFocusPage.lock() != m_page) return false;
  if (!EnsureLayout()) return false;
  return cv_FocusBox(m_layout, m_keyFocus, box);
}

bool ViewObject::MoveKeyFocus(bool forward) {
  if (!m_page || !EnsureLayout() || !(m_scale > 0.0f)) return false;
  const std::vector<cvFocusTarget> targets = cv_FocusTargets(*m_page, m_layout);
  int current = -1;
  if (m_keyFocusPage.lock() == m_page) {
    for (size_t i = 0; i < targets.size(); ++i) {
      if (targets[i].Same(m_keyFocus)) current = int(i);
    }
  }
  // What the view shows, in page rows at scale 1.
  const int32_t top = int32_t(std::floor(double(m_scrollY) / m_scale));
  const int32_t bottom = int32_t(std::ceil(double(m_scrollY + std::max(1, m_rect[3])) / m_scale));
  const int next = cv_StepFocus(targets, current, forward, top, bottom);
  if (next < 0) return false;
  m_keyFocus = targets[size_t(next)];
  m_keyFocusPage = m_page;
  // The new one wholly in sight where it fits, its top first.
  const fwRect& box = m_keyFocus.box;
  const int32_t boxTop = int32_t(std::floor((box.top - kCvFocusWidth) * double(m_scale)));
  const int32_t boxBottom = int32_t(std::ceil((box.bottom + kCvFocusWidth) * double(m_scale)));
  int32_t dy = 0;
  if (boxBottom > m_scrollY + m_rect[3]) dy = boxBottom - (m_scrollY + m_rect[3]);
  if (boxTop < m_scrollY + dy) dy = boxTop - m_scrollY;
  if (dy == 0 || !ScrollPage(0, dy)) Redraw();
  return true;
}

void ViewObject::DropKeyFocus() {
  if (m_keyFocus.Empty()) return;
  const bool shown = m_keyFocusPage.lock() == m_page;
  m_keyFocus = cvFocusTarget();
  m_keyFocusPage.reset();
  if (shown) Redraw();
}

bool ViewObject::ActivateKeyFocus() {
  if (m_keyFocus.Empty() || !m_page || m_keyFocusPage.lock() != m_page) return false;
  const cvFocusTarget target = m_keyFocus;
  if (target.link > 0) {
    if (m_focusField >= 0) BlurField();
    FollowLink(target.link);
  } else if (size_t(target.field) < m_page->elements.size() &&
             !m_page->elements[size_t(target.field)].Find("disabled")) {
    ActivateField(target.field);
  }
  return true;
}

namespace {
// How far a pressed pointer moves, on either axis, before the press is a
// drag rather than a tap.
constexpr int32_t kTapDistance = 10;
// What an arrow key moves the page, and a wheel's notch (of 120).
constexpr int32_t kLineStep = 40;
constexpr int32_t kWheelNotch = 120;
constexpr int32_t kWheelStep = 3 * kLineStep;
}  // namespace

bool ViewObject::ScrollPage(int32_t dx, int32_t dy) {
  int32_t w = 0, h = 0;
  GetDocumentSize(&w, &h);
  const int64_t maxX = std::max(0, w - m_rect[2]), maxY = std::max(0, h - m_rect[3]);
  const int64_t toX = std::clamp<int64_t>(int64_t(m_scrollX) + dx, 0, maxX);
  const int64_t toY = std::clamp<int64_t>(int64_t(m_scrollY) + dy, 0, maxY);
  const int32_t stepX = int32_t(m_scrollX - toX), stepY = int32_t(m_scrollY - toY);
  if (stepX == 0 && stepY == 0) return false;
  const coreScriptScrollTable& route = m_scriptScroll;
  if (route.OnScroll[0] && route.OnScroll[1] && route.OnScroll[2]) {
    // The view moves its picture and tells the engine where the page is.
    AddRef();
    route.OnScroll[0](route.controller, 0, 0);
    route.OnScroll[1](route.controller, uintptr_t(intptr_t(stepX)), uintptr_t(intptr_t(stepY)));
    route.OnScroll[2](route.controller, 0, 0);
    Release();
  } else {
    ScrollBy(-stepX, -stepY);
  }
  return true;
}

bool ViewObject::ScrollKey(uint32_t key) {
  if (!m_page) return false;
  // Steps of the page and of a box: a line for the arrows; for space a
  // view's height less a line (a line of the last view stays in sight);
  // for the page keys the whole height, a box's own in a box.
  const int32_t view = std::max(1, m_rect[3]);
  int32_t dx = 0, dy = 0, boxStep = 0;
  switch (key) {
    case KC_UP: dy = -kLineStep; break;
    case KC_DOWN: dy = kLineStep; break;
    case KC_LEFT: dx = -kLineStep; break;
    case KC_RIGHT: dx = kLineStep; break;
    case KC_SPACE: dy = std::max(kLineStep, m_rect[3] - kLineStep), boxStep = 1; break;
    case KC_PAGE_UP: dy = -view, boxStep = -1; break;
    case KC_PAGE_DOWN: dy = view, boxStep = 1; break;
    default: return false;
  }
  // Frames: the keys move the content of the pane pressed last.
  if (PlaceFrames()) {
    if (m_keyPane >= 0 && size_t(m_keyPane) < m_frames.Panes().size() && m_scale > 0.0f) {
      const int32_t height = m_frames.Panes()[size_t(m_keyPane)].rect.Height();
      const auto toPage = [&](int32_t d) { return int32_t(std::lround(double(d) / m_scale)); };
      if (m_frames.Scroll(size_t(m_keyPane), toPage(dx), boxStep ? boxStep * height : toPage(dy))) Redraw();
    }
    return true;
  }
  // A box at its end in that direction leaves the key to the page.
  if (litehtml::element* box = KeyBox()) {
    const int32_t height = std::max(1, int32_t(std::lround(box->get_position().height * double(m_scale))));
    if (ScrollBoxBy(box, dx, boxStep ? boxStep * height : dy)) return true;
  }
  ScrollPage(dx, dy);
  return true;
}

void ViewObject::Wheel(int32_t delta, int32_t x, int32_t y) {
  // A turn away from the user (positive) shows what is above.
  const auto dy = int32_t(std::clamp<int64_t>(-int64_t(delta) * kWheelStep / kWheelNotch, -(int64_t(1) << 24),
                                              int64_t(1) << 24));
  // Frames: the pane under the pointer takes the turn.
  if (EnsureLayout() && PlaceFrames()) {
    if (!(m_scale > 0.0f)) return;
    const auto px = int32_t(std::floor((double(x) + m_scrollX) / m_scale));
    const auto py = int32_t(std::floor((double(y) + m_scrollY) / m_scale));
    const int pane = m_frames.PaneAt(px, py);
    // Its layout first: the range it moves in.
    if (pane >= 0 && m_frames.Layout(size_t(pane), &m_painter, DocumentSettings()) &&
        m_frames.Scroll(size_t(pane), 0, int32_t(std::lround(double(dy) / m_scale))))
      Redraw();
    return;
  }
  // A box under the pointer that can still move that way takes the turn.
  if (litehtml::element* box = BoxAt(x, y, 0, dy)) {
    if (ScrollBoxBy(box, 0, dy)) return;
  }
  ScrollPage(0, dy);
}

litehtml::element* ViewObject::BoxAt(int32_t x, int32_t y, int32_t dx, int32_t dy) {
  if (!EnsureLayout() || !(m_scale > 0.0f)) return nullptr;
  const auto px = int32_t(std::floor((double(x) + m_scrollX) / m_scale));
  const auto py = int32_t(std::floor((double(y) + m_scrollY) / m_scale));
  return m_page->document->ScrollBoxAt(px, py, dx, dy);
}

bool ViewObject::ScrollBoxBy(litehtml::element* box, int32_t dx, int32_t dy) {
  if (!box || !m_page || !m_page->document || !(m_scale > 0.0f)) return false;
  // View pixels to page pixels at scale 1, a move of at least one.
  const auto toPage = [&](int32_t d) {
    if (d == 0) return 0;
    const auto p = int32_t(std::lround(double(d) / m_scale));
    return p != 0 ? p : (d > 0 ? 1 : -1);
  };
  if (!m_page->document->ScrollBox(box, toPage(dx), toPage(dy))) return false;
  // The runs follow the content (hit tests, find, the key focus).
  m_layoutPage = nullptr;
  Redraw();
  return true;
}

litehtml::element* ViewObject::KeyBox() {
  if (!m_page || !m_page->document || !EnsureLayout()) return nullptr;
  if (m_pressBox && m_boxDocument.lock() == m_page->document && m_page->document->IsScrollBox(m_pressBox))
    return m_pressBox;
  fwRect focus;
  if (!KeyFocusBox(&focus)) return nullptr;
  return m_page->document->ScrollBoxAt((focus.left + focus.right) / 2, (focus.top + focus.bottom) / 2, 0, 0);
}

bool ViewObject::ScrollToFragment(const std::string& fragment) {
  if (!m_page || fragment.empty() || !EnsureLayout()) return false;
  // The fragment as written, and with its %XX escapes decoded.
  const std::string decoded = cv_PercentDecode(fragment);
  const cvElement* target = nullptr;
  for (const cvElement& e : m_page->elements) {
    const std::string* id = e.Find("id");
    if (id && (*id == fragment || *id == decoded)) {
      target = &e;
      break;
    }
  }
  for (size_t i = 0; !target && i < m_page->elements.size(); ++i) {
    const cvElement& e = m_page->elements[i];
    const std::string* name = e.Find("name");
    if (e.tag == "a" && name && (*name == fragment || *name == decoded)) target = &e;
  }
  if (!target || !target->node) return false;
  // The top of the element's border box.
  const litehtml::position p = cvDocument::Placement(*target->node);
  const int32_t top = p.y - target->node->get_paddings().top - target->node->get_borders().top;
  m_scrollY = int32_t(std::floor(double(std::max(0, top)) * m_scale));
  ClampScroll();
  Redraw();
  return true;
}

void ViewObject::DragMove(int32_t x, int32_t y) {
  if (!m_drag.moving) {
    if (std::abs(x - m_drag.pressX) <= kTapDistance && std::abs(y - m_drag.pressY) <= kTapDistance) return;
    m_drag.moving = true;
    const coreScriptScrollTable& route = m_scriptScroll;
    m_drag.routed = !m_drag.box && m_drag.pane < 0 && route.OnScroll[0] && route.OnScroll[1] && route.OnScroll[2];
    // The view shows the page where the engine has it once the route begins.
    if (m_drag.routed) route.OnScroll[0](route.controller, 0, 0);
    m_drag.shownX = m_scrollX;
    m_drag.shownY = m_scrollY;
  }
  if (m_drag.pane >= 0) {
    // The pane's content follows the pointer, within its document.
    if (!(m_scale > 0.0f) || size_t(m_drag.pane) >= m_frames.Panes().size()) return;
    const auto dx = int32_t(std::lround(double(m_drag.lastX - x) / m_scale));
    const auto dy = int32_t(std::lround(double(m_drag.lastY - y) / m_scale));
    if (dx == 0 && dy == 0) return;
    if (m_frames.Scroll(size_t(m_drag.pane), dx, dy)) Redraw();
    m_drag.lastX = x;
    m_drag.lastY = y;
    return;
  }
  if (m_drag.box) {
    // The box's content follows the pointer, within its range.
    const int32_t dx = m_drag.lastX - x, dy = m_drag.lastY - y;
    if (m_pressBox && m_boxDocument.lock() == (m_page ? m_page->document : nullptr) &&
        ScrollBoxBy(m_pressBox, dx, dy)) {
      m_drag.lastX = x;
      m_drag.lastY = y;
    }
    return;
  }
  // The page moves with the pointer, never past its edges.
  int32_t w = 0, h = 0;
  GetDocumentSize(&w, &h);
  const int64_t maxX = std::max(0, w - m_rect[2]), maxY = std::max(0, h - m_rect[3]);
  const int64_t toX = std::clamp<int64_t>(m_drag.shownX - (int64_t(x) - m_drag.lastX), 0, maxX);
  const int64_t toY = std::clamp<int64_t>(m_drag.shownY - (int64_t(y) - m_drag.lastY), 0, maxY);
  const int32_t stepX = int32_t(m_drag.shownX - toX), stepY = int32_t(m_drag.shownY - toY);
  m_drag.lastX = x;
  m_drag.lastY = y;
  m_drag.shownX = toX;
  m_drag.shownY = toY;
  if (stepX == 0 && stepY == 0) return;
  // A view takes the pointer's move (the page follows the finger); without
  // one the engine moves the page itself.
  if (m_drag.routed) {
    m_scriptScroll.OnScroll[1](m_scriptScroll.controller, uintptr_t(intptr_t(stepX)), uintptr_t(intptr_t(stepY)));
  } else {
    ScrollBy(-stepX, -stepY);
  }
}

void ViewObject::DragEnd() {
  const bool routed = m_drag.moving && m_drag.routed;
  m_drag = Drag();
  if (routed && m_scriptScroll.OnScroll[2]) m_scriptScroll.OnScroll[2](m_scriptScroll.controller, 0, 0);
}

int32_t ViewObject::FieldOfRun(const cvRun* run) const {
  if (!run || !m_page) return -1;
  const auto& elements = m_page->elements;
  if (run->field > 0 && size_t(run->field) <= elements.size()) return run->field - 1;
  // The text of a submit button.
  for (size_t i = 0; i < elements.size(); ++i) {
    const cvElement& e = elements[i];
    if (e.tag == "button" && e.textBegin <= run->textBegin && run->textBegin < e.textEnd &&
        cv_FieldKind(e) == CV_FIELD_SUBMIT)
      return int32_t(i);
  }
  return -1;
}

IBase* ViewObject::ElementObjectOf(int32_t index) {
  if (!m_page || index < 0 || size_t(index) >= m_page->elements.size()) return nullptr;
  IBase* element = nullptr;
  if (fw_Failed(cv_NewElement(m_page, size_t(index), m_owner, &element))) return nullptr;
  return element;
}

// The notices of a real engine's focus, in its order: the old field's blur
// and the end of its text input first, then the new field's focus, text
// input and caret (at the end of its value, nothing selected). A tap on the
// field that has the focus tells of it again: the view may have let go of
// the field meanwhile (its keyboard closed, a refused navigation), and both
// notices leave a view that still holds it as it is.
void ViewObject::FocusField(int32_t index) {
  if (m_focusField >= 0 && m_focusField != index) BlurField();
  const cvPagePtr page = m_page;
  if (!page) return;
  m_focusField = index;
  m_fieldCaret = cv_ToUtf16(page->FieldValue(page->elements[size_t(index)])).size();
  m_typedHigh = 0;
  IBase* element = ElementObjectOf(index);
  if (!element) return;
  if (m_ui.OnFocusElement) m_ui.OnFocusElement(m_ui.controller, reinterpret_cast<uintptr_t>(element), 0);
  if (m_page == page && m_form.OnTextInputState) m_form.OnTextInputState(m_form.controller, 1, 0);
  if (m_page == page && m_focusField == index && m_caret.OnCaretChange) {
    const uintptr_t end = cv_ToUtf16(page->FieldValue(page->elements[size_t(index)])).size();
    m_caret.OnCaretChange(m_caret.controller, reinterpret_cast<uintptr_t>(element), 0, end, end, end);
  }
  element->Release();
}

fwResult ViewObject::SetChosenText(const char* text) {
  ++m_chosenTexts;
  std::snprintf(m_chosenText, sizeof m_chosenText, "%s", text ? text : "");
  const cvPagePtr page = m_pickingPage.lock();
  const int32_t field = m_pickingField;
  m_pickingField = -1;
  m_pickingPage.reset();
  // The file input that asked, while its page is still shown.
  if (!page || page != m_page || field < 0 || size_t(field) >= page->elements.size() || !text) return kOk;
  page->elements[size_t(field)].Set(kCvPickedFile, m_chosenText);
  ++page->revision;
  cv_PageChanged(page.get());
  return kOk;
}

fwResult ViewObject::DownloadScreenClosed(uintptr_t, uintptr_t) {
  ++m_downloadScreenCloses;
  m_pickingField = -1;
  m_pickingPage.reset();
  return kOk;
}

void ViewObject::BlurField() {
  const int32_t index = m_focusField;
  m_focusField = -1;
  IBase* element = ElementObjectOf(index);
  if (!element) return;
  if (m_ui.OnBlurElement) m_ui.OnBlurElement(m_ui.controller, reinterpret_cast<uintptr_t>(element), 0);
  if (m_form.OnTextInputState) m_form.OnTextInputState(m_form.controller, 0, 0);
  element->Release();
}

namespace {

bool IsHighHalf(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowHalf(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The character before and after a UTF-16 offset (a pair counts as one).
size_t CharBefore(const std::u16string& s, size_t at) {
  if (at == 0) return 0;
  return at >= 2 && IsLowHalf(s[at - 1]) && IsHighHalf(s[at - 2]) ? at - 2 : at - 1;
}
size_t CharAfter(const std::u16string& s, size_t at) {
  if (at >= s.size()) return s.size();
  return at + 1 < s.size() && IsHighHalf(s[at]) && IsLowHalf(s[at + 1]) ? at + 2 : at + 1;
}

}  // namespace

bool ViewObject::EditField(uint32_t id, uintptr_t key) {
  const cvPagePtr page = m_page;
  const int32_t index = m_focusField;
  if (!page || index < 0 || size_t(index) >= page->elements.size()) return false;
  cvElement& e = page->elements[size_t(index)];
  const cvFieldKind kind = cv_FieldKind(e);
  if (!cv_IsEditableKind(kind) || e.Find("readonly") || e.Find("disabled")) return false;
  std::u16string value = cv_ToUtf16(page->FieldValue(e));
  size_t caret = std::min(m_fieldCaret, value.size());
  if (id == EV_KEY_DOWN) {
    if (key == KC_LEFT) caret = CharBefore(value, caret);
    else if (key == KC_RIGHT) caret = CharAfter(value, caret);
    else return false;
    m_fieldCaret = caret;
    Redraw();
    TellCaret();
    return true;
  }
  if (id != EV_CHAR) return false;
  std::u16string typed;
  if (key == 8 || key == KC_DELETE) {
    const size_t from = CharBefore(value, caret);
    if (from == caret) return true;
    value.erase(from, caret - from);
    caret = from;
  } else if (key == '\r' || key == '\n') {
    if (kind != CV_FIELD_AREA) return false;
    typed = u"\n";
  } else if (key <= 0xFFFF && IsHighHalf(char16_t(key))) {
    m_typedHigh = char16_t(key);
    return true;
  } else if (key <= 0xFFFF && IsLowHalf(char16_t(key))) {
    if (m_typedHigh) typed = {m_typedHigh, char16_t(key)};
    m_typedHigh = 0;
    if (typed.empty()) return true;
  } else if (key < 0x20 || key == 0x7F || key > 0xFFFF) {
    return false;
  } else {
    typed = char16_t(key);
  }
  if (!typed.empty()) {
    // A field takes at most its maxlength characters.
    const std::string* most = e.Find("maxlength");
    const long limit = most ? std::strtol(most->c_str(), nullptr, 10) : -1;
    if (limit >= 0 && cv_CharCount(value) >= size_t(limit)) return true;
    // A card's input takes at each place only what its format lets stand
    // there, and no more places than the format has.
    const std::string* format = cv_IsCardPage(*page) ? e.Find("format") : nullptr;
    if (format && !format->empty()) {
      const cvWmlFormat mask = cv_WmlParseFormat(*format);
      const long places = cv_WmlFormatLimit(mask);
      const size_t place = cv_CharCount(value, caret);
      const char32_t c = typed.size() == 2 ? 0x10000 + ((char32_t(typed[0]) - 0xD800) << 10) + (typed[1] - 0xDC00)
                                           : char32_t(typed[0]);
      if ((places >= 0 && cv_CharCount(value) >= size_t(places)) || !cv_WmlFormatAllows(mask, place, c)) return true;
    }
    value.insert(caret, typed);
    caret += typed.size();
  }
  e.Set("value", cv_ToUtf8(value));
  m_fieldCaret = caret;
  ++page->revision;
  PageChanged();
  if (m_page == page && m_focusField == index) TellCaret();
  return true;
}

void ViewObject::TellCaret() {
  if (!m_caret.OnCaretChange) return;
  IBase* element = ElementObjectOf(m_focusField);
  if (!element) return;
  const uintptr_t at = m_fieldCaret;
  m_caret.OnCaretChange(m_caret.controller, reinterpret_cast<uintptr_t>(element), 0, at, at, at);
  element->Release();
}

void ViewObject::TapDone() {
  coreWords3Routine done = m_pointer.Query[1];
  if (done) done(m_pointer.controller, 0, 0, 0);
}

void ViewObject::ToggleField(int32_t index) {
  const cvPagePtr page = m_page;
  if (!page || index < 0 || size_t(index) >= page->elements.size()) return;
  cvElement& e = page->elements[size_t(index)];
  const std::string* type = e.Find("type");
  const bool radio = type && cv_SameNoCase(*type, "radio");
  auto clear = [](cvElement& x) {
    auto& a = x.attributes;
    for (size_t i = a.size(); i-- > 0;) {
      if (a[i].name == "checked") a.erase(a.begin() + long(i));
    }
  };
  if (!radio) {
    if (e.Find("checked")) clear(e);
    else e.Set("checked", "");
  } else if (!e.Find("checked")) {
    // The other buttons of its group (same name, same form) go off.
    const std::string* name = e.Find("name");
    const int form = page->FormOf(size_t(index));
    for (size_t k = 0; name && !name->empty() && k < page->elements.size(); ++k) {
      cvElement& o = page->elements[k];
      const std::string* t = o.Find("type");
      const std::string* n = o.Find("name");
      if (k != size_t(index) && o.tag == "input" && t && cv_SameNoCase(*t, "radio") && n && *n == *name &&
          page->FormOf(k) == form)
        clear(o);
    }
    e.Set("checked", "");
  }
  ++page->revision;
  PageChanged();
}

// A form's data set as its submission hands it to the controller
// (CORE_IID_SUBMITTED_FORM): a copy, so that the controller may keep it.
class SubmittedFormObject final : public fwRefCounted<IEngineSubmittedForm> {
 public:
  SubmittedFormObject(const cvFormSubmission& submission)
      : m_entries(submission.entries), m_method(submission.post ? "POST" : "GET"), m_action(submission.target) {}
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_SUBMITTED_FORM) return kFail;
    // The caller's QueryInterface wrapper adds its reference.
    *out = static_cast<IEngineSubmittedForm*>(this);
    return kOk;
  }
  fwResult GetValue(const char16_t* name, char16_t* buffer, int32_t* length) override {
    if (!name) return kFail;
    const std::string wanted = cv_ToUtf8(U16(name));
    for (const cvFormEntry& e : m_entries) {
      if (e.name == wanted) return GiveUtf8(e.value, buffer, length);
    }
    return CORE_E_NOT_FOUND;
  }
  fwResult GetCount(int32_t* out) override {
    if (!out) return kFail;
    *out = int32_t(m_entries.size());
    return kOk;
  }
  fwResult GetEntryName(int32_t index, char16_t* buffer, int32_t* length) override {
    return Valid(index) ? GiveUtf8(m_entries[size_t(index)].name, buffer, length) : CORE_E_NOT_FOUND;
  }
  fwResult GetEntryValue(int32_t index, char16_t* buffer, int32_t* length) override {
    return Valid(index) ? GiveUtf8(m_entries[size_t(index)].value, buffer, length) : CORE_E_NOT_FOUND;
  }
  fwResult GetEntryType(int32_t index, char16_t* buffer, int32_t* length) override {
    return Valid(index) ? GiveUtf8(m_entries[size_t(index)].type, buffer, length) : CORE_E_NOT_FOUND;
  }
  fwResult GetMethod(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_method, buffer, length); }
  fwResult GetAction(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_action, buffer, length); }

 private:
  bool Valid(int32_t index) const { return index >= 0 && size_t(index) < m_entries.size(); }
  std::vector<cvFormEntry> m_entries;
  std::string m_method;
  std::string m_action;
};

fwResult ViewObject::SubmitForm(int32_t form, int32_t submitter, int32_t origin) {
  if (!m_page || form < 0 || size_t(form) >= m_page->elements.size()) return CORE_E_NOT_FOUND;
  const cvPagePtr page = m_page;
  // A card's task sends the values its fields hold now.
  cv_WmlApplyVariables(*page);
  cvFormSubmission submission;
  if (!cv_FormSubmission(*page, size_t(form), submitter, &submission, cv_EncodeText)) return CORE_E_NOT_FOUND;
  // A form goes to the network only, or from a file of the device to the
  // device's files by GET: never a POST to a file, never from a page of the
  // network to a file.
  const std::string scheme = cv_UrlScheme(submission.target);
  if (scheme != "http" && scheme != "https" && (submission.post || scheme != "file")) return CORE_E_REFUSED;
  // The controller hears of the submission first (its form routine 3) with
  // every entry; its refusal sends nothing.
  if (m_form.OnFormSubmit) {
    auto* data = new (std::nothrow) SubmittedFormObject(submission);
    if (!data) return kFail;
    data->SetOwner(m_owner);
    data->AddRef();
    IBase* formObject = ElementObjectOf(form);
    IBase* element = ElementObjectOf(origin >= 0 ? origin : form);
    AddRef();
    const fwResult answer =
        m_form.OnFormSubmit(m_form.controller, reinterpret_cast<uintptr_t>(formObject),
                            reinterpret_cast<uintptr_t>(element),
                            reinterpret_cast<uintptr_t>(static_cast<IEngineSubmittedForm*>(data)));
    ReleaseWord(element);
    ReleaseWord(formObject);
    data->Release();
    const bool gone = m_page != page;
    Release();
    if (gone) return kOk;
    if (fw_Failed(answer)) return CORE_E_REFUSED;
    // What the routine wrote into the fields goes with the form.
    if (!cv_FormSubmission(*page, size_t(form), submitter, &submission, cv_EncodeText)) return CORE_E_NOT_FOUND;
  }
  std::shared_ptr<cvPostData> post;
  if (submission.post) {
    post = std::make_shared<cvPostData>();
    post->multipart = submission.multipart;
    post->body = submission.body;
    if (submission.multipart) {
      for (const cvFormEntry& entry : submission.entries) {
        cvPostPart part;
        part.name = cv_EncodeText(entry.name, page->charset);
        part.file = entry.file;
        if (!entry.file) {
          part.value = cv_EncodeText(entry.value, page->charset);
        } else if (!entry.value.empty()) {
          // Only the file the user picked, read through the file layer: a
          // device path, a file URL, or a path the downloads screen chose
          // ("download\\<name>", under the program folder).
          std::string path;
          const bool chosen = entry.value[0] != '/' && entry.value.find(':') == std::string::npos;
          const std::string url = entry.value[0] == '/' ? "file://" + entry.value
                                  : chosen             ? "file:///" + entry.value
                                                       : entry.value;
          if (!cv_DevicePath(url, &path) ||
              ReadLayerFile(chosen ? path : "/" + path, kMaxBody, &part.value) != FileRead::kOk)
            return CORE_E_NOT_FOUND;
          part.fileName = path.substr(path.find_last_of('/') + 1);
          part.contentType = TypeOfFile(path);
        }
        post->parts.push_back(std::move(part));
      }
    }
  }
  auto* request = new (std::nothrow) RequestObject();
  if (!request) return kFail;
  request->AddRef();
  std::u16string url = cv_ToUtf16(submission.target);
  request->SetUrl(url.c_str());
  request->SetPost(std::move(post));
  std::u16string referer = cv_ToUtf16(page->url);
  if (cv_IsNetworkUrl(page->url)) request->SetHeader(u"Referer", referer.c_str());
  fwResult r = StartLoad(request, CORE_LOAD_NORMAL, nullptr, true);
  request->Release();
  return r;
}

void ViewObject::PageChanged() {
  ClampScroll();
  Redraw();
}

fwResult ViewObject::WindowEvent(fwEvent* event, uintptr_t userData) {
  if (!event) return FW_E_EVT_PROCESS_DEF_HANDLER;
  ViewObject* view = nullptr;
  for (ViewObject* v : PaintedViews()) {
    if (v->m_windowData == userData) view = v;
  }
  if (!view) return FW_E_EVT_PROCESS_DEF_HANDLER;
  switch (event->id) {
    case EV_PAINT: {
      const auto* update = reinterpret_cast<const fwRect*>(event->param2);
      if (update) view->Paint(*update);
      return FW_OK;
    }
    case EV_MOUSE_DOWN:
    case EV_MOUSE_MOVE:
    case EV_MOUSE_UP:
    case EV_MOUSE_DBLCLK: return view->Pointer(event->id, event->param2);
    case EV_MOUSE_WHEEL: {
      if (!view->Page()) return FW_E_EVT_PROCESS_DEF_HANDLER;
      view->AddRef();
      // The turn in notches of 120: the first word, or its high half as
      // the window system packs it with the buttons held.
      const auto word = int64_t(intptr_t(event->param1));
      const uintptr_t at = event->param2;
      view->Wheel(word >= INT16_MIN && word <= INT16_MAX ? int32_t(word)
                                                         : int32_t(int16_t(uint16_t((uint64_t(word) >> 16) & 0xFFFFu))),
                  int16_t(uint16_t(at & 0xFFFFu)), int16_t(uint16_t((at >> 16) & 0xFFFFu)));
      view->Release();
      return FW_OK;
    }
    case EV_KILL_FOCUS:
      // The keys go elsewhere (the address is being typed): as a native
      // edit that loses the focus, the focused field's editing ends, and
      // what comes after (the Enter of the address) is not the field's.
      // A window that is hidden loses the focus with it: the browser view
      // hides it for a moment at the end of every tap (to draw the page's
      // picture in its place) and gives it the focus back when it shows it
      // again, and the tapped field's editing goes on.
      if (view->FocusedField() >= 0 && view->WindowShown()) {
        view->AddRef();
        view->BlurField();
        view->Release();
      }
      return FW_E_EVT_PROCESS_DEF_HANDLER;
    case EV_KEY_DOWN:
    case EV_CHAR: {
      // A key press comes as its key and then its character: the character
      // of the Enter that sent a form is not a second Enter.
      const bool enterSent = view->EnterSent();
      view->SetEnterSent(false);
      if (enterSent && event->id == EV_CHAR && (event->param1 == '\r' || event->param1 == '\n')) return FW_OK;
      // The focused field takes what is typed into it.
      if (view->FocusedField() >= 0) {
        view->AddRef();
        const bool typed = view->EditField(event->id, event->param1);
        view->Release();
        if (typed) return FW_OK;
      }
      // Enter in a focused single-line field submits its form.
      const bool enter = event->id == EV_KEY_DOWN ? event->param1 == KC_OK : (event->param1 == '\r' || event->param1 == '\n');
      const int32_t field = view->FocusedField();
      if (event->id == EV_KEY_DOWN && field < 0 && !enter) {
        // While no field is edited, up and down move the focus to the next
        // link or field in view, and scroll the page where none is; the
        // other arrows, space and the page keys scroll it.
        const auto key = uint32_t(event->param1);
        view->AddRef();
        bool used = (key == KC_DOWN || key == KC_UP) && view->MoveKeyFocus(key == KC_DOWN);
        if (!used) used = view->ScrollKey(key);
        view->Release();
        return used ? FW_OK : FW_E_EVT_PROCESS_DEF_HANDLER;
      }
      if (event->id == EV_KEY_DOWN && enter && field < 0) {
        view->AddRef();
        const bool used = view->ActivateKeyFocus();
        view->Release();
        if (used) return FW_OK;
      }
      if (!enter || field < 0 || !view->Page()) return FW_E_EVT_PROCESS_DEF_HANDLER;
      const cvPagePtr page = view->Page();
      const cvFieldKind kind = cv_FieldKind(page->elements[size_t(field)]);
      const int form = page->FormOf(size_t(field));
      if ((kind != CV_FIELD_TEXT && kind != CV_FIELD_PASSWORD) || form < 0) return FW_E_EVT_PROCESS_DEF_HANDLER;
      view->AddRef();
      view->SetEnterSent(event->id == EV_KEY_DOWN);
      view->SubmitForm(form, -1, field);
      view->Release();
      return FW_OK;
    }
    default: return FW_E_EVT_PROCESS_DEF_HANDLER;
  }
}

}  // namespace cvview
