// The plug-in session adapters (see nwPluginSession.h). Runs on the UI
// thread; no locks.
#include "network/http/plugin/nwPluginSession.h"

#include <cstring>
#include <new>

#include "framework/ids/fwResultCodes.h"
#include "network/http/plugin/nwChainedSession.h"
#include "network/http/plugin/nwProtocolFactory.h"

namespace {

// Transaction operation k+2 (nwPluginTransactionOperation) with the words
// of the tables.
fwResult CallTransaction(nwTransactionBase* t, int k, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  // Turns the table's words back into typed arguments. Methods without a result answer NW_OK, so
  // the plug-in gets a value from every entry.
  switch (k) {
    case NW_PLUGIN_TOP_SET_SESSION: t->SetSession(reinterpret_cast<nwProtocolSession*>(a), b); return NW_OK;
    case NW_PLUGIN_TOP_GET_CONTENT_TYPE: return t->GetContentType(reinterpret_cast<char*>(a), int32_t(b));
    case NW_PLUGIN_TOP_GET_POST_DATA:
      // The number GetPostData returns is passed through as the result word, so the plug-in must
      // not read it as a plain success code.
      return fwResult(t->GetPostData(reinterpret_cast<void*>(a), reinterpret_cast<int32_t*>(b)));
    case NW_PLUGIN_TOP_GET_URL_TEXT: return t->GetUrlText(reinterpret_cast<char*>(a), int32_t(b));
    case NW_PLUGIN_TOP_DELIVER_DATA: return t->DeliverData(int32_t(a), reinterpret_cast<uint8_t*>(b));
    case NW_PLUGIN_TOP_DROPPED: t->OnDropped(); return NW_OK;
    case NW_PLUGIN_TOP_SET_SESSION_WORD: return t->SetSessionWord(a, uint32_t(b));
    case NW_PLUGIN_TOP_GET_CACHE_INFO:
      return t->GetCacheInfo(reinterpret_cast<uint32_t*>(a), reinterpret_cast<uint32_t*>(b),
                             reinterpret_cast<char*>(c), int32_t(d));
    case NW_PLUGIN_TOP_REPORT_CONNECTION_WORD: return t->ReportConnectionWord();
    case NW_PLUGIN_TOP_NOTIFY: return t->Notify(uint32_t(a), b, c, d);
    case NW_PLUGIN_TOP_COMPLETE: t->Complete(); return NW_OK;
    case NW_PLUGIN_TOP_GET_BODY_FILE_NAME:
      return t->GetBodyFileName(reinterpret_cast<char*>(a), reinterpret_cast<int32_t*>(b));
    case NW_PLUGIN_TOP_GET_PART_CHAIN:
    default: return fwResult(t->GetPartChain());
  }
}

}  // namespace

// =========================================================== plug-in adapter

nwProtocolPluginAdapter::nwProtocolPluginAdapter(INetProtocolPlugin* plugin, uint32_t bit)
    : nwPluginHold(plugin), m_bit(bit) {
  std::memset(&m_transport, 0, sizeof m_transport);
}

