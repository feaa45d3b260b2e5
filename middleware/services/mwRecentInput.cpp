// Recent-input lists and their store file.
#include "middleware/services/mwRecentInput.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "middleware/services/mwFile.h"

namespace {

mwAutofillStore* g_store = nullptr;

char* Dup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  auto* p = static_cast<char*>(fw_Alloc(n + 1));
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

bool Equal(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

const char* AsText(fwWord w) { return reinterpret_cast<const char*>(w); }

// The text buffer of a save: grows by 512 bytes at a time.
struct TextBuffer {
  char* data = nullptr;
  size_t capacity = 0;
  size_t length = 0;
  ~TextBuffer() { fw_Free(data); }
  bool Append(const char* bytes, size_t n) {
    while (length + n + 1 > capacity) {
      auto* block = static_cast<char*>(fw_Alloc(capacity + 513));
      if (!block) return false;
      if (data) std::memcpy(block, data, length);
      fw_Free(data);
      data = block;
      capacity += 512;
    }
    std::memcpy(data + length, bytes, n);
    length += n;
    data[length] = 0;
    return true;
  }
  bool Append(const char* text) { return Append(text, std::strlen(text)); }
  bool AppendQuoted(const char* text) {
    if (!Append("\"", 1)) return false;
    for (const char* p = text ? text : ""; *p; ++p) {
      if ((*p == '"' || *p == '\\') && !Append("\\", 1)) return false;
      if (!Append(p, 1)) return false;
    }
    return Append("\"", 1);
  }
};

}  // namespace

// ------------------------------------------------------------ lists

bool mw_AutofillKeyMatches(const mwAutofillList* list, const char* name, const char* key) {
  if (!list) return false;
  if (list->Name() && name && std::strcmp(list->Name(), name) == 0) return true;
  return list->Key() && key && std::strcmp(list->Key(), key) == 0;
}

mwAutofillList::~mwAutofillList() {
  ClearEntries();
  fw_Free(m_name);
  fw_Free(m_key);
}

fwResult mwAutofillList::QueryInterface(fwClassId localId, void** out) {
  if (localId == CLSID_AUTOFILL_LIST) {
    if (out) *out = this;
    return MW_OK;
  }
  if (out) *out = nullptr;
  return MW_FAIL;
}

fwResult mwAutofillList::CollectMatches(const char* text, mwAutofillMatches* result) {
  if (!text || !result) return FW_FAIL;
  for (fwList::Node* n = m_entries.Head(); n; n = n->next) {
    const char* entry = AsText(n->data);
    if (!std::strstr(entry, text)) continue;
    auto* match = static_cast<mwAutofillMatch*>(fw_Alloc(sizeof(mwAutofillMatch)));
    if (!match) return FW_FAIL;
    match->text = entry;
    match->next = result->first;
    result->first = match;
    if (!result->last) result->last = match;
    result->count++;
  }
  return FW_OK;
}

fwResult mwAutofillList::GetName(char* buffer, uint32_t* length) {
  if (!length) return FW_FAIL;
  if (!m_name) {
    *length = 0;
    return FW_FAIL;
  }
  uint32_t n = uint32_t(std::strlen(m_name));
  if (!buffer) {
    *length = n;
    return FW_FAIL;
  }
  // The buffer holds what the size query reported; never more is copied.
  if (*length < n) n = *length;
  std::memcpy(buffer, m_name, n);
  *length = n;
  return FW_OK;
}

uint32_t mwAutofillList::Limit() const { return Equal(m_name, "History") ? kHistoryLimit : kLimit; }

bool mwAutofillList::AddEntry(const char* text) {
  if (!text || !*text || m_secret) return false;
  if (Equal(AsText(m_entries.PeekLast()), text)) return false;
  for (fwList::Node* n = m_entries.Head(); n;) {
    fwList::Node* next = n->next;
    if (Equal(AsText(n->data), text)) {
      char* old = reinterpret_cast<char*>(n->data);
      m_entries.Remove(n->data);
      fw_Free(old);
    }
    n = next;
  }
  char* copy = Dup(text);
  if (!copy) return false;
  if (!m_entries.AddTail(reinterpret_cast<fwWord>(copy))) {
    fw_Free(copy);
    return false;
  }
  while (m_entries.GetCount() > Limit()) {
    char* oldest = reinterpret_cast<char*>(m_entries.PeekFirst());
    m_entries.Remove(reinterpret_cast<fwWord>(oldest));
    fw_Free(oldest);
  }
  return true;
}

bool mwAutofillList::RemoveEntry(const char* text) {
  if (!text) return false;
  for (fwList::Node* n = m_entries.Head(); n; n = n->next) {
    if (Equal(AsText(n->data), text)) {
      char* old = reinterpret_cast<char*>(n->data);
      m_entries.Remove(n->data);
      fw_Free(old);
      return true;
    }
  }
  return false;
}

void mwAutofillList::ClearEntries() {
  while (!m_entries.IsEmpty()) {
    char* text = reinterpret_cast<char*>(m_entries.PeekFirst());
    m_entries.Remove(reinterpret_cast<fwWord>(text));
    fw_Free(text);
  }
}

bool mwAutofillList::SetName(const char* name) {
  char* copy = Dup(name);
  if (name && !copy) return false;
  fw_Free(m_name);
  m_name = copy;
  return true;
}

bool mwAutofillList::SetKey(const char* key) {
  char* copy = Dup(key);
  if (key && !copy) return false;
  fw_Free(m_key);
  m_key = copy;
  return true;
}

void mwAutofillList::MarkSecret() {
  m_secret = true;
  ClearEntries();
}

// ------------------------------------------------------------ store

mwAutofillStore::mwAutofillStore() : fwNamedObject("middleware") {}

mwAutofillStore::~mwAutofillStore() {
  fw_Free(m_fileName);
  m_fileName = nullptr;
  DestroyLists();
  if (g_store == this) g_store = nullptr;
}

mwAutofillStore* mwAutofillStore::GetInstance() {
  if (!g_store) g_store = new (std::nothrow) mwAutofillStore();
  return g_store;
}

mwAutofillStore* mwAutofillStore::PeekInstance() { return g_store; }

void mwAutofillStore::DestroyLists() {
  while (!m_lists.IsEmpty()) {
    auto* list = reinterpret_cast<mwAutofillList*>(m_lists.PeekFirst());
    m_lists.Remove(reinterpret_cast<fwWord>(list));
    list->Release();
  }
}

mwAutofillList* mwAutofillStore::Match(const char* name, const char* key) {
  for (fwList::Node* n = m_lists.Head(); n; n = n->next) {
    auto* list = reinterpret_cast<mwAutofillList*>(n->data);
    if (mw_AutofillKeyMatches(list, name, key)) return list;
  }
  return nullptr;
}

mwAutofillList* mwAutofillStore::NewList() {
  auto* list = new (std::nothrow) mwAutofillList();
  if (!list) return nullptr;
  list->AddRef();
  if (!m_lists.AddTail(reinterpret_cast<fwWord>(list))) {
    list->Release();
    return nullptr;
  }
  return list;
}

fwResult mwAutofillStore::SetFileName(const char* name) {
  if (!name || !*name) return MW_FAIL;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return MW_FAIL;
  for (const char* p = name; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ':' || c < 0x20) return MW_FAIL;
  }
  char* copy = Dup(name);
  if (!copy) return MW_FAIL;
  fw_Free(m_fileName);
  m_fileName = copy;
  return MW_OK;
}

