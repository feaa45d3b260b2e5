#include "network/rtsp/nwRtspClient.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/ids/nwClassIds.h"
#include "framework/port/fwSocket.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/url/nwUrl.h"
#include "network/http/transport/nwRtspSession.h"
#include "network/rtsp/nwRtspServices.h"
#include "network/rtsp/nwSdp.h"

namespace {

constexpr uint16_t kDefaultPort = 554;
// The shortest start of a message in which a server request is looked for.
constexpr int32_t kServerRequestMinimum = NW_RTSP_MESSAGE_START;
constexpr uint32_t kClosedPart = 0x60409;

// Watch for writability and reading (with close and error) / reading only.
constexpr uint32_t kWatchWriteRead = NW_LAYER_ERROR | NW_LAYER_WRITE | NW_LAYER_READ | NW_LAYER_CLOSE;
constexpr uint32_t kWatchRead = NW_LAYER_ERROR | NW_LAYER_READ | NW_LAYER_CLOSE;

bool IsClosedResult(fwResult r) { return fw_Failed(r) && fw_ErrorPart(r) == kClosedPart; }

struct ServerMethodName {
  const char* name;
  int32_t code;
  int32_t type;
};
constexpr ServerMethodName kServerMethods[] = {
    {"ANNOUNCE", 24, NW_RTSP_ANNOUNCE}, {"GET_PARAMETER", 26, NW_RTSP_GET_PARAMETER}, {"OPTIONS", 18, NW_RTSP_OPTIONS},
    {"REDIRECT", 25, NW_RTSP_REDIRECT}, {"SET_PARAMETER", 27, NW_RTSP_SET_PARAMETER},
};

int32_t TypeOfMethod(int32_t code) {
  for (const ServerMethodName& m : kServerMethods) {
    if (m.code == code) return m.type;
  }
  return 0;
}

nwRtspRequest* RequestOf(fwWord word) { return reinterpret_cast<nwRtspRequest*>(word); }

// The first active request of a list (queued or sent), or null.
nwRtspRequest* FirstActive(nwRtspRequestList* list) { return list ? RequestOf(list->Active().PeekFirst()) : nullptr; }

}  // namespace

