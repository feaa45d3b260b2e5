// The protocol engine (see spEngine.h). UI thread.
#include "security/spEngine.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "crypto/clHash.h"
#include "framework/fwMemory.h"

namespace {

// Runs the handshake and the record layer of one connection. Going out, a handshake state or the
// caller supplies plaintext, SealRecord turns it into records in m_send, and WritePending pushes
// those to the lower layer. Coming in, ReceiveLoop gathers raw bytes in m_in and OpenRecord opens
// them one record at a time; handshake content goes to the current state and application data to
// m_received. The two loops take turns by m_context->status, and m_blocked marks sealed bytes that
// must leave before anything new is sealed. Version-specific formats are left to m_handler.
bool WouldBlock(fwResult r) { return (r & 0xFFFFFu) == 0x60400u; }

// A write state answers one of these; anything else fails the handshake.
bool IsStepStatus(int32_t s) {
  return s == SP_HS_COMPLETE || s == SP_HS_CLIENT_TURN || s == SP_HS_SEND_MORE || s == SP_HS_WAIT_PEER;
}

constexpr uint8_t kCloseNotify = 0;

}  // namespace

spEngine* sp_CreateEngine(uint32_t protover, spEngineOwner* owner, spLowerIo* io) {
  auto* e = new (std::nothrow) spEngine();
  if (!e) return nullptr;
  // The handler receives the engine before its owner, I/O and context are set, so it cannot use
  // them while it is being created.
  e->m_handler = sp_CreateVersionHandler(protover, e);
  if (!e->m_handler) {
    delete e;
    return nullptr;
  }
  e->m_owner = owner;
  e->SetLowerIo(io);
  e->m_context = new (std::nothrow) spHandshakeContext(protover);
  if (!e->m_context) {
    delete e;
    return nullptr;
  }
  return e;
}

spEngine::~spEngine() {
  // The state goes before the context because it was given a pointer to it in SetState. The owner
  // and the lower I/O are only borrowed and are not deleted.
  delete m_state;
  delete m_context;
  delete m_handler;
  fw_Free(m_scratch);
}

void spEngine::SetVersionHandler(spVersionHandler* handler) {
  if (handler == m_handler) return;
  // The old handler is gone at once, so pointers to it must not be kept across a call that may
  // switch versions. OpenRecord reads m_handler anew on each turn for this reason.
  delete m_handler;
  m_handler = handler;
}

// Takes ownership of the new state and deletes the old one, possibly while that state's Process is
// still running. The loops therefore read m_state again after each Process call.
void spEngine::SetState(spMessage* next) {
  if (next == m_state) return;
  delete m_state;
  m_state = next;
  if (m_state) m_state->SetContext(m_context);
}

void spEngine::Reset() {
  // A null state is what makes the next Handshake start from the first message. The version
  // handler, the context object and the scratch buffer are kept for reuse.
  delete m_state;
  m_state = nullptr;
  m_in.Clear();
  m_partial.Clear();
  m_received.Clear();
  m_readOffset = 0;
  m_send.Clear();
  m_sent = 0;
  m_blocked = false;
  m_pendingPlain = 0;
  m_peerClosed = false;
  m_readError = 0;
  if (m_context) m_context->Reset();
}

int32_t spEngine::CertificateCount() { return m_context ? m_context->CertificateCount() : 0; }
const spCertificateEntry* spEngine::CertificateAt(int32_t index) {
  return m_context ? m_context->CertificateAt(index) : nullptr;
}
void spEngine::ClearCertificates() {
  if (m_context) m_context->ClearCertificates();
}

void spEngine::HashTranscript(const uint8_t* bytes, int32_t length) {
  if (!m_context || length <= 0) return;
  IHash* md5 = m_context->HandshakeMd5();
  IHash* sha1 = m_context->HandshakeSha1();
  // SHA-1 is updated only after MD5 succeeded. The callers pass handshake messages without record
  // headers, and no ChangeCipherSpec content, since the Finished messages are computed over
  // exactly those bytes.
  if (md5 && !fw_Failed(md5->Update(bytes, length)) && sha1) sha1->Update(bytes, length);
}

// ------------------------------------------------------------ handshake

