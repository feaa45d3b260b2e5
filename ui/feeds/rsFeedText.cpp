// Feed charsets and RFC 822 dates.
#include "ui/feeds/rsFeedText.h"

#include <cstring>
#include <string>

namespace {

// ASCII only and independent of the locale: bytes outside A to Z, including those above 127, come
// back unchanged.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }

// Both sides are lowered because some table names hold capitals, such as "csISO2022JP" and
// "unicodeFFFE". Lowering the input alone would never match them.
bool EqualsIgnoringCase(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

struct CharsetRow {
  uint32_t id;
  const char* name;
};

// Several names may share an id, as "euc-jp" and "iso-2022-jp" do. The ids 22 to 36 and 52 to 60
// are left out on purpose: rs_CharsetIdFromName computes them from the number in "iso-8859-N" and
// "windows-125N", so a new row must not take one of them.
const CharsetRow kCharsets[] = {
    {3, "asmo-708"},        {4, "big5"},
    {5, "cp866"},           {6, "csEUCPkdFmtJapanese"},
    {7, "csISO2022JP"},     {8, "csShiftJIS"},
    {9, "csWindows31J"},    {10, "dos-720"},
    {11, "dos-862"},        {12, "euc-jp"},
    {12, "iso-2022-jp"},    {13, "euc-kr"},
    {13, "iso-2022-kr"},    {14, "euc-cn"},
    {15, "gb2312"},         {16, "gbk"},
    {17, "hz-gb-2312"},     {18, "ibm852"},
    {37, "iso-8859-8_i"},   {38, "koi8-r"},
    {39, "koi8-u"},         {40, "ks_c_5601"},
    {41, "ks_c_5601-1987"}, {42, "ms_Kanji"},
    {43, "shift_jis"},      {44, "shift-jis932"},
    {45, "unicode"},        {46, "unicodeFFFE"},
    {47, "us-ascii"},       {48, "utf-16"},
    {50, "utf-7"},          {51, "utf-8"},
    {61, "windows-874"},    {62, "code-entity-str"},
    {63, "code-entity-code"}, {64, "extended_unix_code_"},
    {65, "gb13000"},        {66, "x-euc"},
    {67, "x-euc-jp"},       {68, "x-ms-cp932"},
    {69, "x-sjis"},
};

// An empty range is refused, so a missing number makes the parse fail instead of reading as 0.
bool IsDigits(const std::string& s, size_t from, size_t n) {
  if (n == 0 || from + n > s.size()) return false;
  for (size_t i = from; i < from + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

// The decimal value of s[from, from + n): digits only, at most 9 of them.
bool Decimal(const std::string& s, size_t from, size_t n, int32_t* out) {
  // Nine digits reach at most 999999999, which fits in 32 bits, so the sum below cannot overflow.
  // On failure *out keeps its old value.
  if (n > 9 || !IsDigits(s, from, n)) return false;
  int32_t v = 0;
  for (size_t i = from; i < from + n; ++i) v = v * 10 + (s[i] - '0');
  *out = v;
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only the space counts here, as in Word, while IsBlank also takes tabs and line ends.
void SkipBlanks(const std::string& s, size_t* at) {
  while (*at < s.size() && s[*at] == ' ') ++*at;
}

// The text from *at up to the next blank (or the end); *at moves past it.
std::string Word(const std::string& s, size_t* at) {
  // Leading spaces are not skipped, so callers run SkipBlanks first. At the end of the text the
  // result is an empty word, which Decimal and IndexOf both refuse.
  const size_t start = *at;
  size_t end = s.find(' ', start);
  if (end == std::string::npos) end = s.size();
  *at = end;
  return s.substr(start, end - start);
}

// The match is exact and the tables are in lower case, so the word must be lowered before. The
// index itself is the value used: "jan" gives month 0, "sun" weekday 0.
int IndexOf(const char* const* names, int count, const std::string& word) {
  for (int i = 0; i < count; ++i)
    if (word == names[i]) return i;
  return -1;
}

// The zone offset in minutes east of UTC; false for a text that is none.
// A numeric zone of four digits or a value of 100 or more is hours and
// minutes ("+0530", "+0029"); a shorter one below 100 is hours ("+05").
bool Zone(const std::string& zone, int32_t* minutes) {
  struct Named {
    const char* name;
    int32_t hours;
  };
  static const Named kNamed[] = {{"ut", 0},   {"gmt", 0},  {"est", -5}, {"edt", -4}, {"cst", -6},
                                 {"cdt", -5}, {"mst", -7}, {"mdt", -6}, {"pst", -8}, {"pdt", -7}};
  for (const Named& n : kNamed)
    if (zone == n.name) {
      *minutes = n.hours * 60;
      return true;
    }
  // The one-letter zones of RFC 822: 'a' to 'i' are -1 to -9 hours, 'k' to 'm' -10 to -12, 'n' to
  // 'y' +1 to +12. The letter 'j' names no zone and is refused.
  if (zone.size() == 1) {
    const char c = zone[0];
    int32_t hours = 0;
    if (c >= 'a' && c <= 'i') hours = -(c - 'a' + 1);
    else if (c >= 'k' && c <= 'm') hours = -(c - 'k' + 10);
    else if (c >= 'n' && c <= 'y') hours = c - 'n' + 1;
    else if (c == 'z') hours = 0;
    else return false;
    *minutes = hours * 60;
    return true;
  }
  if (zone.size() >= 3 && (zone[0] == '+' || zone[0] == '-')) {
    int32_t v = 0;
    if (!Decimal(zone, 1, zone.size() - 1, &v)) return false;
    // "+0530" gives v = 530, so 5 * 60 + 30 = 330. "+0029" gives only 29, but its five characters
    // mark it as hours and minutes: 29 minutes, not 29 hours. "+05" gives 5 * 60 = 300.
    const int32_t m = (zone.size() == 5 || v >= 100) ? (v / 100) * 60 + v % 100 : v * 60;
    *minutes = zone[0] == '-' ? -m : m;
    return true;
  }
  return false;
}

}  // namespace

uint32_t rs_CharsetIdFromName(const char* name) {
  if (!name) return 0;
  std::string lower(name);
  for (char& c : lower) c = Lower(c);
  // The table goes first because "iso-8859-8_i" also begins with the prefix tested below, where
  // its "8_i" would fail as a number and give 0.
  for (const CharsetRow& row : kCharsets)
    if (EqualsIgnoringCase(lower, row.name)) return row.id;
  static const char kIso[] = "iso-8859-";
  const size_t iso = sizeof kIso - 1;
  if (lower.compare(0, iso, kIso) == 0) {
    // Parts 1 to 15; 16 would fall on the id of "iso-8859-8_i".
    int32_t n = 0;
    const size_t digits = lower.size() - iso;
    // "iso-8859-2" becomes 23 and "iso-8859-15" becomes 36, the last id before the table's 37.
    if (digits >= 1 && digits <= 3 && Decimal(lower, iso, digits, &n) && n >= 1 && n <= 15) return uint32_t(21 + n);
    return 0;
  }
  static const char kWindows[] = "windows-125";
  const size_t windows = sizeof kWindows - 1;
  // The digit after the prefix picks the id: "windows-1252" gives 52 + 2 = 54, and 8 gives 60,
  // just below the 61 of "windows-874".
  if (lower.compare(0, windows, kWindows) == 0 && lower.size() > windows && lower[windows] >= '0' &&
      lower[windows] <= '8')
    return uint32_t(52 + (lower[windows] - '0'));
  return 0;
}

uint32_t rs_CharsetFromHeaders(const char* text) {
  if (!text) return 0;
  const char* found = std::strstr(text, "charset");
  if (!found) return 0;
  const char* p = found + 7;
  while (*p == ' ' || *p == '=') ++p;
  // The value must be closed by CR LF, otherwise the answer is 0. That is why
  // rsFetcher::GetCharset adds one to the content type before it calls here.
  const char* end = std::strstr(p, "\r\n");
  if (!end) return 0;
  return rs_CharsetIdFromName(std::string(p, size_t(end - p)).c_str());
}

uint32_t rs_CharsetFromDeclaration(const char* bytes, uint32_t length) {
  if (!bytes) return 0;
  // A UTF-8 byte-order mark may come first.
  uint32_t at = 0;
  if (length >= 3 && uint8_t(bytes[0]) == 0xEF && uint8_t(bytes[1]) == 0xBB && uint8_t(bytes[2]) == 0xBF) at = 3;
  // The subtraction cannot wrap, since at is 3 only when length is at least 3.
  if (length - at < 5 || std::memcmp(bytes + at, "<?xml", 5) != 0) return 0;
  std::string declaration;
  // The copy stops at '>' or after 200 bytes, so an "encoding" later in the document is not taken
  // for the declaration's.
  for (uint32_t i = at; i < length && i < at + 200 && bytes[i] != '>'; ++i) declaration.push_back(bytes[i]);
  const size_t key = declaration.find("encoding");
  if (key == std::string::npos) return 0;
  size_t p = key + 8;
  while (p < declaration.size() && (IsBlank(declaration[p]) || declaration[p] == '=')) ++p;
  if (p >= declaration.size() || (declaration[p] != '"' && declaration[p] != '\'')) return 0;
  // Either quote may open the value, and the same one must close it. With encoding="koi8-r" the
  // name between them gives 38.
  const char quote = declaration[p];
  const size_t end = declaration.find(quote, p + 1);
  if (end == std::string::npos) return 0;
  return rs_CharsetIdFromName(declaration.substr(p + 1, end - p - 1).c_str());
}

uint32_t rs_ParseRfc822Date(const char* text) {
  if (!text) return 0;
  std::string s(text);
  // Lowered once here, because the day, month and zone names are all compared in lower case.
  for (char& c : s) c = Lower(c);
  size_t first = 0, last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  s = s.substr(first, last - first);

  static const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};
  static const char* const kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
  rsDate date{};
  const size_t comma = s.find(',');
  // A weekday name and its comma are required; a text without them gives 0.
  if (comma == std::string::npos || comma == 0) return 0;
  const int weekday = IndexOf(kDays, 7, s.substr(0, comma));
  if (weekday < 0) return 0;
  date.weekday = int16_t(weekday);
  size_t at = comma + 1;
  while (at < s.size() && (s[at] == ' ' || s[at] == ',')) ++at;

  std::string word = Word(s, &at);
  int32_t value = 0;
  if (!Decimal(word, 0, word.size(), &value)) return 0;
  date.day = int16_t(value);
  SkipBlanks(s, &at);
  const int month = IndexOf(kMonths, 12, Word(s, &at));
  if (month < 0) return 0;
  date.month = int16_t(month);
  SkipBlanks(s, &at);
  word = Word(s, &at);
  if (!Decimal(word, 0, word.size(), &value)) return 0;
  // A year below 100 counts from 2000: "03" becomes 2003.
  if (value < 100) value += 2000;
  // Keeps the year within 16 bits. Without this 67539 would be cut to 2003 and pass the range
  // check of rs_DateToSeconds.
  if (value > 9999) return 0;
  date.year = int16_t(value);
  SkipBlanks(s, &at);

  const std::string rest = s.substr(at);
  const size_t colon = rest.find(':');
  if (colon == std::string::npos || colon == 0) return 0;
  // At most two characters before the colon form the hour, so "4:00" and "04:00" both read as 4.
  const size_t hourStart = colon >= 2 ? colon - 2 : 0;
  if (!Decimal(rest, hourStart, colon - hourStart, &value)) return 0;
  int32_t hour = value;
  const size_t second = rest.find(':', colon + 1);
  int32_t minute = 0, seconds = 0;
  if (second != std::string::npos) {
    // With seconds present the minute is the two digits just before the second colon. The distance
    // check keeps them from reaching back over the first one.
    if (second < colon + 3 || !Decimal(rest, second - 2, 2, &minute) || !Decimal(rest, second + 1, 2, &seconds))
      return 0;
  } else if (!Decimal(rest, colon + 1, 2, &minute)) {
    return 0;
  }
  if (rest.find("pm") != std::string::npos) hour += 12;
  // The zone follows the time's blank; without one the time text is all
  // that is left, which names no zone.
  const size_t blank = rest.find(' ');
  std::string zoneText = blank == std::string::npos ? rest : rest.substr(blank + 1);
  size_t zoneStart = 0;
  SkipBlanks(zoneText, &zoneStart);
  zoneText = zoneText.substr(zoneStart);
  int32_t zoneMinutes = 0;
  if (!Zone(zoneText, &zoneMinutes)) return 0;
  // Whole hours move the hour (and the day); the minutes of a zone such as
  // +0530 move the minute, which may then lie outside 0-59 and adds on.
  const int32_t zone = zoneMinutes / 60;
  date.zone = int16_t(zone);
  // The remainder has the sign of the offset. For 04:00 +0530 the offset 330 splits into 5 hours
  // and 30 minutes: the minute becomes -30 and the hour -1, which turns into 23 on the day before.
  // Together that is 22:30 UTC.
  minute -= zoneMinutes % 60;

  hour -= zone;
  int32_t day = date.day;
  int32_t weekdayNow = date.weekday;
  if (hour > 24) {
    hour %= 24;
    // The day may pass the end of its month: 32 January counts as 1 February in rs_DateToSeconds.
    ++day;
    weekdayNow = (weekdayNow + 1) % 7;
  } else if (hour < 0) {
    hour += 24;
    // From the 1st this gives day 0, which rs_DateToSeconds counts as the last day of the month
    // before.
    --day;
    // Adding 6 steps back one day without going negative: Sunday 0 becomes Saturday 6.
    weekdayNow = (weekdayNow + 6) % 7;
    if (day < 0) day += 30;
  }
  date.hour = int16_t(hour);
  date.minute = int16_t(minute);
  date.second = int16_t(seconds);
  date.day = int16_t(day);
  date.weekday = int16_t(weekdayNow);
  return rs_DateToSeconds(&date);
}

uint32_t rs_DateToSeconds(const rsDate* date) {
  // 1969 is let in because a zone west of UTC can carry its last hours into 1970: 31 Dec 1969
  // 20:00 -0500 arrives as day 32, hour 1, and gives 3600.
  if (!date || date->year < 1969 || date->year > 2039) return 0;
  static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int32_t year = date->year;
  int64_t days = int64_t(year - 1970) * 365;
  // One day for each leap year already over; for 2003 these are 1972 to 2000, so 8. Every fourth
  // year is right within 1969 to 2039, as 2000 was a leap year.
  for (int32_t leap = 1972; leap < year; leap += 4) ++days;
  const bool leapYear = year % 4 == 0;
  const int32_t month = date->month;
  for (int32_t m = 0; m < month && m < 12; ++m) days += (m == 1 && leapYear) ? 29 : kMonthDays[m];
  // For 10 Jun 2003 04:00 the days are 33 * 365 + 8 + 151 + 9 = 12213, and the result is
  // 1055217600.
  days += date->day - 1;
  // In 64 bits: the dates of 2038 and 2039 lie past the signed 32-bit range
  // and are stored as their unsigned 32-bit seconds. A moment before 1970
  // (in 1969, or early on 1 January 1970 in a zone east of UTC) has no
  // seconds to give: 0, as for no date, never a wrap to 2106.
  const int64_t seconds = ((days * 24 + date->hour) * 60 + date->minute) * 60 + date->second;
  if (seconds < 0) return 0;
  return uint32_t(uint64_t(seconds));
}

uint32_t rs_ParseIsoDate(const char* text) {
  if (!text) return 0;
  std::string s(text);
  size_t first = 0, last = s.size();
  while (first < last && IsBlank(s[first])) ++first;
  while (last > first && IsBlank(s[last - 1])) --last;
  s = s.substr(first, last - first);
  // YYYY-MM-DDTHH:MM:SS, fractions of a second, then Z or +HH:MM / -HH:MM.
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  // The length test must stay first, since it guards the fixed positions read after it: 19
  // characters of date and time and at least one of zone.
  if (s.size() < 20 || !Decimal(s, 0, 4, &year) || s[4] != '-' || !Decimal(s, 5, 2, &month) || s[7] != '-' ||
      !Decimal(s, 8, 2, &day) || (s[10] != 't' && s[10] != 'T' && s[10] != ' ') || !Decimal(s, 11, 2, &hour) ||
      s[13] != ':' || !Decimal(s, 14, 2, &minute) || s[16] != ':' || !Decimal(s, 17, 2, &second))
    return 0;
  // Second 60 is a leap second and runs on into the next minute.
  if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return 0;
  size_t at = 19;
  // A fraction is dropped, not rounded.
  if (at < s.size() && s[at] == '.') {
    ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
  }
  int32_t offset = 0;  // minutes east of UTC
  // All that is left must be the zone, so text after it gives 0, as does a missing zone.
  const std::string zone = s.substr(at);
  if (zone == "Z" || zone == "z") {
    offset = 0;
  } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
    int32_t h = 0, m = 0;
    if (!Decimal(zone, 1, 2, &h) || !Decimal(zone, 4, 2, &m) || h > 23 || m > 59) return 0;
    offset = (zone[0] == '-' ? -1 : 1) * (h * 60 + m);
  } else {
    return 0;
  }
  rsDate date{};
  date.year = int16_t(year);
  // rsDate counts months from 0, the text from 1.
  date.month = int16_t(month - 1);
  date.day = int16_t(day);
  // The offset goes into the minutes: days, hours and minutes beyond their
  // ranges add on.
  date.hour = int16_t(hour);
  // 00:10+01:00 gives minute -50, which comes out as 23:10 of the day before. The offset is at
  // most 1439 either way, so the value fits in 16 bits.
  date.minute = int16_t(minute - offset);
  date.second = int16_t(second);
  return rs_DateToSeconds(&date);
}
