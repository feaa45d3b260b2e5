// HTTP pipelining: reading responses off the shared connection and handing
// each to its session, and the response reader that cuts them (see
// nwPipeline.h). Runs on the UI thread; no locks.
#include "network/http/transport/nwPipeline.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwSocket.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"
#include "network/http/transport/nwDispatcher.h"
#include "network/http/transport/nwLayerRegistry.h"
#include "network/http/exchange/nwRequestInfoHolder.h"
#include "network/http/transport/nwSocketList.h"
#include "network/http/transport/nwPipelineInternal.h"
#include "network/http/url/nwUrl.h"

using namespace nw_pipeline;

// ================================================================= reader

nwPipelineResponseReader* nwPipelineResponseReader::Create(nwPipeline* pipeline) {
  auto* reader = new (std::nothrow) nwPipelineResponseReader(pipeline);
  if (reader) reader->AddRef();
  return reader;
}

nwPipelineResponseReader::~nwPipelineResponseReader() {
  delete m_framer;
  fw_Free(m_head);
}

int32_t nwPipelineResponseReader::Feed(const char* data, int32_t length) {
  if (length <= 0 || !data || !m_pipeline) return -1;
  if (m_framer) return m_framer->OnData(data, length);
  // The head is collected until its end is seen. A response begins with
  // "HT" (a single first byte must be "H").
  const int32_t held = m_headLength;
  const char first = held > 0 ? m_head[0] : data[0];
  const char second = held > 1 ? m_head[1] : (held == 1 ? data[0] : (length > 1 ? data[1] : 'T'));
  if (first != 'H' || second != 'T') return 0;
  if (held + length > m_headCapacity) {
    const int32_t want = m_head ? (held + length) * 2 : (length > 200 ? length : 200) * 2;
    char* grown = static_cast<char*>(fw_Alloc(size_t(want) + 1));
    if (!grown) {
      m_pipeline->ResponseError();
      return -1;
    }
    if (held) std::memcpy(grown, m_head, size_t(held));
    fw_Free(m_head);
    m_head = grown;
    m_headCapacity = want;
  }
  std::memcpy(m_head + held, data, size_t(length));
  m_headLength = held + length;
  m_head[m_headLength] = 0;
  int32_t kind = 0;
  if (!nw_FindHeadEnd(m_head, m_headLength, &kind)) return length;
  m_framer = nwFramer::Create(nw_GetFraming(m_head, m_headLength), this);
  if (!m_framer) {
    m_pipeline->ResponseError();
    return -1;
  }
  // The framer gets the whole head and the body bytes at hand; what it took
  // of this call's bytes is the answer.
  const int32_t taken = m_framer->OnData(m_head, m_headLength);
  return taken > held ? taken - held : 0;
}

void nwPipelineResponseReader::OnClose() {
  if (m_framer) m_framer->OnClose();
}

void nwPipelineResponseReader::ResponseData(const char* data, int32_t length, int32_t last) {
  if (m_pipeline) m_pipeline->ResponseData(data, length, last);
}

void nwPipelineResponseReader::ResponseHead(const char* data, int32_t headLength) {
  if (m_pipeline && headLength > 0) m_pipeline->ResponseHead(data, headLength);
}

// =============================================================== pipeline

// --------------------------------------------------------------- reading

void nwPipeline::ReadPump() {
  if (m_pumping || !m_transport) return;
  Hold hold(this);
  m_pumping = 1;
  m_readMarked = 0;
  for (;;) {
    if (!m_transport || !m_receive) break;
    if (m_receiveCapacity - m_receiveLength < NW_PIPE_RECEIVE_STEP) {
      const int32_t grown = m_receiveCapacity + NW_PIPE_RECEIVE_STEP;
      char* block = static_cast<char*>(fw_Alloc(size_t(grown) + 1));
      if (!block) break;
      std::memcpy(block, m_receive, size_t(m_receiveLength));
      fw_Free(m_receive);
      m_receive = block;
      m_receiveCapacity = grown;
    }
    int32_t n = 0;
    const fwResult r = m_transport->Receive(m_receive + m_receiveLength, m_receiveCapacity - m_receiveLength, &n);
    if (fw_Failed(r) && (fw_IsWouldBlock(r) || IsPending(r))) break;
    if (fw_Failed(r) || n <= 0) {
      m_pumping = 0;
      OnClosed();
      return;
    }
    m_receiveLength += n;
    m_receive[m_receiveLength] = 0;
    Dispatch();
  }
  m_pumping = 0;
  if (!m_writeMarked && m_queueLength == 0 && m_transport) {
    m_transport->Mark(kWantRead);
    m_readMarked = 1;
  }
}

