// The page and connection commands UOPEN, NEWPAGE, WAPCON and DELCACHE, and
// the page report that UOPEN's load events trigger.
#include <cstdio>
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/engine/fwEngineTables.h"
#include "framework/fwIStorageFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/fwString.h"
#include "framework/ids/mwTestIds.h"
#include "framework/ids/stClassIds.h"
#include "framework/engine/nwICache.h"
#include "testagent/taAgent.h"
#include "testagent/taCommand.h"
#include "testagent/taCommandText.h"

namespace {

// Runs four agent commands and writes their answers as text lines through Send. NEWPAGE only keeps
// a flag, which UOPEN's OnEvent reads: load events are reported only while it is on. UOPEN and
// WAPCON open a url through the browser's automation object and get the outcome later through
// OnEvent, where m_reported keeps a page or connection from being reported twice. The page report
// sends the stored file's text and the title, then goes through the document's elements tag by tag
// with Walk. DELCACHE answers at once.
mwTestAgent* Agent() { return mwTestAgent::PeekInstance(); }

// Callers test the result for null and do not release it.
ICache* Network() { return static_cast<ICache*>(fw_GetNetworkService()); }

// The attribute's value as 8-bit text; false when it cannot be read.
bool AttributeOf(IEngineElement* element, const char* name, fwString& out) {
  // The block stays null when the call fails, and the release below runs on both paths. On failure
  // out is emptied, so a caller such as DumpLabels can ignore the result and test only for an
  // empty string.
  fwWStrBlock* block = nullptr;
  fwResult r = element->GetAttribute(name, 0, &block);
  bool ok = !fw_Failed(r) && mw_TestToText(block, out);
  fw_WStrRelease(block);
  if (!ok) out.Empty();
  return ok;
}

// False means the text could not be read, while true with an empty string means the element has
// none. DumpElementText depends on the difference: the first ends its walk, the second prints a
// placeholder.
bool TextOf(IEngineElement* element, fwString& out) {
  fwWStrBlock* block = nullptr;
  fwResult r = element->GetText(&block, 0);
  bool ok = !fw_Failed(r) && mw_TestToText(block, out);
  fw_WStrRelease(block);
  if (!ok) out.Empty();
  return ok;
}

// What a password field's value is reported as, whatever its length.
constexpr const char* kRedacted = "********";

}  // namespace

// ------------------------------------------------------------------ NEWPAGE

void mwTestNewPage::ReplySuccess() { Send("NEWPAGE:1\r\n"); }
void mwTestNewPage::ReplyFailure(const char* reason) {
  if (reason) {
    SendFailure("NEWPAGE:0", reason);
  } else {
    Send("NEWPAGE:0\r\n");
  }
}

void mwTestNewPage::Run(uintptr_t a, uintptr_t) {
  uint8_t on = (a & 0xFF) == 1 ? 1 : 0;
  // Asking for the state already held is answered as a failure, but the flag keeps its value.
  // mwTestUOpen::OnEvent reads this flag through Flag().
  if (m_flag == on) {
    ReplyFailure(on ? "Already Enabled NewPage Check!" : "Already Disabled NewPage Check!");
  } else {
    ReplySuccess();
  }
  m_flag = on;
}

// -------------------------------------------------------------------- UOPEN

void mwTestUOpen::ReplySuccess() { Send("UOPEN:1\r\n"); }
void mwTestUOpen::ReplyFailure(const char* reason) {
  if (reason) {
    SendFailure("UOPEN:0", reason);
  } else {
    Send("UOPEN:0\r\n");
  }
}

// The first word is the url text. No reply is sent from here, not even when the agent or the
// browser object is missing; the results arrive as load events in OnEvent.
void mwTestUOpen::Run(uintptr_t a, uintptr_t) {
  mwTestAgent* agent = Agent();
  if (!agent) return;
  IEngineAutomation* automation = nullptr;
  agent->GetBrowserObject(&automation);
  if (!automation) return;
  automation->OpenUrl(reinterpret_cast<const char*>(a), 0);
  // GetBrowserObject hands over a reference, which has to be given back after use.
  automation->Release();
}

