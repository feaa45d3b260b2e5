// A download's network request: session, URL, request and submission.
#include "ui/app/base/uiRequestHolder.h"

#include <cstring>

#include "framework/fwObject.h"
#include "framework/ids/nwClassIds.h"
#include "network/http/wire/nwHeaderList.h"

namespace {

constexpr const char* kBodyType = "text/plain";

}  // namespace

// Detach hands the reference over to m_session, and Close gives it back. If no session can be made
// the member stays null, and Open then answers false.
uiRequestHolder::uiRequestHolder() {
  fwRef session;
  if (fw_CreateInstance(&session, CLSID_NW_SESSION) && session)
    m_session = static_cast<ISession*>(session.Detach());
}

uiRequestHolder::~uiRequestHolder() { Close(); }

bool uiRequestHolder::Open(const char* url, int32_t kind, const char* headers, const char* body,
                           uint32_t bodyLength, const nwSessionCallbacks* callbacks) {
  if (!m_session || !url || !*url || !callbacks) return false;
  // Kept before the steps that can fail, so Kind() and Headers() tell of the latest attempt even
  // when its request was not submitted.
  m_kind = kind;
  m_headers = headers ? headers : "";
  // Only one request runs on the session.
  m_session->Cancel();
  fwRef urlObject, request;
  if (!fw_CreateInstance(&urlObject, CLSID_NW_URL) || !urlObject) return false;
  if (fw_Failed(urlObject.As<IUrl>()->Parse(url))) return false;
  if (!fw_CreateInstance(&request, CLSID_NW_REQUEST) || !request) return false;
  auto* r = request.As<IRequest>();
  if (fw_Failed(r->Init(urlObject.Get(), nullptr, kind, nullptr, 0))) return false;
  if (headers && *headers && fw_Failed(r->SetHeaders(headers))) return false;
  // A null body leaves the request without content type and post data; an empty body that is not
  // null still sets both.
  if (body) {
    if (fw_Failed(r->SetContentType(kBodyType))) return false;
    if (fw_Failed(r->SetPostData(body, int32_t(bodyLength)))) return false;
  }
  return fw_Succeeded(m_session->SubmitRequest(request.Get(), callbacks));
}

// Has the session fill a new header list and reads the one value from it. A header with an empty
// value gives false, the same as a missing one.
bool uiRequestHolder::GetResponseHeader(const char* name, char* buffer, int32_t size) {
  if (!m_session || !name || !buffer || size <= 0) return false;
  buffer[0] = 0;
  fwRef list;
  if (!fw_CreateInstance(&list, CLSID_NW_HEADER_LIST) || !list) return false;
  if (fw_Failed(m_session->GetHeaders(list.Get()))) return false;
  int32_t capacity = size;
  if (fw_Failed(list.As<IHeaderList>()->GetRawValue(name, buffer, &capacity))) {
    buffer[0] = 0;
    return false;
  }
  // Ends the text within the buffer whatever length the list wrote.
  buffer[size - 1] = 0;
  return buffer[0] != 0;
}

void uiRequestHolder::Close() {
  // The member is cleared before Cancel, so a call back into the holder during the cancel finds no
  // session. It also makes a second Close, such as the destructor's, do nothing.
  ISession* session = m_session;
  m_session = nullptr;
  if (!session) return;
  session->Cancel();
  session->Release();
}
