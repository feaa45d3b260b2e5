/*
 * Converts the time values of RTSP ranges between text and nwRtspTime, in the NPT, SMPTE and clock
 * forms. Reading starts with the unit's name, which gives a kind; that kind then selects the
 * parser for each side of the '-'. Writing takes the kind from the time record itself. The parsers
 * fill only the fields they find, so they count on a zeroed record such as nw_NewRtspTime returns.
 */
#include "network/rtsp/nwRtspTime.h"

#include <cstdio>
#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"

namespace {

// Longest start of a range value.
constexpr size_t kMaxStart = 255;
// Longest hours or minutes part before its ':'.
constexpr size_t kMaxPart = 10;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first `c` within the text's first `limit` characters, or null.
const char* FindWithin(const char* text, char c, size_t limit) {
  // The sought character must itself be among the first `limit`, so with 10 at most nine
  // characters can stand before a ':'.
  for (size_t i = 0; i < limit && text[i]; ++i) {
    if (text[i] == c) return text + i;
  }
  return nullptr;
}

// The digits after a '.' as milliseconds: one digit x 100, two x 10, the
// first three as they are.
uint16_t Milliseconds(const char* digits) {
  int value = 0;
  int count = 0;
  // Digits past the third are cut off, not rounded: "1239" gives 123. No digit at all gives 0.
  while (count < 3 && IsDigit(digits[count])) {
    value = value * 10 + (digits[count] - '0');
    ++count;
  }
  if (count == 1) return uint16_t(value * 100);
  if (count == 2) return uint16_t(value * 10);
  return uint16_t(value);
}

// The decimal number of `count` digits at text (all must be digits).
bool FixedDigits(const char* text, int count, int* value) {
  int v = 0;
  for (int i = 0; i < count; ++i) {
    // The closing zero is no digit either, so a text that is too short stops here and is not read
    // past its end.
    if (!IsDigit(text[i])) return false;
    v = v * 10 + (text[i] - '0');
  }
  *value = v;
  return true;
}

// Seconds, then an optional '.' and fraction.
void SecondsAndFraction(const char* text, nwRtspTime* time) {
  // "12.5" gives 12 seconds and a fraction of 500.
  time->seconds = uint32_t(fw_Atoi(text));
  const char* dot = std::strchr(text, '.');
  time->fraction = dot ? Milliseconds(dot + 1) : 0;
}

// The fraction as written: three digits, trailing zeros dropped but one
// kept (0 ".0", 500 ".5", 250 ".25", 5 ".005").
// The writer refuses fractions above 999 before it gets here; a larger one
// would still fit the buffer.
constexpr size_t kFractionText = 8;
void FractionText(uint16_t milliseconds, char (&out)[kFractionText]) {
  std::snprintf(out, sizeof out, "%03u", unsigned(milliseconds));
  int length = 3;
  while (length > 1 && out[length - 1] == '0') --length;
  out[length] = 0;
}

// Plain seconds are used only when every larger or finer field is zero: 90 seconds and 500 give
// "90.5". With one hour and 5 seconds it is "1:0:5.0", without padding.
bool AppendNpt(const nwRtspTime& t, fwString* out) {
  char fraction[kFractionText];
  FractionText(t.fraction, fraction);
  char text[64];
  if (t.hours == 0 && t.minutes == 0 && t.extra1 == 0 && t.extra2 == 0 && t.frames == 0 && t.subframes == 0)
    std::snprintf(text, sizeof text, "%u.%s", unsigned(t.seconds), fraction);
  else
    std::snprintf(text, sizeof text, "%u:%u:%u.%s", unsigned(t.hours), unsigned(t.minutes), unsigned(t.seconds),
                  fraction);
  return out->Append(text);
}

bool AppendSmpte(const nwRtspTime& t, fwString* out) {
  char text[64];
  std::snprintf(text, sizeof text, "%u:%u:%u:%u.%u", unsigned(t.hours), unsigned(t.minutes), unsigned(t.seconds),
                unsigned(t.frames), unsigned(t.subframes));
  return out->Append(text);
}

// The date sits in borrowed fields, year in extra1, month in extra2 and day in frames, just as
// nw_ParseClockTime stores it; the two must change together.
bool AppendClock(const nwRtspTime& t, fwString* out) {
  char fraction[kFractionText];
  FractionText(t.fraction, fraction);
  char text[64];
  std::snprintf(text, sizeof text, "%04u%02u%02uT%02u%02u%02u.%sZ", unsigned(t.extra1), unsigned(t.extra2),
                unsigned(t.frames), unsigned(t.hours), unsigned(t.minutes), unsigned(t.seconds), fraction);
  return out->Append(text);
}

}  // namespace