fwResult mwAutofillStore::FindList(const char* name, const char* key, mwAutofillList** out) {
  if (out) *out = nullptr;
  if ((!name && !key) || !out) return MW_FAIL;
  if (m_lists.IsEmpty()) Load();
  if (m_lists.IsEmpty()) return MW_FAIL;
  *out = Match(name, key);
  return *out ? MW_OK : MW_FAIL;
}

fwResult mwAutofillStore::AddValue(const char* name, const char* key, const char* text) {
  if (!text || (!name && !key)) return MW_FAIL;
  mwAutofillList* list = Match(name, key);
  if (!list) {
    list = NewList();
    if (!list) return MW_OK;  // the text is left out, as with any allocation failure
    if (name)
      list->SetName(name);
    else
      list->SetKey(key);
  }
  list->AddEntry(text);
  return MW_OK;
}

fwResult mwAutofillStore::AddFieldValue(const char* name, const char* key, const char* text, uint32_t fieldStyle) {
  if (!(fieldStyle & 4)) return AddValue(name, key, text);
  if (!name && !key) return MW_FAIL;
  mwAutofillList* list = Match(name, key);
  if (!list) {
    list = NewList();
    if (!list) return MW_OK;
    if (name)
      list->SetName(name);
    else
      list->SetKey(key);
  }
  list->MarkSecret();
  return MW_OK;
}

