// Charsets and dates of feed documents: the charset id of a fetched body
// from its response header text or its XML declaration, and item dates
// from RFC 822 text. Pure functions; any thread.
#pragma once

#include <cstdint>

// The broken-down date of the parser; every field starts at 0.
struct rsDate {
  int16_t weekday;  // 0 Sunday .. 6 Saturday
  int16_t day;      // of the month
  int16_t yearDay;  // not used
  int16_t month;    // 0 January .. 11 December
  int16_t year;
  int16_t hour;
  int16_t minute;
  int16_t second;
  int16_t spare;
  int16_t zone;     // offset in hours
};

// The charset converter's id of a charset name (ASCII case ignored), 0 for
// a name the table does not hold.
uint32_t rs_CharsetIdFromName(const char* name);
// The id of the first "charset" parameter of a header text (the value runs
// to the next CR LF); 0 without one.
uint32_t rs_CharsetFromHeaders(const char* text);
// The id of the encoding that the XML declaration at the start of the bytes
// names; 0 without a declaration or an encoding in it.
uint32_t rs_CharsetFromDeclaration(const char* bytes, uint32_t length);

// Seconds since 1970-01-01 00:00 UTC of an RFC 822 date ("Tue, 10 Jun 2003
// 04:00:00 GMT"); 0 when the text does not parse.
uint32_t rs_ParseRfc822Date(const char* text);
// Seconds since 1970 UTC of an RFC 3339 date ("2003-12-13T18:30:02Z", the
// dates of Atom 1.0), with the limits of rs_DateToSeconds; 0 when the text
// does not parse.
uint32_t rs_ParseIsoDate(const char* text);
// Seconds since 1970-01-01 00:00 UTC of a date of the years 1969-2039; 0
// outside them.
uint32_t rs_DateToSeconds(const rsDate* date);