int32_t spEngine::Handshake(int32_t* count) {
  if (count) *count = 0;
  if (!m_context || !m_handler) return SP_ENGINE_FAILED;
  if (!m_state) {
    spMessage* first = m_handler->CreateFirstState();
    if (!first) return SP_ENGINE_FAILED;
    SetState(first);
    m_context->status = SP_HS_CLIENT_TURN;
  }
  // A blocked flight is tested before the status, because SendLoop has already stored the status
  // that follows the flight. With SP_HS_WAIT_PEER stored, the engine would otherwise wait for an
  // answer to bytes that never left.
  if (m_blocked) return SendLoop(true, nullptr, 0, count);
  if (m_context->status == SP_HS_WAIT_PEER) return ReceiveLoop(true);
  return SendLoop(true, nullptr, 0, count);
}

// ------------------------------------------------------------ sending

int32_t spEngine::WritePending(int32_t* count) {
  // Sends m_send from m_sent on and can be called again after a block. If 60 of 100 bytes are
  // taken before the lower layer blocks, m_sent stays at 60 and the next call offers the last 40.
  // An empty buffer answers SP_ENGINE_OK with a count of 0.
  if (count) *count = 0;
  const int32_t total = m_send.Size();
  while (m_sent < total) {
    int32_t n = 0;
    const fwResult r = m_io ? m_io->WriteLower(m_send.Begin() + m_sent, total - m_sent, &n) : fwResult(FW_FAIL);
    if (fw_Failed(r)) {
      if (WouldBlock(r)) {
        m_blocked = true;
        return SP_ENGINE_WRITE;
      }
      // After a hard failure the rest is dropped, so that a later call cannot continue in the
      // middle of a record.
      m_send.Truncate();
      m_sent = 0;
      m_blocked = false;
      m_pendingPlain = 0;
      return SP_ENGINE_FATAL;
    }
    if (n <= 0) {
      // Nothing taken: as good as a would-block answer.
      m_blocked = true;
      return SP_ENGINE_WRITE;
    }
    // The cap keeps m_sent within the buffer even if the lower layer reports more bytes than it
    // was offered.
    m_sent += std::min(n, total - m_sent);
  }
  m_blocked = false;
  // The count covers the whole buffer, including bytes taken in earlier calls, and is in sealed
  // bytes rather than plaintext.
  if (count) *count = total;
  m_send.Truncate();
  m_sent = 0;
  return SP_ENGINE_OK;
}

int32_t spEngine::SealRecord(uint32_t type, const uint8_t* data, int32_t length, bool encrypt, bool hold,
                             int32_t* count) {
  if (count) *count = 0;
  // While a record waits nothing is sealed, which would use up a sequence number; the call then
  // only retries the write, or does nothing when hold is set.
  if (!m_blocked) {
    const uint8_t* body = data;
    int32_t bodyLength = length;
    int32_t padding = 0;
    const bool sealed = encrypt && length > 0;
    if (sealed) {
      // A key refresh due at this sequence number comes first: the MAC
      // and the encryption both use the new keys.
      if (!m_handler->PrepareSeal(m_context)) return SP_ENGINE_FATAL;
      const int32_t mac = MacLength();
      const int32_t block = m_context->BlockSize();
      uint8_t macBytes[IHash::kMaxDigestSize];
      if (mac > 0 && !m_handler->ComputeMac(m_context->MacHash(), mac, block, m_context->clientMacSecret.data,
                                            int32_t(m_context->clientMacSecret.length), m_context->writeSequence,
                                            type, data, length, macBytes))
        return SP_ENGINE_FATAL;
      // The MAC is taken over the plaintext, then data, MAC and padding are gathered in m_body and
      // encrypted in place. The header comes last because it needs the final body length.
      m_body.Truncate();
      if (!m_handler->AppendDataAndMac(&m_body, data, length, macBytes, mac)) return SP_ENGINE_FATAL;
      if (block > 0) {
        padding = m_handler->AppendPadding(&m_body, m_body.Size(), block);
        if (padding < 0) return SP_ENGINE_FATAL;
      }
      if (!m_handler->EncryptRecord(m_context, m_body.Begin(), m_body.Size())) {
        m_body.Clear();
        return SP_ENGINE_FATAL;
      }
      body = m_body.Begin();
      bodyLength = m_body.Size();
    }
    uint8_t header[8];
    const int32_t headerLength =
        m_handler->WriteRecordHeader(header, type, m_context->writeSequence, sealed, padding, bodyLength);
    const int32_t before = m_send.Size();
    if (!m_send.Append(header, 0, headerLength) || (bodyLength > 0 && !m_send.Append(body, 0, bodyLength))) {
      // Nothing of this record may go out.
      m_send.TruncateTo(before);
      return SP_ENGINE_FATAL;
    }
    // The number advances only once the record is in m_send, and ChangeCipherSpec then restarts
    // it. If that message is sealed under number 2, the counter goes to 3 and then to 0, so the
    // first record under the new keys uses 0, as the peer expects.
    sp_IncrementSequence(m_context->writeSequence);
    if (type == m_handler->ChangeCipherSpecType()) sp_ZeroSequence(m_context->writeSequence);
  }
  if (hold) return SP_ENGINE_OK;
  return WritePending(count);
}

