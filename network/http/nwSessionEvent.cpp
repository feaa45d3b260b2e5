// The protocol sessions' events (see nwSessionEvent.h).
#include "network/http/nwSessionEvent.h"

#include "framework/ids/fwResultCodes.h"

namespace {

// Each factory starts here and then fills the one payload member that belongs to its kind.
// Notice() picks the member to read by the kind alone, so the pairing of kind and member must
// agree in both places. If another payload struct grows larger than location, the clearing has to
// move to that one.
nwSessionEvent Of(nwSessionEventKind kind) {
  nwSessionEvent event;
  event.kind = kind;
  event.location = {};  // the largest struct: no word of the event is left unset
  return event;
}

// Only the address goes into the word, so what it points to must stay valid until the notice has
// been handled.
uintptr_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace

// For the kinds that carry nothing more: Bare(Connected) becomes a notice with that kind and three
// zero words.
nwSessionEvent nwSessionEvent::Bare(nwSessionEventKind kind) { return Of(kind); }

// The event keeps the pointer to the head and makes no copy of the text; the same holds for the
// text pointers in the other factories.
nwSessionEvent nwSessionEvent::Response(const char* head, int32_t status) {
  nwSessionEvent e = Of(nwSessionEventKind::Response);
  e.response = {head, status};
  return e;
}

// The struct is copied, but a text it points to is still the caller's.
nwSessionEvent nwSessionEvent::Location(const nwLocationEvent& location) {
  nwSessionEvent e = Of(nwSessionEventKind::Location);
  e.location = location;
  return e;
}

nwSessionEvent nwSessionEvent::CacheBody(const char* path, uint32_t length) {
  nwSessionEvent e = Of(nwSessionEventKind::CacheBody);
  e.body = {path, length};
  return e;
}

nwSessionEvent nwSessionEvent::Content(const char* type, uint32_t media, uint32_t charset) {
  nwSessionEvent e = Of(nwSessionEventKind::Content);
  e.content = {type, media, charset};
  return e;
}

nwSessionEvent nwSessionEvent::CacheInfo(uint32_t expiry, uint32_t date, uint32_t lastModified) {
  nwSessionEvent e = Of(nwSessionEventKind::CacheInfo);
  e.cacheInfo = {expiry, date, lastModified};
  return e;
}

// Takes the address of the shown count, not its value: the receiver of p1 has to read through the
// pointer, and the variable must still exist then.
nwSessionEvent nwSessionEvent::Progress(const int32_t* shown, int32_t received, int32_t expected) {
  nwSessionEvent e = Of(nwSessionEventKind::Progress);
  e.progress = {shown, received, expected};
  return e;
}

// Both numbers stay clear of p1: Sent(512, 2048) gives p1 = 0, p2 = 512 and p3 = 2048.
nwSessionEvent nwSessionEvent::Sent(uint32_t sent, uint32_t total) {
  nwSessionEvent e = Of(nwSessionEventKind::Sent);
  e.sent = {sent, total};
  return e;
}

nwSessionEvent nwSessionEvent::Decoded(int32_t length, int32_t lengthBefore) {
  nwSessionEvent e = Of(nwSessionEventKind::Decoded);
  e.decoded = {length, lengthBefore};
  return e;
}

nwSessionEvent nwSessionEvent::Refresh(const char* target, uint32_t delay) {
  nwSessionEvent e = Of(nwSessionEventKind::Refresh);
  e.refresh = {target, delay};
  return e;
}

nwSessionEvent nwSessionEvent::Retry(const char* file, int32_t used) {
  nwSessionEvent e = Of(nwSessionEventKind::Retry);
  e.retry = {file, used};
  return e;
}

nwSessionEvent nwSessionEvent::Error(int32_t state, int32_t detail) {
  nwSessionEvent e = Of(nwSessionEventKind::Error);
  e.error = {state, detail};
  return e;
}

// The kind must be AskPlain, AskSecure, ApplicationId or PartStored, since for those kinds
// Notice() reads the text member.
nwSessionEvent nwSessionEvent::Text(nwSessionEventKind kind, const char* text) {
  nwSessionEvent e = Of(kind);
  e.text = {text};
  return e;
}

nwSessionEvent nwSessionEvent::Group(uint32_t groupId) {
  nwSessionEvent e = Of(nwSessionEventKind::Group);
  e.group = {groupId};
  return e;
}

// The kind must be RootDone or PartDone, the two for which Notice() reads the part member.
nwSessionEvent nwSessionEvent::StoredPart(nwSessionEventKind kind, const char* key, uint32_t groupId) {
  nwSessionEvent e = Of(kind);
  e.part = {key, groupId};
  return e;
}

nwSessionEvent nwSessionEvent::UploadTotals(int32_t count, int32_t total) {
  nwSessionEvent e = Of(nwSessionEventKind::UploadTotals);
  e.uploadTotals = {count, total};
  return e;
}

// The kind must be UploadFile or FileProgress, the two for which Notice() reads the file member.
nwSessionEvent nwSessionEvent::File(nwSessionEventKind kind, const char* path, uint32_t amount) {
  nwSessionEvent e = Of(kind);
  e.file = {path, amount};
  return e;
}

nwSessionEvent nwSessionEvent::Certificate(const void* record) {
  nwSessionEvent e = Of(nwSessionEventKind::Certificate);
  e.certificate = {record};
  return e;
}

nwSessionEvent nwSessionEvent::Credentials(const nwCredentialsReport* report) {
  nwSessionEvent e = Of(nwSessionEventKind::Credentials);
  e.credentials = {report};
  return e;
}

nwSessionEvent nwSessionEvent::Disposition(const char* parameter, const char* type) {
  nwSessionEvent e = Of(nwSessionEventKind::Disposition);
  e.disposition = {parameter, type};
  return e;
}

// Flattens the typed event into the kind's number and three words, the shape an untyped callback
// can take. Pointers mostly travel in p1 and numbers in p2 and p3; a word the kind does not use
// stays 0. The last field starts as FW_FAIL, so it reads as a failure until something overwrites
// it. The enumerator's value itself goes out, so renumbering the kinds changes what receivers see.
nwNoticeEvent nwSessionEvent::Notice() const {
  nwNoticeEvent n = {static_cast<uint32_t>(kind), 0, 0, 0, FW_FAIL};
  // There is no default case, so a compiler that checks switches over enums can report a new kind
  // that is not handled here.
  switch (kind) {
    case nwSessionEventKind::Response:
      n.p1 = Word(response.head);
      // A negative number is widened with its sign: -1 becomes a word with all bits set, and a
      // cast back to int32_t gives -1 again.
      n.p2 = uintptr_t(response.status);
      break;
    case nwSessionEventKind::Location:
      n.p1 = Word(location.location);
      n.p2 = uintptr_t(location.status);
      n.p3 = uintptr_t(location.cacheMode);
      break;
    case nwSessionEventKind::CacheBody:
      n.p1 = Word(body.path);
      n.p2 = uintptr_t(body.length);
      break;
    case nwSessionEventKind::Content:
      n.p1 = Word(content.type);
      n.p2 = uintptr_t(content.media);
      n.p3 = uintptr_t(content.charset);
      break;
    case nwSessionEventKind::CacheInfo:
      n.p1 = uintptr_t(cacheInfo.expiry);
      n.p2 = uintptr_t(cacheInfo.date);
      n.p3 = uintptr_t(cacheInfo.lastModified);
      break;
    case nwSessionEventKind::Progress:
      n.p1 = Word(progress.shown);
      n.p2 = uintptr_t(progress.received);
      n.p3 = uintptr_t(progress.expected);
      break;
    case nwSessionEventKind::Sent:
      n.p2 = uintptr_t(sent.sent);
      n.p3 = uintptr_t(sent.total);
      break;
    case nwSessionEventKind::Decoded:
      n.p2 = uintptr_t(decoded.length);
      n.p3 = uintptr_t(decoded.lengthBefore);
      break;
    case nwSessionEventKind::Refresh:
      n.p1 = Word(refresh.target);
      n.p2 = uintptr_t(refresh.delay);
      break;
    case nwSessionEventKind::Retry:
      n.p1 = Word(retry.file);
      n.p2 = uintptr_t(retry.used);
      break;
    case nwSessionEventKind::Error:
      n.p2 = uintptr_t(error.state);
      n.p3 = uintptr_t(error.detail);
      break;
    case nwSessionEventKind::AskPlain:
    case nwSessionEventKind::AskSecure:
    case nwSessionEventKind::ApplicationId:
    case nwSessionEventKind::PartStored:
      n.p1 = Word(text.text);
      break;
    case nwSessionEventKind::Group:
      n.p2 = uintptr_t(group.groupId);
      break;
    case nwSessionEventKind::RootDone:
    case nwSessionEventKind::PartDone:
      n.p1 = Word(part.key);
      n.p2 = uintptr_t(part.groupId);
      break;
    case nwSessionEventKind::UploadTotals:
      n.p2 = uintptr_t(uploadTotals.count);
      n.p3 = uintptr_t(uploadTotals.total);
      break;
    case nwSessionEventKind::UploadFile:
    case nwSessionEventKind::FileProgress:
      n.p1 = Word(file.path);
      n.p2 = uintptr_t(file.amount);
      break;
    case nwSessionEventKind::Certificate:
      n.p1 = Word(certificate.record);
      break;
    case nwSessionEventKind::Credentials:
      n.p1 = Word(credentials.report);
      break;
    case nwSessionEventKind::Disposition:
      n.p1 = Word(disposition.parameter);
      // The one case where p2 holds an address and not a number.
      n.p2 = Word(disposition.type);
      break;
    // These kinds carry no payload. They are listed so that leaving the words at 0 is a stated
    // choice for each of them.
    case nwSessionEventKind::Cached:
    case nwSessionEventKind::Lookup:
    case nwSessionEventKind::ConnectPending:
    case nwSessionEventKind::Connected:
    case nwSessionEventKind::RequestSent:
    case nwSessionEventKind::Over:
    case nwSessionEventKind::EntryHeldData:
    case nwSessionEventKind::ResetContent:
    case nwSessionEventKind::Connecting:
    case nwSessionEventKind::Announce:
    case nwSessionEventKind::Part:
      break;
  }
  return n;
}
