// Request writer tests: a started engine whose settings file is removed
// first (the writer writes defaults back into it), settings helpers, the
// writer's links kept and put back, a test body store with the
// validator getters, and a runner that drains the send queue into a string.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "network/http/transport/nwByteQueue.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/nwSession.h"
#include "platform/win32/win32_debug.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/context_fakes.h"
#include "tests/network/http/request_goldens.h"
#include "tests/common/net/engine_fixture.h"
#include "tests/common/support/debug_lines.h"

namespace writertest {

// A body store as the writer sees it: the validators only.
struct TestStore {
  uint16_t flags = 0;
  int32_t stored = 0;
  int32_t full = 0;
  const char* tag = nullptr;
  int32_t weak = 0;
  uint32_t lastModified = 0;

  // The store with these validators.
  void Fill(nwtest::FakeCacheEntry& e) const {
    e.keepAlive = true;
    e.recordFlags = flags;
    e.storedLength = stored;
    e.contentLength = full;
    e.tag = tag ? tag : "";
    e.weak = weak;
    e.lastModified = lastModified;
  }
};

// A file in the device's /Upload folder of a started engine holding the
// bytes, written through the file layer under the "file://" URL answered.
inline std::string MakeDeviceFile(const char* name, const std::string& bytes) {
  std::string folder;
  EXPECT_TRUE(Corvane_MapDevicePath("/Upload", folder));
  std::filesystem::create_directories(folder);
  const std::string url = std::string("file:///Upload/") + name;
  fwRef holder;
  EXPECT_TRUE(fw_CreateInstance(&holder, CLSID_FILE));
  auto* f = holder.As<IFile>();
  EXPECT_TRUE(fw_Succeeded(f->Open(url.c_str(), "wb")));
  uint32_t written = 0;
  if (!bytes.empty()) f->Write(bytes.data(), uint32_t(bytes.size()), &written);
  f->Close();
  return url;
}

// Python (the email package's classic parser: the fixed boundary begins
// with "*", which RFC 2046 leaves out of boundary characters and which the
// package's newer header parser refuses unquoted): report(data) prints, for
// a whole request, "length ok" or "length bad N/M" (Content-Length against
// the bytes after the empty line), the multipart type with its defects, then
// for each part its disposition parameters, content type, Content-Id and
// payload.
inline const char kEmailReportPy[] = R"PY(
from email.parser import BytesParser
def show(payload):
    if len(payload) <= 64:
        return repr(payload)
    return '%d bytes of %s' % (len(payload), repr(bytes(sorted(set(payload)))))
def report(data):
    head, _, body = data.partition(b'\r\n\r\n')
    lines = head.split(b'\r\n')
    fields = dict(l.split(b': ', 1) for l in lines[1:])
    print('length ' + ('ok' if int(fields[b'Content-Length']) == len(body) else 'bad %d/%d' % (int(fields[b'Content-Length']), len(body))), flush=True)
    message = BytesParser().parsebytes(b'Content-Type: ' + fields[b'Content-Type'] + b'\r\n\r\n' + body)
    print(message.get_content_type(), message.is_multipart(), len(message.defects), flush=True)
    for part in message.get_payload():
        print('part', part.get_param('name', header='content-disposition'),
              part.get_param('filename', header='content-disposition'),
              part.get_content_type(), part.get('Content-Id'), show(part.get_payload(decode=True)), flush=True)
)PY";

// Everything written to standard error and the platform's debug lines while
// it lives, with debug output switched on.
class DebugCapture {
 public:
  DebugCapture() {
    const char* old = std::getenv("CORVANE_DEBUG");
    hadDebug_ = old != nullptr;
    if (old) oldDebug_ = old;
    setenv("CORVANE_DEBUG", "1", 1);
    std::fflush(stderr);
    file_ = std::tmpfile();
    saved_ = dup(2);
    dup2(fileno(file_), 2);
    debug_.emplace();
  }
  // Stops capturing; the captured text.
  std::string Finish() {
    std::string lines = debug_ ? debug_->Text() : std::string();
    debug_.reset();
    std::fflush(stderr);
    dup2(saved_, 2);
    close(saved_);
    if (hadDebug_)
      setenv("CORVANE_DEBUG", oldDebug_.c_str(), 1);
    else
      unsetenv("CORVANE_DEBUG");
    std::rewind(file_);
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file_)) > 0) lines.append(buffer, n);
    std::fclose(file_);
    return lines;
  }

 private:
  std::optional<testdebug::DebugLines> debug_;
  std::string oldDebug_;
  bool hadDebug_ = false;
  std::FILE* file_ = nullptr;
  int saved_ = -1;
};


