/*
 * Turns attribute values into bytes and back, and computes two 4-byte check values over a block of
 * data. The framing functions walk a stItemList and have each item read or write its own encoding,
 * in list order. Writing takes two passes: one with a null buffer to learn the sizes, one that
 * fills the buffer. Reading calls PrepareItems first, where the numeric list only confirms its
 * fixed set of items and the named list makes new ones, and then parses into them.
 */
#include "storage/stValue.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "storage/stUtil.h"

// ---------------------------------------------------------------- values

int stIntValue::Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) {
  if (!buffer || length < 4) return 0;
  m_value = int32_t(st_GetLE32(buffer));
  if (used) *used = 4;
  return 1;
}

int stIntValue::Serialize(uint8_t* buffer, uint32_t* size) {
  if (!size) return 0;
  if (buffer) st_PutLE32(buffer, uint32_t(m_value));
  *size = 4;
  return 1;
}

int stIntValue::SetFromText(const char* text) {
  if (!text) return 0;
  m_value = st_AtoI(text);
  return 1;
}

int stIntValue::Get(void* out) {
  if (!out) return 0;
  std::memcpy(out, &m_value, 4);
  return 1;
}

stStringValue::~stStringValue() { fw_Free(m_text); }

// The length n counts the terminating zero, so "ab" is stored as 00 03 61 62 00 and uses 5 bytes.
// A length of 0 stands for no text and clears the member.
int stStringValue::Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) {
  if (!buffer || length < 2) return 0;
  uint32_t n = st_GetBE16(buffer);
  if (n == 0) {
    fw_Free(m_text);
    m_text = nullptr;
    if (used) *used = 2;
    return 1;
  }
  if (length < 2 + n) return 0;
  const char* text = reinterpret_cast<const char*>(buffer + 2);
  // The zero at n - 1 is tested first because it keeps strlen inside the buffer; the strlen test
  // then refuses a zero earlier in the text.
  if (text[n - 1] != 0 || std::strlen(text) != n - 1) return 0;
  // The copy is made before the old text is freed, so running out of memory leaves the value
  // unchanged.
  char* copy = st_StrNDup(text, n - 1);
  if (!copy) return 0;
  fw_Free(m_text);
  m_text = copy;
  if (used) *used = 2 + n;
  return 1;
}

int stStringValue::Serialize(uint8_t* buffer, uint32_t* size) {
  if (!size) return 0;
  size_t len = m_text ? std::strlen(m_text) + 1 : 0;
  if (len > 0xFFFF) return 0;
  if (buffer) {
    st_PutBE16(buffer, uint16_t(len));
    if (len) std::memcpy(buffer + 2, m_text, len);
  }
  *size = uint32_t(2 + len);
  return 1;
}

int stStringValue::SetFromText(const char* text) {
  // Empty text is refused and the present text stays; only Parse can return the value to no text.
  if (!text || !*text) return 0;
  char* copy = st_StrDup(text);
  if (!copy) return 0;
  fw_Free(m_text);
  m_text = copy;
  return 1;
}

int stStringValue::Get(void* out) {
  if (!out || !m_text) return 0;
  std::memcpy(out, m_text, std::strlen(m_text) + 1);
  return 1;
}

// Each part reports the bytes it used, which places the next one: two empty strings and the marker
// are 00 00 00 00 C3, 5 bytes. When the second part or the marker fails, the first string has
// already been replaced.
int stValuePair::Parse(const uint8_t* buffer, uint32_t length, uint32_t* used) {
  uint32_t a = 0, b = 0;
  if (!m_first.Parse(buffer, length, &a)) return 0;
  if (!m_second.Parse(buffer + a, length - a, &b)) return 0;
  if (length < a + b + 1 || buffer[a + b] != 0xC3) return 0;
  if (used) *used = a + b + 1;
  return 1;
}

int stValuePair::Serialize(uint8_t* buffer, uint32_t* size) {
  uint32_t a = 0, b = 0;
  if (!size || !m_first.Serialize(nullptr, &a) || !m_second.Serialize(nullptr, &b)) return 0;
  if (buffer) {
    m_first.Serialize(buffer, &a);
    m_second.Serialize(buffer + a, &b);
    buffer[a + b] = 0xC3;
  }
  *size = a + b + 1;
  return 1;
}

// ---------------------------------------------------------------- framed lists

