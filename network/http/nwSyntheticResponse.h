// Synthesized responses (class 0x300B): a client feeds locally stored header
// text and body bytes into the normal response path. The object puts a
// status line "HTTP/1.1 200 OK" in front of the given headers, normalises a
// multipart content type to "multipart/mixed" with a boundary, passes the
// head and the body to a request-description holder, and forwards the
// holder's multipart reports to the client's listener. Runs on the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwResult.h"

// The client's listener: six functions, any of which may be null, called with
// the arguments the response side reports.
struct nwSyntheticListener {
  void (*multipartBegin)();                                           // a multipart level begins
  void (*partHead)(const char* text, int32_t length);                 // the raw head of a part
  void (*partHeaders)(int32_t root);                                  // 1 for the root part
  void (*partData)(const char* data, int32_t length, int32_t received, int32_t expected);
  void (*partDataEnd)();                                              // a part's data ended
  void (*multipartEnd)();                                             // a nested level closed
};

class nwSyntheticResponse;

// The listener side through which the holder reports: its six multipart
// operations forward to the client's listener, each only when set.
class nwSyntheticListenerSide {
 public:
  explicit nwSyntheticListenerSide(nwSyntheticResponse* owner) : m_owner(owner) {}
  void OnMultipartBegin();
  void OnPartHead(const char* text, int32_t length);
  void OnPartHeaders(int32_t root);
  void OnPartData(const char* data, int32_t length, int32_t received, int32_t expected);
  void OnPartDataEnd();
  void OnMultipartEnd();

 private:
  const nwSyntheticListener* Listener() const;
  nwSyntheticResponse* m_owner;
};

// What the synthesized response uses of the request-description holder: its
// reference count, its listener, and its data operation (data, length, -1).
class nwSyntheticHolder {
 public:
  virtual fwResult AddRef() = 0;
  virtual fwResult Release() = 0;
  virtual void SetListener(nwSyntheticListenerSide* listener) = 0;
  virtual int32_t OnData(const char* data, int32_t length, int32_t mark) = 0;

 protected:
  // A holder that counts by the one rule ends through this destructor.
  virtual ~nwSyntheticHolder() = default;
};

// A new holder with no request (count 0), or null without memory: a
// request-description holder whose multipart reports reach the listener
// side. A synthesized response without a holder refuses SetHeaders and
// SendData.
nwSyntheticHolder* nw_NewSyntheticHolder();

class nwSyntheticResponse : public fwRefObject {
 public:
  static constexpr const char* kStatusLine = "HTTP/1.1 200 OK\r\n";
  static constexpr const char* kMultipartLine = "Content-Type: multipart/mixed;";

  // Takes the holder from nw_NewSyntheticHolder.
  nwSyntheticResponse();
  // Works on the given holder (counted here; may be null).
  explicit nwSyntheticResponse(nwSyntheticHolder* holder);
  ~nwSyntheticResponse() override;

  // 0x300B only.
  fwResult QueryInterface(fwClassId localId, void** out) override;
  // 6: null NW_FAIL, else the record is kept (the client keeps it alive).
  virtual fwResult SetListener(const nwSyntheticListener* listener);
  // 7: builds the head from the text (the first length bytes; length <= 0:
  // the whole text) and passes it to the holder; NW_OK or NW_FAIL.
  virtual fwResult SetHeaders(const char* text, int32_t length);
  // 8: keeps a copy of the boundary text and the length given; null NW_FAIL.
  virtual fwResult SetBoundary(const char* text, int32_t length);
  // 9: passes the bytes to the holder; null data NW_FAIL.
  virtual fwResult SendData(const char* data, int32_t length);

  const nwSyntheticListener* Listener() const { return m_listener; }
  nwSyntheticListenerSide* ListenerSide() { return &m_side; }
  const char* Boundary() const { return m_boundary; }
  int32_t BoundaryLength() const { return m_boundaryLength; }

  // The header text with its content type normalised (without the status
  // line and the final CR LF); false when neither the text nor the stored
  // boundary gives a multipart type with a boundary. The caller frees *out.
  bool BuildHeaderText(const char* text, int32_t length, char** out, int32_t* outLength) const;

 private:
  void Attach(nwSyntheticHolder* holder);

  nwSyntheticListenerSide m_side{this};
  const nwSyntheticListener* m_listener = nullptr;
  nwSyntheticHolder* m_holder = nullptr;
  char* m_boundary = nullptr;
  int32_t m_boundaryLength = 0;
};
