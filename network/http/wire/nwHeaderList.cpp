/*
 * Keeps two independent stores: an ordered list of name/value pairs, and one raw header text that
 * is searched on demand. Setting or removing pairs leaves the raw text alone, and SetRawText
 * leaves the pairs alone. The pairs leave through WriteHeaders, which formats them in list order;
 * the raw text leaves whole or one value at a time through the two getters, which use *size as
 * capacity going in and length coming out. The list owns every string it holds, so pairs and raw
 * text are copied on entry and freed here.
 */
#include "network/http/wire/nwHeaderList.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/nwClassIds.h"

namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether text[at..] begins with name, compared without regard to case.
bool StartsWithFolded(const char* text, const char* name) {
  // A text that ends before the name does is a mismatch, which also stops the loop from reading
  // past its terminating zero.
  for (; *name; ++name, ++text)
    if (!*text || Lower(*text) != Lower(*name)) return false;
  return true;
}

}  // namespace

bool nw_AssignText(char** field, const char* text) {
  if (!field) return false;
  if (!text) {
    fw_Free(*field);
    *field = nullptr;
    return true;
  }
  size_t n = std::strlen(text);
  size_t current = *field ? std::strlen(*field) : 0;
  if (!*field || n > current) {
    // The copy is made before the old block is freed, so a failed allocation leaves the field as
    // it was.
    char* p = fw_StrNCopy(text, n);
    if (!p) return false;
    fw_Free(*field);
    *field = p;
    return true;
  }
  if (n == current && std::memcmp(*field, text, n) == 0) return true;
  // memmove because text may point into the field itself, for example at its own tail.
  std::memmove(*field, text, n);
  (*field)[n] = 0;
  return true;
}

nwHeaderList::~nwHeaderList() {
  RemoveAll();
  fw_Free(m_raw);
}

fwResult nwHeaderList::QueryInterface(fwClassId localId, void** out) {
  if (!out) return NW_FAIL;
  if (localId == CLSID_NW_HEADER_LIST || localId == IID_NW_HEADER_LIST) {
    *out = this;
    return NW_OK;
  }
  *out = nullptr;
  return NW_FAIL;
}

void nwHeaderList::FreePair(Pair* pair) {
  if (!pair) return;
  fw_Free(pair->name);
  fw_Free(pair->value);
  fw_Free(pair);
}

nwHeaderList::Pair* nwHeaderList::Find(const char* name) const {
  for (Pair* p : m_pairs)
    if (std::strcmp(p->name, name) == 0) return p;
  return nullptr;
}

fwResult nwHeaderList::SetHeader(const char* name, const char* value) {
  if (!name || !*name || !value) return FW_FAIL;
  // An existing name gets its value replaced in place and keeps its position, so names stay
  // unique. Find respects case: "Host" and "host" are two pairs.
  if (Pair* p = Find(name)) return nw_AssignText(&p->value, value) ? FW_OK : FW_FAIL;
  auto* p = static_cast<Pair*>(fw_Alloc(sizeof(Pair)));
  if (!p) return FW_FAIL;
  p->name = fw_StrNCopy(name, std::strlen(name));
  p->value = fw_StrNCopy(value, std::strlen(value));
  // Both strings are assigned before either is tested, so FreePair never reads an unset pointer.
  if (!p->name || !p->value || !m_pairs.AddTail(p)) {
    FreePair(p);
    return FW_FAIL;
  }
  return FW_OK;
}

fwResult nwHeaderList::RemoveHeader(const char* name) {
  if (!name) return FW_FAIL;
  Pair* p = Find(name);
  if (!p) return FW_FAIL;
  m_pairs.Remove(p);
  FreePair(p);
  return FW_OK;
}

fwResult nwHeaderList::RemoveAll() {
  for (Pair* p : m_pairs) FreePair(p);
  // The list still holds the freed pointers after the loop and must be emptied before anything
  // walks it again. Raw text and tag stay.
  m_pairs.RemoveAll();
  return FW_OK;
}

fwResult nwHeaderList::GetRawText(char* buffer, int32_t* size) {
  if (!size) return FW_FAIL;
  if (!m_raw) {
    *size = 0;
    if (buffer) buffer[0] = 0;
    return FW_FAIL;
  }
  int32_t capacity = *size;
  int32_t length = int32_t(std::strlen(m_raw));
  *size = length;
  if (!buffer) return FW_OK;
  // Strictly greater, to leave room for the terminating zero: 10 characters need a capacity of 11.
  if (capacity > length) {
    std::memcpy(buffer, m_raw, size_t(length) + 1);
    return FW_OK;
  }
  if (capacity > 0) buffer[0] = 0;
  return FW_FAIL;
}

