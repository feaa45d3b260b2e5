// Port entry points without effect on this platform (see fwPortHooks.h).
#include "framework/port/fwPortHooks.h"

fwResult fw_EditSetInputMode(uintptr_t, uintptr_t) { return FW_PORT_OK; }
// Neither argument is written through, so an OK here brings no mode back to the caller.
fwResult fw_EditGetInputMode(uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditHookSetPair(uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditSetKeyTable(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditGetKeyTable(uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditHookBeforeQuery(uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditHookOnLeaveKey(uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditResetKeyState(uintptr_t, uintptr_t) { return FW_PORT_OK; }
// Unlike the hooks above, this one fails, and so does the reset hook below. Answering OK here
// would tell the engine that the native edit had taken over the key handling.
fwResult fw_EditHookQueryKeyMode(uintptr_t) { return FW_PORT_FAIL; }
fwResult fw_EditHookOnReset(uintptr_t, uintptr_t) { return FW_PORT_FAIL; }
// The edit handle is only tested for being non-zero and never dereferenced, so a stale handle also
// gets OK.
fwResult fw_EditHookAfterNotify(uintptr_t edit, uintptr_t, uintptr_t, uintptr_t) {
  return edit ? FW_PORT_OK : FW_PORT_FAIL;
}
fwResult fw_EditHookAfterKey(uintptr_t edit, uintptr_t, uintptr_t, uintptr_t) {
  return edit ? FW_PORT_OK : FW_PORT_FAIL;
}
fwResult fw_EditApplyMode(uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_FAIL; }
fwResult fw_EditHandleKey(uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_OK; }
fwResult fw_EditKeyDone(uintptr_t, uintptr_t, uintptr_t, uintptr_t) { return FW_PORT_OK; }

void fw_TestSendLine(const char*) {}
void fw_TestOpenTransport(uintptr_t) {}
int fw_TestIsConnected() { return 0; }
int fw_TestGetLinkState() { return 0; }

// The handle behind the pointer is left unwritten, so after the failure the caller still has
// whatever it held before.
fwResult fw_SoundCreate(fwSoundHandle*, uintptr_t) { return FW_PORT_FAIL; }
fwResult fw_SoundDestroy(fwSoundHandle) { return FW_PORT_FAIL; }
fwResult fw_SoundLoad(fwSoundHandle, const uint8_t*, int32_t) { return FW_PORT_FAIL; }
fwResult fw_SoundPlay(fwSoundHandle, uint32_t) { return FW_PORT_FAIL; }
fwResult fw_SoundStop(fwSoundHandle) { return FW_PORT_FAIL; }
// The output word stays untouched too; only the result may be looked at.
fwResult fw_SoundQuery(fwSoundHandle, uint32_t*) { return FW_PORT_FAIL; }
fwResult fw_SoundResume(fwSoundHandle) { return FW_PORT_FAIL; }
fwResult fw_SoundPause(fwSoundHandle) { return FW_PORT_FAIL; }
fwResult fw_SoundSignal(uintptr_t, uintptr_t) { return FW_PORT_FAIL; }
// Neither the function nor its context is kept, so no notification ever comes from here.
fwResult fw_SoundSetNotify(fwSoundNotify, void*) { return FW_PORT_FAIL; }
