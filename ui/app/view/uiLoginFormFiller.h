// The password manager's page side. After a page (or one of its frames)
// loaded, the filler finds the first login form whose site has a saved
// login and fills in its user name and password; when a form is submitted
// it reads the user name and password that were sent, updates a saved
// login whose password changed, and tells its caller when the user should
// be asked whether to save the login. Saved logins are the USERINFO items
// of page storage.
//
// Login fields of a form: its elements in order; an input whose type is
// exactly "text", "password" or "search" is the candidate, the first
// "password" input ends the visit. The user field is the candidate before
// it (else the element at position 0), the password field that input; a
// password at position 0 makes no login form.
//
// Owned by its view controller (uiWebView), which calls it only while the
// password manager setting is on. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwString.h"

class IEngineCollection;
class IEngineField;
class IEngineHtmlDocument;
class IEngineSubmittedForm;
class IEngineView;

// Answers of ScanFrames and CheckSubmittedLogin.
constexpr int UI_FILL_DONE = 1;
constexpr int UI_FILL_NONE = 2;
constexpr int UI_LOGIN_NOTHING_TO_ASK = 1;
constexpr int UI_LOGIN_OFFER_SAVE = 2;

// The URL up to (not including) its first "?", or without one its first
// "&", else the whole URL. 1, or 0 without an out text.
int ui_CutUrlAtQuery(const char* url, fwString* out);

class uiLoginFormFiller {
 public:
  uiLoginFormFiller() = default;
  virtual ~uiLoginFormFiller();
  uiLoginFormFiller(const uiLoginFormFiller&) = delete;
  uiLoginFormFiller& operator=(const uiLoginFormFiller&) = delete;

  // Fills the view's top document with the page URL as its site; failing
  // that every FRAME and then every IFRAME element in document order with
  // its own src URL and content document. UI_FILL_DONE when a form was
  // filled; UI_FILL_NONE when none was, or a frame had no document (the
  // scan stops there).
  int ScanFrames(IEngineView* view, const char* pageUrl);
  // The first form of the document whose login fields are found and whose
  // site has a saved login (not EXCEPTED, user name and password set) gets
  // them. 1 filled, 0 not.
  int FillDocument(IEngineHtmlDocument* document, const char* siteUrl);
  // The login fields of a form element (one reference each on success).
  // 1 found, 0 not.
  int FindLoginInputs(IBase* form, IEngineField** user, IEngineField** password);
  // Reads what a submitted login form sent and remembers it with the site
  // URL (cut at its query) and the second text (the page title).
  // UI_LOGIN_OFFER_SAVE when the site has no saved login or another user
  // name is saved for it; a changed password of the same user is stored at
  // once (UI_LOGIN_NOTHING_TO_ASK).
  int CheckSubmittedLogin(IBase* form, IEngineSubmittedForm* data, const char* siteUrl, const char* second);
  // Forgets the remembered texts.
  void Reset();

  const fwString& UserName() const { return m_userName; }
  const fwString& Password() const { return m_password; }
  const fwString& SiteUrl() const { return m_siteUrl; }
  const fwString& SecondText() const { return m_second; }

 private:
  // The document of a FRAME or IFRAME element and its src: 1 filled, 0 not,
  // -1 when the element has no document.
  int FillFrame(IBase* element, uint32_t interfaceId);

  fwString m_userName;
  fwString m_password;
  fwString m_siteUrl;
  fwString m_second;
};
