#include "network/http/nwBodyHandlers.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/fwMemory.h"
#include "network/http/wire/nwContentDecoder.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/exchange/nwResponseListener.h"

namespace {

// The decode handler's collection is decoded once it holds more than this.
constexpr int32_t kCollectThreshold = 128;
// Output buffer sizes of the decode handler: halved from the first while
// the heap's pools cannot serve it, down to the last.
constexpr int32_t kOutputFirst = 32768;
constexpr int32_t kOutputLast = 2048;

int HexDigit(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void nwDecoderRecord::Clear() {
  // Destroying the decoder ends its inflate state.
  delete decoder;
  decoder = nullptr;
}

// ================================================================ de-chunker

nwDechunkHandler::nwDechunkHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream, nwBodySink* sink)
    : nwBodyHandler(holder, upstream), m_sink(sink) {}

nwDechunkHandler::~nwDechunkHandler() { fw_Free(m_held); }

void nwDechunkHandler::OnHeaders(char*, int32_t) {
  if (m_info && (m_info->flags & NW_INFO_CHUNKED)) m_state = STATE_SIZE_LINE;
  if (nwResponseListener* listener = Listener()) listener->OnHeaders();
}

int32_t nwDechunkHandler::OnData(const uint8_t* data, int32_t length, int32_t) {
  if (!data || length <= 0) {
    // The end of the stream ends a body that has not ended yet.
    if (m_state == STATE_ENDED) return 0;
    if (m_info && !m_sink) m_info->contentLength = m_counter;
    Finish();
    return 0;
  }
  // Bytes after the end of the body are not this body's.
  if (m_state == STATE_ENDED) return 0;
  AddRef();
  const uint8_t* at = nullptr;
  int32_t left = 0;
  if (!Join(data, length, &at, &left)) {
    Release();
    return 0;
  }
  while (left > 0 && m_state != STATE_FAILED && m_state != STATE_ENDED) {
    if (m_state == STATE_NOT_STARTED) m_state = STATE_SIZE_LINE;
    int32_t taken = 0;
    switch (m_state) {
      case STATE_SIZE_LINE:
        taken = SizeLine(at, left);
        break;
      case STATE_CHUNK:
        taken = ChunkData(at, left);
        break;
      case STATE_LAST_CHUNK:
        taken = AfterLastChunk(at, left);
        break;
      default:
        break;
    }
    if (taken < 1) break;
    if (taken > left) taken = left;
    at += taken;
    left -= taken;
  }
  int32_t notTaken = 0;
  if (m_state == STATE_FAILED) {
    // The rest of a broken body is taken and ignored.
    left = 0;
  } else if (m_state == STATE_ENDED) {
    notTaken = left;
    left = 0;
  }
  KeepRest(at, left);
  if (left > 0 && m_pendingLength != left) notTaken = left;
  int32_t answer = length - notTaken;
  if (answer < 0) answer = 0;
  Release();
  return answer;
}

void nwDechunkHandler::Fail(int32_t) {
  m_state = STATE_FAILED;
  if (nwResponseListener* listener = Listener()) listener->OnParseError(1);
}

int32_t nwDechunkHandler::SizeLine(const uint8_t* data, int32_t length) {
  const void* lf = std::memchr(data, '\n', size_t(length));
  if (!lf) return 0;
  const int32_t end = int32_t(static_cast<const uint8_t*>(lf) - data);
  // The size ends at the line end or where chunk extensions begin.
  int32_t cut = 0;
  while (cut < end && data[cut] != '\r' && data[cut] != ' ' && data[cut] != '\t' && data[cut] != ';') ++cut;
  int64_t size = cut > 0 ? 0 : -1;
  for (int32_t i = 0; i < cut && size >= 0; ++i) {
    const int digit = HexDigit(data[i]);
    if (digit < 0) {
      size = -1;
    } else {
      size = size * 16 + digit;
      if (size > INT32_MAX) size = -1;
    }
  }
  if (size < 0) {
    Fail(length);
    return length;
  }
  if (size == 0) {
    m_state = STATE_LAST_CHUNK;
  } else {
    m_remaining = int32_t(size);
    m_state = STATE_CHUNK;
  }
  return end + 1;
}

void nwDechunkHandler::Offer(const uint8_t* data, int32_t length) {
  if (m_heldLength > 0) {
    if (length > 0) {
      if (m_heldLength + length > m_heldCapacity) {
        const int32_t capacity = m_heldLength + length + 256;
        auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(capacity)));
        if (!grown) return;
        std::memcpy(grown, m_held, size_t(m_heldLength));
        fw_Free(m_held);
        m_held = grown;
        m_heldCapacity = capacity;
      }
      std::memcpy(m_held + m_heldLength, data, size_t(length));
      m_heldLength += length;
    }
    int32_t accepted = OnBody(m_held, m_heldLength);
    if (accepted < 0) accepted = 0;
    if (accepted > m_heldLength) accepted = m_heldLength;
    m_heldLength -= accepted;
    if (m_heldLength) std::memmove(m_held, m_held + accepted, size_t(m_heldLength));
    return;
  }
  if (length <= 0) return;
  int32_t accepted = OnBody(data, length);
  if (accepted < 0) accepted = 0;
  if (accepted >= length) return;
  const int32_t rest = length - accepted;
  if (rest > m_heldCapacity) {
    auto* grown = static_cast<uint8_t*>(fw_Alloc(size_t(rest) + 256));
    if (!grown) return;
    fw_Free(m_held);
    m_held = grown;
    m_heldCapacity = rest + 256;
  }
  std::memcpy(m_held, data + accepted, size_t(rest));
  m_heldLength = rest;
}

