// The control text table: 77 texts that the outside core engine stores by
// index (its legacy texts of the form controls: button labels, prompts) and
// one pair of values. The event manager makes one when it is made, keeps a
// reference and hands it out (GetControlTexts); the resource manager fills
// it. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwWString.h"

constexpr int32_t MW_CONTROL_TEXT_COUNT = 77;

// Slots 0-5 of IBase, then these.
class IControlTexts : public fwObject {
 public:
  virtual fwResult GetRawText(int32_t index, const char** out) = 0;                // 6
  virtual fwResult GetText(int32_t index, const char16_t** out) = 0;               // 7
  virtual fwResult GetPair(int32_t index, uintptr_t* a, uintptr_t* b) = 0;         // 8
  virtual fwResult SetText(int32_t index, const char* text) = 0;                   // 9
  virtual fwResult SetWideText(int32_t index, const char16_t* text) = 0;           // 10
  virtual fwResult SetPair(int32_t index, uintptr_t a, uintptr_t b) = 0;           // 11
};

class mwControlTexts final : public fwRefCounted<IControlTexts> {
 public:
  mwControlTexts() = default;
  ~mwControlTexts() override = default;

  // An index outside 0-76 (0 for the pair) answers MW_E_INVALID_PARAMETER
  // and touches nothing; a null out answers MW_FAIL.
  // The 8-bit text last handed to SetText (not a copy), null after
  // SetWideText.
  fwResult GetRawText(int32_t index, const char** out) override;
  // The characters of the UTF-16 text (null when the entry is empty).
  fwResult GetText(int32_t index, const char16_t** out) override;
  fwResult GetPair(int32_t index, uintptr_t* a, uintptr_t* b) override;
  // Keeps the pointer and converts the UTF-8 text; MW_FAIL for a null or
  // empty text (the entry is left as it was).
  fwResult SetText(int32_t index, const char* text) override;
  // Copies the text (null empties the entry); the 8-bit pointer goes.
  fwResult SetWideText(int32_t index, const char16_t* text) override;
  fwResult SetPair(int32_t index, uintptr_t a, uintptr_t b) override;

 private:
  struct Entry {
    fwWString text;
    const char* raw = nullptr;
  };
  static bool InRange(int32_t index) { return index >= 0 && index < MW_CONTROL_TEXT_COUNT; }

  Entry m_entries[MW_CONTROL_TEXT_COUNT];
  uintptr_t m_pairA = 0;
  uintptr_t m_pairB = 0;
};