fwResult mwAutofillStore::RemoveValue(const char* name, const char* key, const char* text) {
  if (!text || (!name && !key)) return MW_FAIL;
  for (fwList::Node* n = m_lists.Head(); n; n = n->next) {
    auto* list = reinterpret_cast<mwAutofillList*>(n->data);
    if (mw_AutofillKeyMatches(list, name, key) && list->RemoveEntry(text)) return MW_OK;
  }
  return MW_FAIL;
}

fwResult mwAutofillStore::ClearList(const char* name, const char* key) {
  mwAutofillList* list = Match(name, key);
  if (!list) return MW_FAIL;
  list->ClearEntries();
  return MW_OK;
}

fwResult mwAutofillStore::ClearListValues(mwAutofillList* list) {
  if (!list) return MW_FAIL;
  list->ClearEntries();
  return MW_OK;
}

fwResult mwAutofillStore::GetFirstList(mwAutofillList** out) {
  if (m_lists.IsEmpty()) Load();
  auto* list = reinterpret_cast<mwAutofillList*>(m_lists.GetFirst());
  if (out) *out = list;
  return list ? MW_OK : MW_FAIL;
}

fwResult mwAutofillStore::GetNextList(mwAutofillList** out) {
  if (m_lists.IsEmpty()) Load();
  auto* list = reinterpret_cast<mwAutofillList*>(m_lists.GetNext());
  if (out) *out = list;
  return list ? MW_OK : MW_FAIL;
}

fwResult mwAutofillStore::Clear() {
  DestroyLists();
  if (m_fileName) {
    if (mwFileSystem* fs = mwFileSystem::GetInstance()) fs->DeleteFile(m_fileName);
  }
  return MW_OK;
}

fwResult mwAutofillStore::Save() {
  if (!m_fileName) return MW_FAIL;
  if (mwFileSystem* fs = mwFileSystem::GetInstance()) fs->DeleteFile(m_fileName);
  WriteAll();
  return MW_OK;
}

bool mwAutofillStore::WriteAll() {
  TextBuffer text;
  bool first = true;
  for (fwList::Node* n = m_lists.Head(); n; n = n->next) {
    auto* list = reinterpret_cast<mwAutofillList*>(n->data);
    if (list->IsSecret() || list->EntryCount() == 0) continue;
    bool ok = (first || text.Append("\r\n")) && text.Append("[S]\r\n") && text.Append("I=") &&
              text.AppendQuoted(list->Name()) && text.Append("\r\nN=") && text.AppendQuoted(list->Key()) &&
              text.Append("\r\n");
    for (uint32_t i = 0; ok && i < list->EntryCount(); ++i) {
      const char* entry = list->EntryAt(int32_t(i));
      // A line feed would end the entry's line early and damage the file.
      if (std::strchr(entry, '\n')) continue;
      ok = text.Append("D=") && text.Append(entry) && text.Append("\n");
    }
    if (!ok) return false;
    first = false;
  }
  if (!text.length) return true;
  mwFile* file = new (std::nothrow) mwFile();
  if (!file) return false;
  file->AddRef();
  bool written = false;
  if (fw_Succeeded(file->Open(m_fileName, "w+b"))) {
    int32_t size = 0;
    if (fw_Succeeded(file->Seek(2, 0)) && fw_Succeeded(file->Tell(&size)) && size > 0) {
      // Old content is overwritten with zeros before the text goes in.
      static const char zeros[512] = {};
      file->Seek(1, 0);
      for (int32_t left = size; left > 0;) {
        uint32_t chunk = uint32_t(left < 512 ? left : 512), count = 0;
        if (!fw_Succeeded(file->Write(zeros, chunk, &count)) || count == 0) break;
        left -= int32_t(count);
      }
    }
    file->Seek(1, 0);
    uint32_t count = 0;
    written = fw_Succeeded(file->Write(text.data, uint32_t(text.length), &count)) && count == text.length;
    file->Close();
  }
  file->Release();
  return written;
}

