// Helpers shared by the response parser's units (the grammar tables, the
// driver and the actions). Any thread; the grammar tables are built once at
// the component's start and only read afterwards.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwWrappers.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/text/nwSettingsSections.h"
#include "network/http/wire/nwResponseParser.h"

namespace nw_response {

using P = nwProduction;
using T = nwToken;
using A = nwAction;

// The response list's entry table (see nw_BuildGrammarEntryTable): a token
// with 0 here begins no production, and is passed over without a grammar
// step while none is active.
extern uint8_t g_responseEntries[NW_GRAMMAR_ENTRY_TABLE_SIZE];

inline int32_t Decimal(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || *text == '\t') ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  uint32_t v = 0;
  for (; *text >= '0' && *text <= '9'; ++text) v = v * 10 + uint32_t(*text - '0');
  return negative ? -int32_t(v) : int32_t(v);
}

inline uint32_t Now() {
  uint32_t now = 0;
  fw_GetCurrentTime(&now);
  return now;
}

inline void LowerInPlace(char* text) {
  for (; text && *text; ++text)
    if (*text >= 'A' && *text <= 'Z') *text = char(*text + ('a' - 'A'));
}

// "HTTP_SETTING" values; `fallback` when the store or the key cannot be read.
template <typename T>
T ReadHttpSetting(const char* key, uint32_t type, T fallback) {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_SETTINGS_STORE) || !holder) return fallback;
  ISettingsStore* store = holder.As<ISettingsStore>();
  if (!store) return fallback;
  mwSettingsEntry* entry = nullptr;
  if (!fw_Succeeded(store->Find(NW_SETTINGS_HTTP_SETTING, key, &entry)) || !entry) return fallback;
  T value = fallback;
  uint32_t size = sizeof(T);
  if (!fw_Succeeded(store->Read(entry, type, &value, &size))) return fallback;
  return value;
}

inline void DestroyCookie(nwCookieFields* record) { delete record; }

}  // namespace nw_response
