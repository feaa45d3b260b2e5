// Content decoders: the gzip decoder (RFC 1952: its own header reader, raw
// inflate of the body, the trailer's CRC-32 and length checked against the
// decoded bytes) and the deflate decoder (zlib-wrapped or raw, tried the
// other way once when the first guess fails before any output). Both work in
// pieces or in one pass into a storage file. Runs on the UI thread; no
// locks.
#include "network/http/wire/nwContentDecoder.h"

#include <zlib.h>

#include <cstring>
#include <new>

#include "framework/fwIStorageFile.h"

nwContentDecoder::~nwContentDecoder() = default;

namespace {

// DecodeToFile's stack buffer.
constexpr int32_t kFileBuffer = 4096;
// Input kept for the deflate decoder's second try (compressed bytes that
// came before its first output).
constexpr uint32_t kProbeCapacity = 4096;
// InflateToFile's answer when the storage would not take the bytes.
constexpr int kWriteFailed = -100;

uint32_t LittleEndian32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Writes the bytes; a write the storage cuts short makes room once through
// `room` and is tried once more. Every byte written counts in *total. true
// when all went in.
bool WriteAll(IStorageFile* file, const uint8_t* data, int32_t length, int32_t* total, nwStorageRoom* room) {
  int32_t wrote = 0;
  file->Write(data, length, &wrote);
  if (wrote < 0) wrote = 0;
  if (wrote > length) wrote = length;
  *total += wrote;
  if (wrote == length) return true;
  int32_t missing = length - wrote;
  if (room) room->MakeRoom(missing + missing / 128 + 128, 0);
  int32_t again = 0;
  file->Write(data + wrote, missing, &again);
  if (again < 0) again = 0;
  if (again > missing) again = missing;
  *total += again;
  return again == missing;
}

// One zlib inflate stream and what both decoders share.
class nwInflater : public nwContentDecoder {
 public:
  nwInflater() { std::memset(&m_z, 0, sizeof m_z); }
  ~nwInflater() override { EndStream(); }

  fwResult SetInput(const uint8_t* data, int32_t length) override {
    if (!data || length < 1) return FW_FAIL;
    if (!m_started) {
      m_started = 1;
      return Init(data, length);
    }
    m_z.next_in = const_cast<Bytef*>(data);
    m_z.avail_in = uInt(length);
    OnInput(data, length);
    return FW_OK;
  }

  fwResult End() override {
    EndStream();
    if (m_phase != kDone && m_phase != kFailed) m_phase = kEnded;
    return FW_OK;
  }

  int32_t Finished() const override { return m_phase == kDone ? 1 : 0; }

 protected:
  enum Phase { kIdle, kHeader, kBody, kTrailer, kDone, kFailed, kEnded };

  // New input after the first (the deflate decoder keeps it).
  virtual void OnInput(const uint8_t*, int32_t) {}

  bool StartStream(int windowBits) {
    EndStream();
    std::memset(&m_z, 0, sizeof m_z);
    if (inflateInit2(&m_z, windowBits) != Z_OK) return false;
    m_live = true;
    return true;
  }
  void EndStream() {
    if (m_live) inflateEnd(&m_z);
    m_live = false;
  }
  void SetStreamInput(const uint8_t* data, int32_t length) {
    m_z.next_in = const_cast<Bytef*>(data);
    m_z.avail_in = uInt(length);
  }
  // Every failure: the inflate state ends, nothing is handed out.
  fwResult Fail(uint8_t* buffer, int32_t* length) {
    EndStream();
    m_phase = kFailed;
    if (buffer) buffer[0] = 0;
    if (length) *length = 0;
    return FW_FAIL;
  }

  // Inflates the whole input into the file through a 4096-byte buffer.
  // Z_STREAM_END at the end of the compressed data; Z_BUF_ERROR when the
  // input ran out first; kWriteFailed when the storage would not take the
  // bytes; else zlib's error. *wrote counts the bytes written.
  int InflateToFile(IStorageFile* file, int32_t* total, nwStorageRoom* room, int flush, bool crc, int32_t* wrote) {
    uint8_t out[kFileBuffer];
    for (;;) {
      m_z.next_out = out;
      m_z.avail_out = sizeof out;
      int r = inflate(&m_z, flush);
      if (r != Z_OK && r != Z_STREAM_END && r != Z_BUF_ERROR) return r;
      int32_t produced = int32_t(sizeof out - m_z.avail_out);
      if (produced > 0) {
        if (crc) {
          m_crc = uint32_t(crc32(m_crc, out, uInt(produced)));
          m_size += uint32_t(produced);
        }
        int32_t before = *total;
        bool all = WriteAll(file, out, produced, total, room);
        *wrote += *total - before;
        if (!all) return kWriteFailed;
      }
      if (r == Z_STREAM_END) return Z_STREAM_END;
      if (m_z.avail_out != 0) return Z_BUF_ERROR;  // the buffer was not filled: input ended
    }
  }

