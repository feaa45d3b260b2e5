// The edit input format: an optional companion of the text edit that gives,
// position by position, which kind of input is allowed, and holds fixed
// cells (a literal separator the edit writes by itself when a digit is typed
// there in overwrite mode, and steps over when deleting). A plain record held
// and freed by the edit. UI thread only.
#pragma once

#include <cstdint>

class uiEdit;

// The kind of a fixed cell.
constexpr uint16_t UIFORMAT_FIXED = 51;
// Number of format cells; positions at or beyond it lie outside the format.
constexpr int32_t UIFORMAT_CELLS = 1024;

struct uiEditFormatCell {
  uint16_t character = 0;  // the format letter, or a fixed cell's literal
  uint16_t kind = 0;       // UIFORMAT_FIXED marks a fixed cell
};

class uiEditFormat {
 public:
  explicit uiEditFormat(uiEdit* edit) : m_edit(edit) {}

  // Builds the cells from a pattern: each character is a format letter
  // (a A N n x X m M) except "\c", which makes a fixed cell holding c. The
  // length becomes the number of positions (at most 1024); 0 for an empty
  // or null pattern.
  void SetPattern(const char* pattern);

  // The allowed modes and the input mode at a position, written into the
  // edit; then UIEV_TEXT_CHANGED is dispatched to the edit. 1.
  int UpdateModeAt(int32_t position);
  // Runs before the edit handles a key itself: sets the edit's replace
  // mode, steps over fixed cells on delete and writes a fixed cell's literal
  // when a digit is typed on it.
  void HandleKey(uint32_t key, int32_t position);

  // The mode flags and input mode a format letter gives ({0, 0} for others).
  static void ModesOf(uint16_t letter, uint32_t* flags, uint32_t* mode);

  uiEditFormatCell cells[UIFORMAT_CELLS];
  uint32_t modeFlags = 0;
  uint32_t inputMode = 0;
  int32_t length = 0;  // -1: the edit's maximum length on the first key
  uint8_t overwrite = 0;
  int32_t limit = -1;  // highest position the format applies to; -1 none

 private:
  bool IsFixed(int32_t position) const {
    return position >= 0 && position < UIFORMAT_CELLS && cells[position].kind == UIFORMAT_FIXED;
  }
  uiEdit* m_edit = nullptr;  // not owned
};