const char* mwTestUOpen::ReasonOf(int32_t code) {
  static const char* const kReasons[39] = {
      nullptr,
      "CANNOT_CONNECT_PROXY",         // 1
      "CANNOT_SEARCH_DNS",            // 2
      "TIME_OUT",                     // 3
      "INVALID_HTTP_RESPONSE",        // 4
      nullptr,                        // 5
      "INVALID_CHUNK_SIZE",           // 6
      "UNKNOWN_ERROR",                // 7
      "INTERRUPT_MIME_TYPE",          // 8
      "NOT_FIND_MULTIPART_FILE",      // 9
      "CANNOT_REDIRECT",              // 10
      "NOT_SURPORT_AUTHENTICATE",     // 11
      "NOT_SURPORT_COMPRESS",         // 12
      "NOT_SURPORT_MIMETYPE",         // 13
      "BAD_URL",                      // 14
      "NOT_FIND_LOCAL_FILE",          // 15
      "NOT_SUPPORT_METHOD",           // 16
      "NOT_FIND_FILE_OFFLINE",        // 17
      "CANNOT_CREATE_SOCKET",         // 18
      "NOT_SUPPORT_PROTOCOL",         // 19
      "UNMATCH_RESOURCE_PART_INFO",   // 20
      "NOT_USED_RESOURCE_PART_INFO",  // 21
      "CANNOT_WRITE_FILE",            // 22
      "ALERT_SSL",                    // 23
      nullptr,                        // 24
      nullptr,                        // 25
      "NOT_SURPORT",                  // 26
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,  // 27-32
      nullptr, nullptr, nullptr, nullptr, nullptr,           // 33-37
      "UNKNOWN_ERROR",                // 38
  };
  // The code is used directly as the index, so the failure range must stay within 0 to 38. Adding
  // a code means extending the table in the same order. A null entry makes OnEvent send nothing
  // for that code.
  return (code >= MW_TEST_LOAD_FIRST_FAILURE && code <= MW_TEST_LOAD_LAST_FAILURE) ? kReasons[code] : nullptr;
}

void mwTestUOpen::OnEvent(uintptr_t x, uintptr_t y) {
  mwTestAgent* agent = Agent();
  mwTestCommand* newPage = agent ? agent->Handler(MW_TEST_NEWPAGE) : nullptr;
  // Without the NEWPAGE handler, or with its flag off, the event is dropped before m_reported can
  // change.
  if (!newPage || !newPage->Flag()) return;
  // The code is a signed 32-bit value, however the word was widened.
  auto code = int32_t(uint32_t(x));
  // Failures are reported whatever m_reported says and leave it unchanged.
  if (code >= MW_TEST_LOAD_FIRST_FAILURE && code <= MW_TEST_LOAD_LAST_FAILURE) {
    if (const char* reason = ReasonOf(code)) ReplyFailure(reason);
    return;
  }
  if (code > MW_TEST_LOAD_LAST_FAILURE) return;
  if (code == MW_TEST_LOAD_REPORTED) {
    // Blocks the page report until MW_TEST_LOAD_NEW_PAGE clears the mark again.
    m_reported = 1;
    return;
  }
  if (code == MW_TEST_LOAD_NEW_PAGE) {
    m_reported = 0;
    return;
  }
  // For the codes that remain, the second word is a url text.
  const char* url = reinterpret_cast<const char*>(y);
  if (!url) return;
  // A url in the "wps:/" storage is the stored page itself and is reported once per page. Other
  // urls each give an IMAGE line, with no such check.
  if (mw_TestMatchKeyword("wps:/", url, 5)) {
    if (!m_reported) ReportPage(url);
    return;
  }
  Send("IMAGE:");
  Send(url);
  Send("\r\n");
}

void mwTestUOpen::ReportPage(const char* storedPath) {
  Send("\r\n\r\nOK\r\n\r\n");
  DumpText(storedPath);
  // From here on, further "wps:/" events are ignored until a new page begins. The calls below fix
  // the order of the lines in the report, and each of them fetches the document afresh.
  m_reported = 1;
  DumpTitle();
  DumpElementText("a", "LINK TEXT:");
  DumpElementText("wml:anchor", "LINK TEXT:");
  DumpLabels("do", "LINK TEXT:", "label");
  DumpAccessKeys("a", "KEY(MENU):");
  DumpAccessKeys("wml:anchor", "KEY(MENU):");
  DumpInputs("input", "INPUT:", "text");
  DumpElementText("textarea", "INPUT:");
}

void mwTestUOpen::DumpText(const char* storedPath) {
  mwTestAgent* agent = Agent();
  char* buffer = agent ? agent->GetReplyBuffer() : nullptr;
  fwComponentManager* cm = fwComponentManager::GetInstance();
  if (!buffer || !cm) return;
  IBase* object = nullptr;
  cm->CreateInstance(CLSID_STORAGE_FILE, &object);
  if (!object) return;
  auto* file = static_cast<IStorageFile*>(object);
  // Close belongs to a successful Open only, while the Release below is needed either way.
  if (!fw_Failed(file->Open(storedPath, STG_OPEN_READ))) {
    int32_t count = 0;
    // There is a single read, so text beyond kReplyBufferSize bytes is left out, and an empty file
    // gives no TEXT line.
    fwResult r = file->Read(buffer, mwTestAgent::kReplyBufferSize, &count);
    if (!fw_Failed(r) && count >= 1) {
      if (count > mwTestAgent::kReplyBufferSize) count = mwTestAgent::kReplyBufferSize;
      // With a full read the terminator lands at index kReplyBufferSize, so the buffer must be one
      // byte longer than that constant.
      buffer[count] = 0;
      Send("TEXT:");
      Send(buffer);
      Send("\r\n");
    }
    file->Close();
  }
  file->Release();
}

