// Result codes, each defined once. Components add theirs in their own
// section, with the name the error table gives them where it has one.
#pragma once

#include <cstdint>

// The two bits every code carries one of (masks, not codes: fw_Succeeded
// and fw_Failed test them).
constexpr uint32_t FW_SUCCESS_BIT = 0x40000000u;
constexpr uint32_t FW_FAILURE_BIT = 0x80000000u;

// Plain and framework/port codes.
constexpr uint32_t FW_OK = 0x40000000u;
constexpr uint32_t FW_FAIL = 0x80000000u;
constexpr uint32_t FW_PORT_OK = 0x40300000u;
constexpr uint32_t FW_PORT_FAIL = 0x80300000u;
constexpr uint32_t FW_PORT_UNAVAILABLE = 0xC0300000u;
constexpr uint32_t FW_E_WOULD_BLOCK = 0x80360400u;
constexpr uint32_t FW_E_INVALID_HANDLE = 0x80320100u;  // "eSEN_INVALID_HANDLE": no handle
constexpr uint32_t FW_E_MISSING_BUFFER = 0x80320102u;  // no buffer, or one too small
constexpr uint32_t FW_E_EVT_PROCESS_DEF_HANDLER = 0x80360100u;
constexpr uint32_t FW_E_EVT_PASS_DEF_HANDLER = 0x80360101u;
constexpr uint32_t FW_E_EVT_UNKNOWN_EVENT = 0x80360102u;
constexpr uint32_t FW_E_NOT_IMPLEMENTED = 0x80120403u;

// Component manager and registry.
constexpr uint32_t FW_CM_OK = 0x40700000u;
constexpr uint32_t FW_CM_FAIL = 0x80700000u;
constexpr uint32_t FW_CM_E_INVALID_HANDLE = 0x80720100u;
constexpr uint32_t FW_CM_E_CANNOT_CREATE_INSTANCE = 0x80720400u;
constexpr uint32_t FW_CM_E_INSUFFICIENT_MEMORY = 0x80720700u;
constexpr uint32_t FW_CM_E_NOT_REGISTERED = 0x807e0100u;
constexpr uint32_t FW_CM_E_CANNOT_LOAD_LIBRARY = 0x807e0102u;
constexpr uint32_t FW_CM_E_CANNOT_FIND_EXPORT = 0x807e0103u;
constexpr uint32_t FW_CM_E_REGISTRY_ENTRY = 0x807e0105u;
constexpr uint32_t FW_CM_E_REGISTRY_UNUSABLE = 0x807e0106u;

// Middleware.
constexpr uint32_t MW_OK = 0x40360100u;
constexpr uint32_t MW_FAIL = 0x80300000u;
constexpr uint32_t MW_E_INVALID_PARAMETER = 0x80320101u;
constexpr uint32_t MW_E_MISSING_OBJECT = FW_E_INVALID_HANDLE;
constexpr uint32_t MW_E_NO_CLASS = 0x80320400u;
constexpr uint32_t MW_E_NO_SHELL = 0x80360700u;
constexpr uint32_t MW_E_WOULD_BLOCK = FW_E_WOULD_BLOCK;  // the answer comes later
constexpr uint32_t MW_E_NOT_OPEN_SOCKET = 0x80360403u;   // the object holds no platform socket
constexpr uint32_t MW_E_INVALID_TARGET = 0x80360103u;
constexpr uint32_t MW_E_NOT_IMPLEMENTED = 0x80320403u;  // "eSEN_CANNOT_FOUND_IMPLEMENTATION"
constexpr uint32_t MW_E_NOT_FOUND = MW_E_NOT_IMPLEMENTED;
constexpr uint32_t MW_E_MISSING_BUFFER = FW_E_MISSING_BUFFER;
// An event handled, with the success bit: the route stops.
constexpr uint32_t MW_HANDLED = 0x40360101u;
// A key handler's answers: the key counts as not used (0x60107 in the low
// 20 bits), with success or failure.
constexpr uint32_t MW_KEY_DONE = 0x40360107u;
constexpr uint32_t MW_E_KEY_NOT_USED = 0x80360107u;
// A control's paint found no canvas.
constexpr uint32_t MW_E_NO_CANVAS = 0x80360a00u;
// A message box was given no texts.
constexpr uint32_t MSGBOX_E_NO_TEXTS = 0x80361c00u;

// Language plug-in component.
constexpr uint32_t LP_OK = 0x40300000u;
constexpr uint32_t LP_E_NO_CLASS = 0x80600000u;
constexpr uint32_t LP_E_PLACEHOLDER = 0x80100000u;

