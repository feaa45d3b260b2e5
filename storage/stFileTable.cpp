/*
 * Looks after the store's twenty numbered folders and the table file that records the usage of its
 * volumes. In the table, byte 0 is the state, byte 1 the wipe mark, bytes 2 to 5 the counter, 6
 * and 7 the length of the entries, 8 and 9 their number, and the entries follow from byte 10. The
 * state is set to 1 before the store is written and to 0 after counter and entries are saved, with
 * a journal started and ended around it. The folder functions keep no state and work from the root
 * they are given.
 */
#include "storage/stFileTable.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "storage/stUtil.h"

namespace {
constexpr int kFileSeekSet = 1;
constexpr int kFileSeekEnd = 2;
constexpr uint32_t kRootBuffer = 30;
constexpr int kStoreFolders = 20;
}  // namespace

void st_CreateStoreFolders(const char* root) {
  IFileSystem* fs = st_FileSystem();
  if (!fs) return;
  if (!root) root = "";
  if (char* base = st_Format("%sStorage/", root)) {
    // On a fresh device the folders above may be missing as well.
    if (fw_Failed(fs->CreateDirectory(base))) fw_CreateDirectoryPath(base);
    fw_Free(base);
  }
  for (int i = 0; i < kStoreFolders; ++i) {
    // Makes "Storage/0" to "Storage/19" under the root. The results are ignored, because on most
    // starts the folders are there already.
    if (char* folder = st_Format("%sStorage/%d", root, i)) {
      fs->CreateDirectory(folder);
      fw_Free(folder);
    }
  }
}

namespace {

// The full names (folder and name) of the folder's files ending in
// `suffix`, or of every entry but "." and ".." when it is null. Collected
// first, used afterwards: the listing is one at a time.
void CollectFolder(IFileSystem* fs, const char* folder, const char* suffix, fwTypedList<char>* names) {
  size_t suffixLength = suffix ? std::strlen(suffix) : 0;
  fwDirEntry entry{};
  if (!fw_Succeeded(fs->FindFirst(folder, &entry))) return;
  do {
    size_t n = std::strlen(entry.name);
    // The length is tested first, since a shorter name would put the comparison before its start.
    // With the suffix ".dir" and the name "0.dir" the comparison begins at 5 - 4 = 1.
    bool wanted = suffix ? n >= suffixLength && std::strcmp(entry.name + n - suffixLength, suffix) == 0
                         : std::strcmp(entry.name, ".") != 0 && std::strcmp(entry.name, "..") != 0;
    if (!wanted) continue;
    // The list takes over an engine-heap text that whoever empties the list must free with
    // fw_Free.
    if (char* full = st_Format("%s%s", folder, entry.name)) names->AddTail(full);
  } while (fw_Succeeded(fs->FindNext(1, &entry)));
}

// Whether the store folder lists anything: a fresh profile has no numbered
// folder at all, and nothing needs looking through then.
bool StoreListed(IFileSystem* fs, const char* root) {
  char* store = st_Format("%sStorage/", root);
  if (!store) return false;
  fwDirEntry entry{};
  const bool listed = fw_Succeeded(fs->FindFirst(store, &entry));
  fw_Free(store);
  return listed;
}

// Deletes the files of the twenty store folders (those ending in `suffix`,
// or every one when it is null); with `removeFolders` the folders go too.
void DeleteStoreEntries(const char* root, const char* suffix, bool removeFolders) {
  IFileSystem* fs = st_FileSystem();
  if (!fs) return;
  if (!root) root = "";
  if (!StoreListed(fs, root)) return;
  for (int i = 0; i < kStoreFolders; ++i) {
    char* folder = st_Format("%sStorage/%d/", root, i);
    if (!folder) continue;
    fwTypedList<char> names;
    CollectFolder(fs, folder, suffix, &names);
    while (char* full = names.RemoveAt(0)) {
      fs->DeleteFile(full);
      fw_Free(full);
    }
    if (removeFolders) {
      // The folder was built with a last '/' for joining names, which is cut here: "Storage/7/"
      // becomes "Storage/7". The folder is removed after its files.
      folder[std::strlen(folder) - 1] = 0;
      fs->RemoveDirectory(folder);
    }
    fw_Free(folder);
  }
}

}  // namespace