void mwTestUOpen::DumpTitle() {
  mwTestAgent* agent = Agent();
  if (!agent) return;
  IEngineDocument* document = nullptr;
  agent->GetDocument(&document);
  if (!document) return;
  fwWStrBlock* block = nullptr;
  fwResult r = document->GetTitle(&block);
  // Released before the result is looked at, so the early return below leaks nothing.
  document->Release();
  fwString title;
  bool ok = !fw_Failed(r) && mw_TestToText(block, title);
  fw_WStrRelease(block);
  if (!ok || title.IsEmpty()) return;
  Send("TITLE:");
  SendBuffered(title);
  Send("\r\n");
}

// Calls each for the elements with the tag until it returns false or the collection has no further
// item. The callback only borrows the element, which is released right after the call.
template <class Each>
void mwTestUOpen::Walk(const char* tag, Each each) {
  mwTestAgent* agent = Agent();
  if (!agent) return;
  IEngineDocument* document = nullptr;
  agent->GetDocument(&document);
  if (!document) return;
  fwWStrBlock* name = mw_TestToWide(tag);
  IEngineCollection* collection = nullptr;
  // A name that could not be converted is treated like a failed search, so both end in the same
  // cleanup.
  fwResult r = name ? document->GetElementsByTagName(name, &collection) : FW_FAIL;
  fw_WStrRelease(name);
  if (fw_Failed(r) || !collection) {
    if (collection) collection->Release();
    document->Release();
    return;
  }
  for (int32_t index = 0;; ++index) {
    IBase* item = nullptr;
    if (fw_Failed(collection->Item(index, &item)) || !item) {
      if (item) item->Release();
      break;
    }
    IEngineElement* element = nullptr;
    fw_QueryInterface(item, ENGINE_IID_ELEMENT, reinterpret_cast<void**>(&element));
    // The element reference from the query is separate, so the item can go at once, whether or not
    // the query succeeded.
    item->Release();
    if (!element) {
      // A first item that is not an element is skipped. At a later index, such an item is
      // signalled to the document node and ends the walk: with element, other, element, only the
      // first is passed on.
      if (index == 0) continue;
      IEngineDocumentNode* node = nullptr;
      fw_QueryInterface(document, ENGINE_IID_DOCUMENT_NODE, reinterpret_cast<void**>(&node));
      if (node) {
        node->OnForeignItem();
        node->Release();
      }
      break;
    }
    bool more = each(element);
    element->Release();
    if (!more) break;
  }
  collection->Release();
  document->Release();
}

void mwTestUOpen::DumpElementText(const char* tag, const char* label) {
  Walk(tag, [&](IEngineElement* element) {
    fwString text;
    // Text that cannot be read ends the walk for this tag.
    if (!TextOf(element, text)) return false;
    Send(label);
    Send("[");
    Send(tag);
    Send("]:");
    if (text.IsEmpty()) {
      Send("[No Text In This Tag]");
    } else {
      SendBuffered(text);
    }
    Send("\r\n");
    return true;
  });
}

void mwTestUOpen::DumpLabels(const char* tag, const char* label, const char* attribute) {
  Walk(tag, [&](IEngineElement* element) {
    fwString value;
    // The result is not needed: a missing attribute leaves value empty, and the line is still
    // sent, as in "LINK TEXT:[do]:".
    AttributeOf(element, attribute, value);
    Send(label);
    Send("[");
    Send(tag);
    Send("]:");
    if (!value.IsEmpty()) SendBuffered(value);
    Send("\r\n");
    return true;
  });
}

void mwTestUOpen::DumpAccessKeys(const char* tag, const char* label) {
  Walk(tag, [&](IEngineElement* element) {
    fwString key;
    AttributeOf(element, "accesskey", key);
    // Only elements with a key make a line, and every line is whole.
    if (key.IsEmpty()) return true;
    fwString text;
    // Text that is unreadable or empty only drops the second half of the line: "KEY(MENU):[a]:1,
    // News" becomes "KEY(MENU):[a]:1".
    bool hasText = TextOf(element, text) && !text.IsEmpty();
    Send(label);
    Send("[");
    Send(tag);
    Send("]:");
    SendBuffered(key);
    if (hasText) {
      Send(", ");
      SendBuffered(text);
    }
    Send("\r\n");
    return true;
  });
}

