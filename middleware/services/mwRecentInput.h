// Recent-input lists: short lists of texts the user typed recently, one list
// per input field or purpose (found by a name or a second key), newest last,
// without duplicates, at most 10 texts (40 for the list "History"), kept in
// one text file of sections:
//
//   [S]<CR><LF>
//   I="name"<CR><LF>        quotes and backslashes escaped with a backslash
//   N="key"<CR><LF>
//   D=entry<LF>             one line per entry, oldest first
//
// with a CR LF before every section but the first. A damaged file is deleted
// and the store starts anew. The file is one path component under the
// program folder; values of password fields are never kept.
#pragma once

#include <cstdint>

#include "framework/ids/mwClassIds.h"
#include "framework/fwContainers.h"
#include "framework/fwObject.h"


// A match collected by CollectMatches: the entry's own text (not a copy) and
// the next node. Nodes come from the engine heap; the caller fw_Frees them.
struct mwAutofillMatch {
  const char* text;
  mwAutofillMatch* next;
};
struct mwAutofillMatches {
  uint32_t count;
  mwAutofillMatch* first;
  mwAutofillMatch* last;
};

class IAutofillList : public fwObject {
 public:
  virtual fwResult CollectMatches(const char* text, mwAutofillMatches* result) = 0;  // 6
  virtual fwResult GetName(char* buffer, uint32_t* length) = 0;                      // 7
};

class mwAutofillList : public fwRefCounted<IAutofillList> {
 public:
  static constexpr uint32_t kLimit = 10;
  static constexpr uint32_t kHistoryLimit = 40;

  mwAutofillList() = default;
  ~mwAutofillList() override;

  fwResult QueryInterface(fwClassId localId, void** out) override;
  // Every entry that contains the text (byte-exact) is put in front of the
  // result, so the newest match comes first. FW_OK, or FW_FAIL for a
  // null argument (or when a node cannot be had).
  fwResult CollectMatches(const char* text, mwAutofillMatches* result) override;
  // Size query with a null buffer; the name's bytes without a terminator.
  fwResult GetName(char* buffer, uint32_t* length) override;

  // Adds a text as the newest entry (an equal newest entry: nothing changes;
  // equal older ones are removed); the oldest beyond the limit go. False when
  // nothing was added.
  bool AddEntry(const char* text);
  bool RemoveEntry(const char* text);
  void ClearEntries();

  const char* Name() const { return m_name; }
  const char* Key() const { return m_key; }
  bool SetName(const char* name);
  bool SetKey(const char* key);
  uint32_t EntryCount() const { return m_entries.GetCount(); }
  // Entries oldest first.
  const char* EntryAt(int32_t position) { return m_entries.GetAt(position); }
  uint32_t Limit() const;
  // A list of a password field: it takes no entries and is never written.
  bool IsSecret() const { return m_secret; }
  void MarkSecret();

 private:
  char* m_name = nullptr;
  char* m_key = nullptr;
  fwTypedList<char> m_entries;  // 8-bit texts, oldest at the head
  bool m_secret = false;
};

class IAutofillStore : public fwObject {
 public:
  virtual fwResult FindList(const char* name, const char* key, mwAutofillList** out) = 0;  // 6
  virtual fwResult AddValue(const char* name, const char* key, const char* text) = 0;     // 7
  virtual fwResult SetFileName(const char* name) = 0;                                    // 8
  virtual fwResult Save() = 0;                                                           // 9
  virtual fwResult Clear() = 0;                                                          // 10
  virtual fwResult GetFirstList(mwAutofillList** out) = 0;                               // 11
  virtual fwResult GetNextList(mwAutofillList** out) = 0;                                // 12
  virtual fwResult ClearListValues(mwAutofillList* list) = 0;                            // 13
  virtual fwResult RemoveValue(const char* name, const char* key, const char* text) = 0;  // 14
  virtual fwResult ClearList(const char* name, const char* key) = 0;                     // 15
};

class mwAutofillStore : public IAutofillStore, public fwNamedObject {
 public:
  // The singleton, created on first use (the class factory's answer for
  // class id 4141); null when memory runs out.
  static mwAutofillStore* GetInstance();
  static mwAutofillStore* PeekInstance();

  fwResult AddRef() override { return FW_OK; }
  fwResult Release() override { return FW_OK; }
  fwResult FindList(const char* name, const char* key, mwAutofillList** out) override;
  fwResult AddValue(const char* name, const char* key, const char* text) override;
  // Accepts one path component only (no "/", "\", ":", "." or ".."), so the
  // file stays in the program folder whatever a page names it.
  fwResult SetFileName(const char* name) override;
  fwResult Save() override;
  fwResult Clear() override;
  fwResult GetFirstList(mwAutofillList** out) override;
  fwResult GetNextList(mwAutofillList** out) override;
  fwResult ClearListValues(mwAutofillList* list) override;
  fwResult RemoveValue(const char* name, const char* key, const char* text) override;
  fwResult ClearList(const char* name, const char* key) override;

  // What a form control calls for the value of one of its fields: with the
  // password bit (4, as fw_EditGetStyle reports it) in the field's style the
  // value is not kept; the matching list (made when missing) is marked
  // secret and emptied, so it is never written either. Otherwise AddValue.
  fwResult AddFieldValue(const char* name, const char* key, const char* text, uint32_t fieldStyle);

  // Names used by the callers of other subsystems.
  fwResult SetFilePath(const char* path) { return SetFileName(path); }
  fwResult AddEntry(const char* name, const char* key, const char* text) { return AddValue(name, key, text); }
  fwResult RemoveEntry(const char* name, const char* key, const char* text) { return RemoveValue(name, key, text); }

  const char* FileName() const { return m_fileName; }
  uint32_t ListCount() const { return m_lists.GetCount(); }

  void Destroy() override { delete this; }

 private:
  mwAutofillStore();
  ~mwAutofillStore() override;
  bool Load();
  bool WriteAll();
  void DestroyLists();
  mwAutofillList* Match(const char* name, const char* key);
  mwAutofillList* NewList();
  // The list of the name (or, without a name, of the key), made when there
  // is none; null when memory runs out.
  mwAutofillList* ListFor(const char* name, const char* key);
  // GetFirstList and GetNextList: moves the cursor to the first or the next
  // list (loading the file while there is none) and answers that list.
  fwResult MoveCursor(bool first, mwAutofillList** out);

  char* m_fileName = nullptr;
  fwTypedList<mwAutofillList> m_lists;  // in file order, each holding one reference
};

bool mw_AutofillKeyMatches(const mwAutofillList* list, const char* name, const char* key);