// Same two steps as the layer adapter: transport table first, then the link with the notify table.
// After a failure the plug-in keeps neither table, and the hold gives the reference back.
nwProtocolPluginAdapter* nwProtocolPluginAdapter::Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin,
                                                         uint32_t bit, nwProtocolSession* lower) {
  if (!plugin) return nullptr;
  auto* adapter = new (std::nothrow) nwProtocolPluginAdapter(plugin, bit);
  if (!adapter) return nullptr;
  nwTransportCallbacks& t = adapter->m_transport;
  t.version = NW_PLUGIN_TABLE_VERSION;
  // The position must equal the template argument, which Transport receives as the operation
  // number: the function at position 4 arrives there as k = 4. The session variant has 13
  // transaction operations, 0 to 12.
  t.session.group1[0] = &TransportFn<0>;
  t.session.group1[1] = &TransportFn<1>;
  t.session.group1[2] = &TransportFn<2>;
  t.session.group1[3] = &TransportFn<3>;
  t.session.group1[4] = &TransportFn<4>;
  t.session.group1[5] = &TransportFn<5>;
  t.session.group1[6] = &TransportFn<6>;
  t.session.group1[7] = &TransportFn<7>;
  t.session.group1[8] = &TransportFn<8>;
  t.session.group1[9] = &TransportFn<9>;
  t.session.group1[10] = &TransportFn<10>;
  t.session.group1[11] = &TransportFn<11>;
  t.session.group1[12] = &TransportFn<12>;
  // Transport casts this word back to nwProtocolPluginAdapter, so it must come from the adapter
  // pointer itself and not from one of its bases.
  t.session.context1 = reinterpret_cast<uintptr_t>(adapter);
  if (!adapter->Bind(&t, true, true)) {
    delete adapter;
    return nullptr;
  }
  uintptr_t held = 0;
  // The plug-in reaches the session below by its own way. The held context is not kept, m_link
  // stays null, and LowerSession then answers null.
  if (adapter->HeldNotifyContext(true, &held)) return adapter;  // no link
  adapter->m_link = nwSessionPluginAdapter::Create(factory, plugin, bit, lower);
  if (!adapter->m_link) {
    // This adapter's Bind succeeded, so its table must be withdrawn here before the adapter is
    // deleted. The failed link has already cleaned up after itself.
    plugin->SetTransportTable(nullptr);
    delete adapter;
    return nullptr;
  }
  return adapter;
}

nwProtocolSession* nwProtocolPluginAdapter::Make(nwProtocolFactory* factory, INetProtocolPlugin* plugin, uint32_t bit,
                                                 nwProtocolLayer* lower) {
  // An existing layer cannot stand beneath a session: only a session can.
  auto* session = lower ? dynamic_cast<nwProtocolSession*>(lower) : nullptr;
  // A null `lower` passes, and the link then asks the factory for a session. A layer that is no
  // session is refused before the plug-in has received any table.
  if (lower && !session) return nullptr;
  return Create(factory, plugin, bit, session);
}

nwProtocolSession* nwProtocolPluginAdapter::LowerSession() const { return m_link ? m_link->LowerSession() : nullptr; }

// The way down from the transaction: group 2 of the plug-in with that group's context. Calls that
// come up from the session below go through the link's Run and group 1.
fwResult nwProtocolPluginAdapter::Run(int entry, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  nwPluginFn fn = m_functions.session.group2[entry];
  return fn ? fn(m_functions.session.context2, a, b, c, d) : NW_FAIL;
}

fwResult nwProtocolPluginAdapter::Restart(const char* url, uintptr_t argument) {
  // The third word is the adapter itself, as in Abort and SetCredentials; Start passes 0 there.
  return Run(NW_PLUGIN_SOP_RESTART, reinterpret_cast<uintptr_t>(url), argument, reinterpret_cast<uintptr_t>(this));
}

fwResult nwProtocolPluginAdapter::Start(const char* url, nwTransactionBase* transaction) {
  // Stored before the plug-in runs, because it may call the transaction table while it is still
  // starting, and those calls would otherwise find no transaction.
  m_transaction = transaction;
  return Run(NW_PLUGIN_SOP_START, reinterpret_cast<uintptr_t>(url), TransportFunctions(), 0);
}

fwResult nwProtocolPluginAdapter::Abort() {
  return Run(NW_PLUGIN_SOP_ABORT, 0, 0, reinterpret_cast<uintptr_t>(this));
}

fwResult nwProtocolPluginAdapter::SetCredentials(const char* user, const char* password) {
  return Run(NW_PLUGIN_SOP_SET_CREDENTIALS, reinterpret_cast<uintptr_t>(user), reinterpret_cast<uintptr_t>(password),
             reinterpret_cast<uintptr_t>(this));
}

void nwProtocolPluginAdapter::SetTransaction(nwTransactionBase* transaction) {
  // A null transaction detaches the adapter: later calls from the plug-in then get NW_FAIL, or 0
  // where a count or an address is expected.
  m_transaction = transaction;
  // The words stand in another order than in Start: the transport functions come first here and
  // the adapter second, whereas Start sends the URL first and the transport functions second.
  Run(NW_PLUGIN_SOP_SET_TRANSACTION, TransportFunctions(), reinterpret_cast<uintptr_t>(this), 0);
}