fwResult nwHeaderList::GetRawValue(const char* name, char* buffer, int32_t* size) {
  if (!size) return FW_FAIL;
  int32_t capacity = *size;
  auto notFound = [&]() {
    *size = 0;
    if (buffer && capacity > 0) buffer[0] = 0;
    return FW_FAIL;
  };
  if (!m_raw || !name || !*name) return notFound();

  // The header's line: the name at the start of a line, then blanks or ':'
  // (a name that merely occurs inside another header or a value is no match).
  const char* text = m_raw;
  const char* at = nullptr;
  for (const char* line = text; *line;) {
    if (StartsWithFolded(line, name)) {
      // In bounds, since the whole name matched: at worst this is the terminating zero. The check
      // below keeps "Host" from matching "Hostname:".
      char next = line[std::strlen(name)];
      if (next == ':' || IsBlank(next)) {
        at = line;
        break;
      }
    }
    const char* lf = std::strchr(line, '\n');
    if (!lf) break;
    line = lf + 1;
  }
  if (!at) return notFound();

  // Up to the first ':' or blank, then over blanks and colons.
  const char* p = at;
  while (*p && *p != ':' && !IsBlank(*p)) ++p;
  while (*p && (*p == ':' || IsBlank(*p))) ++p;
  // The value ends at a line end that no blank or TAB follows.
  const char* begin = p;
  const char* end = nullptr;
  while (*p) {
    if (*p == '\n' || (*p == '\r' && p[1] == '\n')) {
      const char* after = *p == '\r' ? p + 2 : p + 1;
      // A blank after the line end marks a folded line, so the scan goes on. "X: a\r\n b\r\n"
      // yields "a\r\n b", length 5, with the inner line end kept.
      if (!IsBlank(*after)) {
        end = p;
        break;
      }
      p = after;
      continue;
    }
    ++p;
  }
  if (!end || end == begin) return notFound();

  int32_t length = int32_t(end - begin);
  *size = length;
  if (!buffer) return FW_OK;
  if (capacity > length) {
    std::memcpy(buffer, begin, size_t(length));
    buffer[length] = 0;
    return FW_OK;
  }
  if (capacity > 0) buffer[0] = 0;
  return NW_E_BUFFER_TOO_SMALL;
}

fwResult nwHeaderList::GetTag(uint32_t* out) {
  if (!out) return FW_FAIL;
  *out = m_tag;
  return FW_OK;
}

void nwHeaderList::Assign(const nwHeaderList* other) {
  // Without the self check, RemoveAll would free the very pairs about to be copied.
  if (!other || other == this) return;
  RemoveAll();
  for (Pair* p : other->m_pairs) SetHeader(p->name, p->value);
  m_tag = other->m_tag;
  if (other->m_raw) SetRawText(other->m_raw);
}

int nwHeaderList::WriteHeaders(char* buffer, int32_t capacity) const {
  if (!buffer || capacity < 1) return 0;
  buffer[0] = 0;
  int64_t total = 0;
  size_t used = 0;
  for (Pair* p : m_pairs) {
    size_t nameLength = std::strlen(p->name);
    size_t valueLength = std::strlen(p->value);
    total += int64_t(nameLength + valueLength) + 6;
    // Tested before the pair is copied. "A" and "b" count 1 + 1 + 6 = 8, so they need a capacity
    // of 9 although 6 characters and a zero are written. On 0 the buffer still holds the earlier
    // pairs, zero-ended.
    if (total >= capacity) return 0;
    std::memcpy(buffer + used, p->name, nameLength);
    used += nameLength;
    std::memcpy(buffer + used, ": ", 2);
    used += 2;
    std::memcpy(buffer + used, p->value, valueLength);
    used += valueLength;
    std::memcpy(buffer + used, "\r\n", 2);
    used += 2;
    buffer[used] = 0;
  }
  return 1;
}

void nwHeaderList::SetRawText(const char* text) {
  if (!text || !*text) {
    fw_Free(m_raw);
    m_raw = nullptr;
    m_rawCapacity = 0;
    return;
  }
  size_t n = std::strlen(text);
  // m_rawCapacity includes the zero and is not lowered when a shorter text moves in, so a block
  // made for 10 characters keeps taking texts up to 10.
  if (m_raw && n < m_rawCapacity) {
    std::memmove(m_raw, text, n + 1);
    return;
  }
  char* p = fw_StrNCopy(text, n);
  if (!p) return;  // the old text stays
  fw_Free(m_raw);
  m_raw = p;
  m_rawCapacity = uint32_t(n + 1);
}
