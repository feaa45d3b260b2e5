#include "network/http/text/nwDateParser.h"

#include <cstring>

#include "framework/fwMemory.h"
#include "network/http/text/nwTextUtil.h"

namespace {

// The HTTP-date production: each state's (token, next state, action)
// triples, then 0. The grammar sees any weekday as NW_DATE_WEEKDAY and any
// month as NW_DATE_MONTH.
constexpr uint8_t kWeekday = uint8_t(NW_DATE_WEEKDAY);
constexpr uint8_t kMonth = uint8_t(NW_DATE_MONTH);
constexpr uint8_t kNumber = uint8_t(NW_DATE_NUMBER);
constexpr uint8_t kColon = uint8_t(NW_DATE_COLON);
constexpr uint8_t kComma = uint8_t(NW_DATE_COMMA);
constexpr uint8_t kPlus = uint8_t(NW_DATE_PLUS);
constexpr uint8_t kMinus = uint8_t(NW_DATE_MINUS);
constexpr uint8_t kGmt = uint8_t(NW_DATE_GMT);
constexpr uint8_t kEnd = NW_GRAMMAR_END;
constexpr uint8_t kNone = NW_ACTION_NONE;

constexpr uint8_t kState0[] = {kWeekday, 1, NW_DATE_ACT_WEEKDAY, 0};
constexpr uint8_t kState1[] = {kMonth, 2, NW_DATE_ACT_MONTH, kComma, 3, kNone, kNumber, 5, kNone, 0};
constexpr uint8_t kState2[] = {kNumber, 4, NW_DATE_ACT_DAY, 0};
constexpr uint8_t kState3[] = {kMonth, 5, NW_DATE_ACT_MONTH, kNumber, 5, NW_DATE_ACT_DAY, 0};
constexpr uint8_t kState4[] = {kNumber, 9, NW_DATE_ACT_HOUR, 0};
constexpr uint8_t kState5[] = {kMinus, 6, kNone, kMonth, 8, NW_DATE_ACT_MONTH, 0};
constexpr uint8_t kState6[] = {kMonth, 7, NW_DATE_ACT_MONTH, 0};
constexpr uint8_t kState7[] = {kMinus, 8, kNone, 0};
constexpr uint8_t kState8[] = {kNumber, 4, NW_DATE_ACT_YEAR, 0};
constexpr uint8_t kState9[] = {kColon, 10, kNone, kMinus, 10, kNone, 0};
constexpr uint8_t kState10[] = {kNumber, 11, NW_DATE_ACT_MINUTE, 0};
constexpr uint8_t kState11[] = {kColon, 12, kNone, kMinus, 12, kNone, 0};
constexpr uint8_t kState12[] = {kNumber, 13, NW_DATE_ACT_SECOND, 0};
constexpr uint8_t kState13[] = {kPlus, 14, kNone, kMinus, 15, kNone, kGmt, kEnd, NW_DATE_ACT_GMT,
                                kNumber, kEnd, NW_DATE_ACT_YEAR, 0};
constexpr uint8_t kState14[] = {kNumber, kEnd, NW_DATE_ACT_ZONE_PLUS, 0};
constexpr uint8_t kState15[] = {kNumber, kEnd, NW_DATE_ACT_ZONE_MINUS, 0};

constexpr nwGrammarState kHttpDate[] = {kState0, kState1, kState2,  kState3,  kState4,  kState5,
                                        kState6, kState7, kState8,  kState9,  kState10, kState11,
                                        kState12, kState13, kState14, kState15};
constexpr nwGrammarProduction kDateList[] = {kHttpDate, nullptr};

// Days to take off the day-of-year accumulator for each month.
constexpr uint16_t kMonthLowering[12] = {364, 333, 305, 274, 244, 213, 183, 152, 122, 91, 61, 30};

// The decimal value of a number token, held at 65535.
uint16_t Decimal(const char* text) {
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    v = v * 10 + uint32_t(*text - '0');
    if (v > 0xFFFF) return 0xFFFF;
  }
  return uint16_t(v);
}

