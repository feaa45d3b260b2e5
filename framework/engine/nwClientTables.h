// The network component's client tables: the slots of its URL, request and
// session objects (classes 0x3007, 0x3008, 0x3005) and the session's
// callback table, as a client of the component calls them. Header-only: the
// outside core engine's library calls the component through them, and the
// component's objects (nwUrl.h, nwRequest.h, nwSession.h) implement them.
#pragma once

#include <cstdint>

#include "framework/fwCoreTables.h"
#include "framework/fwResult.h"

// Interface 0x3001, slots 6-25 after the IBase slots.
class IUrl : public fwObject {
 public:
  // Declaration order fixes each method's place in the vtable, and the number at the line's end is
  // that place, counted after the inherited slots 0-5. A caller built apart from the component
  // calls by place: a method inserted before SetQuery would take slot 18 and receive its calls.
  virtual fwResult Parse(const char* text) = 0;                                        // 6
  // The reference arrives as a plain IBase, as in Compare and Diff, so the signature does not
  // ensure that it is a URL object.
  virtual fwResult Resolve(IBase* reference) = 0;                                      // 7
  virtual fwResult Clear() = 0;                                                        // 8
  // The size word has to be set again before every call. With a 64-byte buffer and a path of 10
  // characters it comes back as 10, and 10 passed in again as the capacity has no room for the
  // same path and its zero byte.
  virtual fwResult GetPath(char* buffer, int32_t* size) = 0;                           // 9
  virtual fwResult GetFragment(char* buffer, int32_t* size) = 0;                       // 10
  virtual fwResult GetPort(int32_t* out) = 0;                                          // 11
  virtual fwResult GetSchemeCode(int32_t* out) = 0;                                    // 12
  virtual fwResult GetSchemeText(char* buffer, int32_t* size) = 0;                     // 13
  virtual fwResult GetText(char* buffer, int32_t* size) = 0;                           // 14
  virtual fwResult GetTag(char* buffer, int32_t* size) = 0;                            // 15
  virtual fwResult GetHost(char* buffer, int32_t* size) = 0;                           // 16
  virtual fwResult GetQuery(char* buffer, int32_t* size) = 0;                          // 17
  virtual fwResult SetQuery(const char* text) = 0;                                     // 18
  virtual fwResult SetTag(const char* text) = 0;                                       // 19
  // There is no out parameter, so the outcome of the comparison can reach the caller only in the
  // fwResult. Diff has a separate word for its bits.
  virtual fwResult Compare(IBase* other) = 0;                                          // 20
  virtual fwResult Diff(IBase* other, uint32_t* bits) = 0;                             // 21
  virtual fwResult GetData(char* buffer, int32_t* size) = 0;                           // 22
  virtual fwResult GetDataInfo(char* buffer, int32_t* size, uint32_t* mediaCode,
                               uint32_t* charset) = 0;                                 // 23
  virtual fwResult SetUserInfo(const char* user, const char* password) = 0;           // 24
  // Each text has its own size word, because both are capacity in and length out; one shared word
  // would lose the first length.
  virtual fwResult GetUserInfo(char* user, int32_t* userSize, char* password,
                               int32_t* passwordSize) = 0;                             // 25
};

// The caller's description of one multipart part. AddPart copies it; GetPart
// fills it with fresh copies (engine heap, freed with fw_Free by the caller).
struct nwPartDesc {
  // The pointers stay the caller's business in both directions. A description filled by GetPart
  // and passed on to AddPart still has to be freed, and one used for a second GetPart has to be
  // freed before, or the first set of blocks is lost.
  char* disposition;
  char* contentId;
  char* name;
  char* fileName;
  char* filePath;
  char* contentType;
  char* data;           // dataLength bytes (GetPart adds a zero byte)
  // Counts the data alone: a part of 5 bytes has 5 here, though GetPart's block is 6 bytes long.
  // Use this and not strlen, which would stop at a zero byte inside the data.
  int32_t dataLength;
};

