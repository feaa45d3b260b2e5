// ACCTIME: timing of the phases of a page access (whole access, host-name
// lookup, connections, downloads and display), one line per finished phase.
#include <cstdio>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwTypes.h"
#include "framework/ids/mwTestIds.h"
#include "framework/engine/nwICache.h"
#include "testagent/taAgent.h"
#include "testagent/taCommand.h"

namespace {

// Turns page-load events into timing lines. OnEvent drops everything while m_flag is off, splits
// the event word into a phase and a step, and hands both to Step. Step stamps starts and finishes
// and, when a phase ends, calls its report method, which formats the span in m_line through
// ReportSpan and sends it. Connections sit in a list of records keyed by the event's word, because
// several can be open together; the other timed phases have one span each. The finish of the whole
// access is reported first and then wipes the spans and the list.
enum Phase { kAccess = 0, kLink = 2, kLookup = 3, kConnect = 4, kDownload = 5, kDownload2 = 6, kDisplay = 7 };

// The phase of the highest phase bit set, -1 without one.
int PhaseOf(uint32_t event) {
  // The order of the tests decides when several bits are set: an event with both the connect and
  // the access bit counts as kConnect.
  if (event & MW_ACCTIME_DISPLAY) return kDisplay;
  if (event & MW_ACCTIME_DOWNLOAD2) return kDownload2;
  if (event & MW_ACCTIME_DOWNLOAD) return kDownload;
  if (event & MW_ACCTIME_CONNECT) return kConnect;
  if (event & MW_ACCTIME_LOOKUP) return kLookup;
  if (event & MW_ACCTIME_LINK) return kLink;
  if (event & MW_ACCTIME_ACCESS) return kAccess;
  return -1;
}

// The step (0-3) of the highest step bit set, -1 without one.
int StepOf(uint32_t event) {
  // Steps 2 and 3 matter only to kDownload2 and kDisplay. Access, lookup, connect and download
  // treat each step other than 0 as a finish.
  if (event & MW_ACCTIME_PART_FINISH) return 3;
  if (event & MW_ACCTIME_PART_START) return 2;
  if (event & MW_ACCTIME_FINISH) return 1;
  if (event & MW_ACCTIME_START) return 0;
  return -1;
}

}  // namespace

mwTestAccTime::~mwTestAccTime() { mw_TestFreeAll(m_connections); }

void mwTestAccTime::ReplySuccess() { Send("ACCTIME:1\r\n"); }
void mwTestAccTime::ReplyFailure(const char* reason) {
  if (reason) {
    SendFailure("ACCTIME:0", reason);
  } else {
    Send("ACCTIME:0\r\n");
  }
}

void mwTestAccTime::Run(uintptr_t a, uintptr_t) {
  // Only the low byte counts, so 0x101 switches on, while 2 and 0x100 switch off.
  uint8_t on = (a & 0xFF) == 1 ? 1 : 0;
  if (on) {
    if (!m_flag) {
      ReplySuccess();
      mw_TestTransport().isConnected();
    } else {
      ReplyFailure("Already Enabled ACCTime Check!");
    }
  } else if (m_flag) {
    ReplySuccess();
  } else {
    ReplyFailure("Already Disabled ACCTime Check!");
  }
  m_flag = on;
}

mwTestStamp mwTestAccTime::TakeStamp() {
  // A zeroed stamp has taken at 0, and taken is set only once the local time was read. Without a
  // clock the tick is still filled in, but the stamp counts as missing and ReportSpan prints the
  // FAIL form.
  mwTestStamp stamp{};
  stamp.tick = mw_TestGetTicks();
  uint32_t seconds = 0;
  fwDateTime time{};
  ISystem* sys = fw_GetSystem();
  if (mw_TestGetTime(&seconds) && sys && fw_Succeeded(sys->LocalTime(seconds, &time))) {
    stamp.hour = time.hour;
    stamp.minute = time.minute;
    stamp.second = time.second;
    stamp.taken = 1;
  }
  return stamp;
}

void mwTestAccTime::Clear() {
  m_access = {};
  m_lookup = {};
  m_download = {};
  m_segment = {};
  m_download2 = {};
  m_display = {};
  mw_TestFreeAll(m_connections);
}