// The transaction table: forwarded to the transaction.
void nwProtocolPluginAdapter::SetSession(nwProtocolSession* session, uintptr_t arg) {
  // The link hides the session beneath it (0): the transaction's session
  // stays this adapter. Handing it 0 would detach the adapter, and nothing
  // of the exchange would reach the transaction any more.
  if (m_transaction) m_transaction->SetSession(session ? session : this, arg);
}
fwResult nwProtocolPluginAdapter::GetContentType(char* buffer, int32_t size) {
  return m_transaction ? m_transaction->GetContentType(buffer, size) : NW_FAIL;
}
int32_t nwProtocolPluginAdapter::GetPostData(void* buffer, int32_t* length) {
  // Without a transaction the answer is 0, meaning no data, because the result is a number and not
  // a success code. GetPartChain does the same.
  return m_transaction ? m_transaction->GetPostData(buffer, length) : 0;
}
fwResult nwProtocolPluginAdapter::GetUrlText(char* buffer, int32_t size) {
  return m_transaction ? m_transaction->GetUrlText(buffer, size) : NW_FAIL;
}
fwResult nwProtocolPluginAdapter::DeliverData(int32_t length, uint8_t* bytes) {
  return m_transaction ? m_transaction->DeliverData(length, bytes) : NW_FAIL;
}
void nwProtocolPluginAdapter::OnDropped() {
  // The pointer is taken out of the member before the call, so that anything the transaction does
  // to this adapter meanwhile finds it already detached. The adapter deletes itself last and must
  // not be used after this returns.
  nwTransactionBase* t = m_transaction;
  m_transaction = nullptr;
  if (t) t->OnDropped();
  delete this;
}
fwResult nwProtocolPluginAdapter::SetSessionWord(uintptr_t arg, uint32_t word) {
  return m_transaction ? m_transaction->SetSessionWord(arg, word) : NW_FAIL;
}
fwResult nwProtocolPluginAdapter::GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) {
  return m_transaction ? m_transaction->GetCacheInfo(cacheMode, groupId, buffer, size) : NW_FAIL;
}
fwResult nwProtocolPluginAdapter::ReportConnectionWord() {
  return m_transaction ? m_transaction->ReportConnectionWord() : NW_FAIL;
}
fwResult nwProtocolPluginAdapter::Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  return m_transaction ? m_transaction->Notify(code, p1, p2, p3) : NW_FAIL;
}
void nwProtocolPluginAdapter::Complete() {
  // Unlike in OnDropped, the member stays set during the call, so the transaction can still be
  // reached through the adapter while it finishes. The delete has to come last, because the
  // transaction may call SetTransaction on this adapter on its way out.
  nwTransactionBase* t = m_transaction;
  if (t) t->Complete();  // the transaction goes; it lets go of its session first
  delete this;
}
fwResult nwProtocolPluginAdapter::GetBodyFileName(char* buffer, int32_t* length) {
  return m_transaction ? m_transaction->GetBodyFileName(buffer, length) : NW_FAIL;
}
uintptr_t nwProtocolPluginAdapter::GetPartChain() { return m_transaction ? m_transaction->GetPartChain() : 0; }
fwResult nwProtocolPluginAdapter::GetPutData(uint8_t*, int32_t* length) {
  // The transaction table has no entry for put data, so the transaction is not asked. Success with
  // length 0 tells the caller there is nothing to put; `length` itself may be null.
  if (length) *length = 0;
  return FW_OK;
}
fwResult nwProtocolPluginAdapter::GetPutFileName(char*, int32_t* length) {
  if (length) *length = 0;
  return FW_OK;
}

fwResult nwProtocolPluginAdapter::Transport(int k, uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c,
                                            uintptr_t d) {
  // A call without a context has no adapter to go to and is answered before the cast.
  if (!context) return NW_PLUGIN_NO_CONTEXT;
  // The call below goes to the adapter and not straight to m_transaction, so that its null checks,
  // the replacement of a null session in SetSession and the self-deletion in OnDropped and
  // Complete all take effect.
  auto* adapter = reinterpret_cast<nwProtocolPluginAdapter*>(context);
  // Complete reaches the transaction with 0 as its first word.
  if (k == NW_PLUGIN_TOP_COMPLETE) a = 0;
  // Every result goes back to the plug-in: the getters' answers carry
  // lengths and the part chain's address, not only success.
  return CallTransaction(adapter, k, a, b, c, d);
}

