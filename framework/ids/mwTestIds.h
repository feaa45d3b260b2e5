// The numbers the system interface's test slots (101-107) carry to the test
// agent (testagent/taAgent.h): command numbers, and the events that other
// components post with them (slot 102).
#pragma once

#include <cstdint>

// Command numbers: the handler's index in the agent.
enum : int32_t {
  MW_TEST_RESET = -1,  // every handler forgets what it has registered
  MW_TEST_ACCTIME = 0,
  MW_TEST_DELCACHE = 1,
  MW_TEST_WAPCON = 2,
  MW_TEST_UOPEN = 3,
  MW_TEST_NEWPAGE = 4,
  MW_TEST_INPUT = 5,
  MW_TEST_SELECT = 6,
  MW_TEST_GETURL = 7,
};
constexpr int MW_TEST_COMMAND_COUNT = 8;

// Load events of UOPEN (the engine posts the code as the first word): codes
// 1-38 are load failures, these three frame the page report, any other
// code comes with the URL of what was loaded.
constexpr int32_t MW_TEST_LOAD_DONE = 0;        // with the URL or stored path
constexpr int32_t MW_TEST_LOAD_REPORTED = -2;   // no page report for this load
constexpr int32_t MW_TEST_LOAD_NEW_PAGE = -3;   // a new page: the next stored page is reported
constexpr int32_t MW_TEST_LOAD_FIRST_FAILURE = 1;
constexpr int32_t MW_TEST_LOAD_UNKNOWN_ERROR = 7;
constexpr int32_t MW_TEST_LOAD_LAST_FAILURE = 38;

// ACCTIME events: a phase bit (the highest one set counts) and a step bit
// (likewise), or a phase bit with a note bit. The network posts the lookup
// (MW_ACCTIME_LOOKUP | MW_ACCTIME_START = 0x8001, then | MW_ACCTIME_FINISH),
// connection and link events; the engine the others.
constexpr uint32_t MW_ACCTIME_ACCESS = 0x1000;     // the whole access (TAT)
constexpr uint32_t MW_ACCTIME_LINK = 0x4000;       // the transaction dispatch
constexpr uint32_t MW_ACCTIME_LOOKUP = 0x8000;     // host-name lookup (DNSQT)
constexpr uint32_t MW_ACCTIME_CONNECT = 0x10000;   // a connection (SCT), keyed by the word
constexpr uint32_t MW_ACCTIME_DOWNLOAD = 0x20000;  // the page download (PDT)
constexpr uint32_t MW_ACCTIME_DOWNLOAD2 = 0x40000; // the second download measure (PDT2)
constexpr uint32_t MW_ACCTIME_DISPLAY = 0x80000;   // the display (DIST)
constexpr uint32_t MW_ACCTIME_START = 0x1;         // step 0
constexpr uint32_t MW_ACCTIME_FINISH = 0x10;       // step 1
constexpr uint32_t MW_ACCTIME_PART_START = 0x100;  // step 2: a display segment or the second download starts
constexpr uint32_t MW_ACCTIME_PART_FINISH = 0x200; // step 3: it finishes
// Notes on the newest connection, in no line: its number, or its text.
constexpr uint32_t MW_ACCTIME_NOTE_NUMBER = 0x100000;
constexpr uint32_t MW_ACCTIME_NOTE_TEXT = 0x200000;