// The client stays alive while it calls out (a listener may let go of its
// last reference).
struct nwRtspClient::Hold {
  explicit Hold(nwRtspClient* c) : client(c) { client->AddRef(); }
  ~Hold() { client->Release(); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
  nwRtspClient* client;
};

// ------------------------------------------------------------------- life

nwRtspClient::nwRtspClient(nwRtspServices& services) : m_services(services) {
  // The request scheduler holds the registry that serves the connection's
  // socket events: made now when nothing made it yet.
  m_services.Scheduler();
  m_layer = new (std::nothrow) nwRtspSession(nullptr, 0, m_services.LayerServices());
  if (m_layer) {
    m_layer->SetUpper(this);
    m_layer->SetResolveObserver(this);
  }
  // Zeroed: reads as npt 0.
  m_savedStart = nw_NewRtspTime();
}

nwRtspClient::~nwRtspClient() {
  if (m_rtp) m_rtp->StopTimers();
  delete m_description;
  m_description = nullptr;
  delete m_rtp;
  m_rtp = nullptr;
  m_sending = nullptr;
  delete m_clientRequests;
  delete m_serverRequests;
  FreeRangeCopies();
  if (m_layer) {
    m_layer->SetResolveObserver(nullptr);
    m_layer->SetUpper(nullptr);
    delete m_layer;
  }
  fw_Free(m_savedStart);
  fw_Free(m_savedEnd);
  fw_Free(m_readBuffer);
}

fwResult nwRtspClient::QueryInterface(fwClassId localId, void** out) {
  if (!out) return NW_FAIL;
  if (localId == CLSID_NW_RTSP_CLIENT) {
    *out = static_cast<IRtspClient*>(this);
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

nwRtspDescription* nwRtspClient::TakeDescription() {
  if (!m_description) m_description = new (std::nothrow) nwRtspDescription(m_services);
  return m_description;
}

// ------------------------------------------------------------ the interface

fwResult nwRtspClient::Initialize(IBase* request, const nwRtspListener* listener) {
  if (!request) return NW_FAIL;
  void* object = nullptr;
  if (fw_Failed(request->QueryInterface(IID_NW_REQUEST, &object)) || !object) return NW_FAIL;
  nwRtspDescription* description = TakeDescription();
  if (!description) return NW_FAIL;
  description->SetRequest(static_cast<nwRequest*>(static_cast<IRequest*>(object)));
  m_listener = listener;
  return NW_OK;
}

fwResult nwRtspClient::BuildUserAgent(uintptr_t, int32_t hardwareClass, int32_t versionFlag, const uint8_t* visualFlags,
                                      const uint8_t* audioFlags, const nwRtspProfile* profile) {
  nwRtspDescription* description = TakeDescription();
  if (!description) return NW_FAIL;
  return description->BuildUserAgent(hardwareClass, versionFlag != 0, visualFlags, audioFlags, profile) ? NW_OK
                                                                                                        : NW_FAIL;
}

void nwRtspClient::CopyRanges(const nwRtspTime* start, const nwRtspTime* end) {
  if (start) {
    if (!m_savedStart) m_savedStart = nw_NewRtspTime();
    if (m_savedStart) std::memcpy(m_savedStart, start, sizeof(nwRtspTime));
  }
  if (end) {
    if (!m_savedEnd) m_savedEnd = nw_NewRtspTime();
    if (m_savedEnd) std::memcpy(m_savedEnd, end, sizeof(nwRtspTime));
  }
}

void nwRtspClient::GiveRange(nwRtspRequest* play, const nwRtspTime* start, const nwRtspTime* end) {
  // The caller's records may be gone when the PLAY is written: it gets
  // copies that live as long as the request lists.
  auto* copy = static_cast<RangeCopy*>(fw_AllocZero(sizeof(RangeCopy)));
  if (!copy || !m_rangeCopies.AddTail(reinterpret_cast<fwWord>(copy))) {
    fw_Free(copy);
    play->SetRange(nullptr, nullptr);
    return;
  }
  if (start) copy->start = *start;
  if (end) copy->end = *end;
  play->SetRange(start ? &copy->start : nullptr, end ? &copy->end : nullptr);
}

void nwRtspClient::FreeRangeCopies() {
  while (!m_rangeCopies.IsEmpty()) fw_Free(reinterpret_cast<void*>(m_rangeCopies.RemoveAt(0)));
}

nwRtspRequest* nwRtspClient::NewClientRequest(int32_t type) {
  if (!m_clientRequests) m_clientRequests = new (std::nothrow) nwRtspRequestList();
  if (!m_clientRequests) return nullptr;
  nwRtspRequest* request = nw_CreateRtspRequest(NW_RTSP_CLIENT_REQUEST, type, this, m_description);
  if (!request) return nullptr;
  if (!m_clientRequests->Add(request)) {
    delete request;
    return nullptr;
  }
  return request;
}

fwResult nwRtspClient::Play(nwRtspTime* start, nwRtspTime* end) {
  if (!m_description) return NW_FAIL;
  Hold hold(this);
  m_paused = false;
  m_ended = false;
  if (m_description->TrackCount() > 0) {
    if (start && start->kind == NW_RTSP_TIME_NONE) {
      CopyRanges(start, end);
      return NW_OK;
    }
    nwRtspRequest* first = FirstActive(m_clientRequests);
    if (!first) {
      nwRtspRequest* play = NewClientRequest(NW_RTSP_PLAY);
      if (!play) return NW_FAIL;
      GiveRange(play, start, end);
      CopyRanges(start, end);
      SendNext();
      return NW_OK;
    }
    if (first->Type() == NW_RTSP_PLAY) {
      if (nwRtspRequest* play = NewClientRequest(NW_RTSP_PLAY)) GiveRange(play, start, end);
      CopyRanges(start, end);
      return NW_OK;
    }
    // Another request heads the list: the second PLAY takes the new range,
    // or a new PLAY queues behind.
    nwRtspRequest* second = nullptr;
    bool skipped = false;
    for (fwList::Node* n = m_clientRequests->Active().Head(); n; n = n->next) {
      nwRtspRequest* r = RequestOf(n->data);
      if (r->Type() != NW_RTSP_PLAY) continue;
      if (!skipped) {
        skipped = true;
        continue;
      }
      second = r;
      break;
    }
    if (second) {
      GiveRange(second, start, end);
    } else if (nwRtspRequest* play = NewClientRequest(NW_RTSP_PLAY)) {
      GiveRange(play, start, end);
    }
    CopyRanges(start, end);
    return NW_OK;
  }
  // Not described yet: DESCRIBE first, once.
  if (m_clientRequests && m_clientRequests->FindByType(NW_RTSP_DESCRIBE)) {
    CopyRanges(start, end);
    return NW_OK;
  }
  if (!NewClientRequest(NW_RTSP_DESCRIBE)) return NW_FAIL;
  const uint32_t closes = m_closes;
  const fwResult r = Connect();
  if (m_closes != closes) return r;
  CopyRanges(start, end);
  if (fw_Failed(r)) {
    if (fw_IsWouldBlock(r)) return NW_OK;
    NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_OTHER, 0);
    return r;
  }
  SendNext();
  return r;
}

fwResult nwRtspClient::Pause() {
  if (!m_description || !m_rtp) return NW_FAIL;
  if ((m_clientRequests && m_clientRequests->FindByType(NW_RTSP_PAUSE)) || m_paused) return FW_OK;
  Hold hold(this);
  nwRtspRequest* pause = NewClientRequest(NW_RTSP_PAUSE);
  if (!pause) return NW_FAIL;
  if (FirstActive(m_clientRequests) != pause) return NW_OK;
  SendNext();
  return NW_OK;
}

fwResult nwRtspClient::Close() {
  // Before the end of the SETUP phase the user's Close changes nothing.
  if (!m_rtp) return NW_FAIL;
  Shutdown();
  return NW_OK;
}

void nwRtspClient::Shutdown() {
  ++m_closes;
  if (m_rtp) {
    m_rtp->StopTimers();
    delete m_rtp;
    m_rtp = nullptr;
  }
  if (m_layer) {
    m_layer->SetWaitingForDataConnection(0);
    // The layer is the client's: it is closed, not handed to the registry
    // for destruction, and a later Play connects it again.
    m_layer->Reset();
  }
  if (m_description) m_description->Reset();
  m_sending = nullptr;
  m_sendOffset = 0;
  m_unfinished = nullptr;
  m_carried = 0;
  delete m_clientRequests;
  m_clientRequests = nullptr;
  delete m_serverRequests;
  m_serverRequests = nullptr;
  FreeRangeCopies();
  m_state = NW_RTSP_STARTING;
}

nwRtpPacketList* nwRtspClient::Packets(int32_t track) {
  if (!m_rtp || track == 0) return nullptr;
  nwRtpMember* member = m_rtp->Member(track);
  return member ? &member->Packets() : nullptr;
}

fwResult nwRtspClient::GetPacket(int32_t track, uint32_t timestamp, int32_t* sequence, uint8_t* marker, uint8_t* buffer,
                                 int32_t* size, uint8_t* payloadType) {
  nwRtpPacketList* packets = Packets(track);
  if (!packets) return NW_FAIL;
  return packets->Get(timestamp, sequence, marker, buffer, size, payloadType) ? NW_OK : NW_FAIL;
}

fwResult nwRtspClient::RemovePacket(int32_t track, uint32_t timestamp, int32_t sequence) {
  nwRtpPacketList* packets = Packets(track);
  if (!packets) return NW_FAIL;
  packets->Remove(timestamp, sequence);
  return NW_OK;
}

fwResult nwRtspClient::FlushTrack(int32_t track) {
  nwRtpPacketList* packets = Packets(track);
  if (!packets) return NW_FAIL;
  packets->Flush();
  return NW_OK;
}

fwResult nwRtspClient::AnswerGetParameter(const char* text, int32_t cseq) {
  if (!m_rtp || !m_serverRequests || m_serverRequests->Active().IsEmpty()) return NW_FAIL;
  nwRtspRequest* request = m_serverRequests->FindByType(NW_RTSP_GET_PARAMETER);
  if (!request || request->CSeq() != cseq) return NW_FAIL;
  if (!request->SetAnswerText(text) || !request->BuildAnswer()) return NW_FAIL;
  Hold hold(this);
  SendNext();
  return NW_OK;
}

// --------------------------------------------------------------- connecting

fwResult nwRtspClient::Connect() {
  if (!m_layer) return NW_FAIL;
  switch (m_state) {
    case NW_RTSP_IDLE: {
      const uint32_t closes = m_closes;
      NotifyConnecting();
      if (m_closes != closes) return NW_FAIL;
      if (m_layer->EnsureDataConnection(0) != 0) return Start();
      // The data connection is not there: refused when it cannot come, else
      // the layer waits for it and OnDataConnectionReady goes on.
      if (m_layer->GetDataConnectionState() == NW_DC_DISCONNECTED) {
        NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_REFUSED, 0);
        return FW_FAIL;
      }
      m_layer->SetWaitingForDataConnection(1);
      m_state = NW_RTSP_WAITING;
      return NW_E_DATA_CONNECTION_PENDING;
    }
    case NW_RTSP_WAITING:
    case NW_RTSP_OPENING:
    case NW_RTSP_OPEN_FAILED:
      return NW_E_DATA_CONNECTION_PENDING;
    case NW_RTSP_CONNECTED:
      return NW_OK;
    default:
      return Start();
  }
}

fwResult nwRtspClient::Start() {
  m_state = NW_RTSP_OPENING;
  const fwResult r = Resolve();
  if (fw_Succeeded(r)) return Open();
  if (fw_IsWouldBlock(r)) return NW_E_DATA_CONNECTION_PENDING;
  return r;
}

fwResult nwRtspClient::Resolve() {
  nwUrl* url = m_description ? m_description->Url() : nullptr;
  const char* host = url ? url->Component(NW_URL_HOST) : nullptr;
  if (!url || !m_layer) return NW_FAIL;
  m_server = fwSocketAddress{0, 0};
  int32_t port = 0;
  url->GetPort(&port);
  if (port <= 0 || port > 0xFFFF) port = kDefaultPort;
  return m_layer->Resolve(host, uint16_t(port), &m_server, 1);
}

fwResult nwRtspClient::Open() {
  if (!m_layer) return NW_FAIL;
  if (fw_Failed(m_layer->Connect(0))) {
    // No socket now (the limit): the layer waits until one is free.
    m_layer->SetWaitingForDataConnection(1);
    m_state = NW_RTSP_OPEN_FAILED;
    return NW_E_DATA_CONNECTION_PENDING;
  }
  const fwResult r = m_layer->OpenAddress(m_server, 0);
  if (fw_Succeeded(r)) {
    OnConnected();
    return r;
  }
  if (fw_IsWouldBlock(r)) return r;
  NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_CONNECT, 0);
  return r;
}