// ============================================================== the link

nwSessionPluginAdapter::nwSessionPluginAdapter(INetProtocolPlugin* plugin, uint32_t bit)
    : nwPluginHold(plugin), m_bit(bit) {
  std::memset(&m_notify, 0, sizeof m_notify);
}

// The link plays the transaction for the session below and hands what it hears to the plug-in. The
// notify table leads the other way, from the plug-in down to that session.
nwSessionPluginAdapter* nwSessionPluginAdapter::Create(nwProtocolFactory* factory, INetProtocolPlugin* plugin,
                                                       uint32_t bit, nwProtocolSession* lower) {
  auto* link = new (std::nothrow) nwSessionPluginAdapter(plugin, bit);
  if (!link) return nullptr;
  nwNotifyCallbacks& n = link->m_notify;
  n.version = NW_PLUGIN_TABLE_VERSION;
  // Five session operations, again with the position equal to the number that NotifyCall switches
  // on.
  n.session.group2[0] = &NotifyFn<0>;
  n.session.group2[1] = &NotifyFn<1>;
  n.session.group2[2] = &NotifyFn<2>;
  n.session.group2[3] = &NotifyFn<3>;
  n.session.group2[4] = &NotifyFn<4>;
  n.session.context2 = reinterpret_cast<uintptr_t>(link);
  // The flags choose the notify table and the session variant. It runs before a lower session is
  // sought, so a refused plug-in leaves none behind.
  if (!link->Bind(&n, false, true)) {
    delete link;
    return nullptr;
  }
  if (lower) {
    // A given session is only stored. It learns of the link when Start or SetTransaction passes
    // the link to it.
    link->m_lower = lower;
  } else if (factory) {
    // The next top-range layer (normally the HTTP protocol handler) beneath
    // the plug-in.
    link->m_lower = factory->CreateTopLayer(bit, nullptr);
    // A session made here is tied to the link at once, so whatever it reports reaches the plug-in.
    if (link->m_lower) link->m_lower->SetTransaction(link);
  }
  // The link is returned even without a lower session; its operations then answer NW_FAIL.
  return link;
}

// The way up into the plug-in. The entry number is a position in group 1, so the numbers used by
// the transaction methods below must keep to the order of the table.
fwResult nwSessionPluginAdapter::Run(int entry, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d) {
  nwPluginFn fn = m_functions.session.group1[entry];
  return fn ? fn(m_functions.session.context1, a, b, c, d) : NW_FAIL;
}

fwResult nwSessionPluginAdapter::Restart(uintptr_t a, uintptr_t b) {
  // Restart belongs to nwChainedSession, which is a separate interface, so the object is asked at
  // run time whether it has it. The cast of a null pointer gives null, so a missing session and
  // one that cannot restart both end in NW_FAIL.
  auto* chained = dynamic_cast<nwChainedSession*>(m_lower);
  return chained ? chained->Restart(reinterpret_cast<const char*>(a), b) : NW_FAIL;
}
fwResult nwSessionPluginAdapter::Start(uintptr_t url) {
  // The link names itself as the transaction. The lower session's data and notices therefore go
  // through the plug-in first and reach the real transaction only by way of the transport table.
  return m_lower ? m_lower->Start(reinterpret_cast<const char*>(url), this) : NW_FAIL;
}
fwResult nwSessionPluginAdapter::Abort() { return m_lower ? m_lower->Abort() : NW_FAIL; }
fwResult nwSessionPluginAdapter::SetCredentials(uintptr_t user, uintptr_t password) {
  return m_lower ? m_lower->SetCredentials(reinterpret_cast<const char*>(user), reinterpret_cast<const char*>(password))
                 : NW_FAIL;
}
fwResult nwSessionPluginAdapter::SetTransaction() {
  if (!m_lower) return NW_FAIL;
  m_lower->SetTransaction(this);
  return NW_OK;
}