uint32_t st_FramedSize(stItemList* list) {
  if (!list) return 0;
  // Three marker bytes and two 16-bit fields. An empty list therefore gives 7, which leaves 0 free
  // to mean failure.
  uint32_t total = 7;
  for (uint32_t i = 0; i < list->ItemCount(); ++i) {
    stValue* v = list->ItemAt(i);
    uint32_t n = 0;
    if (!v || !v->Serialize(nullptr, &n)) return 0;
    total += n;
  }
  return total;
}

uint32_t st_SerializeFramed(stItemList* list, uint8_t* buffer, uint32_t capacity) {
  uint32_t total = st_FramedSize(list);
  // Payload length and count must each fit 16 bits. Six integers make 24 payload bytes and a total
  // of 31, so the frame begins C3 00 18 00 06 C3.
  if (!total || !buffer || capacity < total || total - 7 > 0xFFFF || list->ItemCount() > 0xFFFF) return 0;
  buffer[0] = 0xC3;
  st_PutBE16(buffer + 1, uint16_t(total - 7));
  st_PutBE16(buffer + 3, uint16_t(list->ItemCount()));
  buffer[5] = 0xC3;
  uint32_t at = 6;
  for (uint32_t i = 0; i < list->ItemCount(); ++i) {
    uint32_t n = 0;
    if (!list->ItemAt(i)->Serialize(buffer + at, &n)) return 0;
    at += n;
  }
  buffer[at++] = 0xC3;
  return at == total ? total : 0;
}

int st_ParseFramed(stItemList* list, const uint8_t* buffer, uint32_t length, uint32_t* used) {
  if (!list || !buffer || length < 7 || buffer[0] != 0xC3) return 0;
  uint32_t count = st_GetBE16(buffer + 3);
  // Every item takes at least one byte between the two markers: a count
  // the bytes cannot hold is refused before any item is made for it.
  if (count > length - 7) return 0;
  // The named list drops its old pairs here, so a refusal further down leaves it with new pairs
  // that may be empty.
  if (!list->PrepareItems(count)) return 0;
  if (buffer[5] != 0xC3) return 0;
  uint32_t at = 6;
  for (uint32_t i = 0; i < count; ++i) {
    stValue* v = list->ItemAt(i);
    uint32_t n = 0;
    if (!v || at >= length || !v->Parse(buffer + at, length - at, &n) || n == 0) return 0;
    at += n;
  }
  if (at >= length || buffer[at] != 0xC3) return 0;
  if (used) *used = at + 1;
  return 1;
}

// ---------------------------------------------------------------- attribute lists

namespace {
template <class T>
void DeleteItems(fwTypedList<T>& items) {
  while (T* item = items.RemoveAt(0)) delete item;
}
}  // namespace

stAttributeList::~stAttributeList() { DeleteItems(m_items); }

// The defaults come first: with six of them, index 6 is the first added attribute. A stIntValue
// writes its value but not its id, so stored bytes are matched to ids by this order alone.
stValue* stAttributeList::ItemAt(uint32_t index) {
  if (index < m_defaultCount) return &m_defaults[index];
  return m_items.GetAt(int32_t(index - m_defaultCount));
}

stIntValue* stAttributeList::Find(uint32_t id) {
  for (uint32_t i = 0; i < m_defaultCount; ++i) {
    if (m_defaults[i].Id() == id) return &m_defaults[i];
  }
  for (stIntValue* v : m_items) {
    if (v->Id() == id) return v;
  }
  return nullptr;
}

int stAttributeList::AddAttribute(uint32_t id) {
  if (Find(id)) return 0;
  auto* v = new (std::nothrow) stIntValue(id, 0);
  if (!v) return 0;
  if (!m_items.AddTail(v)) {
    delete v;
    return 0;
  }
  return 1;
}

int stAttributeList::SetValue(uint32_t id, const char* text) {
  stIntValue* v = Find(id);
  return v ? v->SetFromText(text) : 0;
}

int stAttributeList::SetInt(uint32_t id, int32_t value) {
  stIntValue* v = Find(id);
  if (!v) return 0;
  v->SetValue(value);
  return 1;
}

int stAttributeList::GetValue(uint32_t id, int32_t* out) {
  stIntValue* v = Find(id);
  if (!v || !out) return 0;
  *out = v->Value();
  return 1;
}

