// Recent-input lists and their store file.
#include "middleware/services/mwRecentInput.h"

#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "middleware/mwRuntime.h"
#include "middleware/services/mwFile.h"

namespace {

// Set by GetInstance and cleared by the destructor, so PeekInstance answers null again once the
// store is gone.
mwAutofillStore* g_store = nullptr;

char* Dup(const char* text) {
  if (!text) return nullptr;
  size_t n = std::strlen(text);
  auto* p = static_cast<char*>(fw_Alloc(n + 1));
  if (p) std::memcpy(p, text, n + 1);
  return p;
}

bool Equal(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

// Replaces the held copy of a text (null: none); false, with the old copy
// kept, when no new copy can be made.
bool Replace(char*& held, const char* text) {
  // The copy is made before the old text is freed, so a text that points into the held copy still
  // works.
  char* copy = Dup(text);
  if (text && !copy) return false;
  fw_Free(held);
  held = copy;
  return true;
}

}  // namespace

// ------------------------------------------------------------ lists

bool mw_AutofillKeyMatches(const mwAutofillList* list, const char* name, const char* key) {
  // One match is enough. With the name "a" and the key "k", a list named "b" whose key is "k"
  // matches too, so the two arguments can fit different lists.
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
  for (const char* entry : m_entries) {
    // strstr finds an empty text in any string, so an empty text collects the whole list.
    if (!std::strstr(entry, text)) continue;
    auto* match = static_cast<mwAutofillMatch*>(fw_Alloc(sizeof(mwAutofillMatch)));
    if (!match) return FW_FAIL;
    // The node borrows the entry, so it must not be read after the entry is removed or its list
    // cleared.
    match->text = entry;
    // The caller must hand in a result that is zeroed or holds an earlier chain. For the entries
    // "ab", "abc" and the text "ab" the chain becomes "abc", then "ab": first moves with each
    // match, while last stays on the node that was linked first.
    match->next = result->first;
    result->first = match;
    if (!result->last) result->last = match;
    result->count++;
  }
  return FW_OK;
}

// Length is both input and output. For the name "History" a null buffer sets it to 7 and answers
// FW_FAIL; a call with a buffer and a length of 4 copies "Hist", leaves 4 and answers FW_OK.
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

// Worked out from the present name at each call. When a file is loaded, the I= line must come
// before the D= lines, as WriteAll puts it, or the history would be cut to 10 entries while it is
// read.
uint32_t mwAutofillList::Limit() const { return Equal(m_name, "History") ? kHistoryLimit : kLimit; }

// With ten entries in an ordinary list, an eleventh, different text goes to the tail and the head
// is freed. A text equal to the third entry takes that one out first, and the count stays ten.
bool mwAutofillList::AddEntry(const char* text) {
  if (!text || !*text || m_secret) return false;
  if (Equal(m_entries.PeekLast(), text)) return false;
  // The list holds no duplicates, so an equal older entry is the only one.
  RemoveEntry(text);
  char* copy = Dup(text);
  if (!copy) return false;
  if (!m_entries.AddTail(copy)) {
    fw_Free(copy);
    return false;
  }
  while (m_entries.GetCount() > Limit()) fw_Free(m_entries.RemoveAt(0));
  return true;
}

bool mwAutofillList::RemoveEntry(const char* text) {
  if (!text) return false;
  // The loop is left right after the removal, so it does not go on over a changed list.
  for (char* entry : m_entries) {
    if (Equal(entry, text)) {
      m_entries.Remove(entry);
      fw_Free(entry);
      return true;
    }
  }
  return false;
}

void mwAutofillList::ClearEntries() {
  while (char* text = m_entries.RemoveAt(0)) fw_Free(text);
}

bool mwAutofillList::SetName(const char* name) { return Replace(m_name, name); }
bool mwAutofillList::SetKey(const char* key) { return Replace(m_key, key); }

// The list stays in the store under its name: a later AddValue finds it and AddEntry refuses the
// text, where a deleted list would be made anew and take it.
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
  while (mwAutofillList* list = m_lists.RemoveAt(0)) list->Release();
}

// The first match in list order wins, and its pointer is lent without a new reference.
mwAutofillList* mwAutofillStore::Match(const char* name, const char* key) {
  for (mwAutofillList* list : m_lists) {
    if (mw_AutofillKeyMatches(list, name, key)) return list;
  }
  return nullptr;
}

mwAutofillList* mwAutofillStore::NewList() {
  auto* list = new (std::nothrow) mwAutofillList();
  if (!list) return nullptr;
  list->AddRef();
  if (!m_lists.AddTail(list)) {
    list->Release();
    return nullptr;
  }
  return list;
}

fwResult mwAutofillStore::SetFileName(const char* name) {
  if (!name || !*name) return MW_FAIL;
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return MW_FAIL;
  for (const char* p = name; *p; ++p) {
    // With a signed char, a byte such as 0xE9 would be negative, pass for a control character and
    // get the name refused.
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '/' || c == '\\' || c == ':' || c < 0x20) return MW_FAIL;
  }
  return Replace(m_fileName, name) ? MW_OK : MW_FAIL;
}

fwResult mwAutofillStore::FindList(const char* name, const char* key, mwAutofillList** out) {
  if (out) *out = nullptr;
  if ((!name && !key) || !out) return MW_FAIL;
  // The file is read late, by a lookup that meets an empty store. If nothing comes of it, the next
  // lookup tries again.
  if (m_lists.IsEmpty()) Load();
  if (m_lists.IsEmpty()) return MW_FAIL;
  *out = Match(name, key);
  return *out ? MW_OK : MW_FAIL;
}

