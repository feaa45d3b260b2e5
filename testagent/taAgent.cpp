/*
 * Turns text lines from a test tool into numbered commands and routes them, together with events
 * from other components, to one handler object per command. A line goes from the transport to
 * OnLine, which strips spaces and checks the prefix, then through ParseCommand to RunCommand,
 * which builds the handler on first use. Replies travel back through SendReply, where the mute
 * flag is checked. The transport, the clock and the single agent are file-wide variables shared by
 * these functions. The agent also keeps the engine's automation interface and the last document
 * fetched, holding its own reference to each.
 */
#include "testagent/taAgent.h"

#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/port/fwPortHooks.h"
#include "testagent/taCommand.h"
#include "testagent/taCommandText.h"

// ---------------------------------------------------------------- transport

namespace {

void PortSend(const char* piece) { fw_TestSendLine(piece); }
void PortOpen(mwTestLineReceiver receiver) { fw_TestOpenTransport(reinterpret_cast<uintptr_t>(receiver)); }
int PortIsConnected() { return fw_TestIsConnected(); }
int PortLinkState() { return fw_TestGetLinkState(); }

constexpr mwTestTransport kPortTransport = {PortSend, PortOpen, PortIsConnected, PortLinkState};
// Starts with the port's entries. mw_TestSetTransport fills any hole before it returns, so the
// agent calls through these pointers without a null check.
mwTestTransport g_transport = kPortTransport;

mwTestClock g_clock = nullptr;
mwTestAgent* g_agent = nullptr;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

}  // namespace

void mw_TestSetTransport(const mwTestTransport* transport) {
  g_transport = transport ? *transport : kPortTransport;
  // A table with holes keeps the port's entries there.
  if (!g_transport.sendLine) g_transport.sendLine = PortSend;
  if (!g_transport.open) g_transport.open = PortOpen;
  if (!g_transport.isConnected) g_transport.isConnected = PortIsConnected;
  if (!g_transport.linkState) g_transport.linkState = PortLinkState;
}

const mwTestTransport& mw_TestTransport() { return g_transport; }

void mw_TestSetClock(mwTestClock clock) { g_clock = clock; }

bool mw_TestGetTime(uint32_t* seconds) {
  // An installed clock wins over the system interface, and its answer is taken as readable without
  // a check.
  if (g_clock) {
    *seconds = g_clock();
    return true;
  }
  ISystem* sys = fw_GetSystem();
  return sys && fw_Succeeded(sys->GetTime(seconds));
}

uint32_t mw_TestGetTicks() {
  uint32_t ticks = 0;
  if (ISystem* sys = fw_GetSystem()) sys->GetTickCount(&ticks);
  return ticks;
}

bool mw_TestMatchKeyword(const char* keyword, const char* text, int n) {
  if (!keyword || !text || n < 0) return false;
  // Zero asks for a whole-text comparison: "UOPEN" matches "uopen" but not "UOPEN=", whose length
  // is 6 and not 5. With n above zero only the beginning counts, so a longer text still matches.
  if (n == 0) {
    size_t length = std::strlen(keyword);
    if (std::strlen(text) != length) return false;
    n = int(length);
  }
  for (int i = 0; i < n; ++i) {
    // A shorter text ends at its zero byte, which matches no keyword letter.
    if (!keyword[i] || !text[i]) return false;
    if (FoldCase(keyword[i]) != FoldCase(text[i])) return false;
  }
  return true;
}

// -------------------------------------------------------------------- agent

void mwTestAgent::Install() {
  // A function is handed over, not an object: the agent is built when the function is first
  // called, and a call after its destruction builds a new one.
  mw_SetTestAgent([]() -> ITestAgent* { return GetInstance(); });
}

mwTestAgent* mwTestAgent::GetInstance() {
  if (!g_agent) g_agent = new (std::nothrow) mwTestAgent();
  return g_agent;
}

mwTestAgent* mwTestAgent::PeekInstance() { return g_agent; }

mwTestAgent::mwTestAgent() : ITestAgent("middleware") {}

mwTestAgent::~mwTestAgent() {
  fw_Free(m_replyBuffer);
  m_replyBuffer = nullptr;
  // Cleared before the handlers go: they send through PeekInstance, so a reply during their Reset
  // or destructor finds no agent instead of a half-destroyed one.
  if (g_agent == this) g_agent = nullptr;
  for (mwTestCommand*& handler : m_handlers) {
    if (!handler) continue;
    handler->Reset();
    delete handler;
    handler = nullptr;
  }
  if (m_document) m_document->Release();
  m_document = nullptr;
  if (m_automation) m_automation->Release();
  m_automation = nullptr;
}

mwTestCommand* mwTestAgent::Handler(int32_t command) const {
  return (command >= 0 && command < MW_TEST_COMMAND_COUNT) ? m_handlers[command] : nullptr;
}

