// Content-type handler sessions and their per-session list. Runs on the UI
// thread; no locks.
#include "network/http/nwMimeSessions.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/nwHttpSession.h"
#include "network/http/text/nwMediaTypeClassifier.h"
#include "network/http/transport/nwScheduler.h"
#include "network/http/url/nwUrl.h"
#include "storage/stStorage.h"

namespace {

bool Refused(fwResult r) { return fw_Failed(r); }

// The composed text of a URL as an own copy (fw_Free), or null; the use
// that composing counted is given back.
char* CopyUrlText(nwUrl* url) {
  nwUrlData* record = url ? url->Record() : nullptr;
  if (!record || record->invalid) return nullptr;
  nwUrlData::Compose(record);
  char* copy = record->composed && record->composed[0] ? fw_StrCopy(record->composed) : nullptr;
  if (record->composed) record->CountDownUse();
  return copy;
}

}  // namespace

// ------------------------------------------------------------ the session

nwMimeSession::~nwMimeSession() {
  // Names still listed are only freed here; deleting them from the storage is Close's work. That
  // is why Remove and the list's destructor call Close before they delete a session.
  FreeNames();
  if (handler_) handler_->Release();
  handler_ = nullptr;
}

void nwMimeSession::SetHandler(IMimeHandler* handler) {
  // The new reference is taken before the old one is dropped, so setting the handler that is
  // already held cannot bring its count to zero in between.
  if (handler) handler->AddRef();
  if (handler_) handler_->Release();
  handler_ = handler;
}

void nwMimeSession::FreeNames() {
  fw_Free(firstName_);
  firstName_ = nullptr;
  while (names_.GetCount()) fw_Free(reinterpret_cast<char*>(names_.RemoveAt(int32_t(names_.GetCount()) - 1)));
}

void nwMimeSession::AddName(const char* name) {
  if (!name) return;
  // This comes before the duplicate test, so a name already listed can still become the main name:
  // with "a" listed and then MarkFirst, AddName("a") sets firstName_ and leaves the list as it
  // was.
  if (firstFlag_ && !firstName_) firstName_ = fw_StrCopy(name);
  for (uint32_t i = 0; i < names_.GetCount(); ++i)
    if (std::strcmp(NameAt(int32_t(i)), name) == 0) return;
  char* copy = fw_StrCopy(name);
  if (copy && !names_.AddTail(reinterpret_cast<fwWord>(copy))) fw_Free(copy);
}

fwResult nwMimeSession::Introduce(IMimeHandler* h, const char* url) {
  // The names are copied first: a completion inside the sequence frees
  // the session's own.
  const uint32_t count = names_.GetCount();
  // One slot more than needed keeps the size above zero for a session without names, which Write
  // can introduce with just its URL. Zeroed slots let the cleanup run over entries that were not
  // filled.
  char** names = static_cast<char**>(fw_AllocZero(sizeof(char*) * (count + 1)));
  char* first = firstName_ ? fw_StrCopy(firstName_) : nullptr;
  char* url_copy = url ? fw_StrCopy(url) : nullptr;
  fwResult r = FW_OK;
  bool ok = names != nullptr;
  for (uint32_t i = 0; ok && i < count; ++i) ok = (names[i] = fw_StrCopy(NameAt(int32_t(i)))) != nullptr;
  if (!ok) r = FW_FAIL;
  if (ok && first) {
    r = h->SetMainName(first);
    for (uint32_t i = 0; !Refused(r) && i < count; ++i)
      if (std::strcmp(names[i], first) == 0) r = h->SetMainName(first);
  }
  if (ok && !Refused(r)) {
    bool haveFirst = first != nullptr;
    for (uint32_t i = 0; !Refused(r) && i < count; ++i) {
      // Without a main name the first listed name takes that role: names a and b give
      // SetMainName(a), AddName(b), then SetUrl. With main name b, b is skipped here because it
      // was handed over above, and a goes through AddName.
      if (haveFirst) {
        if (std::strcmp(names[i], first ? first : "") == 0) continue;
        r = h->AddName(names[i]);
      } else {
        r = h->SetMainName(names[i]);
        haveFirst = true;
        first = fw_StrCopy(names[i]);
        if (!first) r = FW_FAIL;
      }
    }
  }
  if (ok && !Refused(r)) r = h->SetUrl(url_copy);
  if (names)
    for (uint32_t i = 0; i < count; ++i) fw_Free(names[i]);
  fw_Free(names);
  fw_Free(first);
  fw_Free(url_copy);
  return r;
}

