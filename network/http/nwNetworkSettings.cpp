#include "network/http/nwNetworkSettings.h"

#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"

namespace {

nwNetworkSettings* g_settings = nullptr;

// A copy of a block's text: null for null, "" stays ""; false when memory
// runs out.
bool CopyText(const char* text, char** out) {
  *out = fw_StrCopy(text);
  return !text || *out;
}

}  // namespace

nwNetworkSettings* nwNetworkSettings::GetInstance() {
  if (!g_settings) g_settings = new (std::nothrow) nwNetworkSettings();
  return g_settings;
}

nwNetworkSettings* nwNetworkSettings::PeekInstance() { return g_settings; }

void nwNetworkSettings::Destroy() {
  delete g_settings;
  g_settings = nullptr;
}

nwNetworkSettings::~nwNetworkSettings() { fw_Free(connectionBlock.extendedMethods); }

fwResult nwNetworkSettings::SetConnectionBlock(const nwConnectionBlock* block) {
  if (!block) return NW_OK;
  char* text = nullptr;
  if (!CopyText(block->extendedMethods, &text)) return NW_FAIL;
  fw_Free(connectionBlock.extendedMethods);
  connectionBlock = *block;
  connectionBlock.extendedMethods = text;
  return NW_OK;
}

fwResult nwNetworkSettings::GetConnectionBlock(nwConnectionBlock* out) const {
  if (!out) return NW_OK;
  *out = connectionBlock;
  return CopyText(connectionBlock.extendedMethods, &out->extendedMethods) ? NW_OK : NW_FAIL;
}

int32_t nw_GetMaxOpenSockets() {
  nwNetworkSettings* settings = nwNetworkSettings::GetInstance();
  return settings ? settings->maxOpenSockets : nwNetworkSettings::kDefaultMaxOpenSockets;
}