const mwTestConnSpan* mwTestAccTime::ConnectionAt(uint32_t i) {
  // The list keeps ownership of the record; the pointer dies when Clear or ReportConnect empties
  // the list.
  return i < m_connections.GetCount() ? m_connections.GetAt(int32_t(i)) : nullptr;
}

void mwTestAccTime::OnEvent(uintptr_t eventWord, uintptr_t word) {
  if (!m_flag) return;
  auto event = uint32_t(eventWord);
  int phase = PhaseOf(event);
  if (phase < 0) return;
  // Notes carry data for a connection, not a time. They are handled before the step is decoded and
  // return here, so step bits in the same word have no effect.
  if (event & (MW_ACCTIME_NOTE_NUMBER | MW_ACCTIME_NOTE_TEXT)) {
    if (phase == kConnect && !m_connections.IsEmpty()) {
      // A note has no key of its own and goes to the connection added last, so it must come before
      // the next connection starts.
      mwTestConnSpan* record = m_connections.PeekLast();
      if (event & MW_ACCTIME_NOTE_NUMBER) {
        record->number = word;
      } else if (const char* text = reinterpret_cast<const char*>(word)) {
        // The scan is bounded by the field. A result equal to the field's size means there is no
        // room for the terminator, and the text is then left out whole, not cut.
        size_t n = strnlen(text, sizeof record->text);
        if (n > 0 && n < sizeof record->text) {
          std::memcpy(record->text, text, n);
          record->text[n] = 0;
        }
      }
    }
    return;
  }
  int step = StepOf(event);
  if (step < 0) return;
  Step(phase, step, word);
}

void mwTestAccTime::Step(int phase, int step, uintptr_t word) {
  switch (phase) {
    case kAccess:
      if (step == 0) {
        // The first start wins; repeated starts are ignored until Clear resets the span.
        if (!m_access.start.taken) m_access.start = TakeStamp();
      } else if (!m_access.finish.taken) {
        m_access.finish = TakeStamp();
        m_access.elapsed = m_access.finish.tick - m_access.start.tick;
        // The report reads m_access, so it has to run before Clear.
        ReportAccess();
        Clear();
      }
      break;
    case kLink:
      if (step == 0) mw_TestTransport().isConnected();
      if (step == 1) mw_TestTransport().linkState();
      break;
    case kLookup:
      if (step == 0) {
        if (!m_lookup.start.taken) m_lookup.start = TakeStamp();
      } else if (!m_lookup.finish.taken) {
        m_lookup.finish = TakeStamp();
        m_lookup.elapsed = m_lookup.finish.tick - m_lookup.start.tick;
        ReportLookup();
        m_lookup = {};
      }
      break;
    case kConnect:
      if (step == 0) {
        // Zeroed memory makes finish.taken 0 and the text empty from the outset.
        auto* record = static_cast<mwTestConnSpan*>(fw_AllocZero(sizeof(mwTestConnSpan)));
        if (!record) break;
        record->span.start = TakeStamp();
        record->key = word;
        // The list owns the record once it is added; if adding fails, it is freed here or it would
        // leak.
        if (!m_connections.AddTail(record)) fw_Free(record);
      } else if (word) {
        for (mwTestConnSpan* record : m_connections) {
          if (record->key != word) continue;
          // Only the first record of the key counts, and only once.
          if (!record->span.finish.taken) {
            record->span.finish = TakeStamp();
            record->span.elapsed = record->span.finish.tick - record->span.start.tick;
            // ReportConnect frees the whole list, this record included, so the loop must be left
            // right after it without touching the record or the iterator.
            ReportConnect();
          }
          break;
        }
      }
      break;
    case kDownload:
      if (step == 0) {
        // Unlike access and lookup, a repeated start replaces the earlier one.
        m_download.elapsed = 0;
        m_download.start = TakeStamp();
      } else {
        m_download.finish = TakeStamp();
        m_download.elapsed = m_download.finish.tick - m_download.start.tick;
        ReportDownload();
        m_download = {};
      }
      break;
    case kDownload2:
      if (step == 0) {
        // The start only arms the phase. The first part start sets the start time, and each part
        // finish moves the finish time. With parts at ticks 100-300 and 400-900, the result is 900
        // - 100 = 800, the gap included.
        m_download2Armed = 1;
      } else if (step == 1) {
        m_download2.elapsed = m_download2.finish.tick - m_download2.start.tick;
        m_download2Running = 0;
        m_download2Armed = 0;
        ReportDownload2();
        m_download2 = {};
      } else if (step == 2) {
        if (!m_download2Running && m_download2Armed) {
          m_download2Running = 1;
          m_download2.elapsed = 0;
          m_download2.start = TakeStamp();
        }
      } else if (m_download2Running && m_download2Armed) {
        m_download2.finish = TakeStamp();
      }
      break;
    case kDisplay:
      // The display time is the sum of its segments, not finish minus start. Segments at ticks
      // 100-150 and 400-480 give 50 + 80 = 130, even when the display itself runs from 90 to 600.
      if (step == 0) {
        m_display.elapsed = 0;
        m_display.start = TakeStamp();
        m_displaying = 1;
      } else if (step == 1) {
        m_display.finish = TakeStamp();
        m_displaying = 0;
        ReportDisplay();
        m_display = {};
        m_segment = {};
      } else if (step == 2) {
        if (m_displaying) {
          m_segment.elapsed = 0;
          m_segment.start = TakeStamp();
        }
      } else if (m_displaying && m_segment.start.taken) {
        // Each segment counts once, from its start to its finish.
        m_segment.finish = TakeStamp();
        m_segment.elapsed = m_segment.finish.tick - m_segment.start.tick;
        m_display.elapsed += m_segment.elapsed;
        m_segment.start = {};
      }
      break;
    default:
      break;
  }
}