stAttributeList* stAttributeList::CreateDefault() {
  auto* list = new (std::nothrow) stAttributeList();
  if (!list) return nullptr;
  static const uint32_t kIds[kDefaultCount] = {1, 2, 3, 4, 5, 7};
  for (uint32_t i = 0; i < kDefaultCount; ++i) list->m_defaults[i] = stIntValue(kIds[i], 0);
  list->m_defaultCount = kDefaultCount;
  return list;
}

stNamedAttributeList::~stNamedAttributeList() { DeleteItems(m_items); }

int stNamedAttributeList::PrepareItems(uint32_t count) {
  DeleteItems(m_items);
  for (uint32_t i = 0; i < count; ++i) {
    auto* p = new (std::nothrow) stValuePair();
    // A pair that AddTail refused is not in the list, so it is deleted separately from the others.
    if (!p || !m_items.AddTail(p)) {
      delete p;
      DeleteItems(m_items);
      return 0;
    }
  }
  return 1;
}

stValue* stNamedAttributeList::ItemAt(uint32_t index) { return m_items.GetAt(int32_t(index)); }

stValuePair* stNamedAttributeList::FindByName(const char* name) {
  if (!name) return nullptr;
  for (stValuePair* p : m_items) {
    if (p->First().Text() && std::strcmp(p->First().Text(), name) == 0) return p;
  }
  return nullptr;
}

int stNamedAttributeList::Set(const char* name, const char* value) {
  if (!name || !*name) return 0;
  stValuePair* p = FindByName(name);
  if (!p) {
    p = new (std::nothrow) stValuePair();
    if (!p || !p->First().SetFromText(name) || !m_items.AddTail(p)) {
      delete p;
      return 0;
    }
  }
  return p->Second().SetFromText(value);
}

// ---------------------------------------------------------------- checks

void st_ChunkHashCheck(const uint8_t* data, uint32_t length, uint8_t out[4]) {
  std::memset(out, 0, 4);
  uint32_t hashes[4] = {0, 0, 0, 0};
  if (data && length) {
    // This is length / 4 rounded up. Ten bytes give chunks of 3, 3, 3 and 1; five bytes give 2, 2
    // and 1, and the fourth hash stays 0.
    uint32_t chunk = length / 4 + ((4 * (length / 4) < length) ? 1 : 0);
    int k = 0;
    for (uint32_t start = 0; start < length && k < 4; start += chunk, ++k) {
      uint32_t end = start + chunk < length ? start + chunk : length;
      uint32_t h = 1;
      for (uint32_t i = start; i < end; ++i) h = h * 0x1003Fu + uint32_t(int32_t(int8_t(data[i])));
      hashes[k] = h;
    }
  }
  for (int i = 0; i < 32; ++i) {
    // Takes the 32 hex digits of the hashes from the highest of hashes[0] onwards and adds each to
    // out[i % 4]. Eight digits of at most 15 go into a byte, 120 in all, so it cannot overflow. If
    // 0x12345678 were the only hash that is not 0, the result would be 6, 8, 10, 12.
    int shift = 28 - 4 * (i % 8);
    out[i % 4] = uint8_t(out[i % 4] + ((hashes[i / 8] >> shift) & 0xF));
  }
}

namespace {
uint8_t Average(const uint8_t* p, uint32_t n, uint32_t stride) {
  uint32_t sum = 0, count = 0;
  for (uint32_t i = 0; i < n; i += stride) {
    sum += p[i];
    ++count;
  }
  if (!count) return 0;
  // Average plus remainder: 10, 20 and 31 add up to 61 over 3 bytes, which gives 20 + 1 = 21. The
  // remainder can carry the sum past 255, hence the modulo.
  return uint8_t((sum / count + sum % count) % 256);
}
}  // namespace

void st_AverageCheck(const uint8_t* data, uint32_t length, uint8_t out[4], uint32_t stride) {
  std::memset(out, 0, 4);
  if (!data || stride == 0) return;
  if (length <= 4) {
    std::memcpy(out, data, length);
    return;
  }
  // The last part also takes the remainder. Ten bytes with stride 2 give q = 2 and r = 2: the
  // first three results are bytes 0, 2 and 4, and the last averages bytes 6 and 8.
  uint32_t q = length / 4, r = length % 4;
  for (uint32_t i = 0; i < 3; ++i) out[i] = Average(data + i * q, q, stride);
  out[3] = Average(data + 3 * q, q + r, stride);
}