fwResult nwMimeSession::Start(const char* url, int32_t registerOnly) {
  if (!handler_) return FW_FAIL;
  // The handler may end this session from any of its calls: it is kept
  // alive for the sequence, and the sequence stops when that happens.
  IMimeHandler* h = handler_;
  h->AddRef();
  fwResult r = FW_OK;
  if (names_.GetCount() == 0) {
    // A session without names gets just the URL and Start: no callback is registered and
    // registerOnly is not looked at.
    if (!introduced_) h->SetUrl(url);
    r = h->Start();
    h->Release();
    return r;
  }
  r = h->RegisterCallback(&nwMimeSession::OnDone, this);
  if (registerOnly) {
    h->Release();
    return r;
  }
  if (!introduced_) {
    // Marked before the calls: a completion inside them deletes this session.
    introduced_ = 1;
    namesGiven_ = names_.GetCount();
    r = Introduce(h, url);
  } else {
    // Names registered after the bytes began follow as further names
    // (copied first: a completion inside the calls deletes this session).
    const uint32_t from = namesGiven_, count = names_.GetCount();
    // Moved on before any call, so a later Start begins after these names. If the first write gave
    // 2 names and 3 came since, from is 2 and count 5, and entries 2 to 4 are copied.
    namesGiven_ = count;
    fwList later;
    for (uint32_t i = from; i < count; ++i) {
      char* name = fw_StrCopy(NameAt(int32_t(i)));
      if (!name || !later.AddTail(reinterpret_cast<fwWord>(name))) {
        fw_Free(name);
        r = FW_FAIL;
      }
    }
    // After one failed copy none of the later names is given and Start is not called, but the loop
    // still runs to the end to free the copies. Only locals are used from here on, because the
    // session may already be gone.
    for (uint32_t i = 0; i < later.GetCount(); ++i) {
      char* name = reinterpret_cast<char*>(later.GetAt(int32_t(i)));
      if (!Refused(r)) r = h->AddName(name);
      fw_Free(name);
    }
  }
  if (!Refused(r)) r = h->Start();
  h->Release();
  return r;
}

int32_t nwMimeSession::Write(const uint8_t* data, int32_t length, const char* url) {
  if (!handler_) return 0;
  IMimeHandler* h = handler_;
  // A completion reported from inside Write deletes this session; the
  // handler lives on for the call.
  h->AddRef();
  // The callback and the names are handled by the first write alone. If it comes without a URL,
  // introduced_ stays as it is and names not yet given are left for Start.
  if (!started_) {
    h->RegisterCallback(&nwMimeSession::OnDone, this);
    started_ = 1;
    if (url && !introduced_) {
      introduced_ = 1;
      namesGiven_ = names_.GetCount();
      if (Refused(Introduce(h, url))) {
        h->Release();
        return 0;
      }
    }
  }
  const int32_t r = h->Write(data, length);
  h->Release();
  return r;
}

void nwMimeSession::OnDone(int32_t done, uintptr_t, void* context) {
  auto* session = static_cast<nwMimeSession*>(context);
  // A report with done 0 leaves the session running. Otherwise Remove deletes it, so the plug-in's
  // context pointer is dead once this returns.
  if (!done || !session || !session->owner_) return;
  session->owner_->Remove(session);
}

