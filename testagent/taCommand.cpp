// The handler base, the factory of the eight handlers, and the form and link
// commands INPUT, SELECT and GETURL.
#include "testagent/taCommand.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "framework/fwComponentManager.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwString.h"
#include "framework/fwText.h"
#include "framework/fwWString.h"
#include "middleware/mwRuntime.h"
#include "middleware/services/mwCharset.h"
#include "testagent/taAgent.h"
#include "testagent/taCommandText.h"

// --------------------------------------------------------------------- base

mwTestCommand* mwTestCommand::Create(int32_t command) {
  // MW_TEST_RESET has no handler class: mwTestAgent::RunCommand deals with it before it looks for
  // a handler.
  switch (command) {
    case MW_TEST_ACCTIME: return new (std::nothrow) mwTestAccTime();
    case MW_TEST_DELCACHE: return new (std::nothrow) mwTestDelCache();
    case MW_TEST_WAPCON: return new (std::nothrow) mwTestWapCon();
    case MW_TEST_UOPEN: return new (std::nothrow) mwTestUOpen();
    case MW_TEST_NEWPAGE: return new (std::nothrow) mwTestNewPage();
    case MW_TEST_INPUT: return new (std::nothrow) mwTestInput();
    case MW_TEST_SELECT: return new (std::nothrow) mwTestSelect();
    case MW_TEST_GETURL: return new (std::nothrow) mwTestGetUrl();
    default: return nullptr;
  }
}

void mwTestCommand::Send(const char* piece) {
  // PeekInstance is used so that sending never creates an agent; without one the piece is dropped.
  if (mwTestAgent* agent = mwTestAgent::PeekInstance()) agent->SendReply(piece);
}

void mwTestCommand::SendBuffered(const fwString& text) {
  mwTestAgent* agent = mwTestAgent::PeekInstance();
  char* buffer = agent ? agent->GetReplyBuffer() : nullptr;
  if (!buffer) return;
  // The cut leaves room for the zero byte, because the buffer is allocated one byte larger than
  // kReplyBufferSize.
  int length = fw_Utf8CutLength(text.GetString(), text.GetLength(), mwTestAgent::kReplyBufferSize);
  std::memcpy(buffer, text.GetString(), size_t(length));
  buffer[length] = 0;
  Send(buffer);
}

void mwTestCommand::SendFailure(const char* failure, const char* reason) {
  // The reply leaves in several pieces, in order: "INPUT:0" with the reason "Invalid Input String"
  // reads "INPUT:0 [Invalid Input String]" and a line end once joined.
  Send(failure);
  if (reason) {
    Send(" [");
    Send(reason);
    Send("]\r\n");
  } else {
    Send("\r\n");
  }
}

// --------------------------------------------------------- text conversions

int32_t mw_TestAtoI(const char* text) {
  ISystem* sys = fw_GetSystem();
  return sys ? sys->AtoI(text) : mw_AtoI(text);
}

bool mw_TestToText(fwWStrBlock* block, fwString& out) {
  out.Empty();
  // A null or empty block is a success with an empty text, so a caller that needs content must
  // test for that itself, as GETURL does.
  if (!block || fw_WStrLength(block) == 0) return true;
  return fw_WStrEncode(block, CHARSET_DEFAULT, out) != 0;
}

fwWStrBlock* mw_TestToWide(const char* text) { return fw_WStrDecode(CHARSET_DEFAULT, text); }

// ------------------------------------------------------------ field commands

mwTestFieldCommand::~mwTestFieldCommand() { Reset(); }

mwTestField* mwTestFieldCommand::FieldAt(uint32_t i) {
  return i < m_fields.GetCount() ? m_fields.GetAt(int32_t(i)) : nullptr;
}

void mwTestFieldCommand::OnEvent(uintptr_t callback, uintptr_t context) {
  if (!callback || !context) return;
  auto* field = static_cast<mwTestField*>(fw_Alloc(sizeof(mwTestField)));
  if (!field) return;
  field->callback = callback;
  field->context = context;
  // The list takes the record only if AddTail succeeds; otherwise it is freed here. Contexts are
  // not compared, so registering one twice makes two entries, and each needs its own withdrawal.
  if (!m_fields.AddTail(field)) fw_Free(field);
}

uintptr_t mwTestFieldCommand::OnWithdraw(uintptr_t context) {
  if (!context) return 0;
  for (mwTestField* field : m_fields) {
    if (field->context == context) {
      // Removing from the list while walking it works only because the loop ends right after.
      m_fields.Remove(field);
      fw_Free(field);
      break;
    }
  }
  return 0;
}

