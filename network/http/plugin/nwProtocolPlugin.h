// The protocol plug-in contract: the tables through which a protocol
// plug-in (an object created by its "NET:Protocol:" registry name, such as
// the secure transport "NET:Protocol:https:") and the network call each
// other. The plug-in hands the network its entry functions
// (spFunctionTable); the network hands the plug-in two callback tables, one
// leading to the layer above the plug-in (nwTransportCallbacks) and one to
// the layer below it (nwNotifyCallbacks). All three share one layout: a
// version word 2, a mode word, a type word and two groups of functions,
// each group followed by the context word passed back as the first
// argument of every function of the group. Plug-in layers (type bits below
// 0x100000) use the layer variant of the groups, plug-in sessions (bits
// above) the session variant. The plug-in object's operations are
// INetProtocolPlugin (network/http/plugin/nwProtocolFactory.h). Everything runs on
// the UI thread.
#pragma once

#include <cstdint>

#include "framework/fwResult.h"
#include "network/http/plugin/nwProtocolFactory.h"

// Every function of the tables: the group's context word, then up to four
// further words (pointers and values, as the operation takes them).
typedef fwResult (*nwPluginFn)(uintptr_t context, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d);

constexpr uint32_t NW_PLUGIN_TABLE_VERSION = 2;

// Functions per group: the layer variant has twelve in each group; the
// session variant thirteen in group 1 (the transaction operations 2 to 14)
// and five in group 2 (the session operations Restart, Start, Abort,
// SetCredentials, SetTransaction).
constexpr int NW_PLUGIN_LAYER_GROUP = 12;
constexpr int NW_PLUGIN_SESSION_GROUP1 = 13;
constexpr int NW_PLUGIN_SESSION_GROUP2 = 5;

// Group 1 (layer variant), entry k: event k+1 of the layer events, in this
// order.
enum nwPluginEvent : int {
  NW_PLUGIN_EV_CONNECTED = 0,
  NW_PLUGIN_EV_WRITABLE = 1,
  NW_PLUGIN_EV_DATA = 2,  // (bytes, length)
  NW_PLUGIN_EV_READABLE = 3,
  NW_PLUGIN_EV_ERROR = 4,  // (code)
  NW_PLUGIN_EV_TIMEOUT = 5,
  NW_PLUGIN_EV_DATA_CONNECTION = 6,  // (argument, reconnects left)
  NW_PLUGIN_EV_ABORTED = 7,
  NW_PLUGIN_EV_CLOSED = 8,
  NW_PLUGIN_EV_SERVICE = 9,
  NW_PLUGIN_EV_CLOSE_COMPLETED = 10,  // ends the adapter that receives it
  NW_PLUGIN_EV_LAST = 11,  // not raised by the network's layers
};

// Group 2 (layer variant), entry k: layer operation 7+k, in this order
// (the layer operation's number in the comment).
enum nwPluginOperation : int {
  NW_PLUGIN_OP_OPEN = 0,          // 7: (address record*, flags)
  NW_PLUGIN_OP_SEND = 1,          // 8: (bytes, length, int32_t* sent)
  NW_PLUGIN_OP_SEND_TO = 2,       // 9: (a, b)
  NW_PLUGIN_OP_RECEIVE = 3,       // 10: (buffer, capacity, int32_t* received)
  NW_PLUGIN_OP_RECEIVE_FROM = 4,  // 11: (a, b)
  NW_PLUGIN_OP_IS_OPEN = 5,       // 12
  NW_PLUGIN_OP_CONNECT = 6,       // 13: (flag)
  NW_PLUGIN_OP_ABORT = 7,         // 14
  NW_PLUGIN_OP_RESET = 8,         // 15
  NW_PLUGIN_OP_IS_CONNECTED = 9,  // 16
  NW_PLUGIN_OP_UNMARK = 10,       // 17: (flags)
  NW_PLUGIN_OP_MARK = 11,         // 18: (flags)
};