fwResult nwRtspClient::OnResolved(const fwSocketAddress& record) {
  Hold hold(this);
  if (record.address != 0) {
    m_server = record;
    Open();
    return FW_OK;
  }
  NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_RESOLVE, 0);
  return FW_OK;
}

fwResult nwRtspClient::OnDataConnectionReady(uintptr_t, int32_t) {
  if (m_state != NW_RTSP_WAITING && m_state != NW_RTSP_OPEN_FAILED) return FW_OK;
  Hold hold(this);
  m_layer->SetWaitingForDataConnection(0);
  m_state = NW_RTSP_STARTING;
  const uint32_t closes = m_closes;
  const fwResult r = Start();
  if (m_closes == closes && fw_Failed(r) && !fw_IsWouldBlock(r))
    NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_OTHER, 0);
  return FW_OK;
}

// ----------------------------------------------------------- the connection

fwResult nwRtspClient::OnConnected() {
  m_state = NW_RTSP_CONNECTED;
  if (m_layer) m_layer->Mark(kWatchWriteRead);
  return FW_OK;
}

fwResult nwRtspClient::OnWritable() {
  Hold hold(this);
  SendNext();
  return FW_OK;
}

fwResult nwRtspClient::OnReadable() {
  Hold hold(this);
  Receive();
  return FW_OK;
}