// Slots 6-38 after the IBase slots. Buffers follow the component's buffer
// protocol: *size in is the capacity, out the length without the zero byte.
class IRequest : public fwObject {
 public:
  // Unlike SetPostData, this call takes data without a length, so it cannot tell the callee how
  // long a body with zero bytes inside is.
  virtual fwResult Init(IBase* url, IBase* referer, int32_t kind, const char* data, uint32_t groupId) = 0;  // 6
  virtual fwResult GetKind(int32_t* out) = 0;                                                   // 7
  virtual fwResult SetKind(int32_t kind) = 0;                                                   // 8
  virtual fwResult SetUrl(IBase* url) = 0;                                                      // 9
  virtual fwResult SetReferer(IBase* url) = 0;                                                  // 10
  virtual fwResult GetHeaders(char* buffer, int32_t* size) = 0;                                 // 11
  virtual fwResult SetHeaders(const char* text) = 0;                                            // 12
  virtual fwResult GetPostData(char* buffer, int32_t* size) = 0;                                // 13
  virtual fwResult SetPostData(const char* data, int32_t length) = 0;                           // 14
  virtual fwResult AddField(const char* name, const char* value) = 0;                           // 15
  virtual fwResult GetGroupId(uint32_t* out) = 0;                                               // 16
  virtual fwResult SetGroupId(uint32_t value) = 0;                                              // 17 in place
  virtual fwResult GetPart(nwPartDesc* description, int32_t index) = 0;                         // 18
  virtual fwResult AddPart(const nwPartDesc* description, int32_t position) = 0;                // 19
  virtual fwResult SetContentType(const char* text) = 0;                                        // 20 in place
  virtual fwResult SetProtocol(const char* text, uint32_t type) = 0;                            // 21
  virtual fwResult AppendHeaders(IBase* headerList) = 0;                                        // 22
  virtual fwResult Compare(IBase* other) = 0;                                                   // 23
  // The mask is passed by writable pointer, so give it a variable of the caller's own and set it
  // again before each call.
  virtual fwResult CompareMask(IBase* other, uint32_t* mask) = 0;                               // 24
  virtual fwResult GetSessionText(char* buffer, int32_t* size) = 0;                             // 25
  virtual fwResult SetSessionText(const char* text) = 0;                                        // 26 in place
  virtual fwResult GetUrl(IUrl** out) = 0;                                                      // 27
  virtual fwResult GetReferer(IUrl** out) = 0;                                                  // 28
  virtual fwResult GetBodyFile(char* buffer, int32_t* size) = 0;                                // 29
  virtual fwResult SetBodyFile(const char* text) = 0;                                           // 30 in place
  virtual fwResult SetPutData(const char* data, int32_t length) = 0;                            // 31 in place
  virtual fwResult GetPutData(char* buffer, int32_t* size) = 0;                                 // 32
  virtual fwResult SetPutFile(const char* text) = 0;                                            // 33 in place
  virtual fwResult GetPutFile(char* buffer, int32_t* size) = 0;                                 // 34
  virtual fwResult SetPutContentType(const char* bytes, int32_t length) = 0;                    // 35 in place
  // The word is as wide as a pointer but is passed as a plain number. Whoever stores a pointer in
  // it must keep the target alive, since the type carries no ownership.
  virtual fwResult GetCallerWord(uintptr_t* out) = 0;                                           // 36
  virtual fwResult SetCallerWord(uintptr_t value) = 0;                                          // 37 in place
  virtual fwResult SetSessionFlag(uint32_t value) = 0;                                          // 38 in place
};

