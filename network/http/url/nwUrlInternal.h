// Helpers shared by the URL's units (the readers, the parsed records and the
// URL objects). UI thread.
#pragma once

#include <cstring>

#include "framework/fwMemory.h"
#include "framework/fwText.h"
#include "network/http/url/nwUrl.h"

namespace nw_url {

inline void FreeText(char** field) {
  fw_Free(*field);
  *field = nullptr;
}

// Replaces the field by a copy of the text (null or empty: no text).
inline bool ReplaceText(char** field, const char* text) {
  char* copy = nullptr;
  if (text && *text) {
    copy = fw_StrDup(text);
    if (!copy) return false;
  }
  fw_Free(*field);
  *field = copy;
  return true;
}

inline bool IsEmpty(const char* s) { return !s || !*s; }

// Reads URL text into a record (marked invalid when it cannot be read).
void ReadUrl(nwUrlData* record, char* text);

// Finds "tel:" in a text, case-insensitively.
const char* FindTel(const char* text);

}  // namespace nw_url