// The transaction table: the plug-in's group 1.
void nwSessionPluginAdapter::SetSession(nwProtocolSession*, uintptr_t arg) { Run(0, 0, arg); }
fwResult nwSessionPluginAdapter::GetContentType(char* buffer, int32_t size) {
  return Run(1, reinterpret_cast<uintptr_t>(buffer), uintptr_t(size));
}
int32_t nwSessionPluginAdapter::GetPostData(void* buffer, int32_t* length) {
  // The word the plug-in returns is taken as a signed number, the reverse of the cast in
  // CallTransaction.
  return int32_t(Run(2, reinterpret_cast<uintptr_t>(buffer), reinterpret_cast<uintptr_t>(length)));
}
fwResult nwSessionPluginAdapter::GetUrlText(char* buffer, int32_t size) {
  return Run(3, reinterpret_cast<uintptr_t>(buffer), uintptr_t(size));
}
fwResult nwSessionPluginAdapter::DeliverData(int32_t length, uint8_t* bytes) {
  // Length first, then the bytes: the order in which CallTransaction reads the two words when the
  // plug-in passes data on.
  return Run(4, uintptr_t(length), reinterpret_cast<uintptr_t>(bytes));
}
void nwSessionPluginAdapter::OnDropped() {
  // The plug-in hears of it while the link is still whole. The lower session gets no call in
  // return, in contrast to Complete, which detaches it.
  Run(5);
  m_lower = nullptr;
  delete this;
}
fwResult nwSessionPluginAdapter::SetSessionWord(uintptr_t arg, uint32_t word) { return Run(6, arg, word); }
fwResult nwSessionPluginAdapter::GetCacheInfo(uint32_t* cacheMode, uint32_t* groupId, char* buffer, int32_t size) {
  return Run(7, reinterpret_cast<uintptr_t>(cacheMode), reinterpret_cast<uintptr_t>(groupId),
             reinterpret_cast<uintptr_t>(buffer), uintptr_t(size));
}
fwResult nwSessionPluginAdapter::ReportConnectionWord() { return Run(8); }
fwResult nwSessionPluginAdapter::Notify(uint32_t code, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
  return Run(9, code, p1, p2, p3);
}
void nwSessionPluginAdapter::Complete() {
  // The plug-in runs first and can still use the lower session through the link. Only then is the
  // session detached and the link deleted; in the reverse order the plug-in would call into a
  // deleted object.
  Run(NW_PLUGIN_TOP_COMPLETE);
  // The lower session must not keep the link it ends with.
  if (m_lower) m_lower->SetTransaction(nullptr);
  delete this;
}
fwResult nwSessionPluginAdapter::GetBodyFileName(char* buffer, int32_t* length) {
  return Run(11, reinterpret_cast<uintptr_t>(buffer), reinterpret_cast<uintptr_t>(length));
}
uintptr_t nwSessionPluginAdapter::GetPartChain() { return uintptr_t(Run(12)); }
fwResult nwSessionPluginAdapter::GetPutData(uint8_t*, int32_t* length) {
  // As in the plug-in adapter, put data has no table entry: length 0 with success, and the plug-in
  // is not asked.
  if (length) *length = 0;
  return FW_OK;
}
fwResult nwSessionPluginAdapter::GetPutFileName(char*, int32_t* length) {
  if (length) *length = 0;
  return FW_OK;
}

// Entry point for the plug-in's calls to the session below. It takes just two words, as none of
// the operations needs more.
fwResult nwSessionPluginAdapter::NotifyCall(int k, uintptr_t context, uintptr_t a, uintptr_t b) {
  if (!context) return NW_PLUGIN_NO_CONTEXT;
  auto* link = reinterpret_cast<nwSessionPluginAdapter*>(context);
  switch (k) {
    case NW_PLUGIN_SOP_RESTART: return link->Restart(a, b);
    case NW_PLUGIN_SOP_START: return link->Start(a);
    case NW_PLUGIN_SOP_ABORT: return link->Abort();
    case NW_PLUGIN_SOP_SET_CREDENTIALS: return link->SetCredentials(a, b);
    // Every operation not listed above lands here. The words are ignored, because the lower
    // session must report to the link and not to an object the plug-in names.
    default: return link->SetTransaction();
  }
}