void nwMimeSession::Close() {
  if (owner_ && owner_->Session()) owner_->Session()->Finish(1);
  fw_Free(firstName_);
  // The main name is a second copy of a listed name, so it is just freed; the list below takes
  // care of the storage entry.
  firstName_ = nullptr;
  IStorage* storage = nullptr;
  if (nwScheduler* scheduler = owner_ ? owner_->Services().Scheduler() : nullptr) scheduler->GetStorage(&storage);
  while (names_.GetCount()) {
    char* name = reinterpret_cast<char*>(names_.RemoveAt(int32_t(names_.GetCount()) - 1));
    if (storage && name) storage->Delete(name, 0);
    fw_Free(name);
  }
  if (storage) storage->Release();
  if (handler_) handler_->Release();
  handler_ = nullptr;
}

// --------------------------------------------------------------- the list

nwMimeSessionList::~nwMimeSessionList() {
  // The owning session is going away with its list: it is told nothing.
  session_ = nullptr;
  while (records_.GetCount()) {
    auto* record = reinterpret_cast<Record*>(records_.RemoveAt(0));
    if (!record) continue;
    // Only a session that still names this list as its owner is closed and deleted; for any other,
    // just the record is freed.
    if (record->session && record->session->Owner() == this) {
      record->session->Close();
      delete record->session;
    }
    fw_Free(record->url);
    fw_Free(record);
  }
}

nwMimeSessionList::Record* nwMimeSessionList::RecordOf(const char* url) {
  if (!url) return nullptr;
  for (uint32_t i = 0; i < records_.GetCount(); ++i) {
    auto* record = reinterpret_cast<Record*>(records_.GetAt(int32_t(i)));
    if (record && record->url && std::strcmp(record->url, url) == 0) return record;
  }
  return nullptr;
}

nwMimeSession* nwMimeSessionList::FindByUrl(const char* url) {
  Record* record = RecordOf(url);
  return record ? record->session : nullptr;
}

nwMimeSession* nwMimeSessionList::FindByRequest(nwUrl* request) {
  char* text = CopyUrlText(request);
  nwMimeSession* session = FindByUrl(text);
  fw_Free(text);
  return session;
}

int32_t nwMimeSessionList::Open(nwUrl* request, const char* contentType) {
  if (FindByRequest(request)) return 1;
  const fwClassId id = nw_FindMimePlugin(contentType);
  if (!id) return 0;
  auto* session = new (std::nothrow) nwMimeSession(this);
  auto* record = static_cast<Record*>(fw_AllocZero(sizeof(Record)));
  fwRef object;
  char* text = nullptr;
  // The URL text doubles as the success flag: it is set only after both allocations and the
  // plug-in's creation worked, so one null test below covers all of these failures.
  if (session && record && fw_CreateInstance(&object, id) && object) {
    text = CopyUrlText(request);
  }
  if (!text) {
    delete session;
    fw_Free(record);
    return 0;
  }
  auto* handler = object.As<IMimeHandler>();
  session->SetHandler(handler);
  record->session = session;
  record->url = text;
  // An uncounted copy of the pointer: the session holds the reference, so freeing a record
  // releases no handler.
  record->handler = handler;
  if (!records_.AddTail(reinterpret_cast<fwWord>(record))) {
    delete session;
    fw_Free(text);
    fw_Free(record);
    return 0;
  }
  return 1;
}

void nwMimeSessionList::AddName(const char* url, const char* name) {
  if (nwMimeSession* session = FindByUrl(url)) session->AddName(name);
}

void nwMimeSessionList::Remove(nwMimeSession* session) {
  if (!session) return;
  Record* found = nullptr;
  for (uint32_t i = 0; i < records_.GetCount(); ++i) {
    auto* record = reinterpret_cast<Record*>(records_.GetAt(int32_t(i)));
    if (record && record->session == session) {
      found = record;
      // The record leaves the list before Close, because Close calls into the HTTP session and a
      // lookup from there must not find a session about to be deleted. A session without a record
      // is still closed and deleted.
      records_.RemoveAt(int32_t(i));
      break;
    }
  }
  session->Close();
  delete session;
  if (found) {
    fw_Free(found->url);
    fw_Free(found);
  }
}