  z_stream m_z;
  bool m_live = false;
  uint8_t m_started = 0;
  int32_t m_windowBits = -15;
  Phase m_phase = kIdle;
  // CRC-32 and length (modulo 2^32) of the decoded bytes (gzip).
  uint32_t m_crc = 0;
  uint32_t m_size = 0;
};

// gzip: header read here, body inflated raw, trailer checked.
class nwGzipDecoder final : public nwInflater {
 public:
  int32_t ReadHeader() override {
    while (m_header != kHeaderDone) {
      if (m_z.avail_in == 0 || !m_z.next_in) return 1;  // accepted so far; the rest comes later
      uint8_t c = *m_z.next_in++;
      --m_z.avail_in;
      switch (m_header) {
        case kId1:
          if (c != 0x1F) return 0;
          m_header = kId2;
          break;
        case kId2:
          if (c != 0x8B) return 0;
          m_header = kMethod;
          break;
        case kMethod:
          if (c != 8) return 0;  // deflate only
          m_header = kFlags;
          break;
        case kFlags:
          if (c & 0xE0) return 0;  // reserved bits
          m_flags = c;
          m_header = kFixed;
          m_count = 6;  // modification time, extra flags, system
          break;
        case kFixed:
        case kExtra:
        case kHeaderCrc:
          if (--m_count == 0) NextField();
          break;
        case kExtraLength0:
          m_count = c;
          m_header = kExtraLength1;
          break;
        case kExtraLength1:
          m_count |= uint32_t(c) << 8;
          m_header = kExtra;
          if (m_count == 0) NextField();
          break;
        case kName:
        case kComment:
          if (c == 0) NextField();
          break;
        case kHeaderDone:
          break;
      }
    }
    return 1;
  }

  fwResult Init(const uint8_t* data, int32_t length) override {
    Reset();
    if (!data || length < 1 || !StartStream(m_windowBits)) {
      m_phase = kFailed;
      return FW_FAIL;
    }
    SetStreamInput(data, length);
    m_phase = kHeader;
    if (!ReadHeader()) {
      EndStream();
      m_phase = kFailed;
      return FW_FAIL;
    }
    if (m_header == kHeaderDone) m_phase = kBody;
    return FW_OK;
  }

  fwResult Decode(uint8_t* buffer, int32_t* length) override {
    if (!buffer || !length || *length < 1) return FW_FAIL;
    int32_t room = *length;
    *length = 0;
    if (m_phase == kFailed) return Fail(buffer, length);
    if (m_phase == kHeader) {
      if (!ReadHeader()) return Fail(buffer, length);
      if (m_header != kHeaderDone) return FW_OK;
      m_phase = kBody;
    }
    if (m_phase == kBody) {
      m_z.next_out = buffer;
      m_z.avail_out = uInt(room);
      int r = inflate(&m_z, Z_FULL_FLUSH);
      int32_t produced = room - int32_t(m_z.avail_out);
      if (r == Z_BUF_ERROR && produced == 0) return FW_OK;  // no input left
      if (r != Z_OK && r != Z_STREAM_END) return Fail(buffer, length);
      if (produced > 0) {
        m_crc = uint32_t(crc32(m_crc, buffer, uInt(produced)));
        m_size += uint32_t(produced);
      }
      *length = produced;
      if (r != Z_STREAM_END) return FW_OK;
      EndStream();
      m_phase = kTrailer;
    }
    if (m_phase == kTrailer) {
      while (m_trailerHave < 8 && m_z.avail_in > 0 && m_z.next_in) {
        m_trailer[m_trailerHave++] = *m_z.next_in++;
        --m_z.avail_in;
      }
      if (m_trailerHave < 8) return FW_OK;  // the trailer comes with later input
      if (!TrailerMatches()) return Fail(buffer, length);
      m_phase = kDone;
    }
    return FW_OK;  // done, ended or never started: nothing more to give
  }