// The caller's callback table, copied by value into the session.
struct nwSessionCallbacks {
  // Order and size of the seven members are part of the contract, because the table is copied
  // whole: 28 bytes with 4-byte pointers, 56 with 8-byte ones. Later changes to the caller's
  // struct do not reach the session's copy.
  void (*OnStarted)(uintptr_t context);                                   // 0
  void (*OnData)(uintptr_t context, int32_t length, const uint8_t* bytes);  // 1
  void (*OnDropped)(uintptr_t context);                                   // 2
  void (*OnAuthRequired)(uintptr_t context);                              // 3
  // The one callback with a return value, so a receiver has to return something for codes it does
  // not know as well.
  uint32_t (*OnEvent)(uintptr_t context, uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3);  // 4
  void (*OnClosed)(uintptr_t context);                                    // 5
  // Copying the table copies this number and not what it may point to. An object behind it must
  // therefore outlive the last callback the session can make.
  uintptr_t context;                                                      // 6
};

// ISession.
class ISession : public fwRefObject {
 public:
  // The numbering starts at 6 here as well, although the base is fwRefObject and not fwObject. A
  // virtual method added to a base would shift all the slots below.
  virtual fwResult SetCredentials(const char* user, const char* password) = 0;                // 6
  virtual fwResult SubmitRequest(IBase* request, const nwSessionCallbacks* callbacks) = 0;    // 7
  virtual fwResult SubmitRequestFlagged(IBase* request, const nwSessionCallbacks* callbacks, uint32_t flag) = 0;  // 8
  // Has the same parameter types as SubmitRequestFlagged, so the compiler does not notice when the
  // two are mixed up.
  virtual fwResult SubmitRequestWithValue(IBase* request, const nwSessionCallbacks* callbacks, uint32_t value) = 0;  // 9
  virtual fwResult GetProperty(const char* name, char* buffer, int32_t* size) = 0;            // 10
  virtual fwResult SetCallbacks(const nwSessionCallbacks* callbacks) = 0;                     // 11
  virtual fwResult Cancel() = 0;                                                              // 12
  virtual fwResult Abort(uint32_t mode) = 0;                                                  // 13
  virtual fwResult AnswerPrompt(uintptr_t answer) = 0;                                        // 14
  virtual fwResult SetSessionValue(int32_t value) = 0;                                        // 15
  virtual fwResult GetConnectionKind(int32_t* out) = 0;                                       // 16
  virtual fwResult SetConnectionKind(int32_t value) = 0;                                      // 17
  virtual fwResult GetProxy(char* buffer, int32_t* size, uint16_t* port) = 0;                 // 18
  // The port has 16 bits here, while IUrl::GetPort writes an int32_t. Passing that on unchecked
  // narrows it: -1 would arrive as 65535 and 65616 as 80.
  virtual fwResult SetProxy(const char* host, uint16_t port) = 0;                             // 19
  virtual fwResult SetProxyEntry(IBase* entry) = 0;                                           // 20
  // Takes IBase* and not IBase**, so no new object can come back through it: the caller makes the
  // entry first and passes it in. GetHeaders and GetAltProxyEntry have the same form.
  virtual fwResult GetProxyEntry(IBase* entry) = 0;                                           // 21
  virtual fwResult SetHeaders(IBase* headerList) = 0;                                         // 22
  virtual fwResult GetHeaders(IBase* headerList) = 0;                                         // 23
  virtual fwResult SetPartsFlag(uint8_t value) = 0;                                           // 24
  virtual fwResult GetPartsFlag(uint8_t* out) = 0;                                            // 25
  virtual fwResult SetAltProxy(const char* host, uint16_t port) = 0;                          // 26
  virtual fwResult GetAltProxy(char* buffer, int32_t* size, uint16_t* port) = 0;              // 27
  virtual fwResult SetAltProxyEntry(IBase* entry) = 0;                                        // 28
  virtual fwResult GetAltProxyEntry(IBase* entry) = 0;                                        // 29
  virtual fwResult RenderRequestText(IBase* request, char* buffer, int32_t* size) = 0;        // 30
};
