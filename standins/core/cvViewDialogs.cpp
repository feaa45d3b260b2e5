// What the stand-in core's view asks its controller: dialogs, the question
// before form data is sent again, select lists and logins.
#include "standins/core/cvViewObject.h"

namespace cvview {

// A login the network asked for on a load of a view (CORE_IID_LOGIN_REQUEST):
// answered once; let go unanswered, it ends the load as a refusal does.
class LoginObject final : public fwRefCounted<IEngineLoginRequest> {
 public:
  // The login holds a reference on the view until it is destroyed, because its destructor still
  // calls into the view. The load is held only by its id, so an answer that comes after the view
  // has moved on finds no matching load and changes nothing.
  LoginObject(ViewObject* view, uint32_t load, std::string realm, std::string host)
      : m_view(view), m_load(load), m_realm(std::move(realm)), m_host(std::move(host)) {
    m_view->AddRef();
  }
  ~LoginObject() override {
    // The null user name takes the path in AnswerLogin that ends the load with the refusal as its
    // page.
    if (!m_answered) m_view->AnswerLogin(m_load, nullptr, nullptr);
    m_view->Release();
  }
  fwResult QueryInterface(fwClassId id, void** out) override {
    if (!out) return kFail;
    *out = nullptr;
    if (id != CORE_IID_LOGIN_REQUEST) return kFail;
    // The caller's QueryInterface wrapper adds its reference.
    *out = static_cast<IEngineLoginRequest*>(this);
    return kOk;
  }
  fwResult Answer(const char* userName, const char* password) override {
    if (m_answered) return CORE_E_REFUSED;
    // Set before the view is called and kept even if that call fails, so a second Answer is
    // refused and the destructor does not answer again.
    m_answered = true;
    return m_view->AnswerLogin(m_load, userName, password);
  }
  fwResult GetRealm(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_realm, buffer, length); }
  fwResult GetHost(char16_t* buffer, int32_t* length) override { return GiveUtf8(m_host, buffer, length); }

 private:
  ViewObject* m_view;
  uint32_t m_load;
  std::string m_realm;
  std::string m_host;
  bool m_answered = false;
};

// Returns whether a dialog routine was called, not what the user chose: the routine's own result
// goes to the answer word, and the user's choice arrives through ReplyDialog, which starts the
// load kept here. The kinds run from 0 to 7, and one without a routine leaves a dialog that is
// already open untouched.
bool ViewObject::RaiseDialog(int32_t which, const char16_t* message, const char16_t* second, fwResult* answer,
                             RequestObject* request, int32_t type, HistoryItemPtr target) {
  if (which < 0 || which >= 8 || !m_ui.dialogs[which]) return false;
  // A dialog still open goes unanswered: its load is not sent.
  PendingDialog old = m_dialog;
  m_dialog = PendingDialog();
  m_dialog.open = true;
  // The new request gains its reference before the old one is released, so asking again with the
  // same request cannot drop its last reference in between.
  if (request) request->AddRef();
  m_dialog.request = request;
  m_dialog.type = type;
  m_dialog.target = std::move(target);
  ReleaseWord(old.request);
  // The view must outlive the routine, which may release it. The pending dialog is already
  // complete here, so a ReplyDialog made from inside the routine finds it.
  AddRef();
  const fwResult r = m_ui.dialogs[which](m_ui.controller, this, message, second);
  Release();
  if (answer) *answer = r;
  return true;
}

// A result of kOk means only that the question was put; the load starts later, if ReplyDialog is
// called with 1.
fwResult ViewObject::AskResend(RequestObject* request, int32_t type, HistoryItemPtr target) {
  static const char16_t kQuestion[] =
      u"This page was sent with the data of a form. Send the data again?";
  // The confirm routine of the UI request table (its dialog kind 3).
  constexpr int32_t kConfirm = 1;
  if (!m_ui.dialogs[kConfirm]) return CORE_E_REFUSED;  // nobody to ask: nothing is sent
  RaiseDialog(kConfirm, kQuestion, nullptr, nullptr, request, type, std::move(target));
  return kOk;
}

fwResult ViewObject::ReplyDialog(int32_t answer, const char* text) {
  if (!m_dialog.open) return CORE_E_NOT_FOUND;
  PendingDialog dialog = m_dialog;
  // Cleared before the load starts: a second reply then gets CORE_E_NOT_FOUND, and a dialog raised
  // during StartLoad is not overwritten. The local copy now carries the reference on the request,
  // released below.
  m_dialog = PendingDialog();
  ++m_dialogReplies;
  m_lastReply = answer;
  m_lastReplyText = text ? text : "";
  fwResult r = kOk;
  if (dialog.request) {
    AddRef();
    // Only the answer 1 sends the request; with other answers it is just released and the result
    // stays kOk.
    if (answer == 1) r = StartLoad(dialog.request, dialog.type, dialog.target, false);
    ReleaseWord(dialog.request);
    Release();
  }
  return r;
}

