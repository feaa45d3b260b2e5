// The SDP reader and the RTSP range reader over any bytes: they end, read
// no further than the length they are given, and a range they read is
// written and read back to the same fields.
#include <cstring>

#include "framework/fwMemory.h"
#include "network/rtsp/nwRtspTime.h"
#include "network/rtsp/nwSdp.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

bool SameFields(const nwRtspTime& a, const nwRtspTime& b) {
  return a.hours == b.hours && a.minutes == b.minutes && a.seconds == b.seconds && a.fraction == b.fraction &&
         a.frames == b.frames && a.subframes == b.subframes && a.extra1 == b.extra1 && a.extra2 == b.extra2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Text text(data, size);
  nwSdpSession* session = nullptr;
  nwSdpMedia* tracks = nullptr;
  nw_ParseSdp(text.data(), text.size(), &session, &tracks);
  if (!text.GuardIntact()) fuzz::Fail();
  delete session;
  nw_FreeSdpTracks(tracks);

  // The input up to its first zero byte as a range value of each kind.
  auto* value = static_cast<char*>(fw_Alloc(size + 1));
  if (!value) return 0;
  std::memcpy(value, data, size);
  value[size] = 0;
  for (int32_t kind = NW_RTSP_TIME_NPT; kind <= NW_RTSP_TIME_CLOCK; ++kind) {
    nwRtspTime start{}, end{};
    bool hasStart = false, hasEnd = false;
    if (!nw_ParseRtspRangeValue(kind, value, &start, &end, &hasStart, &hasEnd)) continue;
    // SMPTE and clock ranges are written only with a start.
    if (kind != NW_RTSP_TIME_NPT && !hasStart) continue;
    start.kind = end.kind = kind;
    // Fields past what the text form can carry are not compared.
    if (kind == NW_RTSP_TIME_NPT && (start.hours || start.minutes || end.hours || end.minutes)) continue;
    fwString written;
    if (!nw_WriteRtspRange(hasStart ? &start : nullptr, hasEnd ? &end : nullptr, &written)) fuzz::Fail();
    const char* equals = std::strchr(written.GetString(), '=');
    if (!equals) fuzz::Fail();
    nwRtspTime start2{}, end2{};
    bool hasStart2 = false, hasEnd2 = false;
    if (!nw_ParseRtspRangeValue(kind, equals + 1, &start2, &end2, &hasStart2, &hasEnd2)) fuzz::Fail();
    if (hasStart != hasStart2 || hasEnd != hasEnd2) fuzz::Fail();
    if (hasStart && !SameFields(start, start2)) fuzz::Fail();
    if (hasEnd && !SameFields(end, end2)) fuzz::Fail();
  }
  fw_Free(value);
  return 0;
}