// Released with fw_Free, as nwRtspPlay does.
nwRtspTime* nw_NewRtspTime() { return static_cast<nwRtspTime*>(fw_AllocZero(sizeof(nwRtspTime))); }

bool nw_ParseNptTime(const char* text, nwRtspTime* time) {
  if (!text || !time) return false;
  const char* colon = FindWithin(text, ':', kMaxPart);
  if (!colon) {
    // Succeeds without touching the record, so "now" cannot be told from a zero time afterwards.
    if (std::strcmp(text, "now") == 0) return true;
    SecondsAndFraction(text, time);
    return true;
  }
  const char* second = FindWithin(colon + 1, ':', kMaxPart);
  // One ':' alone is refused: the form is either seconds or hours:minutes:seconds, so "1:02:03.5"
  // is read as 1, 2, 3 and 500.
  if (!second) return false;
  time->hours = uint16_t(fw_Atoi(text));
  time->minutes = uint16_t(fw_Atoi(colon + 1));
  SecondsAndFraction(second + 1, time);
  return true;
}

bool nw_ParseSmpteTime(const char* text, nwRtspTime* time) {
  if (!text || !time) return false;
  const char* colon = FindWithin(text, ':', kMaxPart);
  if (!colon) return false;
  const char* second = FindWithin(colon + 1, ':', kMaxPart);
  if (!second) return false;
  time->hours = uint16_t(fw_Atoi(text));
  time->minutes = uint16_t(fw_Atoi(colon + 1));
  const char* rest = second + 1;
  time->seconds = uint32_t(fw_Atoi(rest));
  const char* third = std::strchr(rest, ':');
  // Frames are optional. "10:07:33" ends here, while "10:07:33:05.01" goes on to frames 5 and
  // subframes 1.
  if (!third) return true;
  rest = third + 1;
  time->frames = uint16_t(fw_Atoi(rest));
  if (const char* dot = std::strchr(rest, '.')) time->subframes = uint16_t(fw_Atoi(dot + 1));
  return true;
}

bool nw_ParseClockTime(const char* text, nwRtspTime* time) {
  if (!text || !time) return false;
  const char* t = std::strchr(text, 'T');
  const char* z = t ? std::strchr(t, 'Z') : nullptr;
  // The 'T' must stand at index 8, right after four digits of year and two each of month and day.
  if (!t || !z || t - text != 8) return false;
  int year, month, day, hours, minutes, seconds;
  if (!FixedDigits(text, 4, &year) || !FixedDigits(text + 4, 2, &month) || !FixedDigits(text + 6, 2, &day) ||
      !FixedDigits(t + 1, 2, &hours) || !FixedDigits(t + 3, 2, &minutes) || !FixedDigits(t + 5, 2, &seconds))
    return false;
  const char* after = t + 7;
  uint16_t fraction = 0;
  if (*after == '.') {
    fraction = Milliseconds(after + 1);
    ++after;
    while (IsDigit(*after)) ++after;
  }
  // The 'Z' must follow the seconds or the fraction directly. The record is written only below
  // this point, so a refused text leaves it unchanged.
  if (after != z) return false;
  time->extra1 = uint16_t(year);
  time->extra2 = uint16_t(month);
  time->frames = uint16_t(day);
  time->hours = uint16_t(hours);
  time->minutes = uint16_t(minutes);
  time->seconds = uint32_t(seconds);
  time->fraction = fraction;
  return true;
}

bool nw_ParseRtspTime(int32_t kind, const char* text, nwRtspTime* time) {
  switch (kind) {
    case NW_RTSP_TIME_NPT:
      return nw_ParseNptTime(text, time);
    case NW_RTSP_TIME_SMPTE:
    case NW_RTSP_TIME_SMPTE_30_DROP:
    case NW_RTSP_TIME_SMPTE_25:
      return nw_ParseSmpteTime(text, time);
    case NW_RTSP_TIME_CLOCK:
      return nw_ParseClockTime(text, time);
    default:
      return false;
  }
}