int32_t spEngine::SendLoop(bool handshake, const uint8_t* data, int32_t length, int32_t* count) {
  if (count) *count = 0;
  if (!m_context || !m_handler) return SP_ENGINE_FAILED;
  const int32_t limit = kMaxPlaintext - MacLength();

  if (!handshake) {
    const uint32_t type = m_handler->ApplicationDataType();
    if (m_blocked) {
      // A record still waits for the lower layer: it goes first, and
      // nothing of the new data is taken while it waits.
      const int32_t r = WritePending(nullptr);
      if (r != SP_ENGINE_OK) return r;
      m_pendingPlain = 0;
    }
    if (!data || length <= 0) return SP_ENGINE_OK;
    // One call takes at most one record's worth. With a limit of 1000 and 1500 bytes of data, the
    // count is 1000 and the caller has to come back with the other 500.
    const int32_t chunk = std::min(length, limit);
    int32_t written = 0;
    const int32_t r = SealRecord(type, data, chunk, m_context->writeActive != 0, false, &written);
    m_context->expectedContentType = type;
    if (r == SP_ENGINE_OK) {
      if (count) *count = chunk;
    } else if (r == SP_ENGINE_WRITE) {
      // The chunk is already sealed in m_send but reported as 0 written. Its plaintext length is
      // kept so that FlushPendingSend can report it once the record is out.
      m_pendingPlain = chunk;
    }
    return r;
  }

  if (m_blocked) {
    // The retry of a flight the lower layer did not take: no new message.
    int32_t written = 0;
    const int32_t r = WritePending(&written);
    if (r != SP_ENGINE_OK) return r;
    if (count) *count = written;
    // The state was already advanced when the flight was produced, so its content type now tells
    // what comes next. Handshake or ChangeCipherSpec content means reading the peer's answer
    // straight away.
    const uint32_t expected = m_state ? m_state->ContentType() : 0;
    m_context->expectedContentType = expected;
    if (expected == m_handler->HandshakeType() || expected == m_handler->ChangeCipherSpecType())
      return ReceiveLoop(true);
    return m_context->status;
  }

  for (;;) {
    spMessage* state = m_state;
    if (!state) return SP_ENGINE_FAILED;
    // Read before Process, which may replace the state; afterwards m_state can describe a
    // different message.
    const uint32_t type = state->ContentType();
    // Keys that come into force with this message protect the next one.
    const bool encrypt = m_context->writeActive != 0;
    m_message.Clear();
    int32_t produced = 0;
    // May replace (and delete) the state.
    const int32_t status = state->Process(&m_message, nullptr, 0, &produced);
    if (!IsStepStatus(status)) {
      m_context->status = status;
      m_message.Clear();
      return status;
    }
    const bool more = status == SP_HS_SEND_MORE;
    const uint8_t* msg = m_message.Begin();
    const int32_t n = m_message.Size();
    int32_t r = SP_ENGINE_OK;
    int32_t written = 0;
    if (n > 0) {
      // A message longer than one record goes out in several.
      for (int32_t offset = 0; offset < n && r == SP_ENGINE_OK;) {
        // With a limit of 100, a 250-byte message becomes chunks of 100, 100 and 50. The first two
        // are held in m_send and the last one writes all three, unless the state has more to send,
        // in which case that one is held too.
        const int32_t chunk = std::min(n - offset, limit);
        const bool last = offset + chunk >= n;
        r = SealRecord(type, msg + offset, chunk, encrypt, more || !last, &written);
        offset += chunk;
      }
      // The message is hashed whole and after Process, so a state that computes Finished sees the
      // transcript without its own message. It is hashed even when the write blocked, because the
      // retry does not pass here again.
      if (type == m_handler->HandshakeType()) HashTranscript(msg, n);
    } else if (!more) {
      // A state that produced nothing can still end a flight, so records held back by earlier
      // turns are written now.
      r = WritePending(&written);
    }
    m_message.Clear();
    if (r == SP_ENGINE_FATAL) {
      m_context->status = r;
      return r;
    }
    if (more) continue;
    // The next state and status are stored before a blocked write is returned. The message has
    // been produced already, and the retry must continue after it instead of making it again.
    const uint32_t expected = m_state ? m_state->ContentType() : 0;
    m_context->expectedContentType = expected;
    m_context->status = status;
    if (r != SP_ENGINE_OK) return r;
    if (count) *count = std::min(limit, n);
    if (expected == m_handler->HandshakeType() || expected == m_handler->ChangeCipherSpecType())
      return ReceiveLoop(true);
    return status;
  }
}