  fwResult DecodeToFile(const uint8_t* data, int32_t length, IStorageFile* file, int32_t* total,
                        nwStorageRoom* room) override {
    bool ok = false;
    if (data && length >= 1 && file && total) {
      Reset();
      if (StartStream(m_windowBits)) {
        SetStreamInput(data, length);
        m_phase = kHeader;
        if (ReadHeader() && m_header == kHeaderDone) {
          m_phase = kBody;
          int32_t wrote = 0;
          if (InflateToFile(file, total, room, Z_FULL_FLUSH, true, &wrote) == Z_STREAM_END && m_z.avail_in >= 8) {
            std::memcpy(m_trailer, m_z.next_in, 8);
            m_trailerHave = 8;
            ok = TrailerMatches();
          }
        }
      }
      EndStream();
      m_phase = ok ? kDone : kFailed;
    }
    if (file) file->Release();
    return ok ? FW_OK : FW_FAIL;
  }

 private:
  enum Header {
    kId1,
    kId2,
    kMethod,
    kFlags,
    kFixed,
    kExtraLength0,
    kExtraLength1,
    kExtra,
    kName,
    kComment,
    kHeaderCrc,
    kHeaderDone
  };
  static constexpr uint8_t FHCRC = 0x02, FEXTRA = 0x04, FNAME = 0x08, FCOMMENT = 0x10;

  void Reset() {
    m_header = kId1;
    m_flags = 0;
    m_count = 0;
    m_crc = uint32_t(crc32(0, nullptr, 0));
    m_size = 0;
    m_trailerHave = 0;
  }
  // The optional fields in their order, each only when its flag is set.
  void NextField() {
    switch (m_header) {
      case kFixed:
        if (m_flags & FEXTRA) {
          m_header = kExtraLength0;
          return;
        }
        [[fallthrough]];
      case kExtraLength1:
      case kExtra:
        if (m_flags & FNAME) {
          m_header = kName;
          return;
        }
        [[fallthrough]];
      case kName:
        if (m_flags & FCOMMENT) {
          m_header = kComment;
          return;
        }
        [[fallthrough]];
      case kComment:
        if (m_flags & FHCRC) {
          m_header = kHeaderCrc;
          m_count = 2;
          return;
        }
        [[fallthrough]];
      default:
        m_header = kHeaderDone;
    }
  }
  bool TrailerMatches() const {
    return LittleEndian32(m_trailer) == m_crc && LittleEndian32(m_trailer + 4) == m_size;
  }

  Header m_header = kId1;
  uint8_t m_flags = 0;
  uint32_t m_count = 0;  // bytes left of the field being skipped
  uint8_t m_trailer[8] = {};
  int32_t m_trailerHave = 0;
};

// deflate: zlib-wrapped when the body begins 0x78, else raw; the other way
// once, from the beginning of the body, when the first guess fails before
// any output.
class nwDeflateDecoder final : public nwInflater {
 public:
  ~nwDeflateDecoder() override { delete[] m_probe; }

  int32_t ReadHeader() override { return 1; }

  fwResult Init(const uint8_t* data, int32_t length) override {
    if (!data || length < 1) {
      m_phase = kFailed;
      return FW_FAIL;
    }
    m_windowBits = data[0] == 0x78 ? 15 : -15;
    m_retried = false;
    m_outputSeen = false;
    m_pieces = 0;
    m_probeComplete = true;
    m_currentCopied = false;
    m_probeLength = 0;
    m_restData = nullptr;
    OnInput(data, length);
    if (!StartStream(m_windowBits)) {
      m_phase = kFailed;
      return FW_FAIL;
    }
    SetStreamInput(data, length);
    m_phase = kBody;
    return FW_OK;
  }

