// One network request of the download code: a network session (made with
// the holder) and the request last opened on it, with its kind, header
// text and body. Open replaces the running request; Close cancels it and
// lets the session go. The session calls the callback table given to Open
// on the UI thread until Close.
#pragma once

#include <cstdint>

#include "framework/fwString.h"
#include "framework/engine/nwClientTables.h"

class uiRequestHolder {
 public:
  uiRequestHolder();
  ~uiRequestHolder();
  uiRequestHolder(const uiRequestHolder&) = delete;
  uiRequestHolder& operator=(const uiRequestHolder&) = delete;

  // Whether the session could be made.
  bool HasSession() const { return m_session != nullptr; }

  // Builds a request of `kind` for the URL with the header text (or none)
  // and, when `body` is given, that body as "text/plain", and submits it
  // with the callbacks. False when no request could be made or submitted.
  bool Open(const char* url, int32_t kind, const char* headers, const char* body, uint32_t bodyLength,
            const nwSessionCallbacks* callbacks);
  // A header of the response that arrived, cut to fit `size` bytes with its
  // zero byte. False when there is none.
  bool GetResponseHeader(const char* name, char* buffer, int32_t size);
  // Stops the running request (the session stays).
  void Cancel() { if (m_session) m_session->Cancel(); }
  // Credentials for the running request.
  void SetCredentials(const char* user, const char* password) {
    if (m_session) m_session->SetCredentials(user, password);
  }
  // Cancels the running request and lets the session go.
  void Close();

  int32_t Kind() const { return m_kind; }
  const char* Headers() const { return m_headers.GetString(); }

 private:
  ISession* m_session = nullptr;
  int32_t m_kind = 0;
  fwString m_headers;
};