void nwPipeline::Dispatch() {
  int32_t at = 0;
  while (at < m_receiveLength) {
    if (!m_reader) {
      m_reader = nwPipelineResponseReader::Create(this);
      if (!m_reader) break;
    }
    nwPipelineResponseReader* reader = m_reader;
    reader->AddRef();
    const int32_t taken = reader->Feed(m_receive + at, m_receiveLength - at);
    reader->Release();
    if (taken < 1) {
      if (taken == 0) ResponseError();
      // A retry or a close emptied the buffer meanwhile, or the reader
      // cannot go on: what is left waits.
      if (m_receiveLength == 0) return;
      break;
    }
    if (m_receiveLength == 0) return;  // emptied by a retry meanwhile
    at += taken;
  }
  if (at >= m_receiveLength) {
    m_receiveLength = 0;
  } else if (at > 0) {
    std::memmove(m_receive, m_receive + at, size_t(m_receiveLength - at));
    m_receiveLength -= at;
  }
  if (m_receive) m_receive[m_receiveLength] = 0;
}

void nwPipeline::ReleaseReaders() {
  if (m_reader) {
    m_reader->Detach();
    m_reader->Release();
    m_reader = nullptr;
  }
  if (m_nextReader) {
    m_nextReader->Detach();
    m_nextReader->Release();
    m_nextReader = nullptr;
  }
}

// ------------------------------------------------------ the reader's side

void nwPipeline::ResponseData(const char* data, int32_t length, int32_t last) {
  Hold hold(this);
  WaitingRecord* first = WaitingAt(0);
  const bool ends = last || m_rawEvents;
  if (first && first->session && !ends) {
    nwPipelinedSession* s = first->session;
    if (!s->suppressed) {
      if (nwLayerEvents* upper = s->GetUpper()) upper->OnData(reinterpret_cast<const uint8_t*>(data), length);
    }
    return;
  }
  if (!ends) return;  // a piece of a response whose session left
  if (first) {
    ++m_completed;
    m_retriesWithoutAnswer = 0;
    RequestKick();
  }
  // The finished reader is kept as the next one until the following
  // response ends: it may still be running.
  if (m_nextReader) m_nextReader->Release();
  m_nextReader = m_reader;
  m_reader = nullptr;
  if (!first) return;
  // The record goes even when its session left meanwhile: the answer
  // belongs to it and must not be handed to the next request.
  nwPipelinedSession* s = first->session;
  DropFirstWaiting();
  if (s && !s->suppressed) {
    if (nwLayerEvents* upper = s->GetUpper()) upper->OnData(reinterpret_cast<const uint8_t*>(data), length);
  }
}

void nwPipeline::ResponseHead(const char* text, int32_t length) {
  const int32_t old = m_keepAlive;
  if (!m_rawEvents) m_keepAlive = 1;
  bool http11 = false;
  int32_t proxyConnection = -1;
  int32_t connection = -1;
  int32_t lineEnd = 0;
  const char* end = nw_FindLineEnd(text, length, &lineEnd);
  const int32_t firstLength = end ? int32_t(end - text) : length;
  bool statusOk = false;
  if (nw_FindNoCase(text, firstLength, "200")) {
    statusOk = true;
  } else {
    m_rawEvents = 0;
    statusOk = nw_FindNoCase(text, firstLength, "304") || nw_FindNoCase(text, firstLength, "302") ||
               nw_FindNoCase(text, firstLength, "401");
  }
  if (statusOk && nw_FindNoCase(text, firstLength, "HTTP/1.1")) http11 = true;
  // The other lines.
  int32_t at = end ? firstLength + lineEnd : length;
  while (at < length) {
    int32_t kind = 0;
    const char* e = nw_FindLineEnd(text + at, length - at, &kind);
    const int32_t n = e ? int32_t(e - (text + at)) : length - at;
    const char* line = text + at;
    if (n > 0) {
      if (nw_FindNoCase(line, n, "proxy-connection")) {
        proxyConnection = nw_FindNoCase(line, n, "keep-alive") ? 1 : 0;
      } else if (nw_FindNoCase(line, n, "connection")) {
        connection = nw_FindNoCase(line, n, "keep-alive") ? 1 : 0;
      }
    }
    if (!e) break;
    at += n + kind;
  }
  if (!m_rawEvents) {
    if (proxyConnection != -1) {
      m_keepAlive = proxyConnection;
    } else if (!http11 || connection == 0) {
      m_keepAlive = 0;
    }
  }
  if (old == -1 && m_keepAlive != 0) {
    // The waiting requests may now go out.
    fwTypedList<nwPipelinedSession> sessions;
    ActiveSessions(sessions);
    bool firstSkipped = false;
    for (nwPipelinedSession* s : sessions) {
      if (!firstSkipped) {
        firstSkipped = true;
        continue;
      }
      if (FindActive(s) < 0) continue;
      if (nwLayerEvents* upper = s->GetUpper()) upper->OnConnected();
    }
  }
}

void nwPipeline::ResponseError() {
  Hold hold(this);
  DropFirstWaiting();
  Close();
}