mwAutofillList* mwAutofillStore::ListFor(const char* name, const char* key) {
  if (mwAutofillList* list = Match(name, key)) return list;
  mwAutofillList* list = NewList();
  if (!list) return nullptr;
  if (name)
    list->SetName(name);
  else
    list->SetKey(key);
  return list;
}

fwResult mwAutofillStore::AddValue(const char* name, const char* key, const char* text) {
  if (!text || (!name && !key)) return MW_FAIL;
  // Without memory for a list the text is left out, as with any allocation
  // failure.
  if (mwAutofillList* list = ListFor(name, key)) list->AddEntry(text);
  return MW_OK;
}

fwResult mwAutofillStore::AddFieldValue(const char* name, const char* key, const char* text, uint32_t fieldStyle) {
  if (!(fieldStyle & 4)) return AddValue(name, key, text);
  if (!name && !key) return MW_FAIL;
  if (mwAutofillList* list = ListFor(name, key)) list->MarkSecret();
  return MW_OK;
}

fwResult mwAutofillStore::RemoveValue(const char* name, const char* key, const char* text) {
  if (!text || (!name && !key)) return MW_FAIL;
  // Searches on past a match that lacks the text, since the name and the key may fit different
  // lists.
  for (mwAutofillList* list : m_lists) {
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

fwResult mwAutofillStore::MoveCursor(bool first, mwAutofillList** out) {
  if (m_lists.IsEmpty()) Load();
  mwAutofillList* list = first ? m_lists.GetFirst() : m_lists.GetNext();
  if (out) *out = list;
  return list ? MW_OK : MW_FAIL;
}

fwResult mwAutofillStore::GetFirstList(mwAutofillList** out) { return MoveCursor(true, out); }
fwResult mwAutofillStore::GetNextList(mwAutofillList** out) { return MoveCursor(false, out); }

// Pointers got from FindList or the cursor are dead afterwards unless their holder added a
// reference. The file name is kept, so a later Save can write a new file.
fwResult mwAutofillStore::Clear() {
  DestroyLists();
  if (m_fileName) {
    if (mwFileSystem* fs = mwFileSystem::GetInstance()) fs->DeleteFile(m_fileName);
  }
  return MW_OK;
}

fwResult mwAutofillStore::Save() {
  if (!m_fileName) return MW_FAIL;
  // Needed because WriteAll opens no file when there is nothing to write; without the deletion an
  // emptied store would leave its old texts on disk.
  if (mwFileSystem* fs = mwFileSystem::GetInstance()) fs->DeleteFile(m_fileName);
  WriteAll();
  return MW_OK;
}

bool mwAutofillStore::WriteAll() {
  mwTextBuffer text(512);
  bool first = true;
  for (mwAutofillList* list : m_lists) {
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
    // Cleared after a written section and not for a skipped list, so the file starts with "[S]"
    // even when the first lists are left out.
    first = false;
  }
  if (!text.Length()) return true;
  mwFile* file = new (std::nothrow) mwFile();
  if (!file) return false;
  file->AddRef();
  bool written = false;
  if (fw_Succeeded(file->Open(m_fileName, "w+b"))) {
    int32_t size = 0;
    if (fw_Succeeded(file->Seek(MW_SEEK_END, 0)) && fw_Succeeded(file->Tell(&size)) && size > 0) {
      // Old content is overwritten with zeros before the text goes in.
      static const char zeros[512] = {};
      file->Seek(MW_SEEK_START, 0);
      for (int32_t left = size; left > 0;) {
        uint32_t chunk = uint32_t(left < 512 ? left : 512), count = 0;
        if (!fw_Succeeded(file->Write(zeros, chunk, &count)) || count == 0) break;
        left -= int32_t(count);
      }
    }
    file->Seek(MW_SEEK_START, 0);
    uint32_t count = 0;
    written = fw_Succeeded(file->Write(text.Text(), uint32_t(text.Length()), &count)) && count == text.Length();
    file->Close();
  }
  file->Release();
  return written;
}

// NewList appends, so the callers load just while the store holds no list; otherwise sections
// would appear twice.
bool mwAutofillStore::Load() {
  if (!m_fileName) return false;
  size_t length = 0;
  char* block = mwFile::ReadWholeFile(m_fileName, &length);
  if (!block) return false;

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
      // For "[S]" at offset 0, close is at 2 and reading goes on at 5, the first byte after the CR
      // LF.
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
      // CR bytes are dropped, so a line ended by CR LF gives the same entry as one ended by a lone
      // line feed.
      for (const char* q = eq + 1; q < end; ++q)
        if (*q != '\r') value[o++] = *q;
      value[o] = 0;
      // AddEntry applies the limit and the check for duplicates here too; a D line ahead of the
      // first section is read past.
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
    // Enough for the worst case: taking escapes out can only shorten the text.
    char* value = static_cast<char*>(fw_Alloc(std::strlen(q) + 1));
    if (!value) {
      ok = false;
      break;
    }
    size_t o = 0;
    while (*q && *q != '"') {
      // A backslash makes the next byte plain, so a\"b in the file gives a"b. The test of q[1]
      // keeps a backslash at the very end from stepping over the zero byte.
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