fwResult nwRtspClient::OnError(uint32_t flag) {
  Hold hold(this);
  NotifyEvent(NW_RTSP_EVENT_FAILED, 0, int32_t(flag), 0);
  return FW_OK;
}

fwResult nwRtspClient::OnClosed() {
  if (m_ended) return FW_OK;
  Hold hold(this);
  NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_CONNECT, 0);
  return FW_OK;
}

fwResult nwRtspClient::OnTimeout() {
  // The connection is quiet while the media flow: only a dialogue that
  // waits (for the connection or an answer) has timed out.
  const bool waiting =
      m_state != NW_RTSP_CONNECTED || (m_clientRequests && m_clientRequests->FindByState(NW_RTSP_SENT));
  if (m_ended || !waiting) return FW_OK;
  Hold hold(this);
  NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_CONNECT, 0);
  return FW_OK;
}

// ----------------------------------------------------------------- sending

void nwRtspClient::SendNext() {
  if (!m_layer) return;
  if (m_sending) {
    Write();
    return;
  }
  for (bool first = true;; first = false) {
    nwRtspRequest* client = m_clientRequests ? m_clientRequests->FindByState(NW_RTSP_QUEUED) : nullptr;
    nwRtspRequest* server = m_serverRequests ? m_serverRequests->FindByState(NW_RTSP_QUEUED) : nullptr;
    // Behind an answer of ours, a request of ours goes only when none awaits
    // its own answer.
    if (!first && client && m_clientRequests->FindByState(NW_RTSP_SENT)) client = nullptr;
    if (!client && !server) return;
    const int32_t clientCSeq = client ? client->CSeq() : -1;
    const int32_t serverCSeq = server ? server->CSeq() : -1;
    nwRtspRequest* chosen = nullptr;
    if (clientCSeq > serverCSeq) {
      chosen = client;
    } else {
      chosen = server;
      // A question the user has not answered gives way to any later
      // message: it is answered as not understood and goes first, so that
      // no more than one waits for the user.
      if (server->Type() == NW_RTSP_GET_PARAMETER && (!server->SendBuffer() || server->SendBuffer()->Length() == 0) &&
          !server->BuildAnswer() && (client || m_serverRequests->Active().GetCount() > 1)) {
        server->BuildRefusal();
      }
    }
    if (!chosen->TakeSendBuffer()) return;
    const bool built =
        chosen->Direction() == NW_RTSP_SERVER_REQUEST && chosen->SendBuffer()->Length() > 0 ? true : chosen->Build();
    if (!built || chosen->SendBuffer()->Length() == 0) {
      // A server request that can never be answered (ANNOUNCE, REDIRECT)
      // would hold every later message back: it is dropped. A GET_PARAMETER
      // waits for the user's answer, a client request stays queued.
      if (chosen->Direction() == NW_RTSP_SERVER_REQUEST && chosen->Type() != NW_RTSP_GET_PARAMETER &&
          m_serverRequests->MoveToDone(chosen))
        continue;
      return;
    }
    m_sending = chosen;
    m_sendOffset = 0;
    // The request may be gone once it is written.
    const bool answer = chosen->Direction() == NW_RTSP_SERVER_REQUEST;
    const uint32_t closes = m_closes;
    Write();
    // An answer written whole: what is queued behind it goes on.
    if (!answer || m_sending || m_closes != closes || !m_layer) return;
  }
}