// The names of the usual form, "Sun, 06 Nov 1994 08:49:37 GMT": weekdays
// from Monday, months from January.
constexpr char kWeekdayNames[7][4] = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};
constexpr char kMonthNames[12][4] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr char kGmtName[1][4] = {"gmt"};

// Reads a date of the usual form in one pass, as the date words and the
// grammar read it: weekday, ", ", day, month, year, hour ":" minute ":"
// second, "GMT", each separated by one blank, nothing before or after. The
// fields' values are given in the order the grammar sets them. False (and
// nothing given) for any other text.
struct nwUsualDate {
  uint16_t weekday, day, month, year, hour, minute, second;
};

bool ReadUsualDate(const char* text, size_t length, nwUsualDate* out) {
  const char* p = text;
  const char* end = text + length;
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; };
  // One of the names, three letters: its index, or -1.
  auto name = [&](const char (*names)[4], int count) {
    if (end - p < 3) return -1;
    for (int i = 0; i < count; ++i) {
      if (lower(p[0]) == names[i][0] && lower(p[1]) == names[i][1] && lower(p[2]) == names[i][2]) {
        p += 3;
        return i;
      }
    }
    return -1;
  };
  auto number = [&](uint16_t* value) {
    if (p == end || *p < '0' || *p > '9') return false;
    uint32_t v = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
      if (v < 0xFFFF) v = v * 10 + uint32_t(*p - '0');
    }
    *value = uint16_t(v > 0xFFFF ? 0xFFFF : v);
    return true;
  };
  auto take = [&](char c) {
    if (p == end || *p != c) return false;
    ++p;
    return true;
  };
  nwUsualDate d{};
  int weekday = name(kWeekdayNames, 7);
  if (weekday < 0 || !take(',') || !take(' ') || !number(&d.day) || !take(' ')) return false;
  int month = name(kMonthNames, 12);
  if (month < 0 || !take(' ') || !number(&d.year) || !take(' ') || !number(&d.hour) || !take(':') ||
      !number(&d.minute) || !take(':') || !number(&d.second) || !take(' ') || name(kGmtName, 1) != 0 || p != end)
    return false;
  d.weekday = uint16_t((weekday + 1) % 7);
  d.month = uint16_t(month);
  *out = d;
  return true;
}

constexpr int64_t kDay = 86400;
// 2106-02-07 06:28:15, the last second that 32 bits hold.
constexpr int64_t kLastSecond = 0xFFFFFFFFll;

}  // namespace

const nwGrammarProduction* nw_GetDateGrammar() { return kDateList; }

fwResult nw_DateToTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                       uint32_t second, uint32_t* out) {
  if (out) *out = 0;
  if (year < 70) return MW_E_INVALID_PARAMETER;
  if (year > 206) {
    if (out) *out = 0xFFFFFFFFu;
    return FW_PORT_OK;
  }
  int64_t y = year, m = month;
  int64_t leap = 0;
  if (y > 71) {
    leap = (y - 72) / 4 + 1;
    if ((y - 72) % 4 == 0 && m < 2) --leap;
    // 2100 is no leap year.
    if (y > 200 || (y == 200 && m >= 2)) --leap;
  }
  int64_t shortMonths = 0;
  if (m == 2 || m == 3) {
    shortMonths = 3;
  } else if (m >= 4) {
    shortMonths = 2 + m / 2;
    if (m >= 7 && m % 2 == 0) --shortMonths;
  }
  int64_t days = int64_t(day) - 1 + leap - shortMonths;
  int64_t seconds = ((days * 24 + int64_t(hour)) * 60 + int64_t(minute)) * 60 + int64_t(second) +
                    (y - 70) * 365 * kDay + m * 31 * kDay;
  if (seconds < 0) seconds = 0;
  if (seconds > kLastSecond) seconds = kLastSecond;
  if (out) *out = uint32_t(seconds);
  return FW_PORT_OK;
}

