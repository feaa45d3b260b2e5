// The login form filler (see uiLoginFormFiller.h).
#include "ui/app/view/uiLoginFormFiller.h"

#include <cstring>

#include "framework/fwCoreTables.h"
#include "framework/fwWString.h"
#include "framework/engine/cvEngine.h"
#include "ui/app/view/uiWebViewText.h"
#include "ui/pages/uiPageStorageApi.h"

namespace {

// The object's interface of that id (one reference), or null.
template <class T>
T* Query(IBase* object, uint32_t id) {
  void* out = nullptr;
  // A null object, a refused interface and a failed query all come back as null, so callers test
  // one result. The reference gained belongs to the caller, which puts it into an fwHeld or hands
  // it on.
  if (!object || fw_Failed(fw_QueryInterface(object, id, &out))) return nullptr;
  return static_cast<T*>(out);
}

// Texts of the core in UTF-8 (the two-pass protocol, 2048 units asked
// for first).
template <class Get>
bool ReadText(Get get, fwString* out) {
  return uiwv::ReadUtf8(
      [&](char16_t* buffer, int32_t* length) {
        // On the pass without a buffer the getter finds the size to ask for already in the length.
        if (!buffer) *length = kPageUrlMax;
        return get(buffer, length);
      },
      out);
}

// A saved login's user name and password (zero-ended, at most 256 and 32
// bytes) and EXCEPTED flag; false when it cannot be read.
struct SavedLogin {
  // Zeroed, with one byte beyond the limit for the terminator. Read takes its answer from the
  // flag's getter alone, so a name or password that was not written stays empty, and FillDocument
  // turns such a login down.
  char userName[kPageUserNameMax + 1] = {};
  char password[kPagePasswordMax + 1] = {};
  uint8_t excepted = 0;
  bool Read(int32_t index) {
    ui_PageStorage_GetUserName(index, 0, userName);
    ui_PageStorage_GetPassword(index, 0, password);
    return ui_PageStorage_GetExcepted(index, &excepted) == PAGE_OK;
  }
};

}  // namespace

int ui_CutUrlAtQuery(const char* url, fwString* out) {
  if (!out) return 0;
  out->Empty();
  if (!url) return 1;
  // A "?" wins even when an "&" stands before it: "host/a&b?c" is cut to "host/a&b", while
  // "host/a&b" becomes "host/a".
  const char* cut = std::strchr(url, '?');
  if (!cut) cut = std::strchr(url, '&');
  const size_t length = cut ? size_t(cut - url) : std::strlen(url);
  out->Assign(url, int(length));
  return 1;
}

uiLoginFormFiller::~uiLoginFormFiller() { Reset(); }

void uiLoginFormFiller::Reset() {
  m_userName.Empty();
  m_password.Empty();
  m_siteUrl.Empty();
  m_second.Empty();
}