void nwRtspClient::Write() {
  nwRtspRequest* request = m_sending;
  nwRtspSendBuffer* text = request ? request->SendBuffer() : nullptr;
  if (!text || !m_layer) {
    m_sending = nullptr;
    return;
  }
  while (m_sendOffset < text->Length()) {
    int32_t sent = 0;
    const fwResult r = m_layer->Send(text->Data() + m_sendOffset, int32_t(text->Length() - m_sendOffset), &sent);
    if (fw_Failed(r) && !fw_IsWouldBlock(r)) {
      NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_OTHER, 0);
      return;
    }
    if (fw_Failed(r) || sent <= 0) {
      // The rest goes when the connection is writable again.
      m_layer->Mark(kWatchWriteRead);
      return;
    }
    m_sendOffset += size_t(sent);
  }
  m_sending = nullptr;
  m_sendOffset = 0;
  const uint32_t closes = m_closes;
  request->SetState(NW_RTSP_SENT, NW_RTSP_SENT);
  if (m_closes != closes) return;
  Receive();
}

// ----------------------------------------------------------------- reading

int32_t nwRtspClient::ServerMethod(const char* data, int32_t length) {
  if (!data || length < 1 || data[0] < 'A' || data[0] > 'S') return 0;
  for (const ServerMethodName& m : kServerMethods) {
    const int32_t size = int32_t(std::strlen(m.name));
    if (length >= 3 && std::strncmp(data, m.name, 3) == 0)
      return length >= size && std::strncmp(data, m.name, size_t(size)) == 0 ? m.code : 0;
  }
  return 0;
}

