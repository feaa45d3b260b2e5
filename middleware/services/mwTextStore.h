// Two UTF-16 texts that components share through the system interface
// (GetTextStore). The store gives them no meaning; kinds 1 and 2 name them.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwWString.h"

class mwTextStore : public fwRefObject {
 public:
  mwTextStore() = default;
  ~mwTextStore() override = default;

  // *flag = 1 when text 1 or 2 (by kind) is not empty, else 0 (also for other
  // kinds). MW_OK; MW_E_INVALID_PARAMETER without a flag.
  virtual fwResult HasText(uint32_t kind, uint8_t* flag);                   // 6
  // Empties both texts. MW_OK.
  virtual fwResult Clear();                                                 // 7
  // The text's units without a closing zero (other kinds: empty). A null
  // buffer asks for the byte count; a buffer of *size bytes that holds the
  // text receives it. *size := byte count and MW_OK, or *size := 0 and
  // MW_E_MISSING_BUFFER when it does not fit; MW_E_INVALID_PARAMETER without a size.
  virtual fwResult GetText(uint32_t kind, char16_t* buffer, uint32_t* size);  // 8
  // Text 1 or 2 becomes a copy of size / 2 units; other kinds change
  // nothing. MW_OK; MW_E_INVALID_PARAMETER without a text.
  virtual fwResult SetText(uint32_t kind, const char16_t* text, uint32_t size);  // 9

 private:
  fwWString* Text(uint32_t kind);
  fwWString m_text1;
  fwWString m_text2;
};