void mwTestAccTime::ReportSpan(const mwTestSpan& span, const char* name, const char* extra, const char* failText) {
  // A span that lacks its start or its finish measured nothing.
  if (!span.start.taken || !span.finish.taken) {
    std::snprintf(m_line, sizeof m_line, "*NQR*ACCTIME : %s FAIL, Fail Reason\r\n", failText);
  } else {
    // Clock fields are padded with spaces, so 9:05:07 prints as " 9: 5: 7". The elapsed fraction
    // is padded with zeros, so 2045 prints as 2.045.
    std::snprintf(m_line, sizeof m_line, "*NQR*ACCTIME : ST=%2d:%2d:%2d, FT = %2d:%2d:%2d, %s = %u.%03u%s\r\n",
                  int(span.start.hour), int(span.start.minute), int(span.start.second), int(span.finish.hour),
                  int(span.finish.minute), int(span.finish.second), name, unsigned(span.elapsed / 1000),
                  unsigned(span.elapsed % 1000), extra ? extra : "");
  }
  Send(m_line);
}

void mwTestAccTime::ReportAccess() { ReportSpan(m_access, "TAT", nullptr, "Access"); }

void mwTestAccTime::ReportLookup() {
  // DNSIP: the host of the HTTP proxy, empty when there is none or it does
  // not fit.
  char host[50] = {};
  int32_t size = int32_t(sizeof host);
  uint16_t port = 0;
  auto* cache = static_cast<ICache*>(fw_GetNetworkService());
  if (!cache || fw_Failed(cache->GetProxy(NW_PROXY_HTTP, host, &size, &port))) host[0] = 0;
  host[sizeof host - 1] = 0;
  // The prefix takes 9 characters, the host at most 49 and the terminator 1, so 59 of the 60 bytes
  // are needed at most.
  char extra[sizeof host + 10];
  std::snprintf(extra, sizeof extra, " DNSIP = %s", host);
  ReportSpan(m_lookup, "DNSQT", extra, "DNSQ");
}

void mwTestAccTime::ReportConnect() {
  for (const mwTestConnSpan* record : m_connections) {
    if (record->span.finish.taken) ReportSpan(record->span, "SCT", nullptr, "SCT");
  }
  // Connections still open are dropped with the list.
  mw_TestFreeAll(m_connections);
}

void mwTestAccTime::ReportDownload() {
  // A finish without a start prints nothing here, whereas access, lookup and display print their
  // FAIL line.
  if (m_download.start.taken) ReportSpan(m_download, "PDT", nullptr, "PDT");
}

void mwTestAccTime::ReportDownload2() {
  if (m_download2.start.taken) ReportSpan(m_download2, "PDT2", nullptr, "PDT2");
}

void mwTestAccTime::ReportDisplay() { ReportSpan(m_display, "DIST", nullptr, "Display"); }