fwResult nwRtspClient::Receive() {
  // A read already running (an answer's end sent the next request) reads
  // on by itself.
  if (m_receiving || !m_layer) return FW_OK;
  if (!m_readBuffer) {
    uint32_t size = 0;
    m_services.SendBuffer(&size);
    if (size == 0) size = 4096;
    m_readBuffer = static_cast<char*>(fw_Alloc(size + 1));
    if (!m_readBuffer) return FW_FAIL;
    m_readSize = size;
  }
  struct Reading {
    explicit Reading(bool& b) : flag(b) { flag = true; }
    ~Reading() { flag = false; }
    bool& flag;
  } reading(m_receiving);
  const uint32_t closes = m_closes;
  for (;;) {
    // The server's requests answered so far are not kept: only those still
    // to answer are (no request of theirs is running while a read starts).
    DropAnsweredServerRequests();
    // The start of a message too short to tell whose it is waits in front
    // of the next read's bytes.
    if (m_carried) std::memcpy(m_readBuffer, m_carry, m_carried);
    const int32_t carried = int32_t(m_carried);
    int32_t count = 0;
    fwResult r = m_layer->Receive(m_readBuffer + carried, int32_t(m_readSize) - carried, &count);
    if (fw_Succeeded(r) && count <= 0) r = NW_E_NO_DATA;
    if (fw_Failed(r)) {
      if (fw_IsWouldBlock(r)) {
        m_layer->Mark(kWatchRead);
        return r;
      }
      if (!m_ended)
        NotifyEvent(NW_RTSP_EVENT_FAILED, 0, IsClosedResult(r) ? NW_RTSP_CODE_CLOSED : NW_RTSP_CODE_OTHER, 0);
      return r;
    }
    m_carried = 0;
    m_layer->Mark(kWatchRead);
    count += carried;
    m_readBuffer[count] = 0;
    // One read may hold several messages in any order: answers to our
    // requests and requests of the server. Each is handed to its request
    // and the next one starts where it ended; a message the read ends in
    // the middle of goes on with the next read's first bytes.
    const uint8_t* data = reinterpret_cast<const uint8_t*>(m_readBuffer);
    int32_t left = count;
    bool serverRequest = false;
    while (left > 0) {
      nwRtspRequest* request = m_unfinished;
      m_unfinished = nullptr;
      if (!request) {
        // Empty lines between messages are skipped.
        if (*data == '\r' || *data == '\n') {
          ++data;
          --left;
          continue;
        }
        if (left < kServerRequestMinimum) {
          std::memcpy(m_carry, data, size_t(left));
          m_carried = uint32_t(left);
          break;
        }
        const char* text = reinterpret_cast<const char*>(data);
        const int32_t type = TypeOfMethod(ServerMethod(text, left));
        if (type) {
          if (!m_serverRequests) m_serverRequests = new (std::nothrow) nwRtspRequestList();
          request = m_serverRequests ? nw_CreateRtspRequest(NW_RTSP_SERVER_REQUEST, type, this, m_description) : nullptr;
          if (request && !m_serverRequests->Add(request)) {
            delete request;
            request = nullptr;
          }
          if (!request) break;
        } else {
          request = m_clientRequests ? m_clientRequests->FindByState(NW_RTSP_SENT) : nullptr;
          if (!request) break;
        }
      }
      const int32_t consumed = request->Feed(data, left);
      if (m_closes != closes) return FW_OK;
      if (consumed <= 0) break;
      nwRtspAnswer* answer = request->Answer();
      const bool whole = answer && answer->Complete();
      if (!whole) m_unfinished = request;
      // A server request is answered once it is whole.
      if (whole && request->Direction() == NW_RTSP_SERVER_REQUEST) serverRequest = true;
      data += consumed;
      left -= consumed;
    }
    if (serverRequest) {
      // The answers that need no user (OPTIONS, SET_PARAMETER, a keep-alive,
      // what is refused) go out now, each in turn; this read goes on
      // afterwards (a write that would block goes on when the connection is
      // writable, and reading meanwhile only queues what comes).
      SendNext();
      if (m_closes != closes) return FW_OK;
    }
  }
}

