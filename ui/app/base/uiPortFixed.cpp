// The application port's device questions that this device answers the same
// way every time. No state; callable from any thread.
#include "framework/ids/fwResultCodes.h"
#include "ui/app/base/uiPort.h"

const char* ui_PortGetNetworkType() { return "cdma"; }

const char* ui_PortGetTempFilePath() { return "tmp/a.tmp"; }

uint32_t ui_PortGetConnectTimeout() { return 120; }

// 204800 is 200 * 1024.
uint32_t ui_PortGetMaxDownloadSize() { return 204800; }

uint32_t ui_PortGetMaxUploadSize() { return 204800; }

uint32_t ui_PortGetMaxPageSize() { return 1000000; }

int32_t ui_PortGetSignalStrength() { return -1; }

uint32_t ui_PortGetCallState() { return 0; }

bool ui_PortIsRoaming() { return false; }

bool ui_PortIsNetworkAvailable() { return true; }

// The value, 2 * 1024 * 1024, is written when a pointer is given; the result is the same with or
// without one.
fwResult ui_PortGetMemoryReserve(uint32_t* bytes) {
  if (bytes) *bytes = 0x200000;
  return FW_PORT_FAIL;
}

fwResult ui_PortOnNetworkIdle() { return FW_PORT_OK; }

fwResult ui_PortOnWindowShown(void* window) { return window ? FW_PORT_OK : FW_E_INVALID_HANDLE; }

fwResult ui_PortOnStatusText(const char* text) { return text ? FW_PORT_OK : MW_E_INVALID_PARAMETER; }

// Zero and positive statuses count as success.
fwResult ui_PortResultOfStatus(int32_t status) { return status < 0 ? FW_FAIL : FW_OK; }

// feof answers true after a read has met the end, so a newly opened empty file is not yet at its
// end here. A null stream gives false.
bool ui_PortIsEndOfStream(FILE* stream) { return stream && feof(stream) != 0; }
