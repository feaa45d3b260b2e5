#include "middleware/services/mwIniFile.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "middleware/mwRuntime.h"
#include "middleware/services/mwFile.h"
#include "platform/win32/win32.h"

namespace {
// Heap copy of [text, text + n); an empty text is held as no text.
char* CopyText(const char* text, size_t n) {
  if (!text || n == 0) return nullptr;
  char* p = static_cast<char*>(fw_Alloc(n + 1));
  if (!p) return nullptr;
  std::memcpy(p, text, n);
  p[n] = 0;
  return p;
}

bool Same(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

struct mwIniFile::Key {
  char* key = nullptr;
  char* value = nullptr;
  ~Key() {
    fw_Free(key);
    fw_Free(value);
  }
};

struct mwIniFile::Section {
  char name[kNameMax + 1] = {};
  fwTypedList<Key> keys;

  ~Section() {
    while (Key* k = keys.RemoveAt(0)) delete k;
  }

  Key* FindKey(const char* key) {
    for (Key* k = keys.GetFirst(); k; k = keys.GetNext()) {
      if (Same(k->key, key)) return k;
    }
    return nullptr;
  }

  // Sets a key's value, appending the key when it is new.
  void SetKey(const char* key, const char* value) {
    if (!key || !*key) return;
    if (Key* k = FindKey(key)) {
      if (!value) return;
      char* copy = fw_StrDup(value);
      if (*value && !copy) return;  // keep the old value when no copy could be made
      fw_Free(k->value);
      k->value = copy;
      return;
    }
    Key* k = new (std::nothrow) Key();
    if (!k) return;
    k->key = fw_StrDup(key);
    k->value = fw_StrDup(value);
    if (!k->key || !keys.AddTail(k)) delete k;
  }
};

mwIniFile::~mwIniFile() {
  while (Section* s = m_sections.RemoveAt(0)) delete s;
}

fwResult mwIniFile::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_INI_FILE) {
    if (out) *out = this;
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_FAIL;
}

mwIniFile::Section* mwIniFile::FindSection(const char* name) {
  for (Section* s : m_sections) {
    if (Same(s->name, name)) return s;
  }
  return nullptr;
}

mwIniFile::Section* mwIniFile::NewSection(const char* name, size_t length) {
  Section* s = new (std::nothrow) Section();
  if (!s) return nullptr;
  if (length > size_t(kNameMax)) length = kNameMax;
  std::memcpy(s->name, name, length);
  s->name[length] = 0;
  if (!m_sections.AddTail(s)) {
    delete s;
    return nullptr;
  }
  return s;
}

void mwIniFile::Parse(const char* text, size_t size, bool* ok) {
  const char* p = text;
  const char* end = text + size;
  Section* current = nullptr;
  m_skipped = 0;
  m_bareLineEnds = 0;
  *ok = true;
  while (p < end) {
    if (*p == '\r' || *p == '\n') {
      ++p;
      continue;
    }
    // A line ends at LF (CR LF or LF alone) or at the end of the text; a
    // line that cannot be read is passed over, the lines after it still
    // count.
    const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    const char* next = lf ? lf + 1 : end;
    const char* eol = lf ? lf : end;
    if (eol > p && eol[-1] == '\r') --eol;
    else if (lf) ++m_bareLineEnds;  // read, but not a line this writer makes
    if (*p == '[') {
      const char* close = eol > p + 1 && eol[-1] == ']' ? eol - 1 : nullptr;
      if (close) {
        current = NewSection(p + 1, size_t(close - (p + 1)));
        if (!current) {
          *ok = false;
          return;
        }
      } else {
        ++m_skipped;
      }
      p = next;
      continue;
    }
    const char* eq = static_cast<const char*>(std::memchr(p, '=', size_t(eol - p)));
    if (!eq) {
      ++m_skipped;
    } else if (current) {  // a key before the first section is ignored
      char* key = CopyText(p, size_t(eq - p));
      char* value = CopyText(eq + 1, size_t(eol - (eq + 1)));
      current->SetKey(key, value ? value : "");
      fw_Free(key);
      fw_Free(value);
    }
    p = next;
  }
  if (m_skipped || m_bareLineEnds) *ok = false;
}

void mwIniFile::SetPath(const char* path) {
  if (!path) return;
  size_t n = std::strlen(path);
  if (n > size_t(kNameMax)) n = kNameMax;
  std::memcpy(m_path, path, n);
  m_path[n] = 0;
}

fwResult mwIniFile::Load(const char* path) {
  SetPath(path);
  size_t total = 0;
  char* buffer = mwFile::ReadWholeFile(m_path, &total);
  if (!buffer) return MW_FAIL;
  fwResult result = LoadText(buffer, total);
  fw_Free(buffer);
  return result;
}

fwResult mwIniFile::LoadText(const char* text, size_t size) {
  if (!text || size == 0) return MW_FAIL;
  bool ok = false;
  Parse(text, size, &ok);
  return ok ? MW_OK : MW_FAIL;
}

fwResult mwIniFile::GetString(const char* section, const char* key, char* buffer, uint32_t size) {
  if (!section || !buffer) return MW_FAIL;
  Section* s = FindSection(section);
  if (!s) return MW_FAIL;
  Key* k = s->FindKey(key);
  if (!k || !k->value) return MW_FAIL;
  if (size == 0) return MW_FAIL;
  // At most size - 1 bytes, so that the caller's buffer always ends with a zero.
  std::memset(buffer, 0, size);
  size_t n = std::strlen(k->value);
  std::memcpy(buffer, k->value, n < size - 1 ? n : size - 1);
  return MW_OK;
}

fwResult mwIniFile::SetString(const char* section, const char* key, const char* value) {
  // Values reach this file from users and servers (home page, proxy, user
  // agent): a line break or a "=" in the wrong place would add keys or
  // sections of its own, and a key line that begins with "[" would be read
  // back as a section line, so such texts are refused. A section name longer
  // than the stored one is refused too: kept cut, it would never be found
  // again and every later change with it would append another section.
  if (!section || std::strpbrk(section, "\r\n]") || std::strlen(section) > size_t(kNameMax) ||
      (key && (key[0] == '[' || std::strpbrk(key, "\r\n="))) || (value && std::strpbrk(value, "\r\n"))) {
    return MW_FAIL;
  }
  if (Section* s = FindSection(section)) {
    if (!key && !value) {
      m_sections.Remove(s);
      delete s;
      m_changed = 1;
      return MW_OK;
    }
    Key* k = key ? s->FindKey(key) : nullptr;
    if (k && k->value && value && std::strcmp(k->value, value) == 0) return MW_OK;
    m_changed = 1;
    s->SetKey(key, value);
    return MW_OK;
  }
  Section* s = NewSection(section, std::strlen(section));
  if (!s) return MW_FAIL;
  m_changed = 1;
  s->SetKey(key, value);
  return MW_OK;
}

fwResult mwIniFile::DeleteKey(const char* section, const char* key) {
  Section* s = section ? FindSection(section) : nullptr;
  Key* k = s ? s->FindKey(key) : nullptr;
  if (!k) return MW_FAIL;
  s->keys.Remove(k);
  delete k;
  m_changed = 1;
  return MW_OK;
}

bool mwIniFile::BuildText(mwTextBuffer* out) const {
  // A line that finds no room is left out whole.
  mwTextBuffer& buf = *out;
  bool whole = true;
  for (const Section* s : m_sections) {
    if (buf.Reserve(buf.Length() + std::strlen(s->name) + 6)) {
      if (buf.Length()) buf.Append("\r\n");
      buf.Append("[");
      buf.Append(s->name);
      buf.Append("]\r\n");
    } else {
      whole = false;
    }
    for (const Key* k : s->keys) {
      if (!k->value) continue;
      if (!buf.Reserve(buf.Length() + std::strlen(k->key) + std::strlen(k->value) + 3)) {
        whole = false;
        continue;
      }
      buf.Append(k->key);
      buf.Append("=");
      buf.Append(k->value);
      buf.Append("\r\n");
    }
  }
  return whole;
}

fwResult mwIniFile::Save() {
  // The text grows by 500 characters at a time.
  mwTextBuffer buf(500);
  BuildText(&buf);
  fwResult result = MW_OK;
  if (m_changed && buf.Length()) result = WriteText(buf.Text(), buf.Length());
  // A write that failed leaves the mark: the next save tries again.
  if (fw_Succeeded(result)) m_changed = 0;
  return result;
}

// Writes the whole file: a memory file in place, a platform file through a
// temporary file that replaces the old one only once it is complete.
fwResult mwIniFile::WriteText(const char* text, size_t length) {
  const char* rest = (m_path[0] == '/') ? m_path + 1 : m_path;
  bool memory = std::strncmp(rest, "ramstorage/", 11) == 0;
  char temp[kNameMax + 8];
  std::snprintf(temp, sizeof temp, "%s.tmp", m_path);
  mwFile file;
  if (!fw_Succeeded(file.Open(memory ? m_path : temp, "w+b"))) return MW_FAIL;
  uint32_t written = 0, crlf = 0;
  bool ok = fw_Succeeded(file.Write(text, uint32_t(length), &written)) && written == length &&
            fw_Succeeded(file.Write("\r\n", 2, &crlf)) && crlf == 2;
  ok = fw_Succeeded(file.Close()) && ok;
  if (memory) return ok ? MW_OK : MW_FAIL;
  if (ok) ok = fw_Succeeded(fw_ReplaceFile(temp, m_path));
  if (!ok) fw_DeleteFile(temp);
  return ok ? MW_OK : MW_FAIL;
}

namespace {
fwResult CopyKeyName(const char* name, char* buffer, uint32_t size) {
  if (!name || !buffer) return MW_FAIL;
  size_t n = std::strlen(name);
  if (n > size) {
    std::memcpy(buffer, name, size);
  } else {
    std::memcpy(buffer, name, n + 1);
  }
  return MW_OK;
}
}  // namespace

fwResult mwIniFile::KeyAtCursor(const char* section, bool first, char* buffer, uint32_t size) {
  Section* s = section ? FindSection(section) : nullptr;
  if (!s) return MW_FAIL;
  Key* k = first ? s->keys.GetFirst() : s->keys.GetNext();
  if (!k) return MW_FAIL;
  return CopyKeyName(k->key, buffer, size);
}

fwResult mwIniFile::GetFirstKey(const char* section, char* buffer, uint32_t size) {
  return KeyAtCursor(section, true, buffer, size);
}

fwResult mwIniFile::GetNextKey(const char* section, char* buffer, uint32_t size) {
  return KeyAtCursor(section, false, buffer, size);
}

fwResult mwIniFile::Finish() {
  if (fw_Succeeded(HasEndMarker())) return MW_OK;
  if (!NewSection(MW_INI_END_MARKER, std::strlen(MW_INI_END_MARKER))) return MW_FAIL;
  m_changed = 1;
  return MW_OK;
}

fwResult mwIniFile::HasEndMarker() {
  if (!m_sections.GetCount()) return MW_FAIL;
  Section* last = m_sections.PeekLast();
  return Same(last->name, MW_INI_END_MARKER) ? MW_OK : MW_FAIL;
}
