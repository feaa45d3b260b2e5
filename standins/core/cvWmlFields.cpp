// The stand-in core's WML fields and variables (see cvWmlFields.h).
#include "standins/core/cvWmlFields.h"

#include "standins/core/cvWmlDeck.h"

namespace {

// A digit cannot begin a name, so "$5" stays as written instead of becoming a reference.
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsName(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

}  // namespace

// Works in one pass from left to right. What `value` returns goes straight to the output and is
// not searched again, so a "$" in a field's value starts no new reference.
std::string cv_WmlSubstitute(const std::string& text, bool url,
                             const std::function<std::string(const std::string& name)>& value) {
  std::string out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t dollar = text.find('$', at);
    if (dollar == std::string::npos) {
      out.append(text, at, std::string::npos);
      break;
    }
    out.append(text, at, dollar - at);
    at = dollar + 1;
    // Tested before names, so "$$name" gives the text "$name" and not a value.
    if (at < text.size() && text[at] == '$') {
      out.push_back('$');
      ++at;
      continue;
    }
    std::string name, conversion;
    if (at < text.size() && text[at] == '(') {
      const size_t close = text.find(')', at);
      // Without a ")" the "$" is literal, and the next pass copies on from the "(".
      if (close == std::string::npos) {
        out.push_back('$');
        continue;
      }
      name = text.substr(at + 1, close - at - 1);
      at = close + 1;
      const size_t colon = name.find(':');
      if (colon != std::string::npos) {
        // "$(q:Escape)" gives the name "q" and the conversion "escape"; case does not matter in
        // the conversion but does in the name.
        conversion = cv_Lower(name.substr(colon + 1));
        name.resize(colon);
      }
      while (!name.empty() && name.back() == ' ') name.pop_back();
      while (!name.empty() && name.front() == ' ') name.erase(0, 1);
    } else if (at < text.size() && IsNameStart(text[at])) {
      // Takes the longest run of name characters: "$ab-c" refers to "ab" and leaves "-c" as text.
      const size_t start = at;
      while (at < text.size() && IsName(text[at])) ++at;
      name = text.substr(start, at - start);
    } else {
      out.push_back('$');
      continue;
    }
    const std::string v = value(name);
    // In a URL a plain "$(q)" is encoded, while "$(q:noesc)" is not, because it names a
    // conversion. An unknown conversion leaves the value as it is.
    if (conversion == "e" || conversion == "escape" || (url && conversion.empty())) {
      out += cv_PercentEncode(v);
    } else if (conversion == "u" || conversion == "unesc") {
      out += cv_PercentDecode(v);
    } else {
      out += v;
    }
  }
  return out;
}

// "3N\-4N" expands to three places of N, a literal "-" and four places of N, eight in all.
cvWmlFormat cv_WmlParseFormat(const std::string& format) {
  cvWmlFormat out;
  size_t at = 0;
  // A bounded mask: a format never asks for more places than a field holds.
  constexpr size_t kMostPlaces = 1024;
  while (at < format.size() && out.places.size() < kMostPlaces) {
    const char c = format[at];
    // The star ends the format, and whatever follows its letter is ignored. A "*" as the last
    // character has no letter and becomes an ordinary place.
    if (c == '*' && at + 1 < format.size()) {
      out.star = char32_t(static_cast<unsigned char>(format[at + 1]));
      break;
    }
    if (c >= '0' && c <= '9') {
      size_t end = at;
      size_t count = 0;
      while (end < format.size() && format[end] >= '0' && format[end] <= '9' && end - at < 2)
        count = count * 10 + size_t(format[end++] - '0');
      // A count with no letter after it adds no places.
      if (end >= format.size()) break;
      // The limit is tested here too, since one count can add many places within a single pass of
      // the outer loop.
      for (size_t i = 0; i < count && out.places.size() < kMostPlaces; ++i)
        out.places.push_back({char32_t(static_cast<unsigned char>(format[end])), false});
      at = end + 1;
      continue;
    }
    if (c == '\\' && at + 1 < format.size()) {
      size_t length = 1;
      // The escaped character is decoded as UTF-8, so one of several bytes still fills one place;
      // `length` tells how many bytes to step over.
      const char32_t literal = cv_DecodeUtf8(format, at + 1, &length);
      out.places.push_back({literal, true});
      at += 1 + length;
      continue;
    }
    out.places.push_back({char32_t(static_cast<unsigned char>(c)), false});
    ++at;
  }
  return out;
}

bool cv_WmlFormatAllows(const cvWmlFormat& format, size_t place, char32_t c) {
  cvWmlFormat::Place p;
  if (place < format.places.size()) {
    p = format.places[place];
  } else if (format.star) {
    p.code = format.star;
  } else {
    return false;
  }
  // Literals are settled before the letters are looked at, so "\N" takes only an "N" and no digit.
  if (p.literal) return c == p.code;
  const bool upper = c >= 'A' && c <= 'Z', lower = c >= 'a' && c <= 'z', digit = c >= '0' && c <= '9';
  const bool symbol = !upper && !lower && !digit;  // punctuation, symbols and letters of other scripts
  switch (p.code) {
    case 'A': return upper || symbol;
    case 'a': return lower || symbol;
    case 'N': return digit;
    case 'n': return digit || symbol;
    case 'X': return !lower;
    case 'x': return !upper;
    case 'M':
    case 'm': return true;
    default: return c == p.code;  // a character that is no format letter stands for itself
  }
}

// The star is tested first because `places` counts only the fixed part; an empty format gives 0.
long cv_WmlFormatLimit(const cvWmlFormat& format) { return format.star ? -1 : long(format.places.size()); }

bool cv_IsCardPage(const cvPage& page) { return cv_IsDeckType(page.contentType); }

std::string cv_WmlVariable(const cvPage& page, const std::string& name) {
  for (const cvElement& e : page.elements) {
    if (e.tag != "input" && e.tag != "select") continue;
    const std::string* type = e.Find("type");
    // Hidden fields are skipped because a task's form writes its post fields as hidden inputs,
    // which may bear the same name as the card's visible field.
    if (type && cv_SameNoCase(*type, "hidden")) continue;
    const std::string* n = e.Find("name");
    // The first matching field in page order answers.
    if (n && *n == name) return page.FieldValue(e);
  }
  return std::string();
}

void cv_WmlApplyVariables(cvPage& page) {
  if (!cv_IsCardPage(page)) return;
  auto variable = [&](const std::string& name) { return cv_WmlVariable(page, name); };
  for (cvElement& e : page.elements) {
    if (const std::string* value = e.Find("data-wml-value")) {
      // The raw text in data-wml-value is only read, so this can run again after each change of a
      // field. The results go to hidden fields, links and forms, which cv_WmlVariable does not
      // read, so the order of elements does not matter.
      const std::string worked = cv_WmlSubstitute(*value, false, variable);
      e.Set("value", worked);
    }
    if (const std::string* href = e.Find("data-wml-href")) {
      const std::string worked = cv_WmlSubstitute(*href, true, variable);
      e.Set(e.tag == "form" ? "action" : "href", worked);
    }
  }
}
