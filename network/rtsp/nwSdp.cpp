/*
 * Turns an SDP body into a session record and a chain of tracks that stay with the caller.
 * nw_ParseSdp cuts the body into lines and hands them to an SdpReader, which picks a handler by
 * the line's first letter. Position matters: before the first "m=" line, control, range and
 * bandwidth values go to the session, afterwards to the latest track, so the reader remembers that
 * track. A handler that answers false ends the reading, while attributes it does not know are
 * passed over with true. The destructors further down free what each record owns.
 */
#include "network/rtsp/nwSdp.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/fwWrappers.h"

namespace {

// Longest attribute or bandwidth name before its ':'.
constexpr size_t kMaxName = 30;
// The line buffer's first size.
constexpr size_t kLineBuffer = 256;

// The old text goes first, so a repeated line replaces the earlier value. The text must not point
// into the field's own block.
void Replace(char** field, const char* text) {
  fw_Free(*field);
  *field = fw_StrCopy(text);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The next blank-separated word of *at: its start and length; *at moves
// past it. False when no word is left.
bool NextWord(const char** at, const char** word, size_t* length) {
  // Works on a local pointer: when no word is left, *at and the two results keep their old values.
  const char* p = *at;
  while (IsBlank(*p)) ++p;
  if (!*p) return false;
  const char* start = p;
  while (*p && !IsBlank(*p)) ++p;
  *word = start;
  *length = size_t(p - start);
  *at = p;
  return true;
}

// The word is not zero-ended. Without the length test a word "IP" would pass for the name "IP4",
// since only its two characters are compared.
bool WordIs(const char* word, size_t length, const char* name) {
  return std::strlen(name) == length && std::strncmp(word, name, length) == 0;
}

// Reads the digits of a word into a number record (see nwSdpNumber).
bool ReadNumber(const char* word, size_t length, nwSdpNumber* number) {
  if (length == 0) return false;
  uint64_t value = 0;
  bool fits = true;
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = word[i];
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    // Tests before multiplying, so the value cannot wrap. For 18446744073709551616 the last step
    // has value 1844674407370955161 and digit 6; the limit is 1844674407370955160, so the number
    // no longer fits.
    if (fits && value > (UINT64_MAX - digit) / 10) fits = false;
    if (fits) value = value * 10 + digit;
    // Digits past the twentieth are dropped from the text, but the loop goes on, so that a later
    // non-digit still fails the word.
    if (kept < sizeof number->digits - 1) number->digits[kept++] = c;
  }
  number->digits[kept] = 0;
  number->value = fits ? value : UINT64_MAX;
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One reading of a body; what the lines write goes to the caller's records.
class SdpReader {
 public:
  SdpReader(nwSdpSession** session, nwSdpMedia** tracks) : m_session(session), m_tracks(tracks) {
    // The chain may already hold tracks: new ones are linked behind its tail and the numbering
    // goes on, so after two tracks the next is 3.
    for (nwSdpMedia* t = *tracks; t; t = t->next) {
      m_last = t;
      ++m_count;
    }
  }
  // Also covers a reading that stopped early, where Finish never ran and the kept text was not
  // used.
  ~SdpReader() { fw_Free(m_rtcpConfig); }

  // One line without its line end, zero-ended.
  bool Line(char* line);
  void Finish() { ApplyRtcpConfig(); }

 private:
  // Made on first need and stored in the caller's pointer at once, so it outlives the reader. Null
  // without memory.
  nwSdpSession* Session() {
    if (!*m_session) *m_session = new (std::nothrow) nwSdpSession();
    return *m_session;
  }
  // The last track's range and bandwidth record, made when missing.
  nwSdpRangeBandwidth* TrackRangeBandwidth() {
    if (!m_last->extras.rangeBandwidth) m_last->extras.rangeBandwidth = new (std::nothrow) nwSdpRangeBandwidth();
    return m_last->extras.rangeBandwidth;
  }
  bool Origin(const char* value);
  bool Connection(const char* value);
  bool Media(const char* value);
  bool Bandwidth(const char* value);
  bool Attribute(const char* value);
  bool RtpMap(const char* value);
  bool Fmtp(const char* value);
  bool Range(const char* value, nwSdpRangeBandwidth* target);
  // X-MIDI and X-VTNZ: count ',' hex.
  bool HexData(const char* count, const char* evenText, const char* hex, int32_t* length, uint8_t** bytes);
  // Net type, address type and address, as in "o=" and "c=".
  bool Address(const char** at, nwSdpOrigin* origin);
  void ApplyRtcpConfig();

  nwSdpSession** m_session;
  nwSdpMedia** m_tracks;
  // Null until there is a track; this is what decides between session and track as the target of a
  // line.
  nwSdpMedia* m_last = nullptr;
  int32_t m_count = 0;
  // Own copy of the latest X-RTCPcfg text, held back until Finish.
  char* m_rtcpConfig = nullptr;
};

bool SdpReader::Line(char* line) {
  const char type = line[0];
  // An empty line fails on its first character, so a blank line in the middle of a body stops the
  // reading.
  if (type < 'a' || type > 'z' || line[1] != '=') return false;
  const char* value = line + 2;
  switch (type) {
    case 'v':
      return Session() != nullptr;
    case 'o':
      return Origin(value);
    case 'c':
      return Connection(value);
    case 'm':
      return Media(value);
    case 'b':
      return Bandwidth(value);
    case 'a':
      return Attribute(value);
    // Known line types whose content is not kept. They must answer true, or the body would be cut
    // off at them.
    case 'e':
    case 'i':
    case 'k':
    case 'p':
    case 'r':
    case 's':
    case 't':
    case 'u':
    case 'z':
      return true;
    default:
      return false;
  }
}

bool SdpReader::Address(const char** at, nwSdpOrigin* origin) {
  const char* word;
  size_t length;
  if (!NextWord(at, &word, &length) || !WordIs(word, length, "IN")) return false;
  if (!NextWord(at, &word, &length)) return false;
  int32_t addressType;
  if (WordIs(word, length, "IP4"))
    addressType = 0;
  else if (WordIs(word, length, "IP6"))
    addressType = 1;
  else
    return false;
  // The address is the whole rest of the line, not one word, so a suffix as in "host/127" stays in
  // the text.
  const char* rest = *at;
  while (IsBlank(*rest)) ++rest;
  origin->netType = 0;
  origin->addressType = addressType;
  Replace(&origin->address, rest);
  return true;
}

bool SdpReader::Origin(const char* value) {
  nwSdpSession* session = Session();
  if (!session) return false;
  const char* at = value;
  const char* word;
  size_t length;
  // The user name is skipped.
  if (!NextWord(&at, &word, &length)) return false;
  // Read into locals and stored only after the address was accepted, so a bad line leaves the
  // session's numbers as they were.
  nwSdpNumber id, version;
  if (!NextWord(&at, &word, &length) || !ReadNumber(word, length, &id)) return false;
  if (!NextWord(&at, &word, &length) || !ReadNumber(word, length, &version)) return false;
  if (!Address(&at, &session->origin)) return false;
  session->origin.sessionId = id;
  session->origin.version = version;
  return true;
}

bool SdpReader::Connection(const char* value) {
  nwSdpSession* session = Session();
  if (!session) return false;
  const char* at = value;
  // Writes into the same record as "o=": the address and its type are replaced, while session id
  // and version stay.
  return Address(&at, &session->origin);
}

bool SdpReader::Media(const char* value) {
  static const char* const kTypes[] = {"audio", "video", "application", "data", "text", "control"};
  const char* at = value;
  const char* word;
  size_t length;
  if (!NextWord(&at, &word, &length)) return false;
  int32_t type = -1;
  for (int32_t i = 0; i < int32_t(sizeof kTypes / sizeof kTypes[0]); ++i) {
    if (WordIs(word, length, kTypes[i])) type = i;
  }
  // Nothing has been allocated or linked up to the transport check, so a refused "m=" line leaves
  // the chain unchanged.
  if (type < 0) return false;
  if (!NextWord(&at, &word, &length)) return false;
  const int32_t port = fw_Atoi(word);
  if (!NextWord(&at, &word, &length)) return false;
  int32_t transport;
  if (WordIs(word, length, "RTP/AVP") || WordIs(word, length, "RTP/AVP/UDP"))
    transport = NW_SDP_RTP_UDP;
  else if (WordIs(word, length, "RTP/AVP/TCP"))
    transport = NW_SDP_RTP_TCP;
  else
    return false;
  auto* media = new (std::nothrow) nwSdpMedia();
  if (!media) return false;
  media->mediaType = type;
  media->transport = transport;
  // RTCP takes the port after RTP, so 5004 gives 5004 and 5005. 65535 is left out because it has
  // no successor; for that and for port 0 both fields stay 0.
  if (port > 0 && port < 65535) {
    media->clientRtpPort = port;
    media->clientRtcpPort = port + 1;
  }
  // Points at the link to fill next, which keeps the formats in the order of the line without a
  // special case for the first.
  nwSdpFormat** tail = &media->formats;
  while (NextWord(&at, &word, &length)) {
    auto* format = new (std::nothrow) nwSdpFormat();
    // Without memory the track is still kept, with the formats read so far.
    if (!format) break;
    format->payloadType = fw_Atoi(word);
    *tail = format;
    tail = &format->next;
  }
  media->track = ++m_count;
  if (m_last)
    m_last->next = media;
  else
    *m_tracks = media;
  m_last = media;
  return true;
}

bool SdpReader::Bandwidth(const char* value) {
  const char* colon = std::strchr(value, ':');
  // Bandwidth kinds that are not understood are skipped, not treated as errors.
  if (!colon || size_t(colon - value) > kMaxName) return true;
  const size_t nameLength = size_t(colon - value);
  const bool as = WordIs(value, nameLength, "AS");
  const bool xab = WordIs(value, nameLength, "X-AB");
  if (!as && !xab) return true;
  // Without a track the session's record, which must exist by now.
  nwSdpRangeBandwidth* target =
      m_last ? TrackRangeBandwidth() : (*m_session ? &(*m_session)->extras.rangeBandwidth : nullptr);
  if (!target) return false;
  const char* number = colon + 1;
  if (as) {
    target->as = fw_Atof(number);
  } else {
    // X-AB may have a further field before its number: "X-AB:1:64" gives 64, "X-AB:64" gives 64
    // too.
    if (const char* further = std::strchr(number, ':')) number = further + 1;
    target->xab = fw_Atof(number);
  }
  return true;
}

bool SdpReader::Range(const char* value, nwSdpRangeBandwidth* target) {
  const char* equals = std::strchr(value, '=');
  if (!equals) return true;
  // The target's present kind is passed as the answer for an unlisted SMPTE unit, which therefore
  // leaves the kind as it is.
  const int32_t kind = nw_RtspRangeUnit(value, size_t(equals - value), target->range.kind);
  // Another unit leaves the attribute out.
  if (kind < 0) return true;
  nwRtspTime* start = nw_NewRtspTime();
  nwRtspTime* end = nw_NewRtspTime();
  bool hasStart = false, hasEnd = false;
  // A range that does not read is dropped without ending the reading, and the target keeps its
  // earlier range.
  if (!start || !end || !nw_ParseRtspRangeValue(kind, equals + 1, start, end, &hasStart, &hasEnd)) {
    fw_Free(start);
    fw_Free(end);
    return true;
  }
  // An absent side is stored as null, not as a zeroed record, so that "npt=10-" differs from a
  // range ending at 0.
  if (!hasStart) {
    fw_Free(start);
    start = nullptr;
  }
  if (!hasEnd) {
    fw_Free(end);
    end = nullptr;
  }
  // Only now, with the new range complete, are the old records released; the target owns the new
  // ones from here on.
  fw_Free(target->range.start);
  fw_Free(target->range.end);
  target->range.kind = kind;
  target->range.start = start;
  target->range.end = end;
  return true;
}

bool SdpReader::RtpMap(const char* value) {
  const char* blank = std::strchr(value, ' ');
  if (!m_last || !blank) return false;
  // Only the latest track is searched, so the payload type must be listed in the "m=" line above.
  // An unknown one ends the reading.
  nwSdpFormat* format = m_last->FindFormat(fw_Atoi(value));
  if (!format) return false;
  const char* name = blank + 1;
  while (IsBlank(*name)) ++name;
  // "97 L16/44100/2" gives encoding "L16", clock rate 44100 and parameters "2". Without a slash
  // just the encoding is set.
  const char* slash = std::strchr(name, '/');
  fw_Free(format->encoding);
  format->encoding = fw_StrNCopy(name, slash ? size_t(slash - name) : std::strlen(name));
  if (!slash) return true;
  format->clockRate = fw_Atoi(slash + 1);
  if (const char* second = std::strchr(slash + 1, '/')) Replace(&format->encodingParameters, second + 1);
  return true;
}

bool SdpReader::Fmtp(const char* value) {
  const char* blank = std::strchr(value, ' ');
  if (!m_last || !blank) return false;
  nwSdpFormat* format = m_last->FindFormat(fw_Atoi(value));
  if (!format) return false;
  Replace(&format->parameters, blank + 1);
  return true;
}

bool SdpReader::HexData(const char* count, const char* evenText, const char* hex, int32_t* length,
                        uint8_t** bytes) {
  // The even length is tested on evenText, which can begin before the digits in hex; see the
  // X-VTNZ call in Attribute.
  const size_t evenLength = std::strlen(evenText);
  if (evenLength == 0 || evenLength % 2 != 0) return false;
  int32_t wanted = fw_Atoi(count);
  if (wanted < 0) return false;
  // Never more bytes than the text holds pairs of digits.
  const int32_t pairs = int32_t(std::strlen(hex) / 2);
  // For "3,4d546864" there are 4 pairs and 3 bytes are read: 4d, 54, 68. A count of 10 would be
  // cut to 4, which keeps the loop inside the text.
  if (wanted > pairs) wanted = pairs;
  // The extra byte keeps the request above zero when the count is 0.
  auto* data = static_cast<uint8_t*>(fw_AllocZero(size_t(wanted) + 1));
  if (!data) return false;
  for (int32_t i = 0; i < wanted; ++i) {
    const int high = HexValue(hex[2 * i]);
    const int low = HexValue(hex[2 * i + 1]);
    if (high < 0 || low < 0) {
      fw_Free(data);
      return false;
    }
    data[i] = uint8_t(high << 4 | low);
  }
  // The old bytes are replaced only after every digit was good; the session owns the new block.
  fw_Free(*bytes);
  *bytes = data;
  *length = wanted;
  return true;
}

bool SdpReader::Attribute(const char* value) {
  const char* colon = std::strchr(value, ':');
  const size_t nameLength = colon ? size_t(colon - value) : std::strlen(value);
  if (nameLength > kMaxName) return true;
  // An attribute without ':' is all name and has an empty text.
  const char* text = colon ? colon + 1 : "";
  auto is = [&](const char* name) { return WordIs(value, nameLength, name); };
  if (is("control")) {
    if (m_last) {
      Replace(&m_last->control, text);
    } else {
      nwSdpSession* session = Session();
      if (!session) return false;
      Replace(&session->control, text);
    }
    return true;
  }
  if (is("range")) {
    // Session() is called for its effect: it makes the record that *m_session then points at.
    nwSdpRangeBandwidth* target =
        m_last ? TrackRangeBandwidth() : (Session() ? &(*m_session)->extras.rangeBandwidth : nullptr);
    return target && Range(text, target);
  }
  if (is("rtpmap")) return RtpMap(text);
  if (is("fmtp")) return Fmtp(text);
  if (is("X-RTCPcfg")) {
    Replace(&m_rtcpConfig, text);
    return true;
  }
  if (is("X-IBUFsize")) {
    if (!m_last) return false;
    m_last->extras.ibufSize = fw_Atoi(text);
    return true;
  }
  if (is("X-MIDI") || is("X-VTNZ")) {
    nwSdpSession* session = Session();
    const char* first = std::strchr(text, ',');
    if (!session || !first) return false;
    if (is("X-MIDI"))
      return HexData(text, first + 1, first + 1, &session->extras.midiLength, &session->extras.midi);
    // The digits follow the last ',', the even-length test covers all after the first. "2,7,0a0b"
    // tests the 6 characters "7,0a0b" and reads the bytes 0a and 0b. The last ',' exists because
    // the first was found.
    return HexData(text, first + 1, std::strrchr(text, ',') + 1, &session->extras.vtnzLength,
                   &session->extras.vtnz);
  }
  return true;
}

void SdpReader::ApplyRtcpConfig() {
  if (!m_rtcpConfig) return;
  const char* comma = nullptr;
  // The first ',' must be among the first 30 characters, otherwise the value is ignored.
  for (size_t i = 0; i < kMaxName && m_rtcpConfig[i]; ++i) {
    if (m_rtcpConfig[i] == ',') {
      comma = m_rtcpConfig + i;
      break;
    }
  }
  nwSdpSession* session = comma ? Session() : nullptr;
  if (!session) return;
  // The items before the ',' name the report kinds; the numbers follow.
  session->extras.rtcpConfig1 = fw_Atoi(comma + 1);
  // "x,5,10" gives 5 and 10; "x,5" gives 5 and 0.
  const char* second = std::strchr(comma + 1, ',');
  session->extras.rtcpConfig2 = second ? fw_Atoi(second + 1) : 0;
}

}  // namespace

nwSdpRangeBandwidth::~nwSdpRangeBandwidth() {
  fw_Free(range.start);
  fw_Free(range.end);
}

nwSdpSession::~nwSdpSession() {
  fw_Free(origin.address);
  fw_Free(control);
  fw_Free(baseUrl);
  fw_Free(extras.midi);
  fw_Free(extras.vtnz);
}

nwSdpFormat::~nwSdpFormat() {
  fw_Free(encoding);
  fw_Free(encodingParameters);
  fw_Free(parameters);
}

nwSdpMedia::~nwSdpMedia() {
  while (nwSdpFormat* format = formats) {
    // The head is unlinked before it is deleted, because a format's destructor does not follow
    // next.
    formats = format->next;
    delete format;
  }
  // Tracks behind this one are not freed here; nw_FreeSdpTracks walks the chain.
  delete extras.rangeBandwidth;
  fw_Free(source);
  fw_Free(control);
}

nwSdpFormat* nwSdpMedia::FindFormat(int32_t payloadType) const {
  // With a payload type listed twice, the first entry wins.
  for (nwSdpFormat* f = formats; f; f = f->next) {
    if (f->payloadType == payloadType) return f;
  }
  return nullptr;
}

void nw_FreeSdpTracks(nwSdpMedia* first) {
  while (first) {
    // Read before the delete, which ends the life of the link.
    nwSdpMedia* next = first->next;
    delete first;
    first = next;
  }
}

bool nw_ParseSdp(const char* body, size_t length, nwSdpSession** session, nwSdpMedia** tracks) {
  if (!body || !session || !tracks) return false;
  SdpReader reader(session, tracks);
  size_t capacity = kLineBuffer;
  auto* line = static_cast<char*>(fw_Alloc(capacity));
  if (!line) return false;
  bool whole = true;
  size_t at = 0;
  while (at < length) {
    size_t end = at;
    while (end < length && body[end] != '\n') ++end;
    size_t lineLength = end - at;
    // Accepts both CR LF and a bare LF as line end.
    if (lineLength > 0 && body[at + lineLength - 1] == '\r') --lineLength;
    if (lineLength + 1 > capacity) {
      // The old content is not needed, so the buffer is freed and made anew instead of being
      // copied.
      fw_Free(line);
      capacity = lineLength + 1;
      line = static_cast<char*>(fw_Alloc(capacity));
      if (!line) return false;
    }
    std::memcpy(line, body + at, lineLength);
    line[lineLength] = 0;
    // True when nothing follows this line, whether or not it has a line end of its own.
    const bool last = end + 1 >= length;
    // An empty last line is the body's final line end.
    if (!(last && lineLength == 0) && !reader.Line(line)) {
      whole = false;
      break;
    }
    at = end + 1;
  }
  fw_Free(line);
  if (whole) reader.Finish();
  return whole;
}