mwTestCommand* mwTestAgent::EnsureHandler(int32_t command) {
  if (command < 0 || command >= MW_TEST_COMMAND_COUNT) return nullptr;
  // A failed creation leaves the slot null, so the next call for the same command tries again.
  if (!m_handlers[command]) m_handlers[command] = mwTestCommand::Create(command);
  return m_handlers[command];
}

void mwTestAgent::RunCommand(int32_t command, uintptr_t a, uintptr_t b) {
  // Handled ahead of the mute check, so a reset also reaches the handlers of a muted agent. It
  // builds no handler and deletes none.
  if (command == MW_TEST_RESET) {
    for (mwTestCommand* handler : m_handlers) {
      if (handler) handler->Reset();
    }
    return;
  }
  if (m_muted) return;
  if (mwTestCommand* handler = EnsureHandler(command)) handler->Run(a, b);
}

void mwTestAgent::PostEvent(int32_t command, uintptr_t x, uintptr_t y) {
  if (command < 0 || command >= MW_TEST_COMMAND_COUNT) return;
  // Field registrations are kept while muted, so that a later unmute finds
  // the fields of the page shown.
  if (m_muted && command != MW_TEST_INPUT && command != MW_TEST_SELECT) return;
  mwTestCommand* handler = m_handlers[command];
  // These three take in events even if their command has never run, so the handler is built here.
  // For the other commands an event is dropped until RunCommand has built the handler.
  if (!handler && (command == MW_TEST_UOPEN || command == MW_TEST_INPUT || command == MW_TEST_SELECT)) {
    handler = EnsureHandler(command);
  }
  if (handler) handler->OnEvent(x, y);
}

void mwTestAgent::SetMuted(uint8_t value) {
  m_muted = value;
  if (value) g_transport.open(&mwTestAgent::OnLine);
}

uintptr_t mwTestAgent::Withdraw(int32_t command, uintptr_t x) {
  mwTestCommand* handler = Handler(command);
  return handler ? handler->OnWithdraw(x) : 0;
}

void mwTestAgent::MarkStart() { m_mark = mw_TestGetTicks(); }

uint32_t mwTestAgent::RecordTime(uint32_t index, uint32_t value, uint32_t startTick) {
  uint32_t now = mw_TestGetTicks();
  if (index < uint32_t(kPhases)) {
    // The value is overwritten by each call while the elapsed ticks add up. The unsigned
    // subtraction survives a wrap of the tick counter: a start of 0xFFFFFFF0 and a present tick of
    // 0x10 give 32. An index of 20 or more records nothing, yet the caller still gets the present
    // tick.
    m_phaseValues[index] = value;
    m_phaseTotals[index] += now - startTick;
  }
  return now;
}

void mwTestAgent::Reserved() {}

void mwTestAgent::SendReply(const char* piece) {
  // Handlers send without looking at the mute flag themselves; this test is what keeps a muted
  // agent quiet.
  if (!m_muted && piece) g_transport.sendLine(piece);
}

char* mwTestAgent::GetReplyBuffer() {
  // Allocated on first use and kept until the agent is destroyed. There is one buffer for all
  // handlers, so a text in it lasts only until the next one is placed there.
  if (!m_replyBuffer) {
    m_replyBuffer = static_cast<char*>(fw_Alloc(kReplyBufferSize + 1));
    if (m_replyBuffer) m_replyBuffer[0] = 0;
  }
  return m_replyBuffer;
}

// ------------------------------------------------------------------ parsing

void mwTestAgent::OnLine(char* line) {
  mwTestAgent* agent = GetInstance();
  if (!agent || !line) return;
  // Spaces go: the characters after them move up and the tail is zeroed.
  size_t length = std::strlen(line);
  // The write position never passes the read position, so the text can be packed in place. "*NQR*
  // INPUT=a b" becomes "*NQR*INPUT=ab": spaces inside a value are lost as well.
  size_t kept = 0;
  for (size_t i = 0; i < length; ++i) {
    if (line[i] != ' ') line[kept++] = line[i];
  }
  std::memset(line + kept, 0, length - kept);
  if (!mw_TestMatchKeyword("*NQR*", line, 5)) return;
  mwTestCommandLine command = ParseCommand(line + 5);
  if (command.command == MW_TEST_INVALID) return;
  // The arguments may point into the line, which belongs to the caller. A handler that needs a
  // text after its Run returns has to copy it.
  agent->RunCommand(command.command, command.a, command.b);
}

namespace {

// '0' or '1' after the keyword.
mwTestCommandLine Switch(int32_t command, const char* rest) {
  // Only the first character counts: "ACCTIME=1" gives a = 1, while "ACCTIME=2" or nothing after
  // the sign is invalid.
  if (rest[0] == '0' || rest[0] == '1') return {command, uintptr_t(rest[0] - '0'), 0};
  return {MW_TEST_INVALID, 0, 0};
}

// The rest of the line as text; nothing after the keyword is invalid.
mwTestCommandLine Text(int32_t command, char* rest) {
  if (!rest[0]) return {MW_TEST_INVALID, 0, 0};
  return {command, reinterpret_cast<uintptr_t>(rest), 0};
}

}  // namespace