int32_t nw_RtspRangeUnit(const char* unit, size_t length, int32_t otherSmpte) {
  if (!unit) return -1;
  // The length is compared first because the unit need not end with a zero at `length`.
  auto is = [&](const char* name) { return std::strlen(name) == length && std::strncmp(unit, name, length) == 0; };
  if (is("npt")) return NW_RTSP_TIME_NPT;
  if (is("clock")) return NW_RTSP_TIME_CLOCK;
  if (is("smpte")) return NW_RTSP_TIME_SMPTE;
  if (is("smpte-30-drop")) return NW_RTSP_TIME_SMPTE_30_DROP;
  if (is("smpte-25")) return NW_RTSP_TIME_SMPTE_25;
  // A name that merely contains "smpte", such as "smpte-24", becomes the kind the caller chose for
  // such cases.
  for (size_t i = 0; i + 5 <= length; ++i) {
    if (std::strncmp(unit + i, "smpte", 5) == 0) return otherSmpte;
  }
  return -1;
}

bool nw_ParseRtspRangeValue(int32_t kind, const char* value, nwRtspTime* start, nwRtspTime* end, bool* hasStart,
                            bool* hasEnd) {
  *hasStart = *hasEnd = false;
  if (!value) return false;
  const char* dash = std::strchr(value, '-');
  if (!dash) return false;
  const size_t startLength = size_t(dash - value);
  // Keeps the copy and its closing zero within startText.
  if (startLength > kMaxStart) return false;
  char startText[kMaxStart + 1];
  std::memcpy(startText, value, startLength);
  startText[startLength] = 0;
  const char* endText = dash + 1;
  if (kind == NW_RTSP_TIME_NPT) {
    while (*endText == ' ' || *endText == '\t') ++endText;
  }
  *hasStart = startLength > 0;
  *hasEnd = *endText != 0;
  // "10-" has only a start, "-20" only an end, and "-" alone is refused. The flags are set before
  // the sides are parsed, so they may be true on failure and the result has to be checked first.
  if (!*hasStart && !*hasEnd) return false;
  if (*hasStart && !nw_ParseRtspTime(kind, startText, start)) return false;
  if (*hasEnd && !nw_ParseRtspTime(kind, endText, end)) return false;
  return true;
}

bool nw_WriteRtspRange(const nwRtspTime* start, const nwRtspTime* end, fwString* out) {
  if (!out || (!start && !end)) return false;
  // The start decides the form for both sides; the end's own kind counts only when there is no
  // start.
  const int32_t kind = start ? start->kind : end->kind;
  if (kind < NW_RTSP_TIME_NPT || kind > NW_RTSP_TIME_CLOCK) return false;
  if ((start && start->fraction > 999) || (end && end->fraction > 999)) return false;
  fwString text;
  bool ok = true;
  switch (kind) {
    case NW_RTSP_TIME_NPT:
      ok = text.Append("npt=");
      if (ok && start) ok = AppendNpt(*start, &text);
      if (ok) ok = text.Append("-");
      if (ok && end) ok = AppendNpt(*end, &text);
      break;
    case NW_RTSP_TIME_CLOCK:
      // Only NPT may leave the start open, as in "npt=-20.0".
      if (!start) return false;
      ok = text.Append("clock=") && AppendClock(*start, &text) && text.Append("-");
      if (ok && end) ok = AppendClock(*end, &text);
      break;
    default: {
      if (!start) return false;
      // Indexed by distance from NW_RTSP_TIME_SMPTE, so the three SMPTE kinds must stay
      // consecutive, in this order, between NPT and clock.
      static const char* const kUnits[] = {"smpte=", "smpte-30-drop=", "smpte-25="};
      ok = text.Append(kUnits[kind - NW_RTSP_TIME_SMPTE]) && AppendSmpte(*start, &text) && text.Append("-");
      if (ok && end) ok = AppendSmpte(*end, &text);
      break;
    }
  }
  // The text is built aside and appended in one go, so a failure on the way leaves no half range
  // in *out.
  return ok && out->Append(text);
}
