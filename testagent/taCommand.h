// The test agent's command handlers: the abstract base and the eight
// handlers, one per command number (testagent/taAgent.h).
// A handler answers with reply pieces sent through the agent, so a muted
// agent sends none of them.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "framework/fwMemory.h"

class mwTestAgent;
class IEngineDocument;
class IEngineElement;
class fwString;

// Empties a list of records from the engine allocator, freeing each.
template <class T>
void mw_TestFreeAll(fwTypedList<T>& list) {
  while (!list.IsEmpty()) fw_Free(list.RemoveAt(0));
}

class mwTestCommand {
 public:
  mwTestCommand() = default;
  virtual ~mwTestCommand() = default;                       // 0
  mwTestCommand(const mwTestCommand&) = delete;
  mwTestCommand& operator=(const mwTestCommand&) = delete;

  virtual void Run(uintptr_t a, uintptr_t b) = 0;           // 1
  virtual void Reserved() = 0;                              // 2
  virtual void OnEvent(uintptr_t x, uintptr_t y) = 0;       // 3
  virtual uintptr_t OnWithdraw(uintptr_t x) = 0;            // 4
  virtual void ReplySuccess() = 0;                          // 5
  virtual void ReplyFailure(const char* reason) = 0;        // 6
  virtual void Reset() {}                                   // 7

  // ACCTIME and NEWPAGE: whether the command is switched on.
  uint8_t Flag() const { return m_flag; }

  // Builds the handler of a command number (null for other numbers or
  // without memory).
  static mwTestCommand* Create(int32_t command);

 protected:
  // Sends the pieces of a plain reply: the keyword's success text, or its
  // failure text with " [", the reason and "]\r\n".
  static void Send(const char* piece);
  static void SendFailure(const char* failure, const char* reason);
  // Places a text in the agent's reply buffer, cut to the buffer's 4096
  // characters without splitting a UTF-8 sequence, and sends it.
  static void SendBuffered(const fwString& text);

  uint8_t m_flag = 0;
};

// A field registered by the browser engine. INPUT calls it with (text,
// last, context); SELECT with (option index, last, context, 0).
typedef void (*mwTestInputCallback)(const char* text, int32_t last, uintptr_t context);
typedef uint32_t (*mwTestSelectCallback)(int32_t index, int32_t last, uintptr_t context, uintptr_t zero);
struct mwTestField {
  uintptr_t callback;
  uintptr_t context;
};

// Shared part of INPUT and SELECT: the registrations in registration order.
class mwTestFieldCommand : public mwTestCommand {
 public:
  ~mwTestFieldCommand() override;
  void Reserved() override {}
  // Appends {callback, context} when both are non-zero.
  void OnEvent(uintptr_t callback, uintptr_t context) override;
  // Removes the first registration with the context (non-zero); answers 0.
  uintptr_t OnWithdraw(uintptr_t context) override;
  void Reset() override;
  uint32_t FieldCount() const { return m_fields.GetCount(); }

 protected:
  // The registration at a position, null past the last.
  mwTestField* FieldAt(uint32_t i);
  // Whether the page shown now has elements of the tag.
  static bool PageHasElements(const char* tag);
  fwTypedList<mwTestField> m_fields;
};

class mwTestInput final : public mwTestFieldCommand {
 public:
  void Run(uintptr_t text, uintptr_t) override;
  void ReplySuccess() override;
  void ReplyFailure(const char* reason) override;
};

class mwTestSelect final : public mwTestFieldCommand {
 public:
  void Run(uintptr_t text, uintptr_t) override;
  void ReplySuccess() override;
  void ReplyFailure(const char* reason) override;
};

class mwTestGetUrl final : public mwTestCommand {
 public:
  ~mwTestGetUrl() override;
  void Run(uintptr_t number, uintptr_t) override;
  void Reserved() override {}
  void OnEvent(uintptr_t, uintptr_t) override {}
  uintptr_t OnWithdraw(uintptr_t) override { return 0; }
  void ReplySuccess() override {}
  void ReplyFailure(const char*) override {}

 private:
  void FreeUrl();
  static void SendFailureLine();
  char* m_url = nullptr;
};

class mwTestNewPage final : public mwTestCommand {
 public:
  void Run(uintptr_t on, uintptr_t) override;
  void Reserved() override {}
  void OnEvent(uintptr_t, uintptr_t) override {}
  uintptr_t OnWithdraw(uintptr_t) override { return 0; }
  void ReplySuccess() override;
  void ReplyFailure(const char* reason) override;
};