// Network component.
constexpr uint32_t NW_OK = 0x40400000u;
constexpr uint32_t NW_FAIL = 0x80400000u;
constexpr uint32_t NW_E_MISSING_ARGUMENT = 0x80420100u;
constexpr uint32_t NW_E_BUFFER_TOO_SMALL = 0x80420102u;
constexpr uint32_t NW_E_UNCHANGED = 0x80460407u;     // normalising a URL changed nothing
constexpr uint32_t NW_E_STOP_PENDING = 0x80060400u;  // the network stop completes later
// IUrl::Compare: the first field in which two URLs differ.
constexpr uint32_t NW_URL_DIFFERS_RELATIVE = 0x8008000Du;
constexpr uint32_t NW_URL_DIFFERS_SCHEME = 0x8008000Eu;
constexpr uint32_t NW_URL_DIFFERS_SCHEME_TEXT = 0x8008000Fu;
constexpr uint32_t NW_URL_DIFFERS_PORT = 0x80080010u;
constexpr uint32_t NW_URL_DIFFERS_HOST = 0x80080011u;
constexpr uint32_t NW_URL_DIFFERS_PATH = 0x80080012u;
constexpr uint32_t NW_URL_DIFFERS_FRAGMENT = 0x80080013u;
constexpr uint32_t NW_URL_DIFFERS_QUERY = 0x80080014u;
constexpr uint32_t NW_URL_DIFFERS_TAG = 0x80080015u;
constexpr uint32_t NW_E_NO_MEMORY = 0x80460d01u;      // a copy could not be allocated
constexpr uint32_t NW_E_DATA_CONNECTION_PENDING = 0x80460400u;  // a connection waits for the data connection
constexpr uint32_t NW_E_SEND_PENDING = NW_E_DATA_CONNECTION_PENDING;  // more to send, or the layer would block
constexpr uint32_t NW_E_NO_DATA = 0x80460409u;  // no data where data was expected
// A receive or a connection that has nothing yet: the answer comes later.
constexpr uint32_t NW_E_NOT_YET = NW_E_STOP_PENDING;
// A layer that would block on a receive.
constexpr uint32_t NW_E_WOULD_BLOCK = NW_E_DATA_CONNECTION_PENDING;
// Data nothing was asked for: dropped.
constexpr uint32_t NW_E_DROPPED = 0x80060401u;
// The network's timer callbacks' answer.
constexpr uint32_t NW_TIMER_HANDLED = 0x40100000u;
// The answer of a reserved slot that does nothing.
constexpr uint32_t NW_E_RESERVED = 0x80500000u;
// Request comparison: the first field in which two requests differ.
constexpr uint32_t NW_REQUEST_DIFFERS_URL = 0x80080001u;
constexpr uint32_t NW_REQUEST_DIFFERS_REFERER = 0x80080002u;
constexpr uint32_t NW_REQUEST_DIFFERS_KIND = 0x80080003u;
constexpr uint32_t NW_REQUEST_DIFFERS_POST_DATA = 0x80080004u;
constexpr uint32_t NW_REQUEST_DIFFERS_POST_LENGTH = 0x80080005u;
constexpr uint32_t NW_REQUEST_DIFFERS_CONTENT_TYPE = 0x80080006u;
constexpr uint32_t NW_REQUEST_DIFFERS_AUX_TEXT = 0x80080007u;
constexpr uint32_t NW_REQUEST_DIFFERS_HEADERS = 0x80080008u;
constexpr uint32_t NW_REQUEST_DIFFERS_GROUP_ID = 0x80080009u;
constexpr uint32_t NW_REQUEST_DIFFERS_PARTS = 0x8008000au;
constexpr uint32_t NW_REQUEST_DIFFERS_PROTOCOL_TEXT = 0x8008000bu;
constexpr uint32_t NW_REQUEST_DIFFERS_PROTOCOL_TYPE = 0x8008000cu;

// The core engine's own results, and the controller's answer the core acts
// on when a content routine took the content away.
constexpr uint32_t CORE_E_BUFFER_TOO_SMALL = 0x80000011u;
constexpr uint32_t CORE_E_NOT_FOUND = 0x80000012u;
constexpr uint32_t CORE_E_REFUSED = 0x80000013u;
constexpr uint32_t CORE_ANSWER_CONTENT_TAKEN = 0x80280017u;

// Storage and the large-file store.
constexpr uint32_t ST_OK = 0x40500000u;
constexpr uint32_t ST_FAIL = 0x80500000u;
constexpr uint32_t HS_OK = 0x40600000u;
constexpr uint32_t HS_FAIL = 0x80600000u;

// Window system answers (middleware windows).
// The default key handler did not use the key; the event manager then lets
// the key-up through to any window.
constexpr uint32_t MW_KEY_NOT_USED = 0x00060107u;
// A filter hook's answers whose low 20 bits ask for a broadcast: to the
// broadcast windows only, or to them and then to the target.
constexpr uint32_t MW_BROADCAST_ONLY = 0x40360105u;
constexpr uint32_t MW_BROADCAST_AND_DELIVER = 0x40360106u;
// An off-screen buffer handed out with a reference, or none.
constexpr uint32_t MW_BUFFER_OK = 0x40000000u;
constexpr uint32_t MW_BUFFER_NONE = 0x80000000u;
// A paint handler's answer whose low 20 bits keep the window's canvas: it
// goes on painting and the next BeginPaint ends that paint.
constexpr uint32_t MW_KEEP_PAINTING = 0x40360104u;

// The file helper of the user interface could not make the file service.
constexpr uint32_t UI_E_NO_FILE_SERVICE = 0x80120400u;

// Graphics service, platform bitmaps and graphics contexts (the row writers
// and scaling use FW_OK / FW_FAIL).
constexpr uint32_t GX_OK = FW_PORT_OK;
constexpr uint32_t GX_FAIL = FW_PORT_FAIL;
// The graphics service's shared objects answer AddRef and Release with it.
constexpr uint32_t GX_SHARED_OK = 0x40100000u;

// The image object (class 4110): its data source cannot be read
// ("eSEN_PAL_IMAGE_INVALID_PATH"), no usable image data or a failed decode
// ("eSEN_PAL_IMAGE_DECODE_FAIL"), nothing decoded yet.
constexpr uint32_t GX_E_IMAGE_INVALID_PATH = 0x80361300u;
constexpr uint32_t GX_E_IMAGE_DECODE_FAIL = 0x80361301u;
constexpr uint32_t GX_E_IMAGE_NOT_DECODED = 0x80361302u;

// A font object could not resolve its descriptor to a font entry (no
// typeface, or no memory for the entry).
constexpr uint32_t GX_E_FONT_NOT_CREATED = 0x80361c00u;

// The drawing canvas: GetPixel without a rectangle or a buffer.
constexpr uint32_t MW_E_NO_PIXEL_BUFFER = 0x80360d00u;