void nwRtspClient::DropAnsweredServerRequests() {
  if (!m_serverRequests) return;
  fwList& done = m_serverRequests->DoneList();
  while (!done.IsEmpty()) delete reinterpret_cast<nwRtspRequest*>(done.RemoveAt(0));
}

// ---------------------------------------------------------- request reports

fwResult nwRtspClient::NotifyConnecting() {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnConnecting) m_listener->OnConnecting(Context());
  return NW_OK;
}

fwResult nwRtspClient::NotifyDescription(nwSdpSession* session) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnDescription) m_listener->OnDescription(Context(), session);
  return NW_OK;
}

fwResult nwRtspClient::NotifyTrack(int32_t track, nwSdpMedia* media) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnTrack) m_listener->OnTrack(Context(), track, media);
  return NW_FAIL;
}

fwResult nwRtspClient::NotifyPlayRange(nwRtspTime* start, nwRtspTime* end) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnPlayRange) m_listener->OnPlayRange(Context(), start, end);
  return NW_OK;
}

fwResult nwRtspClient::NotifyRtpInfo(int32_t track, int32_t sequence, uint32_t rtpTime) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnRtpInfo) m_listener->OnRtpInfo(Context(), track, sequence, rtpTime);
  return NW_OK;
}

fwResult nwRtspClient::NotifyReserved(uintptr_t a, uintptr_t b) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnReserved8) m_listener->OnReserved8(Context(), a, b);
  return NW_OK;
}

fwResult nwRtspClient::NotifyEvent(int32_t id, int32_t x, int32_t code, int32_t detail) {
  Hold hold(this);
  // A failure ends the dialogue in every phase before it is told.
  if (id == NW_RTSP_EVENT_FAILED) Shutdown();
  if (m_listener && m_listener->OnEvent) m_listener->OnEvent(Context(), id, x, code, detail);
  return NW_OK;
}

fwResult nwRtspClient::NotifyGetParameter(const uint8_t* data, int32_t length, int32_t cseq) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnGetParameter) m_listener->OnGetParameter(Context(), data, length, cseq);
  return NW_OK;
}

fwResult nwRtspClient::NotifySetParameter(const uint8_t* data, int32_t length, int32_t cseq) {
  if (!m_listener) return NW_FAIL;
  if (m_listener->OnSetParameter) m_listener->OnSetParameter(Context(), data, length, cseq);
  return NW_OK;
}

fwResult nwRtspClient::OnRequestError(int32_t code, int32_t detail) {
  NotifyEvent(NW_RTSP_EVENT_FAILED, 0, code, detail);
  return FW_OK;
}