// A null suffix does more than match every file: it also removes the folders. st_EmptyStoreFolders
// is the call that deletes the files and keeps the folders.
void st_DeleteStoreFiles(const char* root, const char* suffix) { DeleteStoreEntries(root, suffix, !suffix); }

void st_EmptyStoreFolders(const char* root) { DeleteStoreEntries(root, nullptr, false); }

// The names are added to what the list already holds, with the folder in front, and are the
// caller's to free. Nothing is added when the store folder lists nothing.
void st_ListStoreFiles(const char* root, fwTypedList<char>* names) {
  IFileSystem* fs = st_FileSystem();
  if (!fs || !names) return;
  if (!root) root = "";
  if (!StoreListed(fs, root)) return;
  for (int i = 0; i < kStoreFolders; ++i) {
    if (char* folder = st_Format("%sStorage/%d/", root, i)) {
      CollectFolder(fs, folder, nullptr, names);
      fw_Free(folder);
    }
  }
}

namespace {

// The settings' root of the store ("" when unset).
void ReadRoot(char* root) {
  root[0] = 0;
  if (mwSettingsStore* s = st_Settings()) {
    // A failed read clears the buffer again, so whatever was put there is not taken for a root.
    if (!s->ReadString("STORAGE_PATH", "ROOT", root, kRootBuffer)) root[0] = 0;
  }
}

}  // namespace

stFileTable::stFileTable() {
  char root[kRootBuffer];
  ReadRoot(root);
  m_path = st_Format("%s/filesysteminfo.dat", root);
  char* journal = st_Format("%s/filesystemjournal.dat", root);
  m_journal.SetPath(journal);
  fw_Free(journal);
  IFileSystem* fs = st_FileSystem();
  if (root[0] && fs) fs->CreateDirectory(root);
  // Without the root directory's store file the table describes nothing.
  char* probe = st_Format("%s/Storage/0/0.dir", root);
  IFile* f = st_NewFile();
  // The table is judged before it is opened for use. If the probe fails, the old file is deleted
  // and the Open at the end starts a new one, for which ReadState answers 1 because it is empty.
  bool present = f && probe && fw_Succeeded(f->Open(probe, "r"));
  if (!present) DeleteTable();
  if (f && present) f->Close();
  st_ReleaseFile(f);
  fw_Free(probe);
  Open();
}

stFileTable::~stFileTable() {
  Close();
  ClearEntries();
  fw_Free(m_path);
}

void stFileTable::ClearEntries() {
  while (stFileTableEntry* e = m_entries.RemoveAt(0)) delete e;
}

int stFileTable::Open() {
  // An open file is kept and counts as success, so callers may call Open before each use. Of the
  // two modes, "r+b" keeps what the file holds and "w+b" begins an empty one.
  if (m_file) return 1;
  if (!m_path) return 0;
  IFile* f = st_OpenFile(m_path, "r+b", "w+b");
  if (!f) return 0;
  m_file = f;
  return 1;
}

int stFileTable::Close() {
  if (!m_file) return 0;
  fwResult r = m_file->Close();
  st_ReleaseFile(m_file);
  m_file = nullptr;
  return fw_Succeeded(r) ? 1 : 0;
}

// Used after a state byte or wipe mark is written, so that the write goes through a close before
// the work continues. Only the opening decides the result.
int stFileTable::Reopen() {
  Close();
  return Open();
}

int stFileTable::DeleteTable() {
  Close();
  IFileSystem* fs = st_FileSystem();
  return fs && m_path && fw_Succeeded(fs->DeleteFile(m_path)) ? 1 : 0;
}

int stFileTable::WriteAt(int32_t offset, const void* bytes, uint32_t size) {
  if (!m_file || !fw_Succeeded(m_file->Seek(kFileSeekSet, offset))) return 0;
  uint32_t put = 0;
  // A short write counts as a failure, as a short read does in ReadAt, so callers need not compare
  // sizes.
  return fw_Succeeded(m_file->Write(bytes, size, &put)) && put == size ? 1 : 0;
}

