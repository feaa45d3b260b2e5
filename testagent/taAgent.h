// The automation test agent. An outside test tool sends command lines that
// begin with "*NQR*"; the agent parses them, runs one of eight command
// handlers (testagent/taCommand.h) and answers with reply pieces over the
// test transport. Other components feed it events through the system
// interface's test slots (101-107): the network its lookup and connection
// timing, the browser engine its form fields, load results and page events.
// The middleware's slots reach it through the instance function it
// installs (mwTestAgent::Install). Everything runs on the host's UI thread.
#pragma once

#include <cstdint>

#include "framework/ids/mwTestIds.h"
#include "middleware/mwSystem.h"

class IEngineAutomation;
class IEngineDocument;
class mwTestCommand;

// ParseCommand's answer for a line that is no command.
constexpr int32_t MW_TEST_INVALID = -2;

// A parsed command line: a and b are numbers or pointers into the line.
struct mwTestCommandLine {
  int32_t command;
  uintptr_t a;
  uintptr_t b;
};

// Receives one command line (writable, zero-ended).
typedef void (*mwTestLineReceiver)(char* line);

// The line channel to the test tool. By default these are the port's test
// hooks (framework/port/fwPortHooks.h), which carry nothing on this
// platform; a test tool's transport, or a test, installs its own.
struct mwTestTransport {
  void (*sendLine)(const char* piece);
  void (*open)(mwTestLineReceiver receiver);
  int (*isConnected)();
  int (*linkState)();
};
// Installs a transport (null restores the port's hooks); the table is
// copied.
void mw_TestSetTransport(const mwTestTransport* transport);
const mwTestTransport& mw_TestTransport();

// The agent's wall clock, in seconds since 1970 (null restores the system
// interface's GetTime). Tests drive it together with the tick source.
typedef uint32_t (*mwTestClock)();
void mw_TestSetClock(mwTestClock clock);
// The current time in seconds, false when it cannot be read.
bool mw_TestGetTime(uint32_t* seconds);
// The millisecond tick count through the system interface.
uint32_t mw_TestGetTicks();

// True when both texts have at least n characters and their first n are
// equal, ASCII letters compared without regard to case. n = 0 compares the
// whole texts, which must have the same length.
bool mw_TestMatchKeyword(const char* keyword, const char* text, int n);

class mwTestAgent final : public ITestAgent {
 public:
  static constexpr int kReplyBufferSize = 4096;  // characters, plus a zero byte
  static constexpr int kPhases = 20;

  // Makes the system interface's test slots reach this agent (the library
  // installs it with its component table, before every start).
  static void Install();
  // The one agent, created on first use (null when memory runs out).
  static mwTestAgent* GetInstance();
  // The agent if it exists.
  static mwTestAgent* PeekInstance();

  ~mwTestAgent() override;                                                          // 0
  // 1 Destroy (fwNamedObject)
  void RunCommand(int32_t command, uintptr_t a, uintptr_t b) override;              // 2
  void PostEvent(int32_t command, uintptr_t x, uintptr_t y) override;               // 3
  void SetMuted(uint8_t value) override;                                            // 4
  uintptr_t Withdraw(int32_t command, uintptr_t x) override;                        // 5
  void MarkStart() override;                                                        // 6
  uint32_t RecordTime(uint32_t index, uint32_t value, uint32_t startTick) override;  // 7
  void Reserved() override;                                                         // 8

  // Sends one reply piece unless the agent is muted.
  void SendReply(const char* piece);
  // The transport's line receiver.
  static void OnLine(char* line);
  // Parses the text after the "*NQR*" prefix (it may be written to: the
  // WAPCON comma becomes a zero byte).
  static mwTestCommandLine ParseCommand(char* text);

  // The engine's automation interface with a reference for the caller, or
  // null when the engine gives none.
  void GetBrowserObject(IEngineAutomation** out);
  // The document shown now, fetched anew, with a reference for the caller;
  // null when there is none.
  void GetDocument(IEngineDocument** out);
  // The scratch buffer of 4096 characters and a zero byte (null without
  // memory).
  char* GetReplyBuffer();

  bool IsMuted() const { return m_muted != 0; }
  // The handler of a command if it exists.
  mwTestCommand* Handler(int32_t command) const;
  uint32_t Mark() const { return m_mark; }
  uint32_t PhaseValue(int i) const { return (i >= 0 && i < kPhases) ? m_phaseValues[i] : 0; }
  uint32_t PhaseTotal(int i) const { return (i >= 0 && i < kPhases) ? m_phaseTotals[i] : 0; }

 private:
  mwTestAgent();
  mwTestCommand* EnsureHandler(int32_t command);

  uint8_t m_muted = 1;
  IEngineAutomation* m_automation = nullptr;
  IEngineDocument* m_document = nullptr;
  mwTestCommand* m_handlers[MW_TEST_COMMAND_COUNT] = {};
  char* m_replyBuffer = nullptr;
  uint32_t m_mark = 0;
  uint32_t m_phaseValues[kPhases] = {};
  uint32_t m_phaseTotals[kPhases] = {};
};
