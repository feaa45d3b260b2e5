// The mouse-gesture table: which browser action (0-8) each gesture id (0-8)
// runs, kept in the text file "gesture_info.dat" under the program's file
// root. The file holds one item per entry in list order, no declaration and
// no enclosing element:
//   <GESTURE_ITEM>\n\t<GESTURE>g</GESTURE>\n\t<ACTION>a</ACTION>\n</GESTURE_ITEM>\n
// The process keeps one table, made on first use (ui_GetGestureAction, the
// settings windows) and written when it is released. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwString.h"

// Answers of the table.
constexpr int UI_GESTURE_OK = 1;
constexpr int UI_GESTURE_OUT_OF_RANGE = 2;  // Load: a value outside 0-8 stopped the load
constexpr int UI_GESTURE_NO_MEMORY = 3;
constexpr int UI_GESTURE_BAD_ARGUMENT = 4;  // an id outside 0-8, or no entry given
constexpr int UI_GESTURE_BAD_FILE = 10;     // missing, empty, unreadable or damaged file
constexpr int UI_GESTURE_NO_FILE = 11;      // Save: no file object, or the file not written whole

class uiGestureTable {
 public:
  struct Entry {
    int32_t action;
    int32_t gesture;
  };
  static constexpr int32_t kIds = 9;  // gesture and action ids are 0-8
  static constexpr const char* kFileName = "gesture_info.dat";
  // The defaults, in list order, used when the file cannot be read.
  static constexpr int kDefaultCount = 8;
  static constexpr Entry kDefaults[kDefaultCount] = {{1, 2}, {2, 3}, {5, 0}, {8, 1}, {6, 4}, {7, 5}, {3, 6}, {4, 7}};

  // Loads the file; unless that answers 1 the defaults follow whatever was
  // read.
  uiGestureTable();
  // Writes the file, then frees every entry.
  virtual ~uiGestureTable();
  uiGestureTable(const uiGestureTable&) = delete;
  uiGestureTable& operator=(const uiGestureTable&) = delete;

  // The process's table, made (and loaded) when missing; null without
  // memory.
  static uiGestureTable* GetInstance();
  // Ends the process's table, which writes the file; the next GetInstance
  // reads it again.
  static void ReleaseInstance();

  // Reads a file (null or "" for the table's own): 1 loaded (no item at all
  // leaves the list empty); 2 a value outside 0-8 stopped the load, the
  // entries before it kept; 10 missing, empty or unreadable, or damaged (an
  // item without its GESTURE or ACTION element or end tag), in which case
  // the list is emptied and the file deleted.
  int Load(const char* path);
  // Writes every entry to a file (null or "" for the table's own) through a
  // temporary file that then replaces it: 1, or 11 when it cannot be
  // written (the old file stays).
  int Save(const char* path);
  // Changes the action of the first entry of the gesture, or appends one: 1,
  // 3 without memory, 4 for an id outside 0-8.
  int SetAction(int32_t gesture, int32_t action);
  // Appends a copy: 1, 3 without memory, 4 without an entry.
  int AddEntry(const Entry* entry);
  // The action of the first entry of the gesture; false when none.
  bool GetAction(int32_t gesture, int32_t* action) const;
  // The file's text of the entries, as Save writes it.
  fwString Text() const;
  // Frees every entry.
  void Clear();

  int32_t Count() const { return int32_t(m_entries.GetCount()); }
  const fwTypedList<Entry>& Entries() const { return m_entries; }

 private:
  void AddDefaults();

  fwTypedList<Entry> m_entries;  // engine heap
  fwString m_fileName;
};