// ------------------------------------------------------------ receiving

int32_t spEngine::OpenRecord(uint8_t* bytes, int32_t available, bool application, spRecordHeader* h,
                             int32_t* consumed, uint8_t** content, int32_t* contentLength) {
  // Opens one record in place and returns 0, or a code that says why it could not. The length test
  // comes before decryption, so an incomplete record keeps its bytes unchanged and can be parsed
  // again when more have arrived.
  int32_t r;
  do {
    *h = spRecordHeader();
    // The SSL 2.0 handler may replace itself here (22): parse again with
    // the new one.
    r = m_handler->ParseRecordHeader(m_context, bytes, available, h);
  } while (r == SP_REC_REPARSE);
  // Reading application data, an alert is opened like any record, so that
  // a close is told from an error.
  const bool alert = r == SP_REC_ALERT && h->headerLength > 0 && h->type == m_handler->AlertType();
  if (r != 0 && !(alert && application)) return r;
  if (h->bodyLength < 0) return SP_REC_BAD_DECRYPT;
  // The sum is made in 64 bits so that a huge body length cannot overflow and pass as fitting.
  if (int64_t(h->headerLength) + h->bodyLength > available) return SP_REC_INCOMPLETE;
  *consumed = h->headerLength + h->bodyLength;
  uint8_t* body = bytes + h->headerLength;
  *content = body;
  *contentLength = h->bodyLength;
  if (h->encrypted) {
    const int32_t mac = MacLength();
    if (!m_context->ReadCipher() || h->bodyLength == 0 || h->bodyLength < mac) return SP_REC_BAD_DECRYPT;
    int32_t padding = 0;
    if (!m_handler->DecryptRecord(m_context, body, h->bodyLength, *h, &padding)) return SP_REC_BAD_DECRYPT;
    // Padding and MAC must fit the body.
    if (padding < 0 || int64_t(padding) + mac > h->bodyLength) return SP_REC_BAD_DECRYPT;
    // What remains after MAC and padding is the content: a body of 64 with a MAC of 20 and padding
    // of 8 leaves 36 bytes. The handler supplies the offsets because the order of the parts
    // depends on the version.
    const int32_t length = h->bodyLength - mac - padding;
    const int32_t payload = m_handler->PayloadOffset(body, h->bodyLength, mac, padding);
    const int32_t macAt = m_handler->MacOffset(body, h->bodyLength, mac, padding);
    if (mac > 0) {
      uint8_t expected[IHash::kMaxDigestSize];
      // The MAC covers the current read sequence number, so a repeated, dropped or reordered
      // record does not verify. The number advances only after the record has passed.
      if (!m_handler->ComputeMac(m_context->MacHash(), mac, m_context->BlockSize(), m_context->serverMacSecret.data,
                                 int32_t(m_context->serverMacSecret.length), m_context->readSequence, h->type,
                                 body + payload, length, expected) ||
          !sp_MacEqual(expected, body + macAt, mac))
        return SP_REC_BAD_MAC;
    }
    *content = body + payload;
    *contentLength = length;
  }
  // record_overflow: more plaintext than a record may carry.
  const int32_t most = m_handler->MaxPlaintext();
  if (most > 0 && *contentLength > most) return SP_REC_BAD_DECRYPT;
  sp_IncrementSequence(m_context->readSequence);
  // Mirrors SealRecord: the peer's first record after its ChangeCipherSpec is verified with
  // sequence number 0.
  if (h->type == m_handler->ChangeCipherSpecType()) sp_ZeroSequence(m_context->readSequence);
  return 0;
}