// Session variant, group 2, entry k.
enum nwPluginSessionOperation : int {
  NW_PLUGIN_SOP_RESTART = 0,          // (a, b, session)
  NW_PLUGIN_SOP_START = 1,            // (url, transport functions, b)
  NW_PLUGIN_SOP_ABORT = 2,            // (a, b, session)
  NW_PLUGIN_SOP_SET_CREDENTIALS = 3,  // (user, password, session)
  NW_PLUGIN_SOP_SET_TRANSACTION = 4,  // (transport functions, session, b)
};
// Session variant, group 1, entry k: transaction operation k+2 (the
// operation's number in the comment).
enum nwPluginTransactionOperation : int {
  NW_PLUGIN_TOP_SET_SESSION = 0,             // 2: (session, word)
  NW_PLUGIN_TOP_GET_CONTENT_TYPE = 1,        // 3: (buffer, capacity)
  NW_PLUGIN_TOP_GET_POST_DATA = 2,           // 4: (buffer, int32_t* length)
  NW_PLUGIN_TOP_GET_URL_TEXT = 3,            // 5: (buffer, capacity)
  NW_PLUGIN_TOP_DELIVER_DATA = 4,            // 6: (length, bytes)
  NW_PLUGIN_TOP_DROPPED = 5,                 // 7
  NW_PLUGIN_TOP_SET_SESSION_WORD = 6,        // 8: (word, value)
  NW_PLUGIN_TOP_GET_CACHE_INFO = 7,          // 9: (uint32_t*, uint32_t*, buffer, capacity)
  NW_PLUGIN_TOP_REPORT_CONNECTION_WORD = 8,  // 10
  NW_PLUGIN_TOP_NOTIFY = 9,                  // 11: (code, a, b, c)
  NW_PLUGIN_TOP_COMPLETE = 10,               // 12: ends the adapter
  NW_PLUGIN_TOP_GET_BODY_FILE_NAME = 11,     // 13: (buffer, int32_t* length)
  NW_PLUGIN_TOP_GET_PART_CHAIN = 12,         // 14
};

// The common layout of the three tables, field by field.
struct nwPluginTable {
  uint32_t version;   // 2
  // spFunctionTable: the word the plug-in was given with SetMode (an
  // address); callback tables: 0.
  uintptr_t mode;
  uint32_t reserved;  // 0
  // spFunctionTable: the plug-in's type value (the secure transport: 4096);
  // callback tables: 0.
  uint32_t type;
  union {
    struct {
      nwPluginFn group1[NW_PLUGIN_LAYER_GROUP];
      uintptr_t context1;
      uint32_t reserved;
      nwPluginFn group2[NW_PLUGIN_LAYER_GROUP];
      uintptr_t context2;
    } layer;
    struct {
      nwPluginFn group1[NW_PLUGIN_SESSION_GROUP1];
      uintptr_t context1;
      nwPluginFn group2[NW_PLUGIN_SESSION_GROUP2];
      uintptr_t context2;
      uint32_t reserved;
    } session;
  };
};

// Filled by the plug-in (GetFunctionTable): group 1 handles what comes
// from the layer below, group 2 what comes from the layer above.
typedef nwPluginTable spFunctionTable;
// Filled by the network (SetTransportTable): group 1 only, leading to the
// layer above the plug-in.
typedef nwPluginTable nwTransportCallbacks;
// Filled by the network (SetNotifyTable): group 2 only, leading to the
// layer below the plug-in.
typedef nwPluginTable nwNotifyCallbacks;

// The network's callbacks answer this for a null context.
constexpr fwResult NW_PLUGIN_NO_CONTEXT = NW_FAIL;
// Codes of a layer's error event (the upper table's error entry): the
// connection failed (retried by the exchange like a broken connection), or
// the user refused the secure connection's certificate (the exchange ends
// with "the secure-connection question failed" and is not retried: a
// retry would only ask again).
constexpr uint32_t NW_PLUGIN_ERROR_FAILED = 1;
constexpr uint32_t NW_PLUGIN_ERROR_REFUSED = 24;