mwTestCommandLine mwTestAgent::ParseCommand(char* text) {
  const mwTestCommandLine invalid = {MW_TEST_INVALID, 0, 0};
  if (!text) return invalid;
  char first = text[0];
  if (first < 'A' || first > 'w') return invalid;
  // Every keyword begins with a different letter, so the first letter leaves one candidate and the
  // match then checks the whole keyword. A new keyword that shares a letter needs a second test
  // within its case.
  switch (FoldCase(first)) {
    case 'A':
      if (!mw_TestMatchKeyword("ACCTIME=", text, 8)) return invalid;
      return Switch(MW_TEST_ACCTIME, text + 8);
    case 'D':
      if (!mw_TestMatchKeyword("DELCACHE", text, 8)) return invalid;
      return {MW_TEST_DELCACHE, 0, 0};
    case 'G': {
      if (!mw_TestMatchKeyword("GETURL=", text, 7)) return invalid;
      if (!text[7]) return invalid;
      int32_t number = mw_TestAtoI(text + 7);
      // The cast through intptr_t keeps the sign of a negative number in the wider word;
      // mwTestGetUrl::Run casts back the same way.
      return {MW_TEST_GETURL, uintptr_t(intptr_t(number)), 0};
    }
    case 'I':
      if (!mw_TestMatchKeyword("INPUT=", text, 6)) return invalid;
      return Text(MW_TEST_INPUT, text + 6);
    case 'N':
      if (!mw_TestMatchKeyword("NEWPAGE=", text, 8)) return invalid;
      return Switch(MW_TEST_NEWPAGE, text + 8);
    case 'S':
      if (!mw_TestMatchKeyword("SELECT=", text, 7)) return invalid;
      return Text(MW_TEST_SELECT, text + 7);
    case 'U':
      if (!mw_TestMatchKeyword("UOPEN=", text, 6)) return invalid;
      return Text(MW_TEST_UOPEN, text + 6);
    case 'W': {
      if (!mw_TestMatchKeyword("WAPCON:", text, 7)) return invalid;
      char* rest = text + 7;
      if (!rest[0]) return invalid;
      // The first comma divides the two texts, and later commas stay in the second. "WAPCON:x,y,z"
      // gives a = "x" and b = "y,z"; a line without a comma or with nothing after it is invalid.
      char* comma = std::strchr(rest, ',');
      if (!comma || !comma[1]) return invalid;
      *comma = 0;
      return {MW_TEST_WAPCON, reinterpret_cast<uintptr_t>(rest), reinterpret_cast<uintptr_t>(comma + 1)};
    }
    default:
      return invalid;
  }
}

// ------------------------------------------------------------ engine access

void mwTestAgent::GetBrowserObject(IEngineAutomation** out) {
  if (!out) return;
  *out = nullptr;
  // Only a success is kept, so after a failure the next call asks the engine again. The reference
  // that GetAutomation returns becomes the agent's own, and the object it came from is released at
  // once.
  if (!m_automation) {
    fwComponentManager* cm = fwComponentManager::GetInstance();
    IBase* object = nullptr;
    fwResult r = cm ? cm->CreateInstance(ENGINE_CLSID_AUTOMATION, &object) : FW_FAIL;
    if (object) {
      if (!fw_Failed(r)) {
        IEngineAutomation* automation = nullptr;
        fwResult got = static_cast<IEngineObject*>(object)->GetAutomation(&automation);
        if (fw_Failed(got) && automation) {
          automation->Release();
          automation = nullptr;
        }
        m_automation = automation;
      }
      object->Release();
    }
  }
  if (m_automation) m_automation->AddRef();
  *out = m_automation;
}

void mwTestAgent::GetDocument(IEngineDocument** out) {
  if (!out) return;
  *out = nullptr;
  if (!m_automation) {
    IEngineAutomation* automation = nullptr;
    GetBrowserObject(&automation);
    if (!automation) return;
    automation->Release();  // the agent keeps its own reference
  }
  // The old document is dropped before the new one is requested, so a failed fetch leaves null and
  // not the previous page.
  if (m_document) m_document->Release();
  m_document = nullptr;
  IEngineDocument* document = nullptr;
  fwResult r = m_automation->GetDocument(&document);
  if (fw_Failed(r) && document) {
    document->Release();
    document = nullptr;
  }
  m_document = document;
  // The fetched reference stays with the agent until the next fetch; this second one is the
  // caller's to release.
  if (document) document->AddRef();
  *out = document;
}