fwResult ViewObject::AnswerSelectList(coreSelectOption* options, uintptr_t cancelled) {
  ++m_selectAnswers;
  m_selectOptions = options;
  m_selectCancelled = cancelled;
  const int32_t field = m_selectField;
  // The caller hands back the very array that OpenSelectList gave it, with the selected flags
  // changed in place. Another array, or a page shown since, means the answer belongs to no open
  // list.
  const bool ours = field >= 0 && options == m_selectRecords.data() && m_page && m_page.get() == m_selectPage;
  // Forgotten before the checks, so a list is applied once at most; a repeated answer is counted
  // but changes no field.
  m_selectField = -1;
  if (!ours || cancelled || size_t(field) >= m_page->elements.size()) return kOk;
  const cvPagePtr page = m_page;
  cvElement& select = page->elements[size_t(field)];
  const bool several = select.Find("multiple") != nullptr;
  int32_t chosen = -1, n = 0;
  for (size_t k = 0; k < m_selectRecords.size(); ++k) {
    const size_t option = m_selectElements[k];
    // Labels take up a record but no option number, so k and n drift apart. With the records
    // label, x, y and y selected, k is 2 while n is 1, and selectedindex becomes "1".
    if (m_selectRecords[k].label) continue;
    const bool on = m_selectRecords[k].selected && !m_selectRecords[k].disabled;
    if (several) {
      if (on) page->elements[option].Set("selected", "");
      else if (page->elements[option].Find("selected")) {
        auto& a = page->elements[option].attributes;
        for (size_t i = 0; i < a.size(); ++i) {
          if (a[i].name == "selected") a.erase(a.begin() + long(i));
        }
      }
    } else if (on && chosen < 0) {
      chosen = n;
      const std::string* v = page->elements[option].Find("value");
      select.Set("value", v ? *v : page->TextOf(page->elements[option]));
      select.Set("selectedindex", std::to_string(n));
    }
    ++n;
  }
  ++page->revision;
  PageChanged();
  return kOk;
}

void ViewObject::OpenSelectList(int32_t index) {
  const cvPagePtr page = m_page;
  if (!page || index < 0 || size_t(index) >= page->elements.size() || !m_frameNotice.OnFrameNotice) return;
  const cvElement& select = page->elements[size_t(index)];
  m_selectRecords.clear();
  m_selectTexts.clear();
  m_selectElements.clear();
  // The value the field holds names its chosen option.
  const std::string current = page->FieldValue(select);
  const std::string* chosenIndex = select.Find("selectedindex");
  const bool several = select.Find("multiple") != nullptr;
  int32_t selection = -1, n = 0;
  for (size_t k = size_t(index) + 1; k < page->elements.size(); ++k) {
    const cvElement& o = page->elements[k];
    // Climbs the parents to see whether the element lies inside the select, so options within an
    // optgroup count too. The first element outside ends the walk, which relies on the descendants
    // following the select without a gap.
    int up = o.parent;
    while (up >= 0 && up != index) up = page->elements[size_t(up)].parent;
    if (up < 0) break;
    if (o.tag != "option" && o.tag != "optgroup") continue;
    const bool label = o.tag == "optgroup";
    const std::string* labelText = o.Find("label");
    m_selectTexts.push_back(cv_ToUtf16(label ? (labelText ? *labelText : std::string()) : page->TextOf(o)));
    coreSelectOption record = {};
    record.label = label ? 1 : 0;
    record.disabled = o.Find("disabled") ? 1 : 0;
    record.multiple = several ? 1 : 0;
    if (!label) {
      const std::string* v = o.Find("value");
      // A multiple select goes by each option's own attribute. A single one goes by selectedindex
      // if it has been set, which tells apart options of equal value; otherwise the first option
      // whose value, or text if it has none, equals the field's value is chosen.
      const bool on = several ? o.Find("selected") != nullptr
                              : (chosenIndex ? std::to_string(n) == *chosenIndex
                                             : selection < 0 && (v ? *v : page->TextOf(o)) == current);
      record.selected = on ? 1 : 0;
      // Unlike n, this position counts the labels, as it indexes the records handed to the
      // controller. It stays -1 when nothing is selected.
      if (on && selection < 0) selection = int32_t(m_selectRecords.size());
      ++n;
    }
    m_selectRecords.push_back(record);
    m_selectElements.push_back(k);
  }
  if (m_selectRecords.empty()) return;
  // The text pointers are taken only once all the texts are stored: a growing vector moves its
  // strings, which would leave earlier pointers dangling.
  for (size_t k = 0; k < m_selectRecords.size(); ++k) m_selectRecords[k].text = m_selectTexts[k].c_str();
  // Recorded before the notice, so that the controller may answer from inside it. The records stay
  // the view's own and are rebuilt when the next list opens.
  m_selectField = index;
  m_selectPage = page.get();
  AddRef();
  m_frameNotice.OnFrameNotice(m_frameNotice.controller, reinterpret_cast<uintptr_t>(m_selectRecords.data()),
                              m_selectRecords.size(), uintptr_t(intptr_t(selection)));
  Release();
}