int stFileTable::ReadAt(int32_t offset, void* bytes, uint32_t size) {
  if (!m_file || !fw_Succeeded(m_file->Seek(kFileSeekSet, offset))) return 0;
  uint32_t got = 0;
  return fw_Succeeded(m_file->Read(bytes, size, &got)) && got == size ? 1 : 0;
}

int stFileTable::ReadState() {
  if (!m_file) return 1;
  int32_t size = 0;
  // Whatever cannot be read answers 1, the state of a store being written. An empty or unreadable
  // table is thus never taken for a finished one.
  if (!fw_Succeeded(m_file->Seek(kFileSeekEnd, 0)) || !fw_Succeeded(m_file->Tell(&size)) || size <= 0) return 1;
  uint8_t b = 1;
  return ReadAt(0, &b, 1) ? b : 1;
}

int stFileTable::ReadWipeMark() {
  if (!Open()) return 1;
  uint8_t b = 1;
  // A file of one byte has no mark yet; the read comes up short and the answer is 1, as for a
  // table that cannot be opened.
  return ReadAt(1, &b, 1) ? b : 1;
}

void stFileTable::WriteWipeMark(int value) {
  if (!Open()) return;
  uint8_t b = value ? 1 : 0;
  int32_t size = 0;
  // A fresh file gets a state byte in front of the mark.
  if (fw_Succeeded(m_file->Seek(kFileSeekEnd, 0)) && fw_Succeeded(m_file->Tell(&size)) && size < 1) {
    uint8_t state = 0;
    WriteAt(0, &state, 1);
  }
  WriteAt(1, &b, 1);
  Reopen();
}

void stFileTable::WriteCounter() {
  uint8_t bytes[4];
  // The counter is stored little-endian, unlike the two big-endian lengths that follow it. Without
  // a source for it, 0 is written.
  st_PutLE32(bytes, m_counter ? m_counter() : 0);
  WriteAt(2, bytes, 4);
}

void stFileTable::WriteEntries() {
  if (!m_file) return;
  uint32_t total = 0;
  for (stFileTableEntry* e : m_entries) {
    uint32_t a = 0, b = 0;
    // This first pass passes no buffer and just measures. An entry that fails or takes no bytes
    // stops the saving before anything is written, since Load refuses parts of length zero.
    if (!e->name.Serialize(nullptr, &a) || !e->value.Serialize(nullptr, &b) || a + b == 0) return;
    total += a + b;
  }
  // Length and number are stored in 16 bits each, so 65535 is the limit for both. An empty list
  // writes nothing.
  if (total < 1 || total > 0xFFFF || m_entries.GetCount() > 0xFFFF) return;
  auto* buffer = static_cast<uint8_t*>(fw_Alloc(total + 4));
  if (!buffer) return;
  // The four header bytes are not part of total. Two entries of 20 bytes together give 00 14 00 02
  // and a block of 24 bytes, written at offset 6.
  st_PutBE16(buffer, uint16_t(total));
  st_PutBE16(buffer + 2, uint16_t(m_entries.GetCount()));
  uint32_t at = 4;
  for (stFileTableEntry* e : m_entries) {
    uint32_t a = 0, b = 0;
    e->name.Serialize(buffer + at, &a);
    at += a;
    e->value.Serialize(buffer + at, &b);
    at += b;
  }
  // Both passes must agree on the size, otherwise the stored length would not fit the bytes behind
  // it.
  if (at == total + 4) WriteAt(6, buffer, total + 4);
  fw_Free(buffer);
}

void stFileTable::SetState(int state) {
  if (!m_file) return;
  // A repeated 1 returns at once, so the journal is not started again while writing goes on. A
  // repeated 0 does save again.
  if (state == 1 && m_state == 1) return;
  if (state == 0) {
    WriteCounter();
    WriteEntries();
  } else {
    // The journal stands before the byte says "being written": a start that
    // finds the byte without it cannot tell what was written, and wipes.
    m_journal.Start();
  }
  // The state byte comes after the counter and the entries: when it says 0, they have been dealt
  // with already. m_state follows only if the file could be reopened.
  uint8_t b = uint8_t(state);
  WriteAt(0, &b, 1);
  if (Reopen()) m_state = state;
  // The journal is ended last, once the 0 has gone through a close. A stop before this leaves the
  // journal in place for the next start.
  if (state == 0 && m_state == 0) m_journal.End();
}