class mwTestUOpen final : public mwTestCommand {
 public:
  void Run(uintptr_t url, uintptr_t) override;
  void Reserved() override {}
  // A load event: code 1-38 a failure, -2 and -3 the report's arming, any
  // other code the URL of something loaded.
  void OnEvent(uintptr_t code, uintptr_t text) override;
  uintptr_t OnWithdraw(uintptr_t) override { return 0; }
  void ReplySuccess() override;
  void ReplyFailure(const char* reason) override;

  // The reason text of a load failure code, null for codes without one.
  static const char* ReasonOf(int32_t code);

 private:
  void ReportPage(const char* storedPath);
  void DumpText(const char* storedPath);
  void DumpTitle();
  // The element walk of the report: calls `each` for every element of the
  // tag until it answers false.
  template <class Each>
  void Walk(const char* tag, Each each);
  void DumpElementText(const char* tag, const char* label);
  void DumpLabels(const char* tag, const char* label, const char* attribute);
  void DumpAccessKeys(const char* tag, const char* label);
  void DumpInputs(const char* tag, const char* label, const char* type);

  uint8_t m_reported = 0;
};

class mwTestWapCon final : public mwTestCommand {
 public:
  static constexpr int16_t kDefaultPort = 9093;
  void Run(uintptr_t proxy, uintptr_t url) override;
  void Reserved() override {}
  // A connection event: flag x, text y.
  void OnEvent(uintptr_t flag, uintptr_t text) override;
  uintptr_t OnWithdraw(uintptr_t) override { return 0; }
  void ReplySuccess() override {}
  void ReplyFailure(const char* reason) override;

 private:
  uint8_t m_reported = 0;
};

class mwTestDelCache final : public mwTestCommand {
 public:
  void Run(uintptr_t, uintptr_t) override;
  void Reserved() override {}
  void OnEvent(uintptr_t, uintptr_t) override {}
  uintptr_t OnWithdraw(uintptr_t) override { return 0; }
  void ReplySuccess() override;
  void ReplyFailure(const char* reason) override;
};

// ACCTIME: timing of the phases of a page access.
struct mwTestStamp {
  int16_t hour;
  int16_t minute;
  int16_t second;
  uint32_t tick;
  // Whether the stamp was taken with a readable clock. A time of day alone
  // cannot tell an unset stamp from one taken just after midnight.
  uint8_t taken;
};

struct mwTestSpan {
  mwTestStamp start;
  mwTestStamp finish;
  uint32_t elapsed;
};

struct mwTestConnSpan {
  mwTestSpan span;
  uintptr_t key;
  uintptr_t number;
  char text[16];
};

class mwTestAccTime final : public mwTestCommand {
 public:
  static constexpr int kLineSize = 160;

  ~mwTestAccTime() override;
  void Run(uintptr_t on, uintptr_t) override;
  void Reserved() override {}
  void OnEvent(uintptr_t event, uintptr_t word) override;
  uintptr_t OnWithdraw(uintptr_t) override { return 0; }
  void ReplySuccess() override;
  void ReplyFailure(const char* reason) override;

  void Step(int phase, int step, uintptr_t word);
  static mwTestStamp TakeStamp();
  void Clear();

  const mwTestSpan& Access() const { return m_access; }
  const mwTestSpan& Lookup() const { return m_lookup; }
  const mwTestSpan& Download() const { return m_download; }
  const mwTestSpan& Download2() const { return m_download2; }
  const mwTestSpan& Display() const { return m_display; }
  uint32_t ConnectionCount() const { return m_connections.GetCount(); }
  const mwTestConnSpan* ConnectionAt(uint32_t i);

 private:
  void ReportAccess();
  void ReportLookup();
  void ReportConnect();
  void ReportDownload();
  void ReportDownload2();
  void ReportDisplay();
  // Formats a timing line of the span and sends it; the FAIL text when the
  // span has no start or no finish.
  void ReportSpan(const mwTestSpan& span, const char* name, const char* extra, const char* failText);

  mwTestSpan m_access{};
  mwTestSpan m_lookup{};
  mwTestSpan m_download{};
  mwTestSpan m_segment{};
  mwTestSpan m_download2{};
  mwTestSpan m_display{};
  fwTypedList<mwTestConnSpan> m_connections;
  char m_line[kLineSize] = {};
  uint8_t m_displaying = 0;
  uint8_t m_download2Running = 0;
  uint8_t m_download2Armed = 0;
};