int uiLoginFormFiller::FindLoginInputs(IBase* form, IEngineField** user, IEngineField** password) {
  // Both results are null on every failing return; they are set together at the very end.
  if (user) *user = nullptr;
  if (password) *password = nullptr;
  fwHeld<IEngineForm> formInterface(Query<IEngineForm>(form, CORE_IID_FORM));
  fwHeld<IEngineCollection> elements;
  if (!formInterface || fw_Failed(formInterface->GetElements(elements.Slot())) || !elements) return 0;
  int32_t count = 0;
  if (fw_Failed(elements->GetLength(&count))) return 0;
  int32_t candidate = -1, passwordAt = -1;
  // Each text or search input replaces the candidate, so the nearest one before the password wins:
  // types text, search, password give candidate 1 and passwordAt 2. Elements that are not inputs
  // are skipped but still count as positions.
  for (int32_t i = 0; i < count && passwordAt < 0; ++i) {
    fwHeld<IBase> item;
    if (fw_Failed(elements->Item(i, item.Slot())) || !item) continue;
    fwHeld<IEngineField> input(Query<IEngineField>(item.Get(), CORE_IID_FIELD_INPUT));
    if (!input) continue;
    fwString type;
    // A type that cannot be read gives up the whole form, since the roles of the fields would be
    // uncertain.
    if (!ReadText([&](char16_t* b, int32_t* n) { return input->GetType(b, n); }, &type)) return 0;
    if (type == "password") {
      passwordAt = i;
    } else if (type == "text" || type == "search") {
      candidate = i;
    }
  }
  // Without a candidate the element at 0 stands in, as with an input of another type followed by a
  // password. If the password itself is at 0, both positions are equal and the form is refused.
  const int32_t userAt = candidate >= 0 ? candidate : 0;
  if (passwordAt < 0 || passwordAt == userAt) return 0;
  auto fieldAt = [&](int32_t position) -> IEngineField* {
    fwHeld<IBase> item;
    if (fw_Failed(elements->Item(position, item.Slot())) || !item) return nullptr;
    return Query<IEngineField>(item.Get(), CORE_IID_FIELD_INPUT);
  };
  fwHeld<IEngineField> userField(fieldAt(userAt));
  fwHeld<IEngineField> passwordField(fieldAt(passwordAt));
  if (!userField || !passwordField) return 0;
  // Detach hands the reference to the caller. Where the caller passed no pointer, the holder keeps
  // the field and releases it on return.
  if (user) *user = userField.Detach();
  if (password) *password = passwordField.Detach();
  return 1;
}

int uiLoginFormFiller::FillDocument(IEngineHtmlDocument* document, const char* siteUrl) {
  fwHeld<IEngineCollection> forms;
  if (!document || fw_Failed(document->GetForms(forms.Slot())) || !forms) return 0;
  int32_t count = 0;
  if (fw_Failed(forms->GetLength(&count))) return 0;
  fwString site;
  // CheckSubmittedLogin cuts its URL the same way before its lookup, so both sides use the same
  // key. A change to the cut must reach both.
  ui_CutUrlAtQuery(siteUrl, &site);
  for (int32_t i = 0; i < count; ++i) {
    fwHeld<IBase> form;
    if (fw_Failed(forms->Item(i, form.Slot())) || !form) continue;
    fwHeld<IEngineField> user, password;
    if (!FindLoginInputs(form.Get(), user.Slot(), password.Slot())) continue;
    const int32_t index = ui_PageStorage_FindUserInfo(site.GetString());
    SavedLogin saved;
    if (index < 0 || !saved.Read(index)) continue;
    if (!saved.userName[0] || !saved.password[0] || saved.excepted) continue;
    // Both texts are converted before either field is written, so a failed conversion leaves the
    // form untouched.
    const fwWString wideUser = uiwv::Wide(saved.userName);
    const fwWString widePassword = uiwv::Wide(saved.password);
    if (wideUser.IsNull() || widePassword.IsNull()) continue;
    user->SetValue(wideUser.GetBuffer());
    password->SetValue(widePassword.GetBuffer());
    return 1;
  }
  return 0;
}

int uiLoginFormFiller::FillFrame(IBase* element, uint32_t interfaceId) {
  fwHeld<IEngineFrameElement> frame(Query<IEngineFrameElement>(element, interfaceId));
  // An element without this interface counts as not filled and the scan goes on, whereas a missing
  // document gives -1 and ends it.
  if (!frame) return 0;
  fwHeld<IBase> content;
  if (fw_Failed(frame->GetContentDocument(content.Slot())) || !content) return -1;
  fwHeld<IEngineHtmlDocument> document(Query<IEngineHtmlDocument>(content.Get(), CORE_IID_HTML_DOCUMENT));
  if (!document) return -1;
  fwString src;
  if (!ReadText([&](char16_t* b, int32_t* n) { return frame->GetSrc(b, n); }, &src)) return 0;
  return FillDocument(document.Get(), src.GetString());
}