int stFileTable::Load() {
  if (!m_file) return 0;
  int32_t size = 0;
  if (!fw_Succeeded(m_file->Seek(kFileSeekEnd, 0)) || !fw_Succeeded(m_file->Tell(&size)) || size < 2) return 0;
  uint8_t two[2];
  if (!ReadAt(6, two, 2)) return 0;
  uint32_t length = st_GetBE16(two);
  if (!ReadAt(8, two, 2)) return 0;
  uint32_t count = st_GetBE16(two);
  ClearEntries();
  // The entries are made from the stored number first and filled from the buffer afterwards. If
  // one cannot be made, the list is emptied, so no partial set of blank entries remains.
  for (uint32_t i = 0; i < count; ++i) {
    auto* e = new (std::nothrow) stFileTableEntry();
    if (!e || !m_entries.AddTail(e)) {
      delete e;
      ClearEntries();
      return 0;
    }
  }
  // At least one byte is asked for, so a null result means a failed allocation even when the
  // length is 0.
  auto* buffer = static_cast<uint8_t*>(fw_Alloc(length ? length : 1));
  if (!buffer) return 0;
  if (length && !ReadAt(10, buffer, length)) {
    fw_Free(buffer);
    return 0;
  }
  uint32_t at = 0;
  int ok = 1;
  for (stFileTableEntry* e : m_entries) {
    if (at >= length) break;
    uint32_t a = 0, b = 0;
    // Each parse gets just the bytes that are left and reports how many it used. With a length of
    // 20, a name of 6 and a value of 4 move the position to 10, leaving 10 for the next entry. A
    // part that uses no bytes counts as damage.
    if (!e->name.Parse(buffer + at, length - at, &a) || a == 0) {
      ok = 0;
      break;
    }
    at += a;
    if (!e->value.Parse(buffer + at, length - at, &b) || b == 0) {
      ok = 0;
      break;
    }
    at += b;
  }
  fw_Free(buffer);
  return ok;
}

stFileTableEntry* stFileTable::FindEntry(const char* name) {
  if (!name) return nullptr;
  for (stFileTableEntry* e : m_entries) {
    // An entry that Load left blank has no text to compare, so it is skipped.
    if (e->name.Text() && std::strcmp(e->name.Text(), name) == 0) return e;
  }
  return nullptr;
}

void stFileTable::SetEntry(const char* name, int32_t value) {
  if (!name || value < 0) return;
  stFileTableEntry* e = FindEntry(name);
  if (!e) {
    e = new (std::nothrow) stFileTableEntry();
    // The entry joins the list as the last step, after its name is set, so a failure can delete it
    // without touching the list.
    if (!e || !e->name.SetFromText(name) || !m_entries.AddTail(e)) {
      delete e;
      return;
    }
  }
  // The value is kept as decimal text. Negative values were refused above, so the longest is
  // 2147483647, 10 digits and the closing zero, which fits in 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  e->value.SetFromText(text);
}

int stFileTable::Reset() {
  // The store is empty again: so is the usage of every volume.
  ClearEntries();
  m_journal.End();
  DeleteTable();
  // From here a new file is built up. As the list is empty, WriteEntries adds nothing, and the
  // finished table has six bytes: state 0, wipe mark 0 and the counter. Load answers 0 for it,
  // because no length stands at byte 6.
  if (!Open()) return 0;
  WriteCounter();
  WriteEntries();
  uint8_t zero = 0;
  WriteAt(0, &zero, 1);
  if (Reopen()) m_state = 0;
  WriteWipeMark(0);
  WriteCounter();
  // The counter was written again after the last reopening, so the file is closed and opened once
  // more to carry it through a close as well.
  Close();
  return Open();
}