class WriterTest : public engine::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Started again without a settings file an earlier engine left.
    std::string folder;
    ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), folder));
    engine_.reset();
    std::filesystem::remove(std::filesystem::path(folder) / "cwconfiguration.ini");
    engine_ = std::make_unique<engine::Engine>();
    ASSERT_TRUE(E().started());
    config_ = new nwSessionConfig();
    config_->AddRef();
  }
  void TearDown() override {
    if (config_) config_->Release();
    config_ = nullptr;
    EngineTest::TearDown();
  }

  ISettingsStore* Store() { return mwSettingsStore::GetInstance(); }
  void WriteText(const char* section, const char* key, const char* text) {
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(Store()->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(Store()->Write(entry, CFG_TYPE_STRING, text, uint32_t(std::strlen(text)))));
  }
  void WriteBool(const char* section, const char* key, bool value) {
    mwSettingsEntry* entry = nullptr;
    uint8_t v = value ? 1 : 0;
    ASSERT_TRUE(fw_Succeeded(Store()->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(Store()->Write(entry, CFG_TYPE_BOOL, &v, 1)));
  }
  // The string under section/key; false when it has none.
  bool ReadText(const char* section, const char* key, std::string* out) {
    mwSettingsEntry* entry = nullptr;
    if (!fw_Succeeded(Store()->Find(section, key, &entry)) || !entry) return false;
    char buffer[1025] = {};
    uint32_t size = 1024;
    if (!fw_Succeeded(Store()->Read(entry, CFG_TYPE_STRING, buffer, &size))) return false;
    *out = buffer;
    return true;
  }
  void ApplyGoldenSettings() {
    for (const golden::Setting& s : golden::kSettings) {
      if (s.text)
        WriteText(s.section, s.key, s.text);
      else
        WriteBool(s.section, s.key, s.flag);
    }
  }

  // Everything the queue holds, file chunks read as they would be sent.
  static std::string Drain(nwByteQueue& q) {
    std::string out;
    uint32_t n = 0;
    while (const uint8_t* p = q.GetData(&n)) {
      if (n == 0) break;
      out.append(reinterpret_cast<const char*>(p), n);
      q.Consume(int32_t(n));
    }
    return out;
  }
  // The whole request of the head (WriteHead and WriteBody).
  std::string Write(nwRequestHead& head, const nwMultipartPart* parts = nullptr, nwSessionConfig* config = nullptr) {
    nwByteQueue q;
    nwRequestWriter writer(&q, writer_, Cookies());
    nw_WriteRequest(&q, config ? config : config_, &writer, &head, parts, nw_Context().ObserverRegistry());
    return Drain(q);
  }
  // The whole text of a GET of http://a.test/ with the caller's header text.
  std::string WriteGet(const char* headerText) {
    nwRequestHead head;
    head.kind = 1;
    SetUrl(head, "http://a.test/");
    head.headerText = headerText;
    return Write(head);
  }
  static void SetUrl(nwRequestHead& head, const char* url) {
    head.url.Clear();
    ASSERT_TRUE(fw_Succeeded(head.url.Parse(url))) << url;
  }
  // A file under the program folder holding the bytes; its "file://" path.
  std::string MakeFile(const char* name, const std::string& bytes) { return MakeDeviceFile(name, bytes); }
  // The text after the head's empty line.
  static std::string BodyOf(const std::string& text) {
    size_t at = text.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : text.substr(at + 4);
  }
  // The value of the first header line of that name in the head, or "-".
  static std::string HeaderValue(const std::string& text, const std::string& name) {
    std::string head = text.substr(0, text.find("\r\n\r\n") + 2);
    size_t at = head.find("\r\n" + name + ": ");
    if (at == std::string::npos) return "-";
    at += name.size() + 4;
    return head.substr(at, head.find("\r\n", at) - at);
  }

  nwtest::WriterFake writer_;
  nwSessionConfig* config_ = nullptr;
  // The cookie store the writers ask: a test's when it plugs one, else the
  // component's (asked at each write: the engine of each test has its own).
  nwCookieStore* cookies_ = nullptr;
  nwCookieStore* Cookies() { return cookies_ ? cookies_ : nw_Context().CookieStore(); }
};

// A part chain built from descriptions (texts are copied to the engine
// heap; the chain frees itself).
class PartChain {
 public:
  ~PartChain() {
    while (first_) {
      nwMultipartPart* p = first_;
      first_ = p->next;
      for (char* t : {p->disposition, p->name, p->fileName, p->filePath, p->contentType, p->contentId, p->data})
        fw_Free(t);
      fw_Free(p);
    }
  }
  // Null texts stay null; data with length -1 is sent up to its zero byte.
  void Add(const char* disposition, const char* name, const char* fileName, const char* filePath,
           const char* contentType, const char* contentId, const char* data, uint32_t dataLength) {
    auto* p = static_cast<nwMultipartPart*>(fw_AllocZero(sizeof(nwMultipartPart)));
    p->disposition = Copy(disposition);
    p->name = Copy(name);
    p->fileName = Copy(fileName);
    p->filePath = Copy(filePath);
    p->contentType = Copy(contentType);
    p->contentId = Copy(contentId);
    if (data && dataLength != 0xFFFFFFFFu) {
      p->data = static_cast<char*>(fw_Alloc(dataLength + 1));
      std::memcpy(p->data, data, dataLength);
      p->data[dataLength] = 0;
    } else {
      p->data = Copy(data);
    }
    p->dataLength = dataLength;
    p->shareCount = 1;
    nwMultipartPart** at = &first_;
    while (*at) at = &(*at)->next;
    *at = p;
  }
  const nwMultipartPart* First() const { return first_; }

 private:
  static char* Copy(const char* t) {
    if (!t) return nullptr;
    size_t n = std::strlen(t);
    auto* c = static_cast<char*>(fw_Alloc(n + 1));
    std::memcpy(c, t, n + 1);
    return c;
  }
  nwMultipartPart* first_ = nullptr;
};

}  // namespace writertest
