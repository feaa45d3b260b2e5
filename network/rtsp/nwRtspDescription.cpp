/*
 * Keeps the state that a client's RTSP requests share for one presentation and composes its
 * User-Agent line. SDP records arrive through ParseSdp or SessionRecord and stay owned here until
 * FreeSdp, which Reset and the destructor both call. Reset starts a new conversation but keeps the
 * request, the agent text and the port counter. GetUserAgent builds its line on demand, so a
 * caller with real hardware or profile values has to call BuildUserAgent first.
 */
#include "network/rtsp/nwRtspDescription.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwHostMessage.h"
#include "framework/fwResult.h"
#include "framework/fwWrappers.h"
#include "network/auth/nwWriterServices.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/url/nwUrl.h"
#include "network/rtsp/nwRtspServices.h"

namespace {

constexpr int32_t kFirstClientPort = 30000;
constexpr uint32_t kClientPortSpread = 10000;

// Flags 0-7 form the low byte, 8-15 the middle, 16-23 the high one.
uint32_t FlagBits(const uint8_t* flags) {
  uint32_t bits = 0;
  for (size_t k = 0; k < NW_RTSP_AGENT_FLAGS; ++k) {
    if (flags[k]) bits |= 1u << k;
  }
  return bits;
}

}  // namespace

nwRtspDescription::nwRtspDescription(nwRtspServices& services) : m_services(services) {
  int32_t port = kFirstClientPort + int32_t(fw_Ticks() % kClientPortSpread);
  // RTP takes the even port of a pair: a remainder of 1235 gives 31235, lowered to 31234. The
  // start lies between 30000 and 39998.
  if (port & 1) --port;
  m_nextClientPort = port;
}

nwRtspDescription::~nwRtspDescription() {
  FreeSdp();
  SetRequest(nullptr);
}

void nwRtspDescription::SetRequest(nwRequest* request) {
  // The new reference is taken before the old one is dropped, so setting the same request again
  // cannot free it in between.
  if (request) request->AddRef();
  if (m_request) m_request->Release();
  m_request = request;
}

nwUrl* nwRtspDescription::Url() const {
  if (!m_request || !m_request->Record()) return nullptr;
  return &m_request->Record()->url;
}

const char* nwRtspDescription::PresentationUrl() const {
  nwUrl* url = Url();
  const char* text = url ? url->GetText() : nullptr;
  return text && *text ? text : nullptr;
}

bool nwRtspDescription::ParseSdp(const char* body, size_t length) {
  return nw_ParseSdp(body, length, &m_session, &m_tracks);
}

nwSdpSession* nwRtspDescription::SessionRecord() {
  if (!m_session) m_session = new (std::nothrow) nwSdpSession();
  return m_session;
}

int32_t nwRtspDescription::TrackCount() const {
  int32_t count = 0;
  for (nwSdpMedia* t = m_tracks; t; t = t->next) ++count;
  return count;
}

nwSdpMedia* nwRtspDescription::Track(int32_t number) const {
  for (nwSdpMedia* t = m_tracks; t; t = t->next) {
    if (t->track == number) return t;
  }
  return nullptr;
}

void nwRtspDescription::FreeSdp() {
  delete m_session;
  // Cleared because the destructor runs this again after a Reset.
  m_session = nullptr;
  nw_FreeSdpTracks(m_tracks);
  m_tracks = nullptr;
}

void nwRtspDescription::Reset() {
  FreeSdp();
  m_cseq = 0;
  m_sessionId.Empty();
}

int32_t nwRtspDescription::TakeClientPort() {
  const int32_t port = m_nextClientPort;
  // A step of 2 keeps the port even and leaves the odd one in between to the same pair.
  m_nextClientPort += 2;
  return port;
}

const char* nwRtspDescription::GetUserAgent() {
  if (m_userAgent.IsEmpty()) {
    uint8_t flags[NW_RTSP_AGENT_FLAGS] = {};
    // One array serves both kinds, so the defaults read visualpro=0x000002 and audiopro=0x000002.
    flags[1] = 1;
    const nwRtspProfile profile;
    BuildUserAgent(1, false, flags, flags, &profile);
  }
  return m_userAgent.GetString();
}

bool nwRtspDescription::BuildUserAgent(int32_t hardwareClass, bool versionFlag, const uint8_t* visualFlags,
                                       const uint8_t* audioFlags, const nwRtspProfile* profile) {
  // Emptied before the checks, so after a refused call GetUserAgent falls back to the defaults.
  m_userAgent.Empty();
  if (!visualFlags || !audioFlags || !profile) return false;
  char agent[FW_USER_AGENT_SIZE] = {};
  if (fw_Succeeded(m_services.Writer().SystemValue(1, agent)) && agent[0]) {
    // Ends the text even if the array was filled to its last byte; strcspn below relies on it.
    agent[sizeof agent - 1] = 0;
    // The text ends at its first line end: nothing of it can start a
    // header of its own.
    agent[std::strcspn(agent, "\r\n")] = 0;
    m_userAgent.Assign("User-Agent: ");
    m_userAgent.Append(agent);
  } else {
    m_userAgent.Assign(NW_RTSP_DEFAULT_AGENT);
  }
  if (m_userAgent.GetAt(m_userAgent.GetLength() - 1) != ';') m_userAgent += ";";
  m_userAgent += "vo=1;";
  // A class outside 0 to 2 leaves the whole field out.
  if (hardwareClass >= 0 && hardwareClass <= 2) {
    char text[16];
    std::snprintf(text, sizeof text, "HwClass=%d;", int(hardwareClass));
    m_userAgent += text;
  }
  m_userAgent += versionFlag ? "version=0x030;" : "version=0x0202;";
  char text[64];
  std::snprintf(text, sizeof text, "visualpro=0x%06x;audiopro=0x%06x;", unsigned(FlagBits(visualFlags)),
                unsigned(FlagBits(audioFlags)));
  m_userAgent += text;
  // The high byte holds value / 16 with the flag as its top bit, the low byte the remainder: value
  // 35 with the flag set gives 0x82 and 0x03, written as 0x8203.
  const unsigned high = unsigned(profile->value / 16 + (profile->flag ? 0x80 : 0)) & 0xFF;
  const unsigned low = unsigned(profile->value % 16) & 0xFF;
  std::snprintf(text, sizeof text, "rtppro=0x%02x%02x", high, low);
  m_userAgent += text;
  return true;
}