  fwResult Decode(uint8_t* buffer, int32_t* length) override {
    if (!buffer || !length || *length < 1) return FW_FAIL;
    int32_t room = *length;
    *length = 0;
    if (m_phase == kFailed) return Fail(buffer, length);
    if (m_phase != kBody) return FW_OK;
    for (;;) {
      if (m_z.avail_in == 0 && m_restData) {
        // The replayed copy is used up: on with the input given last.
        SetStreamInput(m_restData, m_restLength);
        m_restData = nullptr;
      }
      m_z.next_out = buffer;
      m_z.avail_out = uInt(room);
      int r = inflate(&m_z, Z_NO_FLUSH);
      int32_t produced = room - int32_t(m_z.avail_out);
      if (r == Z_OK || r == Z_STREAM_END || (r == Z_BUF_ERROR && produced == 0)) {
        if (produced == 0 && r != Z_STREAM_END && m_restData) continue;
        if (produced > 0) m_outputSeen = true;
        *length = produced;
        if (r == Z_STREAM_END) {
          EndStream();
          m_phase = kDone;
        }
        return FW_OK;
      }
      // Nothing was handed out yet and the body so far is at hand (copies
      // of the earlier inputs and the input given last): start over from
      // its beginning, wrapped the other way.
      if ((r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR) && !m_retried && !m_outputSeen &&
          m_probeComplete && m_keptData) {
        m_retried = true;
        m_windowBits = m_windowBits == 15 ? -15 : 15;
        if (!StartStream(m_windowBits)) {
          m_keptData = nullptr;
          m_keptLength = 0;
          return Fail(buffer, length);
        }
        if (m_currentCopied) {
          SetStreamInput(m_probe, int32_t(m_probeLength));
        } else if (m_probeLength > 0) {
          SetStreamInput(m_probe, int32_t(m_probeLength));
          m_restData = m_keptData;
          m_restLength = m_keptLength;
        } else {
          SetStreamInput(m_keptData, m_keptLength);
        }
        continue;
      }
      return Fail(buffer, length);
    }
  }

  fwResult DecodeToFile(const uint8_t* data, int32_t length, IStorageFile* file, int32_t* total,
                        nwStorageRoom* room) override {
    bool ok = false;
    if (data && length >= 1 && file && total) {
      // zlib-wrapped first; raw deflate from the start when that fails
      // before anything was written.
      const int orders[2] = {15, -15};
      for (int attempt = 0; attempt < 2 && !ok; ++attempt) {
        m_windowBits = orders[attempt];
        if (!StartStream(m_windowBits)) break;
        SetStreamInput(data, length);
        int32_t wrote = 0;
        int r = InflateToFile(file, total, room, Z_NO_FLUSH, false, &wrote);
        ok = r == Z_STREAM_END;
        if (r != Z_DATA_ERROR || wrote > 0) break;
      }
      EndStream();
      m_phase = ok ? kDone : kFailed;
    }
    if (file) file->Release();
    return ok ? FW_OK : FW_FAIL;
  }

 private:
  // Every input (the first one through Init). The previous input was all
  // taken when the next one comes, so a replayed copy is no longer read.
  // Until the first output the earlier inputs are kept as copies, so that
  // a second try can start from the beginning of a body that came in
  // several pieces; the input given last is read where it is.
  void OnInput(const uint8_t* data, int32_t length) override {
    m_keptData = data;
    m_keptLength = length;
    m_restData = nullptr;
    ++m_pieces;
    if (m_outputSeen || m_retried || !m_probeComplete || (m_pieces > 1 && !m_currentCopied)) {
      Drop();
      return;
    }
    m_currentCopied = false;
    if (!m_probe) m_probe = new (std::nothrow) uint8_t[kProbeCapacity];
    if (!m_probe || m_probeLength + uint32_t(length) > kProbeCapacity) return;  // read where it is
    std::memcpy(m_probe + m_probeLength, data, size_t(length));
    m_probeLength += uint32_t(length);
    m_currentCopied = true;
  }
  void Drop() {
    m_probeComplete = false;
    m_currentCopied = false;
    delete[] m_probe;
    m_probe = nullptr;
    m_probeLength = 0;
  }

  const uint8_t* m_keptData = nullptr;
  int32_t m_keptLength = 0;
  int32_t m_pieces = 0;
  bool m_retried = false;
  bool m_outputSeen = false;
  bool m_probeComplete = false;  // every input before the last one is copied
  bool m_currentCopied = false;  // so is the last one
  uint8_t* m_probe = nullptr;
  const uint8_t* m_restData = nullptr;  // read after the replayed copy
  int32_t m_restLength = 0;
  uint32_t m_probeLength = 0;
};

}  // namespace

int32_t nwContentDecoder::Create(nwContentDecoder** out, const uint8_t* first, int32_t length) {
  bool gzip = first && length >= 2 && first[0] == 0x1F && first[1] == 0x8B;
  nwContentDecoder* decoder = nullptr;
  if (gzip)
    decoder = new (std::nothrow) nwGzipDecoder();
  else
    decoder = new (std::nothrow) nwDeflateDecoder();
  if (out)
    *out = decoder;
  else
    delete decoder;
  return gzip ? NW_DECODER_GZIP : NW_DECODER_DEFLATE;
}
