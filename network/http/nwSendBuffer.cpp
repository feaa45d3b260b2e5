#include "network/http/nwSendBuffer.h"

#include "framework/fwMemory.h"
#include "network/http/nwNetworkSettings.h"

namespace {

constexpr uint32_t kDefaultSendPieceSize = 4096;

char* g_sendBuffer = nullptr;
uint32_t g_sendBufferSize = 0;  // the piece size the block was made for

constexpr uint32_t kReceivePieceSize = 32 * 1024;
char* g_receiveBuffer = nullptr;  // kReceivePieceSize + 1 bytes

}  // namespace

char* nw_GetSendBuffer(const nwNetworkSettings* settings, uint32_t* size) {
  uint32_t piece = kDefaultSendPieceSize;
  if (settings) {
    // A size below 1 cannot hold a piece: the default stands in.
    if (settings->sendPieceSize > 0) piece = uint32_t(settings->sendPieceSize);
  }
  if (!g_sendBuffer || piece > g_sendBufferSize) {
    // First use, or the setting grew: a block of the new size replaces the
    // old one. Without memory the old block (and its size) stays.
    auto* block = static_cast<char*>(fw_AllocZero(size_t(piece) + 1));
    if (block) {
      fw_Free(g_sendBuffer);
      g_sendBuffer = block;
      g_sendBufferSize = piece;
    }
  }
  uint32_t usable = g_sendBuffer ? (piece < g_sendBufferSize ? piece : g_sendBufferSize) : 0;
  if (size) *size = usable;
  return g_sendBuffer;
}

char* nw_GetReceiveBuffer(uint32_t* size) {
  if (!g_receiveBuffer) g_receiveBuffer = static_cast<char*>(fw_Alloc(size_t(kReceivePieceSize) + 1));
  if (size) *size = g_receiveBuffer ? kReceivePieceSize : 0;
  return g_receiveBuffer;
}

void nw_FreeSendBuffer() {
  fw_Free(g_sendBuffer);
  g_sendBuffer = nullptr;
  g_sendBufferSize = 0;
  fw_Free(g_receiveBuffer);
  g_receiveBuffer = nullptr;
}