bool mwAutofillStore::Load() {
  if (!m_fileName) return false;
  mwFile* file = new (std::nothrow) mwFile();
  if (!file) return false;
  file->AddRef();
  if (!fw_Succeeded(file->Open(m_fileName, "r+b"))) {
    file->Release();
    return false;
  }
  int32_t size = 0;
  if (!fw_Succeeded(file->Seek(2, 0)) || !fw_Succeeded(file->Tell(&size)) || size <= 0) {
    file->Close();
    file->Release();
    return false;
  }
  auto* block = static_cast<char*>(fw_AllocZero(size_t(size) + 1));
  if (!block) {
    file->Close();
    file->Release();
    return false;
  }
  file->Seek(1, 0);
  uint32_t total = 0;
  while (total < uint32_t(size)) {
    uint32_t count = 0;
    if (!fw_Succeeded(file->Read(block + total, uint32_t(size) - total, &count)) || count == 0) break;
    total += count;
  }
  file->Close();
  file->Release();

  // The parse reads up to the first zero byte (the block is zero-ended).
  bool ok = true;
  mwAutofillList* current = nullptr;
  const char* p = block;
  while (ok && *p) {
    char c = *p;
    if (c == '\r' || c == '\n') {
      ++p;
      continue;
    }
    if (c == '[') {
      const char* close = std::strstr(p + 1, "]\r\n");
      if (!close || p[1] != 'S') {
        ok = false;
        break;
      }
      current = NewList();
      if (!current) {
        ok = false;
        break;
      }
      p = close + 3;
      continue;
    }
    if (c == 'D') {
      const char* eq = std::strchr(p + 1, '=');
      if (!eq) {
        ok = false;
        break;
      }
      const char* end = std::strchr(eq + 1, '\n');
      if (!end) end = eq + 1 + std::strlen(eq + 1);
      size_t n = size_t(end - (eq + 1));
      char* value = static_cast<char*>(fw_Alloc(n + 1));
      if (!value) {
        ok = false;
        break;
      }
      size_t o = 0;
      for (const char* q = eq + 1; q < end; ++q)
        if (*q != '\r') value[o++] = *q;
      value[o] = 0;
      if (o && current) current->AddEntry(value);
      fw_Free(value);
      p = *end ? end + 1 : end;
      continue;
    }
    // A quoted key: the byte is the key, the value follows `="`.
    const char* open = std::strstr(p + 1, "=\"");
    if (!open) {
      ok = false;
      break;
    }
    const char* q = open + 2;
    char* value = static_cast<char*>(fw_Alloc(std::strlen(q) + 1));
    if (!value) {
      ok = false;
      break;
    }
    size_t o = 0;
    while (*q && *q != '"') {
      if (*q == '\\' && q[1]) ++q;
      value[o++] = *q++;
    }
    value[o] = 0;
    if (o && current) {
      if (c == 'I') current->SetName(value);
      if (c == 'N') current->SetKey(value);
    }
    fw_Free(value);
    p = *q ? q + 1 : q;
  }
  fw_Free(block);
  if (!ok) {
    Clear();
    return false;
  }
  return true;
}