void ViewObject::AskLogin(const LoadPtr& load) {
  // The challenge the refusal carried.
  cvPage head;
  head.headers = load->headers;
  const bool proxy = load->status == 407;
  std::string challenge;
  head.Header(proxy ? "Proxy-Authenticate" : "WWW-Authenticate", &challenge);
  const size_t blank = challenge.find_first_of(" \t");
  const std::string scheme = challenge.substr(0, blank);
  std::string realm;
  const std::string lower = cv_Lower(challenge);
  // The name is looked for in the lower-case copy but the realm is cut from the original, which
  // keeps its case. For Basic realm="Files", at goes from 6 to 12, the closing quote is at 18, and
  // 18 - 12 - 1 gives the five characters of Files. A missing closing quote takes the rest.
  size_t at = lower.find("realm=");
  if (at != std::string::npos) {
    at += 6;
    if (at < challenge.size() && challenge[at] == '"') {
      const size_t end = challenge.find('"', at + 1);
      realm = challenge.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
    } else {
      realm = challenge.substr(at, challenge.find_first_of(", \t", at) - at);
    }
  }
  std::string host = load->finalUrl;
  const size_t start = host.find("://");
  host = start == std::string::npos ? std::string() : host.substr(start + 3);
  // The path is cut off before the user part is looked for, so an @ in the path is not mistaken
  // for its end. What follows the scheme as u@host:8080/a becomes host:8080, with the port kept.
  host = host.substr(0, host.find_first_of("/?#"));
  const size_t userAt = host.rfind('@');
  if (userAt != std::string::npos) host = host.substr(userAt + 1);

  auto* login = new (std::nothrow) LoginObject(this, load->id, realm, host);
  if (!login) {
    AnswerLogin(load->id, nullptr, nullptr);
    return;
  }
  login->SetOwner(m_owner);
  login->AddRef();
  // AnswerLogin turns away a load without this mark, so it must be set before the routine, which
  // may answer at once.
  load->loginAsked = true;
  if (m_progress.OnAuthRequest) {
    // The record and the strings it points to are locals: the controller has to copy what it needs
    // before it returns.
    const coreLoginChallenge record = {realm.c_str(), host.c_str(), scheme.c_str(), proxy ? 1u : 0u};
    m_progress.OnAuthRequest(m_progress.controller, m_frame, reinterpret_cast<uintptr_t>(&record),
                             reinterpret_cast<uintptr_t>(static_cast<IEngineLoginRequest*>(login)));
  }
  // Unless the controller kept it, the login goes unanswered: the load ends.
  login->Release();
}

fwResult ViewObject::AnswerLogin(uint32_t loadId, const char* user, const char* password) {
  LoadPtr load = m_load;
  // Turns away a late answer, one for a load that was replaced or has ended, and a second answer
  // to the same challenge.
  if (!load || load->id != loadId || load->ended || !load->loginAsked) return CORE_E_NOT_FOUND;
  load->loginAsked = false;
  // A null password is sent as an empty one. If the session does not take the credentials, the
  // load ends as if no login had been given.
  if (user && load->session) {
    // The network sends the request again with them (and keeps them in its
    // authentication store for the next request of the realm).
    if (!fw_Failed(load->session->SetCredentials(user, password ? password : ""))) return kOk;
  }
  // No login: the refusal is the page.
  AddRef();
  EndSession(*load);
  if (Current(load)) {
    // A status below 400 would make the refused load look like a success; 401 and 407 stay as they
    // came.
    if (load->status < 400) load->status = 401;
    if (Head(load)) Finish(load);
  }
  Release();
  return kOk;
}

}  // namespace cvview