void mwTestFieldCommand::Reset() {
  mw_TestFreeAll(m_fields);
}

bool mwTestFieldCommand::PageHasElements(const char* tag) {
  mwTestAgent* agent = mwTestAgent::PeekInstance();
  if (!agent) return false;
  IEngineDocument* document = nullptr;
  agent->GetDocument(&document);
  if (!document) return false;
  bool found = false;
  fwWStrBlock* name = mw_TestToWide(tag);
  IEngineCollection* collection = nullptr;
  // A tag that could not be converted counts as a failure, so the answer is then "no elements",
  // the same as for a page without them.
  fwResult r = name ? document->GetElementsByTagName(name, &collection) : FW_FAIL;
  fw_WStrRelease(name);
  if (!fw_Failed(r) && collection) {
    int32_t length = 0;
    found = !fw_Failed(collection->GetLength(&length)) && length > 0;
  }
  // Released whether or not the call succeeded, since a failed call may still have set the
  // pointer.
  if (collection) collection->Release();
  document->Release();
  return found;
}

namespace {

// A copy of the text from the engine allocator (null without memory).
char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  auto* copy = static_cast<char*>(fw_Alloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

}  // namespace

// -------------------------------------------------------------------- INPUT

void mwTestInput::ReplySuccess() { Send("INPUT:1\r\n"); }
void mwTestInput::ReplyFailure(const char* reason) {
  if (reason) {
    SendFailure("INPUT:0", reason);
  } else {
    Send("INPUT:0\r\n");
  }
}

void mwTestInput::Run(uintptr_t a, uintptr_t) {
  const char* text = reinterpret_cast<const char*>(a);
  if (!text || !text[0]) {
    ReplyFailure("Invalid Input String");
    return;
  }
  // A second keyword inside the value is skipped: "INPUT=Input=ann" arrives here as "Input=ann"
  // and leaves "ann". The value can be empty after this, hence the second test for an empty text
  // below.
  if (mw_TestMatchKeyword("Input=", text, 6)) text += 6;
  if (!PageHasElements("input")) {
    ReplyFailure("Cannot Get ElementCollection");
    return;
  }
  if (!text[0]) {
    ReplyFailure("Invalid Input String");
    return;
  }
  // Without a registered field there is nothing to fill and nothing to say.
  if (m_fields.IsEmpty()) return;
  // Splitting writes zero bytes over the separators, so it is done on a copy and the caller's text
  // stays as it was.
  char* copy = CopyText(text);
  if (!copy) return;
  char* segment = copy;
  for (uint32_t i = 0;; ++i) {
    mwTestField* field = FieldAt(i);
    if (!field) break;  // more segments than fields: the rest is dropped
    char* end = std::strchr(segment, '`');
    if (end) *end = 0;
    // The last flag is set for the final field or the final segment, whichever comes first. With
    // three fields, "ann`bob" calls field 0 with "ann" and 0, then field 1 with "bob" and 1; field
    // 2 is not called.
    int32_t last = (i + 1 >= m_fields.GetCount() || !end) ? 1 : 0;
    reinterpret_cast<mwTestInputCallback>(field->callback)(segment, last, field->context);
    if (!end) break;
    segment = end + 1;
  }
  // The segments passed to the callbacks pointed into this copy, so a callback must not keep the
  // pointer.
  fw_Free(copy);
  ReplySuccess();
}

// ------------------------------------------------------------------- SELECT

void mwTestSelect::ReplySuccess() { Send("SELECT:1\r\n"); }
void mwTestSelect::ReplyFailure(const char* reason) {
  if (reason) {
    SendFailure("SELECT:0", reason);
  } else {
    Send("SELECT:0\r\n");
  }
}

void mwTestSelect::Run(uintptr_t a, uintptr_t) {
  const char* text = reinterpret_cast<const char*>(a);
  if (!text || !text[0]) {
    ReplyFailure("Invalid Select String");
    return;
  }
  if (mw_TestMatchKeyword("SELECT=", text, 7)) text += 7;
  if (!PageHasElements("select")) {
    ReplyFailure("Cannot Get ElementCollection");
    return;
  }
  if (!text[0]) {
    ReplyFailure("Invalid Select String");
    return;
  }
  // Options are counted from 1 in the command. Only the first character of the whole text is
  // tested here, not that of later segments.
  if (text[0] == '0') {
    ReplyFailure("Index 0 Invalid Select");
    return;
  }
  if (m_fields.IsEmpty()) return;
  char* copy = CopyText(text);
  if (!copy) return;
  char* segment = copy;
  uint32_t field = 0;
  uint32_t result = 0;
  for (bool first = true;; first = false) {
    char* end = std::strpbrk(segment, "`/");
    char terminator = end ? *end : 0;
    if (end) *end = 0;
    // A segment ended by a slash stays with the list of the one before it.
    if (!first && terminator != '/') ++field;
    mwTestField* registration = FieldAt(field);
    // More segments than registered fields: the rest is dropped and the reply is a success.
    if (!registration) {
      fw_Free(copy);
      ReplySuccess();
      return;
    }
    int32_t n = mw_TestAtoI(segment);
    // Turns the command's count from 1 into the callback's index from 0. "2`1" with two fields
    // gives field 0 the index 1, then field 1 the index 0 with the last flag set. Zero and
    // negative numbers pass unchanged.
    int32_t index = n > 0 ? n - 1 : n;
    int32_t last = (field + 1 >= m_fields.GetCount() || !end) ? 1 : 0;
    result = reinterpret_cast<mwTestSelectCallback>(registration->callback)(index, last, registration->context, 0);
    if (!end) break;
    segment = end + 1;
  }
  fw_Free(copy);
  // Each callback overwrites the result, so the reply follows the answer of the last one called.
  if (fw_Succeeded(result)) {
    ReplySuccess();
  } else {
    ReplyFailure("Index Over Number Invalid Select");
  }
}

// ------------------------------------------------------------------- GETURL

mwTestGetUrl::~mwTestGetUrl() { FreeUrl(); }

void mwTestGetUrl::FreeUrl() {
  fw_Free(m_url);
  m_url = nullptr;
}

void mwTestGetUrl::SendFailureLine() { Send("GETURL: [Failed Cannot Get URL]\r\n"); }

void mwTestGetUrl::Run(uintptr_t a, uintptr_t) {
  // An earlier run can have returned with the address still held, when the second GetHref failed;
  // it is freed here before the pointer is reused.
  FreeUrl();
  auto number = int32_t(intptr_t(a));
  mwTestAgent* agent = mwTestAgent::PeekInstance();
  if (!agent) return;
  IEngineDocument* document = nullptr;
  agent->GetDocument(&document);
  if (number == 0) {
    // The page's own address.
    if (!document) return;
    IEngineLocation* location = nullptr;
    fwResult r = document->GetLocation(&location);
    document->Release();
    if (fw_Failed(r) || !location) {
      if (location) location->Release();
      return;
    }
    int32_t length = 0;
    // GetHref is called twice: without a buffer to learn the length, then with one to fetch the
    // text.
    if (fw_Failed(location->GetHref(nullptr, &length))) {
      location->Release();
      return;
    }
    // The upper limit keeps length + 1 below within the range of int32_t.
    if (length <= 0 || length >= 0x7FFFFFFF) {
      location->Release();
      SendFailureLine();
      return;
    }
    m_url = static_cast<char*>(fw_Alloc(size_t(length) + 1));
    if (!m_url) {
      location->Release();
      SendFailureLine();
      return;
    }
    m_url[0] = 0;
    int32_t size = length + 1;
    r = location->GetHref(m_url, &size);
    location->Release();
    if (fw_Failed(r)) return;
    // Ends the text at the length first reported, whatever the second call wrote there.
    m_url[length] = 0;
  } else {
    // A link's address.
    if (!document) {
      SendFailureLine();
      return;
    }
    fwWStrBlock* block = nullptr;
    fwResult r = document->GetLinkUrl(number, &block);
    document->Release();
    fwString text;
    bool converted = !fw_Failed(r) && mw_TestToText(block, text);
    // The block can go now because the text has been converted into a string of its own.
    fw_WStrRelease(block);
    // The order matters: the copy is made only for a converted, non-empty text, and a null copy
    // for lack of memory takes the same failure path.
    if (!converted || text.IsEmpty() || !(m_url = CopyText(text.GetString()))) {
      SendFailureLine();
      return;
    }
  }
  char head[32];
  // The longest head is 7 characters for the keyword, 11 for a negative ten-digit number, the
  // comma and the zero byte: 20 of the 32. The address goes out as a separate piece, so its length
  // is not limited by this array.
  std::snprintf(head, sizeof head, "GETURL:%d,", int(number));
  Send(head);
  Send(m_url);
  Send("\r\n");
  FreeUrl();
}
