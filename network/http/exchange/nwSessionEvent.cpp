// The protocol sessions' events (see nwSessionEvent.h).
#include "network/http/exchange/nwSessionEvent.h"

#include "framework/ids/fwResultCodes.h"

namespace {

// Starts each event made here. Clearing the union matters for bare kinds too, since events are
// copied whole and a bare kind has no struct written afterwards.
nwSessionEvent Of(nwSessionEventKind kind) {
  nwSessionEvent event;
  event.kind = kind;
  event.location = {};  // the largest struct: no word of the event is left unset
  return event;
}

// An event of the kind carrying the struct in the member.
template <typename T>
nwSessionEvent With(nwSessionEventKind kind, T nwSessionEvent::*member, const T& value) {
  // T is deduced from both the member and the value, so a struct that does not fit the member
  // fails to compile. Nothing ties the kind to the member, though: each caller must pass the pair
  // that the switch in Notice reads back.
  nwSessionEvent event = Of(kind);
  event.*member = value;
  return event;
}

// Turns an address into a callback word. Taking const void* lets one helper serve texts, counters
// and records, even a report type that is only declared here. The word owns nothing, so it is good
// only as long as the object it points to.
uintptr_t Word(const void* pointer) { return reinterpret_cast<uintptr_t>(pointer); }

}  // namespace

nwSessionEvent nwSessionEvent::Bare(nwSessionEventKind kind) { return Of(kind); }

nwSessionEvent nwSessionEvent::Response(const char* head, int32_t status) {
  return With(nwSessionEventKind::Response, &nwSessionEvent::response, nwResponseEvent{head, status});
}

// The struct is copied, but its location and fragment texts are not; they must outlive the report.
nwSessionEvent nwSessionEvent::Location(const nwLocationEvent& location) {
  return With(nwSessionEventKind::Location, &nwSessionEvent::location, location);
}

nwSessionEvent nwSessionEvent::CacheBody(const char* path, uint32_t length) {
  return With(nwSessionEventKind::CacheBody, &nwSessionEvent::body, nwBodyEvent{path, length});
}

nwSessionEvent nwSessionEvent::Content(const char* type, uint32_t media, uint32_t charset) {
  return With(nwSessionEventKind::Content, &nwSessionEvent::content, nwContentEvent{type, media, charset});
}

nwSessionEvent nwSessionEvent::CacheInfo(uint32_t expiry, uint32_t date, uint32_t lastModified) {
  return With(nwSessionEventKind::CacheInfo, &nwSessionEvent::cacheInfo, nwCacheInfoEvent{expiry, date, lastModified});
}

// The address of the shown count is kept, not its value, so a reader sees what the counter holds
// at the time of the callback.
nwSessionEvent nwSessionEvent::Progress(const int32_t* shown, int32_t received, int32_t expected) {
  return With(nwSessionEventKind::Progress, &nwSessionEvent::progress, nwProgressEvent{shown, received, expected});
}

nwSessionEvent nwSessionEvent::Sent(uint32_t sent, uint32_t total) {
  return With(nwSessionEventKind::Sent, &nwSessionEvent::sent, nwSentEvent{sent, total});
}

nwSessionEvent nwSessionEvent::Decoded(int32_t length, int32_t lengthBefore) {
  return With(nwSessionEventKind::Decoded, &nwSessionEvent::decoded, nwDecodedEvent{length, lengthBefore});
}

nwSessionEvent nwSessionEvent::Refresh(const char* target, uint32_t delay) {
  return With(nwSessionEventKind::Refresh, &nwSessionEvent::refresh, nwRefreshEvent{target, delay});
}

nwSessionEvent nwSessionEvent::Retry(const char* file, int32_t used) {
  return With(nwSessionEventKind::Retry, &nwSessionEvent::retry, nwRetryEvent{file, used});
}

nwSessionEvent nwSessionEvent::Error(int32_t state, int32_t detail) {
  return With(nwSessionEventKind::Error, &nwSessionEvent::error, nwErrorEvent{state, detail});
}