int32_t spEngine::ReceiveLoop(bool handshake) {
  if (!m_context || !m_handler) return SP_ENGINE_FAILED;
  const bool application = !handshake;
  if (!m_scratch) {
    m_scratch = static_cast<uint8_t*>(fw_AllocZero(kReadChunk));
    if (!m_scratch) return SP_ENGINE_FATAL;
  }
  // 1. Read what the lower layer has.
  int32_t fresh = 0;
  bool closed = false;
  // Drains the lower layer until it would block, fails or returns 0 bytes. The last two count as a
  // close, but bytes read before it are still processed below.
  for (;;) {
    int32_t n = 0;
    const fwResult r = m_io ? m_io->ReadLower(m_scratch, kReadChunk, &n) : fwResult(FW_FAIL);
    if (fw_Failed(r)) {
      if (!WouldBlock(r)) closed = true;
      break;
    }
    if (n <= 0) {
      closed = true;
      break;
    }
    n = std::min(n, kReadChunk);
    if (!m_in.Append(m_scratch, 0, n)) return SP_ENGINE_FATAL;
    fresh += n;
  }
  if (fresh == 0) {
    // Without fresh bytes a record kept in m_in cannot have become complete, so it is not parsed
    // again.
    if (!closed) return SP_ENGINE_WANT_MORE;
    // A close in the middle of a record is no clean end.
    const bool truncated = !m_in.IsEmpty();
    m_in.Clear();
    if (application) {
      if (truncated) m_readError = SP_ENGINE_TRUNCATED;
      else m_peerClosed = true;
    }
    return truncated ? SP_ENGINE_TRUNCATED : SP_ENGINE_CLOSED;
  }

  // 2. Open the records.
  uint8_t* bytes = m_in.Begin();
  // The loop works on pointers into m_in, so that buffer is neither extended nor consumed until
  // the loop has ended; offset records how far it got.
  const int32_t size = m_in.Size();
  int32_t offset = 0;
  bool incomplete = false;
  int32_t failure = 0;
  while (offset < size && !m_peerClosed) {
    spRecordHeader h;
    int32_t consumed = 0, contentLength = 0;
    uint8_t* content = nullptr;
    const int32_t r = OpenRecord(bytes + offset, size - offset, application, &h, &consumed, &content, &contentLength);
    if (r == SP_REC_INCOMPLETE) {
      incomplete = true;
      break;
    }
    if (r != 0) {
      failure = r;
      break;
    }
    offset += consumed;
    if (application && h.type == m_handler->AlertType()) {
      // close_notify ends the stream; any other alert fails the read.
      if (contentLength >= 2 && content[1] == kCloseNotify) m_peerClosed = true;
      else failure = SP_ENGINE_ALERT;
      if (failure) break;
      continue;
    }
    if (application || h.type == m_handler->ApplicationDataType()) {
      // Only application data the peer sealed with the negotiated keys,
      // after its Finished was verified, is handed out: a record that
      // comes before (unencrypted, or inside the handshake) fails the
      // handshake or the read (unexpected_message).
      if (h.type != m_handler->ApplicationDataType() || !h.encrypted || m_context->status != SP_HS_COMPLETE) {
        failure = SP_REC_UNEXPECTED_TYPE;
        break;
      }
      if (contentLength > 0 && !m_received.Append(content, 0, contentLength)) {
        failure = SP_ENGINE_FATAL;
        break;
      }
      continue;
    }
    // Handshake and ChangeCipherSpec content goes to the states, message
    // by message. A handshake message split over records is handed over
    // whole: a state that takes nothing of it waits for the rest, which is
    // kept and handed again in front of the next record's content.
    const bool handshakeContent = h.type == m_handler->HandshakeType();
    if (!m_partial.IsEmpty()) {
      // Only more handshake content may continue a split message; any other record type in the
      // middle of one fails.
      if (!handshakeContent || !m_partial.Append(content, 0, contentLength)) {
        failure = SP_ENGINE_FAILED;
        break;
      }
      content = m_partial.Begin();
      contentLength = m_partial.Size();
    }
    int32_t used = 0;
    // One record may carry several messages, so the current state is fetched anew for each. A
    // state that takes 0 bytes ends the loop and leaves the rest for later.
    while (used < contentLength) {
      spMessage* state = m_state;
      if (!state) {
        failure = SP_ENGINE_FAILED;
        break;
      }
      int32_t took = 0;
      // May replace (and delete) the state.
      const int32_t s = state->Process(nullptr, content + used, contentLength - used, &took);
      // The amount taken is checked before it is used, since it moves the read position and sets
      // how much is hashed. A valid status with an impossible amount becomes SP_ENGINE_FAILED.
      if (!IsStepStatus(s) || took < 0 || took > contentLength - used) {
        m_context->status = IsStepStatus(s) ? SP_ENGINE_FAILED : s;
        failure = m_context->status;
        break;
      }
      // Hashed after the state has run, so the peer's Finished is verified against the transcript
      // that came before it.
      if (handshakeContent) HashTranscript(content + used, took);
      m_context->expectedContentType = m_state ? m_state->ContentType() : 0;
      m_context->status = s;
      used += took;
      if (took == 0) break;
    }
    if (failure) break;
    // A 100-byte message split into records of 60 and 40 shows both branches. The state takes
    // nothing of the first 60, which are copied to m_partial; the next record makes them 100, the
    // state takes them all, and Consume empties the buffer.
    if (content == m_partial.Begin()) {
      m_partial.Consume(used);
    } else if (used < contentLength && handshakeContent && m_context->status == SP_HS_WAIT_PEER) {
      if (!m_partial.Append(content + used, 0, contentLength - used)) {
        failure = SP_ENGINE_FATAL;
        break;
      }
    }
  }

  if (failure) {
    m_in.Clear();
    if (handshake) return failure;
    // The data before the failing record is handed out first.
    m_readError = failure;
    return Unread() > 0 ? SP_ENGINE_OK : failure;
  }
  if (m_peerClosed) {
    m_in.Clear();
  } else {
    // Only whole opened records are removed. The start of an incomplete one stays in front of the
    // bytes of the next read.
    m_in.Consume(offset);
    if (closed) {
      // The lower layer closed after these bytes.
      if (!m_in.IsEmpty()) {
        m_in.Clear();
        if (application) m_readError = SP_ENGINE_TRUNCATED;
        incomplete = false;
        if (handshake) return SP_ENGINE_TRUNCATED;
      } else if (application) {
        m_peerClosed = true;
      }
    }
  }
  if (handshake) return incomplete && m_context->status == SP_HS_WAIT_PEER ? SP_ENGINE_WANT_READ : m_context->status;
  // Data is reported before a stored error, and an error before a close, so a reader receives all
  // that arrived intact before it learns how the stream ended.
  if (Unread() > 0) return SP_ENGINE_OK;
  if (m_readError) return m_readError;
  if (m_peerClosed) return SP_ENGINE_CLOSED;
  return incomplete ? SP_ENGINE_WANT_READ : SP_ENGINE_OK;
}