int32_t nwDechunkHandler::ChunkData(const uint8_t* data, int32_t length) {
  int32_t consumed = 0;
  if (m_remaining > 0) {
    const int32_t take = length < m_remaining ? length : m_remaining;
    // Each de-chunked byte is counted once, when it is taken from the input.
    m_counter += take;
    m_remaining -= take;
    consumed = take;
    Offer(data, take);
    if (m_remaining > 0 || m_state != STATE_CHUNK) return consumed;
  } else if (m_heldLength > 0) {
    Offer(nullptr, 0);
  }
  return consumed + LineEnd(data + consumed, length - consumed);
}

int32_t nwDechunkHandler::LineEnd(const uint8_t* data, int32_t length) {
  if (length <= 0) return 0;
  if (m_lineEndCr) {
    m_lineEndCr = 0;
    if (data[0] == '\n') {
      m_state = STATE_SIZE_LINE;
      return 1;
    }
    Fail(length);
    return length;
  }
  if (data[0] == '\n') {
    m_state = STATE_SIZE_LINE;
    return 1;
  }
  if (data[0] == '\r') {
    if (length == 1) {
      // The LF is expected with the next bytes.
      m_lineEndCr = 1;
      return 1;
    }
    if (data[1] == '\n') {
      m_state = STATE_SIZE_LINE;
      return 2;
    }
  }
  Fail(length);
  return length;
}

int32_t nwDechunkHandler::AfterLastChunk(const uint8_t* data, int32_t length) {
  int32_t i = 0;
  while (i < length && data[i] == '\r') ++i;
  if (i == length) return 0;
  if (data[i] == '\n') {
    m_state = STATE_ENDED;
    if (m_info && !m_sink) m_info->contentLength = m_counter;
    Finish();
    return i + 1;
  }
  // Trailer lines are not taken.
  Fail(length);
  return length;
}

int32_t nwDechunkHandler::OnBody(const uint8_t* data, int32_t length) {
  if (m_sink) {
    m_sink->Take(data, length);
    return length;
  }
  if (!m_upstream) return length;
  if (m_upstream == Root()) return Root()->OnBody(data, length);
  return m_upstream->OnData(data, length, -1);
}

void nwDechunkHandler::Finish() {
  if (m_finished) return;
  m_finished = 1;
  // A part's de-chunker ends only its part.
  if (m_sink || !m_upstream) return;
  AddRef();
  m_upstream->Finish();
  Release();
}

// ============================================================ decode handler

nwDecodeHandler::nwDecodeHandler(nwRequestInfoHolder* holder, nwBodyHandler* upstream, nwBlockAllocator allocator)
    : nwBodyHandler(holder, upstream), m_allocator(allocator ? allocator : &nw_HeapBlock) {
  // The head's length, kept: part heads of a multipart body parsed later
  // reuse the description.
  if (m_info) m_expected = m_info->contentLength;
  for (int32_t size = kOutputFirst; size >= kOutputLast; size /= 2) {
    m_output = static_cast<uint8_t*>(m_allocator(size_t(size)));
    if (m_output) {
      m_outputSize = size - 1;
      break;
    }
  }
}

