// The interfaces the stand-in core's view answers besides its own: the
// test seam that raises its controller's routines, dialog answers, find,
// nodes, page blocks and the hit test.
#include "standins/core/cvViewObject.h"

namespace cvview {

// ------------------------------------------------------------ raise seam

class RaiseObject final : public fwRefCounted<ICoreStandInRaise> {
 public:
  explicit RaiseObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~RaiseObject() override { m_view->Release(); }

  fwResult RaiseNewWindow(uintptr_t scripted, uintptr_t* answer) override {
    auto& t = m_view->m_ui;
    return t.OnNewWindow ? t.OnNewWindow(t.controller, scripted, answer) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseCloseWindow(uintptr_t a1) override {
    auto& t = m_view->m_ui;
    return t.OnCloseWindow ? t.OnCloseWindow(t.controller, a1) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseDialog(int32_t which, const char16_t* message, const char16_t* second) override {
    fwResult answer = CORE_E_NOT_FOUND;
    m_view->RaiseDialog(which, message, second, &answer);
    return answer;
  }
  fwResult RaiseScriptScroll(int32_t which, uintptr_t a1, uintptr_t a2) override {
    auto& t = m_view->m_scriptScroll;
    if (which < 0 || which >= 3 || !t.OnScroll[which]) return CORE_E_NOT_FOUND;
    return t.OnScroll[which](t.controller, a1, a2);
  }
  fwResult RaiseSelectList(uintptr_t items, uintptr_t count, uintptr_t selection) override {
    auto& t = m_view->m_frameNotice;
    return t.OnFrameNotice ? t.OnFrameNotice(t.controller, items, count, selection) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseDownload(int32_t which, uintptr_t a1, uintptr_t a2) override {
    auto& t = m_view->m_download;
    coreWordsRoutine r = which == 0 ? t.OnDownloadStart : which == 1 ? t.OnDownloadEvent : nullptr;
    return r ? r(t.controller, a1, a2) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseCertificate(const coreCertificate* certificate) override {
    auto& t = m_view->m_progress;
    return t.OnCertificate ? t.OnCertificate(t.controller, certificate) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseAuthRequest(uintptr_t request, uintptr_t a3) override {
    auto& t = m_view->m_progress;
    return t.OnAuthRequest ? t.OnAuthRequest(t.controller, m_view->m_frame, request, a3) : CORE_E_NOT_FOUND;
  }
  fwResult RaiseTextPrompt(const char16_t* text1, uintptr_t value1, const char16_t* text2,
                           uintptr_t value2) override {
    auto& t = m_view->m_ui;
    return t.OnTextPrompt ? t.OnTextPrompt(t.controller, text1, value1, text2, value2) : CORE_E_NOT_FOUND;
  }
  fwResult GetSelectAnswer(uint32_t* answers, coreSelectOption** options, uintptr_t* cancelled) override {
    if (answers) *answers = m_view->m_selectAnswers;
    if (options) *options = m_view->m_selectOptions;
    if (cancelled) *cancelled = m_view->m_selectCancelled;
    return kOk;
  }
  fwResult GetChosenText(uint32_t* texts, uint32_t* closes, char* last, int32_t size) override {
    if (texts) *texts = m_view->m_chosenTexts;
    if (closes) *closes = m_view->m_downloadScreenCloses;
    if (last && size > 0) std::snprintf(last, size_t(size), "%s", m_view->m_chosenText);
    return kOk;
  }
  fwResult GetClearCounts(uint32_t* privateData, uint32_t* resourceCache) override {
    if (privateData) *privateData = m_view->m_privateDataClears;
    if (resourceCache) *resourceCache = m_view->m_resourceCacheClears;
    return kOk;
  }
  fwResult SubmitForm(int32_t form, const char* submitter) override {
    const cvPagePtr page = m_view->Page();
    if (!page) return CORE_E_NOT_FOUND;
    int32_t formIndex = -1, by = -1, n = 0;
    for (size_t i = 0; i < page->elements.size(); ++i) {
      const cvElement& e = page->elements[i];
      if (e.tag == "form" && n++ == form) formIndex = int32_t(i);
      const std::string* name = e.Find("name");
      if (formIndex >= 0 && submitter && name && *name == submitter && page->FormOf(i) == formIndex &&
          cv_FieldKind(e) == CV_FIELD_SUBMIT && by < 0)
        by = int32_t(i);
    }
    if (formIndex < 0 || (submitter && by < 0)) return CORE_E_NOT_FOUND;
    return m_view->SubmitForm(formIndex, by, by >= 0 ? by : formIndex);
  }
  fwResult GetDialogReply(uint32_t* replies, int32_t* answer, char* text, int32_t size) override {
    if (replies) *replies = m_view->m_dialogReplies;
    if (answer) *answer = m_view->m_lastReply;
    if (text && size > 0) std::snprintf(text, size_t(size), "%s", m_view->m_lastReplyText.c_str());
    return kOk;
  }

 private:
  ViewObject* m_view;
};

// The view's dialog answers (CORE_IID_DIALOG_REPLY).
class DialogReplyObject final : public fwRefCounted<IEngineDialogReply> {
 public:
  explicit DialogReplyObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~DialogReplyObject() override { m_view->Release(); }
  fwResult ReplyDialog(int32_t answer, const char* text) override { return m_view->ReplyDialog(answer, text); }

 private:
  ViewObject* m_view;
};

// ------------------------------------------------------------ find

// The view's find object (CORE_IID_FINDER): finds a text in the laid-out
// runs of the page, ignoring ASCII case, from the run after the last match
// on (wrapping at the end), and scrolls the match's line to the top.
class FinderObject final : public fwRefCounted<IEngineFinder> {
 public:
  explicit FinderObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~FinderObject() override { m_view->Release(); }

  fwResult Reset() override {
    m_view->m_findRun = -1;
    m_view->m_findOffset = 0;
    return kOk;
  }
  fwResult GetMode(uint8_t* out) override {
    if (!out) return kFail;
    *out = m_view->m_findRun >= 0 ? 1 : 0;
    return kOk;
  }
  fwResult SetParam(uintptr_t value) override {
    m_view->m_findParam = value;
    return kOk;
  }
  fwResult Find(const char16_t* text) override {
    if (!text || !*text) return kFail;
    if (!m_view->EnsureLayout()) return CORE_E_NOT_FOUND;
    const std::u16string needle = Fold(text);
    const auto& runs = m_view->m_layout.runs;
    const size_t count = runs.size();
    for (size_t step = 1; step <= count; ++step) {
      const size_t i = size_t((int64_t(m_view->m_findRun) + int64_t(step)) % int64_t(count));
      if (Fold(runs[i].text).find(needle) == std::u16string::npos) continue;
      m_view->m_findRun = int32_t(i);
      ScrollToRun(runs[i]);
      return kOk;
    }
    return CORE_E_NOT_FOUND;
  }
  fwResult FindNext(const char16_t* text, uint8_t matchCase, int32_t direction, uint8_t wrap) override {
    if (!text || !*text) return kFail;
    if (!m_view->EnsureLayout()) return CORE_E_NOT_FOUND;
    const std::vector<cvTextMark> all = Matches(text, matchCase);
    if (all.empty()) return CORE_E_NOT_FOUND;
    const bool hasCurrent = m_view->m_findRun >= 0;
    const auto before = [&](const cvTextMark& m) {
      return m.run < m_view->m_findRun || (m.run == m_view->m_findRun && m.offset < m_view->m_findOffset);
    };
    const auto after = [&](const cvTextMark& m) {
      return m.run > m_view->m_findRun || (m.run == m_view->m_findRun && m.offset > m_view->m_findOffset);
    };
    const cvTextMark* found = nullptr;
    if (direction == 1) {
      for (const cvTextMark& m : all) {
        if (!hasCurrent || after(m)) {
          found = &m;
          break;
        }
      }
      if (!found && wrap) found = &all.front();
    } else {
      for (auto it = all.rbegin(); it != all.rend(); ++it) {
        if (!hasCurrent || before(*it)) {
          found = &*it;
          break;
        }
      }
      if (!found && wrap) found = &all.back();
    }
    if (!found) return CORE_E_NOT_FOUND;
    const cvTextMark match = *found;
    m_view->m_findRun = match.run;
    m_view->m_findOffset = match.offset;
    m_view->SetMarks({match}, true);
    ScrollToRun(m_view->m_layout.runs[size_t(match.run)]);
    return kOk;
  }
  fwResult FindAll(const char16_t* text, uint8_t matchCase, uint8_t highlight, uint8_t scroll,
                   int32_t* count) override {
    if (!count) return kFail;
    *count = 0;
    std::vector<cvTextMark> marks;
    if (text && *text && m_view->EnsureLayout()) marks = Matches(text, matchCase);
    if (!marks.empty()) {
      m_view->m_findRun = marks.front().run;
      m_view->m_findOffset = marks.front().offset;
      if (scroll) ScrollToRun(m_view->m_layout.runs[size_t(marks.front().run)]);
    }
    *count = int32_t(marks.size());
    m_view->SetMarks(std::move(marks), highlight != 0);
    m_view->Redraw();
    return kOk;
  }
  fwResult ClearMarks() override {
    m_view->m_findMarks.clear();
    m_view->Redraw();
    return kOk;
  }
  fwResult GetMarkCount(int32_t* count) override {
    if (!count) return kFail;
    *count = int32_t(m_view->m_findMarks.size());
    return kOk;
  }

 private:
  static std::u16string Fold(std::u16string s) {
    for (char16_t& c : s) {
      if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    }
    return s;
  }
  // ASCII and Latin-1 capitals to small letters.
  static std::u16string FoldAll(std::u16string s) {
    for (char16_t& c : s) {
      if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = char16_t(c + 32);
    }
    return s;
  }
  // Every occurrence in the laid-out runs, in reading order, without
  // overlaps.
  std::vector<cvTextMark> Matches(const char16_t* text, uint8_t matchCase) const {
    std::vector<cvTextMark> out;
    const std::u16string needle = matchCase ? std::u16string(text) : FoldAll(text);
    if (needle.empty()) return out;
    const auto& runs = m_view->m_layout.runs;
    for (size_t i = 0; i < runs.size(); ++i) {
      const std::u16string hay = matchCase ? runs[i].text : FoldAll(runs[i].text);
      for (size_t at = hay.find(needle); at != std::u16string::npos; at = hay.find(needle, at + needle.size())) {
        out.push_back(cvTextMark{int32_t(i), at, needle.size()});
      }
    }
    return out;
  }
  // Brings a match into view: a run already wholly shown stays where it is,
  // any other is placed a third of the way down the view, so that the lines
  // around it are seen too.
  void ScrollToRun(const cvRun& run) {
    const double scale = m_view->m_scale;
    const int32_t top = int32_t(double(run.y) * scale), bottom = int32_t(std::ceil(double(run.y + run.height) * scale));
    const int32_t view = std::max(1, m_view->m_rect[3]);
    if (top < m_view->m_scrollY || bottom > m_view->m_scrollY + view) {
      m_view->m_scrollY = std::max(0, top - view / 3);
      m_view->ClampScroll();
    }
    m_view->Redraw();
  }
  ViewObject* m_view;
};

// ------------------------------------------------------------ nodes

// The stand-in's own id of its node objects (answered by them only).
constexpr fwClassId kNodeId = 0x20F2u;

// A node of the page shown: a text node (the laid-out run under a point,
// kind 3) or an element (kind 1).
class NodeObject final : public fwRefObject {
 public:
  NodeObject(cvPagePtr page, int32_t kind, int32_t element, const cvRun* run)
      : page(std::move(page)), kind(kind), element(element) {
    if (run) {
      textBegin = run->textBegin;
      textEnd = run->textEnd;
    }
  }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = id == kNodeId ? this : nullptr;
    return *out ? kOk : kFail;
  }
  static NodeObject* From(IBase* object) {
    void* out = nullptr;
    if (!object || fw_Failed(object->QueryInterface(kNodeId, &out))) return nullptr;
    return static_cast<NodeObject*>(out);
  }

  cvPagePtr page;
  int32_t kind;
  int32_t element;
  size_t textBegin = 0, textEnd = 0;  // a text node's part of the page text
};

// The view's nodes (CORE_IID_NODES) over its laid-out page: the run under a
// page point (positions at the current scale), the innermost element whose
// text holds it, and the elements above; rectangles are the union of the
// runs that show an element's text. The stand-in has no focus.
class NodesObject final : public fwRefCounted<IEngineNodes> {
 public:
  explicit NodesObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~NodesObject() override { m_view->Release(); }

  fwResult GetNodeAt(int32_t x, int32_t y, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (!m_view->EnsureLayout() || !(m_view->m_scale > 0.0f)) return CORE_E_NOT_FOUND;
    const cvRun* run = m_view->m_layout.RunAt(int32_t(double(x) / m_view->m_scale),
                                              int32_t(double(y) / m_view->m_scale));
    if (!run) return CORE_E_NOT_FOUND;
    const cvPage& page = *m_view->m_page;
    int32_t inner = -1;
    size_t innerSize = SIZE_MAX;
    for (size_t i = 0; i < page.elements.size(); ++i) {
      const cvElement& e = page.elements[i];
      if (e.textBegin <= run->textBegin && run->textBegin < e.textEnd && e.textEnd - e.textBegin <= innerSize) {
        inner = int32_t(i);
        innerSize = e.textEnd - e.textBegin;
      }
    }
    return Give(new (std::nothrow) NodeObject(m_view->m_page, 3, inner, run), out);
  }
  fwResult GetNodeKind(IBase* node, int32_t* out) override {
    NodeObject* n = NodeObject::From(node);
    if (!n || !out) return kFail;
    *out = n->kind;
    return kOk;
  }
  fwResult IsBlock(IBase* node, uint8_t* out) override {
    NodeObject* n = NodeObject::From(node);
    if (!n || !out) return kFail;
    *out = n->kind == 1 && cv_IsBlockElement(n->page->elements[size_t(n->element)]) ? 1 : 0;
    return kOk;
  }
  fwResult GetNodeRect(IBase* node, fwRect* out) override {
    NodeObject* n = NodeObject::From(node);
    if (!n && node && out) {
      // An element of the document model: its geometry at the view's layout.
      void* geometry = nullptr;
      if (fw_Failed(node->QueryInterface(CORE_IID_GEOMETRY, &geometry)) || !geometry) return kFail;
      auto* g = static_cast<IEngineGeometry*>(geometry);
      g->AddRef();
      fwResult r = g->GetRect(1, out);
      g->Release();
      return r;
    }
    if (!n || !out || n->page != m_view->m_page || !m_view->EnsureLayout()) return kFail;
    size_t begin = n->textBegin, end = n->textEnd;
    if (n->kind == 1) {
      const cvElement& e = n->page->elements[size_t(n->element)];
      begin = e.textBegin;
      end = e.textEnd;
    }
    const cvLayout& layout = m_view->m_layout;
    bool any = false;
    fwRect all;
    for (const cvRun& run : layout.runs) {
      if (run.textEnd <= begin || run.textBegin >= end) continue;
      fwRect r(run.x, run.y, run.x + run.width, run.y + run.height);
      all = any ? fwRect(std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom))
                : r;
      any = true;
    }
    if (!any) return CORE_E_NOT_FOUND;
    const double s = m_view->m_scale;
    *out = fwRect(int32_t(std::floor(all.left * s)), int32_t(std::floor(all.top * s)),
                  int32_t(std::ceil(all.right * s)), int32_t(std::ceil(all.bottom * s)));
    return kOk;
  }
  fwResult GetParentNode(IBase* node, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    NodeObject* n = NodeObject::From(node);
    if (!n) return kFail;
    const int32_t parent = n->kind == 3 ? n->element : n->page->elements[size_t(n->element)].parent;
    if (parent < 0) return CORE_E_NOT_FOUND;
    return Give(new (std::nothrow) NodeObject(n->page, 1, parent, nullptr), out);
  }
  // The focused field's rectangle in page positions at the view's scale.
  fwResult GetFocusedRect(fwRect* out) override {
    if (!out) return kFail;
    if (m_view->m_focusField < 0 || !m_view->m_page) return CORE_E_NOT_FOUND;
    std::vector<fwRect> runs;
    if (!cv_ElementRuns(m_view->m_page.get(), size_t(m_view->m_focusField), &runs)) return CORE_E_NOT_FOUND;
    *out = runs.front();
    return kOk;
  }
  fwResult CancelSelection(int32_t) override { return kOk; }

 private:
  fwResult Give(NodeObject* node, IBase** out) {
    if (!node) return kFail;
    node->SetOwner(m_owner);
    node->AddRef();
    *out = node;
    return kOk;
  }
  ViewObject* m_view;
};

// ------------------------------------------------------------ blocks

// Page rectangles (at the view's scale) of the words that show the text from
// `begin` to `end`: their union, or false when no word shows any of it.
bool TextRect(const cvLayout& layout, double scale, size_t begin, size_t end, fwRect* out) {
  bool any = false;
  fwRect all;
  for (const cvRun& run : layout.runs) {
    if (run.textEnd <= begin || run.textBegin >= end || begin >= end) continue;
    for (const cvWord& word : run.words) {
      if (word.textEnd <= begin || word.textBegin >= end) continue;
      fwRect r(word.x, run.y, word.x + word.width, run.y + run.height);
      all = any ? fwRect(std::min(all.left, r.left), std::min(all.top, r.top), std::max(all.right, r.right),
                         std::max(all.bottom, r.bottom))
                : r;
      any = true;
    }
  }
  if (!any) return false;
  *out = fwRect(int32_t(std::floor(all.left * scale)), int32_t(std::floor(all.top * scale)),
                int32_t(std::ceil(all.right * scale)), int32_t(std::ceil(all.bottom * scale)));
  return true;
}

// Whether a page point (at the view's scale) lies on a word showing the
// text from `begin` to `end`, or in the gap before such a word on its line.
bool TextHolds(const cvLayout& layout, double scale, size_t begin, size_t end, double x, double y) {
  for (const cvRun& run : layout.runs) {
    if (run.textEnd <= begin || run.textBegin >= end || begin >= end) continue;
    if (y < run.y * scale || y >= (run.y + run.height) * scale) continue;
    int32_t left = run.x;
    for (const cvWord& word : run.words) {
      const int32_t right = word.x + word.width;
      if (word.textEnd > begin && word.textBegin < end && x >= left * scale && x < right * scale) return true;
      left = right;
    }
  }
  return false;
}

// A page block (CORE_IID_BLOCK) of the page its view showed when it was
// found: an element index into that page, measured anew at every call.
class BlockObject final : public fwRefCounted<IEngineBlock> {
 public:
  BlockObject(ViewObject* view, cvPagePtr page, int32_t element)
      : m_view(view), m_page(std::move(page)), m_element(element) {
    m_view->AddRef();
  }
  ~BlockObject() override { m_view->Release(); }

  fwResult GetRect(fwRect* out) override {
    if (!out) return kFail;
    fwRect page;
    if (!Measure(Element(), &page)) return CORE_E_NOT_FOUND;
    *out = fwRect(Narrow(int64_t(page.left) - m_view->m_scrollX), Narrow(int64_t(page.top) - m_view->m_scrollY),
                  Narrow(int64_t(page.right) - m_view->m_scrollX), Narrow(int64_t(page.bottom) - m_view->m_scrollY));
    return kOk;
  }
  fwResult GetPartAt(int32_t x, int32_t y, int32_t* index) override {
    if (!index) return kFail;
    *index = -1;
    if (!Shown()) return CORE_E_NOT_FOUND;
    const double px = double(x) + m_view->m_scrollX, py = double(y) + m_view->m_scrollY;
    const std::vector<int32_t> parts = Parts();
    for (size_t i = 0; i < parts.size(); ++i) {
      const cvElement& e = m_page->elements[size_t(parts[i])];
      if (TextHolds(m_view->m_layout, m_view->m_scale, e.textBegin, e.textEnd, px, py)) {
        *index = int32_t(i);
        break;
      }
    }
    return kOk;
  }
  fwResult GetPartRect(int32_t index, fwRect* out) override {
    if (!out || !Shown()) return CORE_E_NOT_FOUND;
    const std::vector<int32_t> parts = Parts();
    if (index < 0 || size_t(index) >= parts.size()) return CORE_E_NOT_FOUND;
    return Measure(&m_page->elements[size_t(parts[size_t(index)])], out) ? kOk : CORE_E_NOT_FOUND;
  }

 private:
  static int32_t Narrow(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
  // The view still shows the block's page, laid out.
  bool Shown() const { return m_view->m_page == m_page && m_view->EnsureLayout() && m_view->m_scale > 0.0f; }
  const cvElement* Element() const { return &m_page->elements[size_t(m_element)]; }
  bool Measure(const cvElement* e, fwRect* out) const {
    return Shown() && TextRect(m_view->m_layout, m_view->m_scale, e->textBegin, e->textEnd, out);
  }
  // The child elements that show text, in document order.
  std::vector<int32_t> Parts() const {
    std::vector<int32_t> parts;
    fwRect unused;
    for (size_t i = size_t(m_element) + 1; i < m_page->elements.size(); ++i) {
      const cvElement& e = m_page->elements[i];
      if (e.parent != m_element) continue;
      if (TextRect(m_view->m_layout, 1.0, e.textBegin, e.textEnd, &unused)) parts.push_back(int32_t(i));
    }
    return parts;
  }

  ViewObject* m_view;
  cvPagePtr m_page;
  int32_t m_element;
};

// What the hit test hands out: an element of the page shown.
class HitObject final : public fwRefObject {
 public:
  HitObject(ViewObject* view, cvPagePtr page, int32_t element)
      : m_view(view), m_page(std::move(page)), m_element(element) {
    m_view->AddRef();
  }
  ~HitObject() override { m_view->Release(); }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_BLOCK) return kFail;
    // The nearest block element at or above the element.
    int32_t block = m_element;
    while (block >= 0 && !cv_IsBlockElement(m_page->elements[size_t(block)]))
      block = m_page->elements[size_t(block)].parent;
    if (block < 0) return CORE_E_NOT_FOUND;
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* object = new (std::nothrow) BlockObject(m_view, m_page, block);
    if (!object) return kFail;
    object->SetOwner(m_owner);
    *out = static_cast<IEngineBlock*>(object);
    return kOk;
  }

 private:
  ViewObject* m_view;
  cvPagePtr m_page;
  int32_t m_element;
};

// The view's hit test (CORE_IID_HIT_TEST): the innermost element whose text
// is shown under a point of the window.
class HitTestObject final : public fwRefCounted<IEngineHitTest> {
 public:
  explicit HitTestObject(ViewObject* view) : m_view(view) { m_view->AddRef(); }
  ~HitTestObject() override { m_view->Release(); }

  fwResult GetObjectAt(int32_t x, int32_t y, IBase** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (!m_view->EnsureLayout() || !(m_view->m_scale > 0.0f)) return CORE_E_NOT_FOUND;
    const double px = double(x) + m_view->m_scrollX, py = double(y) + m_view->m_scrollY;
    const cvPage& page = *m_view->m_page;
    int32_t inner = -1;
    size_t innerSize = SIZE_MAX;
    for (size_t i = 0; i < page.elements.size(); ++i) {
      const cvElement& e = page.elements[i];
      if (e.textEnd <= e.textBegin || e.textEnd - e.textBegin > innerSize) continue;
      if (!TextHolds(m_view->m_layout, m_view->m_scale, e.textBegin, e.textEnd, px, py)) continue;
      inner = int32_t(i);
      innerSize = e.textEnd - e.textBegin;
    }
    if (inner < 0) return CORE_E_NOT_FOUND;
    auto* object = new (std::nothrow) HitObject(m_view, m_view->m_page, inner);
    if (!object) return kFail;
    object->SetOwner(m_owner);
    object->AddRef();
    *out = object;
    return kOk;
  }

 private:
  ViewObject* m_view;
};

fwResult ViewObject::QueryInterface(fwClassId id, void** out) {
  if (!out) return kFail;
  *out = nullptr;
  if (id == CORE_IID_NODES) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* nodes = new (std::nothrow) NodesObject(this);
    if (!nodes) return kFail;
    nodes->SetOwner(m_owner);
    *out = static_cast<IEngineNodes*>(nodes);
    return kOk;
  }
  if (id == CORE_IID_HIT_TEST) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* hits = new (std::nothrow) HitTestObject(this);
    if (!hits) return kFail;
    hits->SetOwner(m_owner);
    *out = static_cast<IEngineHitTest*>(hits);
    return kOk;
  }
  if (id == CORE_IID_FINDER) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* finder = new (std::nothrow) FinderObject(this);
    if (!finder) return kFail;
    finder->SetOwner(m_owner);
    *out = static_cast<IEngineFinder*>(finder);
    return kOk;
  }
  if (id == CORE_IID_DIALOG_REPLY) {
    // A new object: the caller's QueryInterface wrapper adds its reference.
    auto* reply = new (std::nothrow) DialogReplyObject(this);
    if (!reply) return kFail;
    reply->SetOwner(m_owner);
    *out = static_cast<IEngineDialogReply*>(reply);
    return kOk;
  }
  if (id != CORE_IID_STANDIN_RAISE) return kFail;
  // A new object: the caller's QueryInterface wrapper adds its reference.
  auto* raise = new (std::nothrow) RaiseObject(this);
  if (!raise) return kFail;
  raise->SetOwner(m_owner);
  *out = static_cast<ICoreStandInRaise*>(raise);
  return kOk;
}

}  // namespace cvview