fwResult nwRtspClient::OnRequestDone(nwRtspRequest* request) {
  nwRtspRequestList* list = nullptr;
  if (m_clientRequests && m_clientRequests->IsActive(request)) {
    list = m_clientRequests;
  } else if (m_serverRequests && m_serverRequests->IsActive(request)) {
    list = m_serverRequests;
  }
  if (!list || !list->MoveToDone(request)) return NW_FAIL;
  if (list != m_clientRequests) return NW_FAIL;
  Hold hold(this);
  switch (request->Type()) {
    case NW_RTSP_DESCRIBE: {
      const int32_t tracks = m_description ? m_description->TrackCount() : 0;
      if (tracks == 0) {
        NotifyEvent(NW_RTSP_EVENT_FAILED, 0, NW_RTSP_CODE_OTHER, 0);
        break;
      }
      for (int32_t n = 1; n <= tracks; ++n) {
        if (nwRtspRequest* setup = NewClientRequest(NW_RTSP_SETUP)) setup->SetMedia(m_description->Track(n));
      }
      SendNext();
      break;
    }
    case NW_RTSP_SETUP: {
      // The phase ends with the last SETUP's answer.
      if (m_clientRequests->FindByState(NW_RTSP_QUEUED) || m_clientRequests->FindByType(NW_RTSP_SETUP)) {
        SendNext();
        break;
      }
      if (!(m_savedStart && m_savedStart->kind == NW_RTSP_TIME_NONE)) {
        if (nwRtspRequest* play = NewClientRequest(NW_RTSP_PLAY)) play->SetRange(m_savedStart, m_savedEnd);
      }
      const uint32_t closes = m_closes;
      BuildRtpSession();
      if (m_closes != closes) break;
      if (m_listener && m_listener->OnEvent) m_listener->OnEvent(Context(), NW_RTSP_EVENT_SETUP_DONE, 0, 0, 0);
      if (m_closes != closes) break;
      SendNext();
      break;
    }
    case NW_RTSP_PLAY:
      m_paused = false;
      if (m_rtp) m_rtp->StartReports();
      SendNext();
      break;
    case NW_RTSP_PAUSE:
      m_paused = true;
      SendNext();
      break;
    default:
      break;
  }
  return NW_FAIL;
}

void nwRtspClient::BuildRtpSession() {
  if (m_rtp) {
    m_rtp->StopTimers();
    delete m_rtp;
    m_rtp = nullptr;
  }
  nwSdpSession* session = m_description ? m_description->Session() : nullptr;
  m_rtp = new (std::nothrow)
      nwRtpSession(static_cast<IRtpSink*>(this), session ? session->extras.rtcpConfig1 : 0, m_services);
  if (!m_rtp) return;
  const int32_t tracks = m_description->TrackCount();
  const uint32_t closes = m_closes;
  for (int32_t n = 1; n <= tracks; ++n) {
    nwSdpMedia* media = m_description->Track(n);
    if (!media) continue;
    nwRtpPorts ports;
    ports.clientRtp = uint16_t(media->clientRtpPort);
    ports.serverRtp = uint16_t(media->serverRtpPort);
    ports.clientRtcp = uint16_t(media->clientRtcpPort);
    ports.serverRtcp = uint16_t(media->serverRtcpPort);
    if (media->control) ports.control.Assign(media->control);
    ports.server = m_server.address;
    uint32_t source = 0;
    ISystem* system = fw_GetSystem();
    if (media->source && *media->source && system && fw_Succeeded(system->InetAddr(media->source, &source)) &&
        source != 0 && source != 0xFFFFFFFFu)
      ports.server = source;
    m_rtp->AddMember(n, ports);
    if (m_closes != closes) return;
  }
}

// ---------------------------------------------------------------- RTP sink

fwResult nwRtspClient::OnPacket(int32_t track, int32_t sequence, const uint8_t* payload, int32_t length,
                                uint32_t timestamp, uint8_t marker, uint8_t payloadType) {
  if (!m_listener) return NW_FAIL;
  Hold hold(this);
  if (m_listener->OnPacket)
    m_listener->OnPacket(Context(), track, sequence, payload, length, timestamp, marker, payloadType);
  return NW_OK;
}

fwResult nwRtspClient::OnBufferQuery(int32_t track, uint32_t* first, uint32_t* second, uint32_t* third) {
  if (!m_listener) return NW_FAIL;
  Hold hold(this);
  if (m_listener->OnBufferQuery) m_listener->OnBufferQuery(Context(), track, first, second, third);
  return NW_OK;
}

fwResult nwRtspClient::OnEndOfStream() {
  if (!m_listener || m_ended) return NW_FAIL;
  Hold hold(this);
  const uint32_t closes = m_closes;
  if (m_listener->OnEndOfStream) m_listener->OnEndOfStream(Context());
  m_ended = true;
  if (m_closes == closes && m_rtp) m_rtp->RemoveMembers();
  return NW_OK;
}

fwResult nwRtspClient::OnTrackBye(int32_t track) {
  if (!m_listener) return NW_FAIL;
  Hold hold(this);
  if (m_listener->OnEvent) m_listener->OnEvent(Context(), NW_RTSP_EVENT_BYE, 0, 0, track);
  return NW_OK;
}
