/*
 * Keeps the record's text block owned by the record alone: text is duplicated on its way in and on
 * its way out, so no pointer is shared with a caller.
 */
#include "network/http/nwNetworkSettings.h"

#include <new>

#include "framework/fwText.h"
#include "framework/fwMemory.h"
#include "network/http/nwNetworkContext.h"

namespace {

// A copy of a block's text: null for null, "" stays ""; false when memory
// runs out.
bool CopyText(const char* text, char** out) {
  *out = fw_StrCopy(text);
  return !text || *out;
}

}  // namespace

void nwNetworkSettings::Destroy() {
  nwNetworkContext& context = nw_Context();
  delete context.settings;
  context.settings = nullptr;
}

nwNetworkSettings::~nwNetworkSettings() { fw_Free(connectionBlock.extendedMethods); }

fwResult nwNetworkSettings::SetConnectionBlock(const nwConnectionBlock* block) {
  if (!block) return NW_OK;
  char* text = nullptr;
  if (!CopyText(block->extendedMethods, &text)) return NW_FAIL;
  // The old text goes only after the copy succeeded, so a failure above leaves the record whole.
  // The assignment below brings in the caller's pointer, which the private copy then replaces.
  fw_Free(connectionBlock.extendedMethods);
  connectionBlock = *block;
  connectionBlock.extendedMethods = text;
  return NW_OK;
}

fwResult nwNetworkSettings::GetConnectionBlock(nwConnectionBlock* out) const {
  if (!out) return NW_OK;
  *out = connectionBlock;
  // Until this call, out holds the record's own text pointer.
  return CopyText(connectionBlock.extendedMethods, &out->extendedMethods) ? NW_OK : NW_FAIL;
}

int32_t nw_GetMaxOpenSockets(const nwNetworkSettings* settings) {
  return settings ? settings->maxOpenSockets : nwNetworkSettings::kDefaultMaxOpenSockets;
}
