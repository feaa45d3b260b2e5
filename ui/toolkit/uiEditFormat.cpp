// The edit input format (see uiEditFormat.h).
#include "ui/toolkit/uiEditFormat.h"

#include "framework/ids/fwEventIds.h"
#include "ui/toolkit/uiEdit.h"

// Translates a pattern into input rules per position and applies them to the edit. SetPattern
// fills the cells, UpdateModeAt turns the letter at a position into the edit's allowed modes and
// input mode, and HandleKey, run ahead of the edit's own key handling, picks insert or replace and
// deals with fixed cells.
void uiEditFormat::ModesOf(uint16_t letter, uint32_t* flags, uint32_t* mode) {
  struct Row {
    char letter;
    uint32_t flags, mode;
  };
  static const Row rows[] = {{'a', 18, 2}, {'A', 20, 4}, {'N', 8, 8},  {'n', 24, 8},
                             {'x', 26, 2}, {'X', 28, 4}, {'m', 30, 2}, {'M', 30, 4}};
  for (const Row& row : rows) {
    if (row.letter == char(letter & 0xff)) {
      *flags = row.flags;
      *mode = row.mode;
      return;
    }
  }
  *flags = 0;
  *mode = 0;
}

void uiEditFormat::SetPattern(const char* pattern) {
  // Cells beyond the new length must be blanked too, because IsFixed and UpdateModeAt can read
  // them.
  for (uiEditFormatCell& cell : cells) cell = uiEditFormatCell{};
  length = 0;
  if (!pattern) return;
  for (const char* p = pattern; *p && length < UIFORMAT_CELLS; ++p) {
    uiEditFormatCell& cell = cells[length++];
    if (*p == '\\' && p[1]) {
      ++p;
      cell.character = uint8_t(*p);
      cell.kind = UIFORMAT_FIXED;
    } else {
      cell.character = uint8_t(*p);
    }
  }
}

int uiEditFormat::UpdateModeAt(int32_t position) {
  if (!m_edit) return 1;
  modeFlags = 0;
  int32_t used = position;
  if (limit >= 0) {
    if (used > limit) used = limit;
  } else if (used >= length) {
    // Just past the end the last letter still counts: with length 5, position 5 uses cell 4.
    used -= 1;
  }
  uint32_t flags = 0, mode = 0;
  // Positions outside the cells have no format letter.
  if (used >= 0 && used < UIFORMAT_CELLS) ModesOf(cells[used].character, &flags, &mode);
  modeFlags = flags;
  if (mode) inputMode = mode;
  if (position >= length) modeFlags &= ~16u;
  m_edit->SetAllowedModes(modeFlags);
  // The current mode stays when the letter allows it: mode 2 passes flags 18, as 18 & 2 is not 0.
  if (!(m_edit->InputMode() & modeFlags) && inputMode) m_edit->SetInputMode(inputMode);
  m_edit->Notify();
  return 1;
}

void uiEditFormat::HandleKey(uint32_t key, int32_t position) {
  if (!m_edit || length == 0) return;
  // Settled on the first key; a later SetMaxLength does not change it.
  if (length == -1) length = m_edit->MaxLength();
  const int32_t working = position;  // no multi-tap composition pends in this edit
  const int32_t n = m_edit->CharacterCount();
  if (!overwrite) {
    if (limit < 0) m_edit->SetReplaceMode(n >= length ? 1 : 0);
    else m_edit->SetReplaceMode(n >= length && working < length ? 1 : 0);
  } else {
    m_edit->SetReplaceMode(working < n ? 1 : 0);
  }
  if (key == KC_DELETE) {
    if (!overwrite) {
      m_edit->SetReplaceMode(0);
      return;
    }
    if (!IsFixed(working - 1)) return;
    if (m_edit->ReplaceMode() == 1) {
      m_edit->MoveCaret(KC_LEFT);
    } else if (!m_edit->DeleteSelection()) {
      m_edit->Backspace();
    }
    return;
  }
  // With pattern NN\-NN and overwrite on, a digit at position 2 writes the '-' and steps right;
  // the digit itself is not inserted here.
  if (key >= '0' && key <= '9' && working < length && overwrite && IsFixed(working)) {
    const char16_t literal[2] = {char16_t(cells[working].character), 0};
    const int32_t caret = m_edit->Caret();
    if (m_edit->ReplaceMode() == 1 && caret < n) m_edit->ReplaceCharAt(literal, caret);
    else m_edit->InsertChar(literal, caret);
    m_edit->MoveCaret(KC_RIGHT);
  }
}