int uiLoginFormFiller::ScanFrames(IEngineView* view, const char* pageUrl) {
  fwHeld<IEngineFrame> mainFrame;
  if (!view || fw_Failed(view->GetMainFrame(mainFrame.Slot())) || !mainFrame) return UI_FILL_NONE;
  fwHeld<IEngineDocument> document;
  if (fw_Failed(mainFrame->GetDocument(document.Slot())) || !document) return UI_FILL_NONE;
  fwHeld<IEngineHtmlDocument> top(Query<IEngineHtmlDocument>(document.Get(), CORE_IID_HTML_DOCUMENT));
  // A top document that offers no HTML interface does not end the search: the frames are found
  // through IEngineDocument.
  if (top && FillDocument(top.Get(), pageUrl)) return UI_FILL_DONE;
  static const struct {
    const char16_t* tag;
    uint32_t id;
  } kFrames[] = {{u"FRAME", CORE_IID_FRAME_ELEMENT}, {u"IFRAME", CORE_IID_IFRAME_ELEMENT}};
  for (const auto& kind : kFrames) {
    fwWString tag(kind.tag);
    fwHeld<IEngineCollection> frames;
    if (fw_Failed(document->GetElementsByTagName(tag.GetBlock(), frames.Slot())) || !frames) continue;
    int32_t count = 0;
    if (fw_Failed(frames->GetLength(&count))) continue;
    for (int32_t i = 0; i < count; ++i) {
      fwHeld<IBase> element;
      if (fw_Failed(frames->Item(i, element.Slot())) || !element) continue;
      const int filled = FillFrame(element.Get(), kind.id);
      // A negative answer leaves both loops, so frames after this one, of either kind, are not
      // tried.
      if (filled < 0) return UI_FILL_NONE;
      if (filled > 0) return UI_FILL_DONE;
    }
  }
  return UI_FILL_NONE;
}

int uiLoginFormFiller::CheckSubmittedLogin(IBase* form, IEngineSubmittedForm* data, const char* siteUrl,
                                           const char* second) {
  fwHeld<IEngineField> user, password;
  if (!data || !FindLoginInputs(form, user.Slot(), password.Slot())) return UI_LOGIN_NOTHING_TO_ASK;
  // The value sent under the field's name; false when it is empty.
  auto sent = [&](IEngineField* field, fwString* value) {
    value->Empty();
    fwString name;
    if (!ReadText([&](char16_t* b, int32_t* n) { return field->GetName(b, n); }, &name)) return false;
    const fwWString wideName = uiwv::Wide(name.GetString());
    if (wideName.IsNull()) return false;
    // The outcome of this read is not looked at; an empty value already tells the caller that
    // nothing usable was sent.
    ReadText([&](char16_t* b, int32_t* n) { return data->GetValue(wideName.GetBuffer(), b, n); }, value);
    return !value->IsEmpty();
  };
  // The values go straight into the members, so the four remembered texts belong together only
  // once both reads have succeeded and the URL and second text are set below.
  if (!sent(user.Get(), &m_userName)) return UI_LOGIN_NOTHING_TO_ASK;
  if (!sent(password.Get(), &m_password)) return UI_LOGIN_NOTHING_TO_ASK;
  ui_CutUrlAtQuery(siteUrl, &m_siteUrl);
  m_second = second ? second : "";
  const int32_t index = ui_PageStorage_FindUserInfo(m_siteUrl.GetString());
  if (index < 0) return UI_LOGIN_OFFER_SAVE;
  SavedLogin saved;
  // An excepted entry ends the check before any comparison, so it is neither offered for saving
  // nor updated.
  if (!saved.Read(index) || saved.excepted) return UI_LOGIN_NOTHING_TO_ASK;
  if (m_userName != saved.userName) return UI_LOGIN_OFFER_SAVE;
  if (m_password != saved.password) {
    // The same user with a new password: the saved login follows.
    ui_PageStorage_SetUserInfo(index, m_userName.GetString(), m_password.GetString(), 0);
  }
  return UI_LOGIN_NOTHING_TO_ASK;
}
