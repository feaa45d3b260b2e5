// Port entry points that have no effect on this platform. Their callers call
// them at fixed moments; a port for another platform fills them in. The
// answers are what the callers rely on here.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"

// Further hooks of the native text edit (the text input calls them).
fwResult fw_EditSetInputMode(uintptr_t a, uintptr_t b);                            // FW_PORT_OK
fwResult fw_EditGetInputMode(uintptr_t a, uintptr_t b);                            // FW_PORT_OK
fwResult fw_EditHookSetPair(uintptr_t a, uintptr_t b, uintptr_t c);                // FW_PORT_OK
fwResult fw_EditSetKeyTable(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);   // FW_PORT_OK
fwResult fw_EditGetKeyTable(uintptr_t a, uintptr_t b);                             // FW_PORT_OK
fwResult fw_EditHookBeforeQuery(uintptr_t a, uintptr_t b);                         // FW_PORT_OK
fwResult fw_EditHookOnLeaveKey(uintptr_t a, uintptr_t b, uintptr_t c);             // FW_PORT_OK
fwResult fw_EditResetKeyState(uintptr_t a, uintptr_t b);                           // FW_PORT_OK
// FW_PORT_FAIL: the engine handles digits, navigation and clear keys itself.
fwResult fw_EditHookQueryKeyMode(uintptr_t a);
fwResult fw_EditHookOnReset(uintptr_t a, uintptr_t b);                             // FW_PORT_FAIL
// FW_PORT_OK when the first argument (the native edit) is set, else FW_PORT_FAIL.
fwResult fw_EditHookAfterNotify(uintptr_t edit, uintptr_t b, uintptr_t c, uintptr_t d);
fwResult fw_EditHookAfterKey(uintptr_t edit, uintptr_t b, uintptr_t c, uintptr_t d);
fwResult fw_EditApplyMode(uintptr_t a, uintptr_t b, uintptr_t c);                  // FW_PORT_FAIL
fwResult fw_EditHandleKey(uintptr_t a, uintptr_t b, uintptr_t c);                  // FW_PORT_OK
fwResult fw_EditKeyDone(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);       // FW_PORT_OK

// The automation-test transport: there is none on this platform.
void fw_TestSendLine(const char* line);
void fw_TestOpenTransport(uintptr_t a);
int fw_TestIsConnected();    // 0: not connected
int fw_TestGetLinkState();   // 0

// The sound back-end of the middleware's sound player: this platform has no
// player, so every entry answers FW_PORT_FAIL and does nothing.
// A player of the back-end; 0 means "no player".
typedef uintptr_t fwSoundHandle;
// notify(event, context, word): the context given to fw_SoundSetNotify.
typedef fwResult (*fwSoundNotify)(uint32_t event, void* context, uintptr_t word);
fwResult fw_SoundCreate(fwSoundHandle* player, uintptr_t word);
fwResult fw_SoundDestroy(fwSoundHandle player);
fwResult fw_SoundLoad(fwSoundHandle player, const uint8_t* bytes, int32_t count);
fwResult fw_SoundPlay(fwSoundHandle player, uint32_t loops);
fwResult fw_SoundStop(fwSoundHandle player);
fwResult fw_SoundQuery(fwSoundHandle player, uint32_t* out);
fwResult fw_SoundResume(fwSoundHandle player);
fwResult fw_SoundPause(fwSoundHandle player);
fwResult fw_SoundSignal(uintptr_t a, uintptr_t b);
fwResult fw_SoundSetNotify(fwSoundNotify notify, void* context);