nwDateParser::nwDateParser() : m_parser(this, kDateList) {}

uint32_t nwDateParser::Parse(const char* text) { return text ? Parse(text, std::strlen(text)) : 0; }

uint32_t nwDateParser::Parse(const char* text, size_t length) {
  m_zone = 0;
  m_weekday = m_day = m_month = m_year = m_hour = m_minute = m_second = 0;
  m_dayOfYear = 364;
  m_status = 0;
  m_parser.Reset();
  if (!text) return 0;
  const void* zero = std::memchr(text, 0, length);
  if (zero) length = size_t(static_cast<const char*>(zero) - text);
  nwUsualDate usual;
  if (ReadUsualDate(text, length, &usual)) {
    m_weekday = usual.weekday;
    m_day = usual.day;
    m_dayOfYear = uint16_t(m_dayOfYear + m_day - 1);
    m_month = usual.month;
    m_dayOfYear = uint16_t(m_dayOfYear - kMonthLowering[m_month]);
    m_year = usual.year;
    m_hour = usual.hour;
    m_minute = usual.minute;
    m_second = usual.second;
    m_zone = 1;
  } else {
    // The lexer cuts token texts in place: run it over a copy, on the stack
    // for a date of usual length.
    const nwTextCopy<64> copy(text, length);
    if (!copy.Get()) return 0;
    nwLexer::Run(&m_run, NW_LEX_DATE, copy.Get(), length, this);
    m_parser.Reset();
  }

  // Two-digit years: 70-99 are 1970-1999, 00-69 2000-2069; three-digit
  // ones count from 1900; four-digit ones are calendar years (those before
  // 1970 are refused below, as the unchanged 1000-1900 always were).
  uint32_t year = m_year;
  if (year < 70) {
    year += 100;
  } else if (year >= 1000) {
    year = year >= 1900 ? year - 1900 : 0;
  }
  uint32_t seconds = 0;
  m_status = nw_DateToTime(year, m_month, m_day, m_hour, m_minute, m_second, &seconds);
  return fw_Succeeded(m_status) ? seconds : 0;
}

void nwDateParser::OnToken(int16_t tokenId, char* text, uint32_t /*counter*/) {
  if (tokenId >= NW_DATE_MONDAY && tokenId <= NW_DATE_SUNDAY) {
    m_weekday = uint16_t((tokenId - NW_DATE_MONDAY + 1) % 7);
    m_parser.Step(uint8_t(NW_DATE_WEEKDAY), text);
    return;
  }
  if (tokenId >= NW_DATE_JANUARY && tokenId <= NW_DATE_DECEMBER) {
    m_month = uint16_t(tokenId - NW_DATE_JANUARY);
    m_dayOfYear = uint16_t(m_dayOfYear - kMonthLowering[m_month]);
    m_parser.Step(uint8_t(NW_DATE_MONTH), text);
    return;
  }
  if (tokenId == NW_DATE_BLANK) return;
  m_parser.Step(uint8_t(tokenId), text);
}

void nwDateParser::OnAction(nwLexerParser* /*parser*/, int32_t production, char* text, uint8_t action) {
  if (production != 0 || !text) return;
  switch (action) {
    case NW_DATE_ACT_DAY:
      m_day = Decimal(text);
      m_dayOfYear = uint16_t(m_dayOfYear + m_day - 1);
      break;
    case NW_DATE_ACT_HOUR:
      m_hour = Decimal(text);
      break;
    case NW_DATE_ACT_YEAR:
      m_year = Decimal(text);
      break;
    case NW_DATE_ACT_MINUTE:
      m_minute = Decimal(text);
      break;
    case NW_DATE_ACT_SECOND:
      m_second = Decimal(text);
      break;
    case NW_DATE_ACT_GMT:
      m_zone = 1;
      break;
    case NW_DATE_ACT_ZONE_PLUS:
      m_dayOfYear = uint16_t(m_dayOfYear + Decimal(text));
      break;
    default:
      break;
  }
}