// The kind must be one of the four that share the text case in Notice. With Error, for example,
// Notice would read the pointer's bytes as a state and a detail.
nwSessionEvent nwSessionEvent::Text(nwSessionEventKind kind, const char* text) {
  return With(kind, &nwSessionEvent::text, nwTextEvent{text});
}

nwSessionEvent nwSessionEvent::Group(uint32_t groupId) {
  return With(nwSessionEventKind::Group, &nwSessionEvent::group, nwGroupEvent{groupId});
}

// Both accepted kinds use the same struct and the same words; only the code tells the root from
// another part.
nwSessionEvent nwSessionEvent::StoredPart(nwSessionEventKind kind, const char* key, uint32_t groupId) {
  return With(kind, &nwSessionEvent::part, nwStoredPartEvent{key, groupId});
}

nwSessionEvent nwSessionEvent::UploadTotals(int32_t count, int32_t total) {
  return With(nwSessionEventKind::UploadTotals, &nwSessionEvent::uploadTotals, nwUploadTotalsEvent{count, total});
}

// The amount is a size for UploadFile and a running byte count for FileProgress, so a reader has
// to check the code before using it.
nwSessionEvent nwSessionEvent::File(nwSessionEventKind kind, const char* path, uint32_t amount) {
  return With(kind, &nwSessionEvent::file, nwFileEvent{path, amount});
}

nwSessionEvent nwSessionEvent::Certificate(const void* record) {
  return With(nwSessionEventKind::Certificate, &nwSessionEvent::certificate, nwCertificateEvent{record});
}

nwSessionEvent nwSessionEvent::Credentials(const nwCredentialsReport* report) {
  return With(nwSessionEventKind::Credentials, &nwSessionEvent::credentials, nwCredentialsEvent{report});
}

nwSessionEvent nwSessionEvent::Disposition(const char* parameter, const char* type) {
  return With(nwSessionEventKind::Disposition, &nwSessionEvent::disposition, nwDispositionEvent{parameter, type});
}

// Flattens the event into a code and three words. The kind alone decides which union member is
// read, so a new kind needs its case here to match the member its maker fills.
nwNoticeEvent nwSessionEvent::Notice() const {
  // Words that a case does not set stay 0, and the answer stays a failure until a callback
  // replaces it.
  nwNoticeEvent n = {static_cast<uint32_t>(kind), 0, 0, 0, FW_FAIL};
  switch (kind) {
    case nwSessionEventKind::Response:
      n.p1 = Word(response.head);
      n.p2 = uintptr_t(response.status);
      break;
    case nwSessionEventKind::Location:
      n.p1 = Word(location.location);
      n.p2 = uintptr_t(location.status);
      // The fragment and the mark have no word, so a callback cannot see them in the notice.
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
      // A signed value is sign-extended: -1 becomes a word with all bits set, not 4294967295 on a
      // 64-bit build. Converting it back to int32_t gives -1 again.
      n.p3 = uintptr_t(progress.expected);
      break;
    case nwSessionEventKind::Sent:
      // The first word is left at 0 and the numbers start in the second. Sent(512, 2048) gives
      // code 13 with the words 0, 512, 2048.
      n.p2 = uintptr_t(sent.sent);
      n.p3 = uintptr_t(sent.total);
      break;
    case nwSessionEventKind::Decoded:
      n.p2 = uintptr_t(decoded.length);
      // Decoded(500, -1) gives 0, 500 and an all-ones word, so the reader must convert the third
      // word to a signed 32-bit value before testing for -1.
      n.p3 = uintptr_t(decoded.lengthBefore);
      break;
    case nwSessionEventKind::Refresh:
      n.p1 = Word(refresh.target);
      n.p2 = uintptr_t(refresh.delay);
      break;
    case nwSessionEventKind::Retry:
      n.p1 = Word(retry.file);
      // The count stays in the second word even when there is no file.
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
      // Here the second word is an address as well, unlike the other cases, where it is a number
      // or 0.
      n.p2 = Word(disposition.type);
      break;
    // These kinds are listed instead of using a default, so a compiler that checks enum switches
    // can point out a kind added without a case. Their notice is the code with three zero words.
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