nwDecodeHandler::~nwDecodeHandler() {
  m_record.Clear();
  fw_Free(m_collect);
  fw_Free(m_output);
}

void nwDecodeHandler::OnHeaders(char*, int32_t) {
  if (nwResponseListener* listener = Listener()) listener->OnHeaders();
}

int32_t nwDecodeHandler::OnData(const uint8_t* data, int32_t length, int32_t) {
  AddRef();
  int32_t answer = 0;
  if (!data || length <= 0) {
    Finish();
    Release();
    return 0;
  }
  // A length from the head bounds the encoded bytes only when they come
  // straight from the receiver (de-chunked bytes end with their last chunk).
  const int32_t expected = m_next ? -1 : m_expected;
  if (expected != -1 && int64_t(m_counter) + length > expected) {
    const int32_t missing = expected - m_counter;
    if (missing > 0) {
      answer = OnBody(data, missing);
      m_counter += answer;
      Finish();
    }
    Release();
    return answer;
  }
  answer = OnBody(data, length);
  m_counter += answer;
  if (expected != -1 && m_counter == expected) Finish();
  Release();
  return answer;
}

int32_t nwDecodeHandler::OnBody(const uint8_t* data, int32_t length) {
  if (!data || length <= 0 || m_finished) return length > 0 ? length : 0;
  if (!m_collectLength && length >= kCollectThreshold) {
    Decode(data, length);
    return length;
  }
  if (m_collectLength + length > m_collectCapacity) {
    const int32_t capacity = (m_collectLength + length) * 2;
    auto* grown = static_cast<uint8_t*>(m_allocator(size_t(capacity)));
    if (!grown) {
      // Without room to collect, what there is is decoded as it comes.
      DecodeCollected();
      Decode(data, length);
      return length;
    }
    if (m_collectLength) std::memcpy(grown, m_collect, size_t(m_collectLength));
    fw_Free(m_collect);
    m_collect = grown;
    m_collectCapacity = capacity;
  }
  std::memcpy(m_collect + m_collectLength, data, size_t(length));
  m_collectLength += length;
  if (m_collectLength > kCollectThreshold) DecodeCollected();
  return length;
}

void nwDecodeHandler::DecodeCollected() {
  if (!m_collectLength) return;
  uint8_t* collected = m_collect;
  const int32_t length = m_collectLength;
  m_collect = nullptr;
  m_collectLength = 0;
  m_collectCapacity = 0;
  Decode(collected, length);
  fw_Free(collected);
}

void nwDecodeHandler::Decode(const uint8_t* data, int32_t length) {
  if (m_record.failed || length <= 0) return;
  if (!m_record.decoder) {
    nwContentDecoder::Create(&m_record.decoder, data, length);
    if (!m_record.decoder) return;
  }
  m_record.decoder->SetInput(data, length);
  while (m_output && m_record.decoder) {
    int32_t produced = m_outputSize;
    const fwResult r = m_record.decoder->Decode(m_output, &produced);
    if (fw_Failed(r) || produced == -1) {
      // The rest of a body that cannot be decoded is not decoded either.
      m_record.Clear();
      m_record.failed = 1;
      if (nwResponseListener* listener = Listener()) listener->OnParseError(0);
      return;
    }
    if (produced < 1) return;
    // Decoded bytes of a multipart body go to its splitter; any other
    // body's to the receiver.
    if (m_upstream && m_upstream != Root())
      m_upstream->OnData(m_output, produced, -1);
    else
      Root()->OnBody(m_output, produced);
    // Drawn until the decoder has nothing more for this input: the input
    // stays with the decoder until then.
  }
}

void nwDecodeHandler::Finish() {
  if (m_finished) return;
  AddRef();
  DecodeCollected();
  m_finished = 1;
  // Compressed data that did not reach its end (for gzip: with a trailer
  // that matches) is a body that cannot be decoded.
  if (m_record.decoder && !m_record.failed && !m_record.decoder->Finished()) {
    m_record.failed = 1;
    if (nwResponseListener* listener = Listener()) listener->OnParseError(0);
  }
  m_record.Clear();
  nwBodyHandler* upstream = m_upstream;
  const bool toReceiver = upstream && upstream == Root();
  if (upstream) upstream->DropNext(this);
  if (toReceiver)
    Root()->Finish();
  else if (upstream)
    upstream->Finish();
  Release();
}
