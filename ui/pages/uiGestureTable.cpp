// The gesture table: entries, the file "gesture_info.dat" and the process's
// one table. See uiGestureTable.h.
#include "ui/pages/uiGestureTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "framework/fwMemory.h"
#include "ui/pages/uiFileHelper.h"

namespace {

constexpr const char* kTemporarySuffix = ".tmp";
constexpr int kValueChars = 31;

uiGestureTable* g_table = nullptr;

bool InRange(int32_t id) { return id >= 0 && id < uiGestureTable::kIds; }

// The bytes of `text` in [from, end), or null.
const char* FindBytes(const char* from, const char* end, const char* text) {
  const size_t n = std::strlen(text);
  for (const char* p = from; p && end - p >= ptrdiff_t(n); ++p) {
    if (std::memcmp(p, text, n) == 0) return p;
  }
  return nullptr;
}

// The content of the first element `name` in [from, end): the bytes between
// its opening tag and the first closing tag after it. False when either tag
// is missing.
bool FindElement(const char* from, const char* end, const char* name, const char** contentStart,
                 const char** contentEnd) {
  char open[32], close[32];
  std::snprintf(open, sizeof open, "<%s>", name);
  std::snprintf(close, sizeof close, "</%s>", name);
  const char* start = FindBytes(from, end, open);
  if (!start) return false;
  start += std::strlen(open);
  const char* stop = FindBytes(start, end, close);
  if (!stop) return false;
  *contentStart = start;
  *contentEnd = stop;
  return true;
}

// An element's content (at most 31 characters) as a decimal number; false
// when the element is missing.
bool ReadNumber(const char* from, const char* end, const char* name, int32_t* value) {
  const char* start = nullptr;
  const char* stop = nullptr;
  if (!FindElement(from, end, name, &start, &stop)) return false;
  char digits[kValueChars + 1] = {};
  size_t n = size_t(stop - start);
  if (n > size_t(kValueChars)) n = kValueChars;
  std::memcpy(digits, start, n);
  const long parsed = std::strtol(digits, nullptr, 10);
  // Anything outside the ids reads as -1.
  *value = parsed >= 0 && parsed < uiGestureTable::kIds ? int32_t(parsed) : -1;
  return true;
}

}  // namespace

uiGestureTable::uiGestureTable() : m_fileName(kFileName) {
  if (Load(nullptr) != UI_GESTURE_OK) AddDefaults();
}

uiGestureTable::~uiGestureTable() {
  Save(nullptr);
  Clear();
}

uiGestureTable* uiGestureTable::GetInstance() {
  if (!g_table) g_table = new (std::nothrow) uiGestureTable();
  return g_table;
}

void uiGestureTable::ReleaseInstance() {
  uiGestureTable* table = g_table;
  g_table = nullptr;
  delete table;
}

void uiGestureTable::Clear() {
  while (Entry* entry = m_entries.GetFirst()) {
    m_entries.Remove(entry);
    fw_Free(entry);
  }
}

void uiGestureTable::AddDefaults() {
  for (const Entry& entry : kDefaults) AddEntry(&entry);
}

int uiGestureTable::AddEntry(const Entry* entry) {
  if (!entry) return UI_GESTURE_BAD_ARGUMENT;
  auto* copy = static_cast<Entry*>(fw_Alloc(sizeof(Entry)));
  if (!copy) return UI_GESTURE_NO_MEMORY;
  *copy = *entry;
  if (!m_entries.AddTail(copy)) {
    fw_Free(copy);
    return UI_GESTURE_NO_MEMORY;
  }
  return UI_GESTURE_OK;
}

int uiGestureTable::SetAction(int32_t gesture, int32_t action) {
  if (!InRange(gesture) || !InRange(action)) return UI_GESTURE_BAD_ARGUMENT;
  for (Entry* entry : m_entries) {
    if (entry->gesture != gesture) continue;
    entry->action = action;
    return UI_GESTURE_OK;
  }
  const Entry added = {action, gesture};
  return AddEntry(&added);
}

bool uiGestureTable::GetAction(int32_t gesture, int32_t* action) const {
  if (!action) return false;
  for (Entry* entry : m_entries) {
    if (entry->gesture != gesture) continue;
    *action = entry->action;
    return true;
  }
  return false;
}

int uiGestureTable::Load(const char* path) {
  const char* name = path && *path ? path : m_fileName.GetString();
  uint32_t size = 0;
  if (fw_Failed(uiFileHelper::GetFileSize(name, &size)) || size == 0) return UI_GESTURE_BAD_FILE;
  uiFileHelper file;
  if (!file.File() || fw_Failed(file.Open(name, "rb"))) return UI_GESTURE_BAD_FILE;
  auto* buffer = static_cast<char*>(fw_Alloc(size));
  const bool read = buffer && uiFileHelper::ReadAll(file.File(), buffer, size);
  file.File()->Close();
  if (!read) {
    fw_Free(buffer);
    return UI_GESTURE_BAD_FILE;
  }
  const char* end = buffer + size;
  const char* at = buffer;
  int answer = UI_GESTURE_OK;
  const char* itemStart = nullptr;
  const char* itemEnd = nullptr;
  while (FindElement(at, end, "GESTURE_ITEM", &itemStart, &itemEnd)) {
    int32_t gesture = 0, action = 0;
    if (!ReadNumber(itemStart, itemEnd, "GESTURE", &gesture) || !ReadNumber(itemStart, itemEnd, "ACTION", &action)) {
      // A damaged file goes; the defaults take its place.
      Clear();
      uiFileHelper::DeleteFile(name);
      answer = UI_GESTURE_BAD_FILE;
      break;
    }
    // Only ids 0-8 are kept: anything else would later pick an action
    // that does not exist.
    if (!InRange(gesture) || !InRange(action)) {
      answer = UI_GESTURE_OUT_OF_RANGE;
      break;
    }
    const Entry entry = {action, gesture};
    if (AddEntry(&entry) != UI_GESTURE_OK) break;
    at = itemEnd;
  }
  fw_Free(buffer);
  return answer;
}

fwString uiGestureTable::Text() const {
  fwString text;
  for (const Entry* entry : m_entries) {
    char item[160];
    std::snprintf(item, sizeof item,
                  "<GESTURE_ITEM>\n\t<GESTURE>%d</GESTURE>\n\t<ACTION>%d</ACTION>\n</GESTURE_ITEM>\n",
                  int(entry->gesture), int(entry->action));
    text.Append(item);
  }
  return text;
}

int uiGestureTable::Save(const char* path) {
  const char* name = path && *path ? path : m_fileName.GetString();
  // The text goes beside the old file and then replaces it, so that a cut
  // write leaves the old gestures whole.
  fwString temporary(name);
  temporary.Append(kTemporarySuffix);
  const fwString text = Text();
  uiFileHelper file;
  if (!file.File() || fw_Failed(file.Open(temporary.GetString(), "w+"))) return UI_GESTURE_NO_FILE;
  file.File()->Seek(1, 0);
  const bool written = text.GetLength() == 0 ||
                       uiFileHelper::WriteAll(file.File(), text.GetString(), uint32_t(text.GetLength()));
  file.File()->Close();
  if (!written || !uiFileHelper::ReplaceFile(temporary.GetString(), name)) {
    uiFileHelper::DeleteFile(temporary.GetString());
    return UI_GESTURE_NO_FILE;
  }
  return UI_GESTURE_OK;
}