// ------------------------------------------------------- application data

int32_t spEngine::WriteApplicationData(const uint8_t* data, int32_t length, int32_t* written) {
  if (written) *written = 0;
  return SendLoop(false, data, length, written);
}

int32_t spEngine::ReadApplicationData(uint8_t* buffer, int32_t capacity, int32_t* received) {
  if (received) *received = 0;
  if (!buffer || capacity <= 0) return SP_ENGINE_FAILED;
  if (Unread() <= 0) {
    // A stored error or close is answered again on each further read, without touching the lower
    // layer, until Reset clears it.
    if (m_readError) return m_readError;
    if (m_peerClosed) return SP_ENGINE_CLOSED;
    const int32_t r = ReceiveLoop(false);
    // Records without content can leave nothing to hand out although the loop succeeded. Answering
    // SP_ENGINE_WANT_READ keeps the caller from taking 0 bytes for the end of the stream.
    if (Unread() <= 0) return r == SP_ENGINE_OK ? SP_ENGINE_WANT_READ : r;
  }
  const int32_t n = std::min(Unread(), capacity);
  std::memcpy(buffer, m_received.Begin() + m_readOffset, size_t(n));
  m_readOffset += n;
  // With 300 bytes unread and a capacity of 100, three calls move the offset to 100, 200 and 300.
  // Only then is the buffer wiped, because the offset counts from its start.
  if (m_readOffset >= m_received.Size()) {
    m_received.Wipe();
    m_readOffset = 0;
  }
  if (received) *received = n;
  return SP_ENGINE_OK;
}

int32_t spEngine::FlushPendingSend(int32_t* count) {
  if (count) *count = 0;
  const int32_t r = WritePending(nullptr);
  if (r == SP_ENGINE_OK) {
    // The remembered plaintext length is reported once and then cleared. If the write blocks again
    // it is kept for the next try, and with nothing waiting the count is 0.
    if (count) *count = m_pendingPlain;
    m_pendingPlain = 0;
  }
  return r;
}
