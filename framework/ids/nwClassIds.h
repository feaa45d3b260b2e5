// Class and interface ids of the network component (block 0x3000).
#pragma once

#include <cstdint>

#include "framework/ids/fwEventIds.h"

constexpr uint32_t NW_CLASS_BLOCK = 0x3000;

// Interfaces of the family.
constexpr uint32_t IID_NW_URL = 0x3001;
constexpr uint32_t IID_NW_REQUEST = 0x3002;
constexpr uint32_t IID_NW_PROXY_ENTRY = 0x3003;
constexpr uint32_t IID_NW_HEADER_LIST = 0x3004;

// Classes that the component's factory builds (0x300E and 0x300F are refused).
constexpr uint32_t CLSID_NW_SESSION = 0x3005;
constexpr uint32_t CLSID_NW_RTSP_CLIENT = 0x3006;
constexpr uint32_t CLSID_NW_URL = 0x3007;
constexpr uint32_t CLSID_NW_REQUEST = 0x3008;
constexpr uint32_t CLSID_NW_HEADER_LIST = 0x3009;
constexpr uint32_t CLSID_NW_PROXY_ENTRY = 0x300A;
constexpr uint32_t CLSID_NW_SYNTHETIC_RESPONSE = 0x300B;
constexpr uint32_t CLSID_NW_COOKIE_ITEM = 0x300C;
constexpr uint32_t CLSID_NW_COOKIE_LIST = 0x300D;
constexpr uint32_t CLSID_NW_CALLBACK_HOLDER = 0x3010;

// Events of the dispatcher's sink window (a window of class 4105 that the
// network uses only to reach the event loop). The queued-records event is
// EV_USER's number; it reaches only the sink window.
constexpr uint32_t NW_EV_DELIVER_QUEUED = EV_USER;
constexpr uint32_t NW_EV_SCHEDULER_KICK = 0x200385;
constexpr uint32_t NW_EV_LAYER_DISPATCH_KICK = 0x200386;
constexpr uint32_t NW_EV_PIPELINE_KICK = 0x200388;
constexpr uint32_t NW_EV_SESSION_RELEASE = 0x200389;