void mwTestUOpen::DumpInputs(const char* tag, const char* label, const char* type) {
  Walk(tag, [&](IEngineElement* element) {
    fwString kind;
    AttributeOf(element, "type", kind);
    // Returning false here ends the walk, so inputs after one with an empty type are not listed.
    if (kind.IsEmpty()) return false;
    if (mw_TestMatchKeyword(type, kind.GetString(), 4)) {
      Send(label);
      Send("[");
      Send(tag);
      Send("-type:");
      Send(type);
      Send("]:");
    }
    fwString value;
    AttributeOf(element, "value", value);
    if (!value.IsEmpty()) {
      // A password never leaves the device in a report.
      if (mw_TestMatchKeyword("password", kind.GetString(), 0)) {
        Send(kRedacted);
      } else {
        SendBuffered(value);
      }
    }
    Send("\r\n");
    return true;
  });
}

// ------------------------------------------------------------------- WAPCON

void mwTestWapCon::ReplyFailure(const char* reason) {
  if (reason) {
    SendFailure("WAPCON:Connection Failed", reason);
  } else {
    Send("WAPCON:Connection Failed\r\n");
  }
}

void mwTestWapCon::Run(uintptr_t a, uintptr_t b) {
  const char* proxy = reinterpret_cast<const char*>(a);
  const char* url = reinterpret_cast<const char*>(b);
  if (!proxy || !proxy[0] || !url || !url[0]) return;
  // Must be cleared before the url is opened, or the connection event of this command would be
  // taken as already reported.
  m_reported = 0;
  // The proxy text is split at its first colon: "proxy:8080" gives a host of 5 characters and port
  // 8080, while "proxy" alone gives the same host and kDefaultPort.
  const char* colon = std::strchr(proxy, ':');
  size_t hostLength = colon ? size_t(colon - proxy) : std::strlen(proxy);
  auto port = int16_t(colon ? mw_TestAtoI(colon + 1) : kDefaultPort);
  ICache* cache = Network();
  if (!cache) {
    // Without the network component no proxy can be set, so the connection
    // cannot be made; later connection events of this command are ignored.
    m_reported = 1;
    ReplyFailure("CANNOT_CONNECT_PROXY");
    return;
  }
  // A copy is needed because the host inside the proxy text ends at the colon, not at a
  // terminator.
  auto* host = static_cast<char*>(fw_Alloc(hostLength + 1));
  if (!host) return;
  std::memcpy(host, proxy, hostLength);
  host[hostLength] = 0;
  // The proxy has to be set before OpenUrl below, so that the request goes through it.
  cache->SetProxy(NW_PROXY_HTTP, host, port);
  fw_Free(host);
  mwTestAgent* agent = Agent();
  IEngineAutomation* automation = nullptr;
  if (agent) agent->GetBrowserObject(&automation);
  if (!automation) return;
  automation->OpenUrl(url, 0);
  automation->Release();
}

void mwTestWapCon::OnEvent(uintptr_t flag, uintptr_t y) {
  // Only the first event after Run counts. One with a zero flag is also used up, without any
  // reply.
  if (m_reported) return;
  m_reported = 1;
  if (!flag) return;
  const char* text = reinterpret_cast<const char*>(y);
  if (!text || !text[0]) {
    ReplyFailure("UNKNOWN_ERROR");
    return;
  }
  char host[200] = {};
  int32_t size = int32_t(sizeof host);
  uint16_t port = 0;
  ICache* cache = Network();
  if (!cache || fw_Failed(cache->GetProxy(NW_PROXY_HTTP, host, &size, &port))) host[0] = 0;
  // Ends the text even if GetProxy filled the array to its last byte.
  host[sizeof host - 1] = 0;
  Send("WAPCON:Connected(");
  Send(host);
  // Port 0, the initial value, and port 80 are left out. The longest piece has 26 characters and
  // fits the array.
  if (port != 0 && port != 80) {
    char piece[50];
    std::snprintf(piece, sizeof piece, "SetEIFInfoData nPort:%d", int(port));
    Send(piece);
  }
  Send(",");
  Send(text);
  Send(")\r\n");
}

// ----------------------------------------------------------------- DELCACHE

void mwTestDelCache::ReplySuccess() { Send("DELCACHE:1\r\n"); }
void mwTestDelCache::ReplyFailure(const char* reason) { SendFailure("DELCACHE:0", reason); }

void mwTestDelCache::Run(uintptr_t, uintptr_t) {
  ICache* cache = Network();
  // A missing network component and a failed deletion give the same answer.
  if (cache && fw_Succeeded(cache->DeleteAllCache())) {
    ReplySuccess();
  } else {
    ReplyFailure("network_ICache_DeleteAllCache Function Call Failed");
  }
}
