// HTTP dates (RFC 1123, RFC 850 and asctime forms, with the usual slips) to
// seconds since 1970-01-01 00:00:00 UTC: the date word list of the lexer feeds
// the HTTP-date grammar, whose actions fill the date fields. Runs on the UI
// thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/text/nwLexer.h"
#include "network/http/text/nwLexerParser.h"

// Token ids of the date word list.
enum : int16_t {
  NW_DATE_WEEKDAY = 141,  // any weekday, as the grammar sees it
  NW_DATE_MONDAY = 142,   // 142-148 Monday to Sunday
  NW_DATE_SUNDAY = 148,
  NW_DATE_MONTH = 149,    // any month, as the grammar sees it
  NW_DATE_JANUARY = 150,  // 150-161 January to December
  NW_DATE_DECEMBER = 161,
  NW_DATE_COLON = 162,
  NW_DATE_BLANK = 163,
  NW_DATE_COMMA = 164,
  NW_DATE_PLUS = 165,
  NW_DATE_NUMBER = 166,
  NW_DATE_MINUS = 167,
  NW_DATE_GMT = 168,
};

// Action codes of the HTTP-date grammar.
enum : uint8_t {
  NW_DATE_ACT_WEEKDAY = 75,
  NW_DATE_ACT_MONTH = 76,
  NW_DATE_ACT_DAY = 77,
  NW_DATE_ACT_HOUR = 78,
  NW_DATE_ACT_YEAR = 79,
  NW_DATE_ACT_MINUTE = 80,
  NW_DATE_ACT_SECOND = 81,
  NW_DATE_ACT_GMT = 82,
  NW_DATE_ACT_ZONE_PLUS = 83,
  NW_DATE_ACT_ZONE_MINUS = 84,
};

// The date list of the grammar: the HTTP-date production, then null.
const nwGrammarProduction* nw_GetDateGrammar();

// The broken-down date to seconds since 1970: year since 1900 (70 onwards),
// month 0-11, day of month, hour, minute, second. Years before 1970 give 0 and
// MW_E_INVALID_PARAMETER; dates up to 2106-02-07 06:28:15 are computed
// (unsigned 32-bit seconds); later ones saturate at 0xFFFFFFFF. FW_PORT_OK
// otherwise.
fwResult nw_DateToTime(uint32_t year, uint32_t month, uint32_t day, uint32_t hour, uint32_t minute,
                       uint32_t second, uint32_t* out);

class nwDateParser : public nwTokenSink, public nwGrammarSink {
 public:
  nwDateParser();

  // Seconds since 1970-01-01 00:00:00 UTC, or 0 for no date, a date before
  // 1970 or one without the leading weekday (then only a month is taken).
  // The text is not changed.
  uint32_t Parse(const char* text);
  uint32_t Parse(const char* text, size_t length);

  void OnToken(int16_t tokenId, char* text, uint32_t counter) override;
  void OnAction(nwLexerParser* parser, int32_t production, char* text, uint8_t action) override;

  // The fields of the last parse.
  uint16_t ZoneFlag() const { return m_zone; }
  uint16_t Weekday() const { return m_weekday; }
  uint16_t Day() const { return m_day; }
  uint16_t DayOfYear() const { return m_dayOfYear; }
  uint16_t Month() const { return m_month; }
  uint16_t Year() const { return m_year; }
  uint16_t Hour() const { return m_hour; }
  uint16_t Minute() const { return m_minute; }
  uint16_t Second() const { return m_second; }
  fwResult Status() const { return m_status; }

 private:
  nwLexerRun m_run;
  nwLexerParser m_parser;
  uint16_t m_zone = 0;
  uint16_t m_weekday = 0;
  uint16_t m_day = 0;
  uint16_t m_dayOfYear = 364;
  uint16_t m_month = 0;
  uint16_t m_year = 0;
  uint16_t m_hour = 0;
  uint16_t m_minute = 0;
  uint16_t m_second = 0;
  fwResult m_status = 0;
};
