// The HTTP session base on a started engine: its settings (written back or
// never written), SetState's observer rule and the observer record, the
// request record it prepares, the next request it begins, upload sizes,
// file sizes, the report of a send queue that could not take the request,
// and what its destruction gives back.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/fwIFile.h"
#include "framework/fwMemory.h"
#include "framework/ids/mwClassIds.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"
#include "platform/win32/win32_file.h"
#include "platform/win32/win32_strings.h"
#include "tests/network/http/fake_cache_entry.h"
#include "tests/network/http/http_session_probe.h"
#include "tests/network/http/writer_fixture.h"

using namespace hsession;

namespace {

// Adds settings access and device files to the session fixture. Tests write a value through the
// store, construct a session and read its counters, or read back what the session wrote. The store
// reference belongs to the running engine, so it is dropped before that engine is stopped or
// replaced.
class HttpSession : public SessionFixture {
 protected:
  // Created on first use and then kept in store_. A test that replaces the engine sets store_ to
  // null first, so the next call here creates a store under the new engine.
  ISettingsStore* Store() {
    if (!store_) {
      EXPECT_TRUE(fw_CreateInstance(&store_, CLSID_SETTINGS_STORE));
    }
    return store_.As<ISettingsStore>();
  }
  // The integer under section/key; false when it has none.
  bool ReadInt(const char* section, const char* key, int32_t* value) {
    mwSettingsEntry* entry = nullptr;
    // A lookup that succeeds but yields no entry counts as having no value, just like a failed
    // lookup.
    if (!fw_Succeeded(Store()->Find(section, key, &entry)) || !entry) return false;
    // Handed to Read by address, starting as the room available in value.
    uint32_t size = sizeof *value;
    return fw_Succeeded(Store()->Read(entry, CFG_TYPE_INT, value, &size));
  }
  // A failed ASSERT leaves just this helper; the calling test is marked as failed but carries on.
  void WriteInt(const char* section, const char* key, int32_t value) {
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(Store()->Find(section, key, &entry)));
    ASSERT_TRUE(fw_Succeeded(Store()->Write(entry, CFG_TYPE_INT, &value, sizeof value)));
  }
  void WriteText(const char* section, const char* key, const char* text) {
    mwSettingsEntry* entry = nullptr;
    ASSERT_TRUE(fw_Succeeded(Store()->Find(section, key, &entry)));
    // The length includes the terminator: "many" is written as 5 bytes, and the empty text as 1
    // byte rather than 0.
    ASSERT_TRUE(fw_Succeeded(Store()->Write(entry, CFG_TYPE_STRING, text, uint32_t(std::strlen(text) + 1))));
  }
  // A file of `size` bytes in the device's /Upload; its "file://" path.
  std::string MakeFile(const char* name, uint32_t size) {
    return writertest::MakeDeviceFile(name, std::string(size, 'u'));
  }
  void TearDown() override {
    // Released before the base fixture tears down, so no store reference is held while that runs.
    store_ = nullptr;
    SessionFixture::TearDown();
  }
  fwRef store_;
};

// Runs in three steps: a fresh engine shows no values, constructing a session puts the defaults
// into the store, and stopping the engine leaves them in the ini text, which is then parsed by
// hand.
TEST_F(HttpSession, WithoutSettingsFileTheRetryDefaultsAreWrittenBack) {
  // The device root is the process's first one: an engine of an earlier
  // test may have left a settings file there. Started again without it.
  std::string root;
  ASSERT_TRUE(Corvane_MapDevicePath(fw_GetProgramFolder(), root));
  const std::filesystem::path ini = std::filesystem::path(root) / "cwconfiguration.ini";
  // The order matters: the store reference goes before its engine, and the file is removed between
  // the two engines. Removed earlier, it could be written again as the old engine stops; removed
  // later, the new engine could already have read it.
  store_ = nullptr;
  engine_.reset();
  std::filesystem::remove(ini);
  engine_ = std::make_unique<engine::Engine>();
  ASSERT_TRUE(E().started());
  ASSERT_NE(fw_GetNetworkService(), nullptr);
  int32_t value = 0;
  // Checked before any session exists, so the values found further down must come from the
  // session's construction.
  EXPECT_FALSE(ReadInt("HTTP_SETTING", "RETRY", &value)) << "a fresh device has no settings";
  EXPECT_FALSE(ReadInt("HTTP_SETTING", "FILE_UPLOAD_RETRY", &value));
  nwSessionConfig* config = NewConfig();
  {
    // The inner block ends the session's life early, which lets the reference count be checked
    // again with the session gone.
    TestSession s(config, services_);
    EXPECT_EQ(s.retries, 2);
    EXPECT_EQ(s.retriesLeft, 2);
    EXPECT_EQ(s.uploadRetriesLeft, 2);
    EXPECT_EQ(s.authRetries, 3);
    EXPECT_EQ(config->RefCount(), 2) << "the session counts one reference on its configuration";
    // The other fields of a new session.
    EXPECT_EQ(s.state, NW_HTTP_NONE);
    EXPECT_EQ(s.stateArg, 0);
    EXPECT_EQ(s.httpVersion, 11);
    EXPECT_EQ(s.lookupTimeout, 90);
    EXPECT_EQ(s.connectStage, 2u);
    EXPECT_EQ(s.reconnectsLeft, 2);
    EXPECT_EQ(s.promptMode, 0u);
    EXPECT_EQ(s.GetType(), 0x100000u);
    ASSERT_NE(s.sendQueue, nullptr);
    // The cast matters because the queue holds the address of the listener base, which may differ
    // from the address of the whole session.
    EXPECT_EQ(s.sendQueue->Listener(), static_cast<nwByteQueueListener*>(&s));
  }
  EXPECT_EQ(config->RefCount(), 1);
  // Gives back the test's own reference, the last one after the session has released its own.
  config->Release();
  ASSERT_TRUE(ReadInt("HTTP_SETTING", "RETRY", &value));
  EXPECT_EQ(value, 2);
  ASSERT_TRUE(ReadInt("HTTP_SETTING", "FILE_UPLOAD_RETRY", &value));
  EXPECT_EQ(value, 2);
  EXPECT_FALSE(ReadInt("HTTP", "AUTH_RETRY", &value)) << "AUTH_RETRY is never written";

  // And the settings file holds them: written with them where the program
  // folder stood already, else once the engine stops (the folder, where the
  // settings file lives, made before that).
  std::filesystem::create_directories(root);
  // The new engine's store reference, taken by the reads above, has to go before that engine is
  // stopped.
  store_ = nullptr;
  E().Stop();
  std::string text;
  {
    std::ifstream in(ini);
    std::stringstream read;
    read << in.rdbuf();
    text = read.str();
  }
  ASSERT_FALSE(text.empty()) << "no settings file was written";
  ASSERT_NE(text.find("[HTTP_SETTING]"), std::string::npos) << text;
  std::string section = text.substr(text.find("[HTTP_SETTING]"));
  // Cuts the text at the next section header. When this section is the last one, find returns npos
  // and substr keeps the whole rest.
  section = section.substr(0, section.find("\n[", 1));
  EXPECT_NE(section.find("RETRY"), std::string::npos) << section;
  EXPECT_NE(section.find("FILE_UPLOAD_RETRY"), std::string::npos) << section;
  // The leading newline ties the key to the start of a line; a bare RETRY would also match inside
  // FILE_UPLOAD_RETRY.
  for (const char* key : {"\nRETRY", "\nFILE_UPLOAD_RETRY"}) {
    size_t at = section.find(key);
    ASSERT_NE(at, std::string::npos) << key << " in " << section;
    // Takes the text from the key up to the next newline. On a last line without a newline the
    // count becomes huge and substr clamps it to the end of the section.
    std::string line = section.substr(at + 1, section.find('\n', at + 1) - at - 1);
    // The last character of the line is the value's digit; with Windows line ends a '\r' follows
    // it, so the character before that is compared.
    EXPECT_EQ(line.back() == '\r' ? line[line.size() - 2] : line.back(), '2') << line;
  }
}

// Every row stores one value, constructs a session and compares its three counts. The defaults are
// 2, 2 and 3, so a row with an effect differs from them in one column.
TEST_F(HttpSession, SettingsAreReadFromTheirSections) {
  struct Case {
    const char* section;
    const char* key;
    int32_t value;
    int32_t retries, upload, auth;
  };
  // In the low byte row 0x105 is 261, and its low byte 0x05 gives 5 authentication retries.
  const Case cases[] = {
      {"HTTP_SETTING", "RETRY", 5, 5, 2, 3},
      {"HTTP_SETTING", "FILE_UPLOAD_RETRY", 4, 2, 4, 3},
      {"HTTP_SETTING", "AUTH_RETRY", 7, 2, 2, 3},  // no effect: wrong section
      {"HTTP", "AUTH_RETRY", 5, 2, 2, 5},
      {"HTTP", "AUTH_RETRY", 0x105, 2, 2, 5},      // the low byte
      {"HTTP", "RETRY", 9, 2, 2, 3},               // no effect: wrong section
  };
  for (const Case& c : cases) {
    // Stored before the session is constructed, because the counts are compared straight after
    // construction.
    WriteInt(c.section, c.key, c.value);
    {
      TestSession s(nullptr, services_);
      EXPECT_EQ(s.retries, c.retries) << c.section << " " << c.key;
      EXPECT_EQ(s.retriesLeft, c.retries);
      EXPECT_EQ(s.uploadRetriesLeft, c.upload) << c.section << " " << c.key;
      EXPECT_EQ(s.authRetries, c.auth) << c.section << " " << c.key;
    }
    // The store outlives the row. Without this, the 5 written by the first row would still be
    // there in the second, which expects 2 retries.
    WriteText(c.section, c.key, "");  // back to no value
  }
  // A value that is no integer is replaced by the default.
  WriteText("HTTP_SETTING", "RETRY", "many");
  // Construction meets the text "many", falls back to 2 and also stores that 2, which the integer
  // read below confirms.
  TestSession s(nullptr, services_);
  EXPECT_EQ(s.retries, 2);
  int32_t value = 0;
  ASSERT_TRUE(ReadInt("HTTP_SETTING", "RETRY", &value));
  EXPECT_EQ(value, 2);
}

// Walks the codes 1 to 38, once with no bytes received and once with 10, and counts the records
// that reach the observers.
TEST_F(HttpSession, SetStateTellsTheObserversByItsRule) {
  ObserveAll();
  TestSession s(nullptr, services_);
  for (int32_t code = 1; code <= 38; ++code) {
    for (uint32_t received : {0u, 10u}) {
      // Emptied before each call, so the size checked below counts the records of a single
      // SetState.
      Seen().clear();
      s.receivedBytes = received;
      s.responseFlags = 0;
      s.SetState(code, 200);
      EXPECT_EQ(s.state, code);
      EXPECT_EQ(s.stateArg, 200);
      EXPECT_EQ(s.responseFlags, 0) << "not direct: the flags stay";
      const bool always = code == 27 || code == 28 || code == 31 || code == 34;
      // These codes are told to observers once bytes have arrived: code 6 gives no record with 0
      // received and one with 10, while code 27 gives one in both cases.
      const bool afterBytes = code == 6 || code == 9 || code == 20 || code == 22;
      const size_t expected = (always || (afterBytes && received)) ? 1 : 0;
      ASSERT_EQ(Seen().size(), expected) << "code " << code << " received " << received;
      if (expected) {
        EXPECT_EQ(Seen()[0].receivedBytes, received);
      }
    }
  }
  // Direct: every state also ends the exchange.
  s.SetDirect();
  s.responseFlags = 0x02;
  s.SetState(NW_HTTP_INVALID_URL, 0);
  // A direct session adds the bit 0x08 and keeps what was set before: 0x02 | 0x08 is 0x0A.
  EXPECT_EQ(s.responseFlags, 0x0A);
}

// ObserveAll is not called here. The entry's read position serves as the witness: had a record
// been built from the error body, it would have moved.
TEST_F(HttpSession, WithoutObserversNoRecordIsBuilt) {
  nwtest::FakeCacheEntry entry;
  entry.keepAlive = true;
  entry.body = "error";
  TestSession s(nullptr, services_);
  s.cacheEntry = &entry;
  s.lastStatus = 500;
  s.SetState(NW_HTTP_COMPLETE, 500);
  EXPECT_EQ(entry.readPosition, 0) << "the body is not read";
  // The entry lives on this function's stack, and a session commits the entries it still holds
  // when it is destroyed, so it is taken out first.
  s.cacheEntry = nullptr;
}

using nwtest::FakeCacheEntry;

TEST_F(HttpSession, ObserverRecordShowsAtMost500BytesOfAnErrorBody) {
  ObserveAll();
  nwSessionConfig* config = NewConfig();
  config->headers.SetRawText("HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\n");
  nwtest::FakeCacheEntry entry;
  entry.keepAlive = true;
  // A run of letters repeating after 26, so text copied from a wrong offset would usually differ.
  for (int i = 0; i < 800; ++i) entry.body += char('A' + i % 26);
  struct Case {
    int32_t status;
    uint32_t errorLength;
    size_t errorText;
  };
  // For 404 and 503 the length is that of the copied text, 500 of the 800 bytes. For 200, 302 and
  // 0 it is the full 800 while the text stays empty.
  const Case cases[] = {{404, 500, 500}, {503, 500, 500}, {200, 800, 0}, {302, 800, 0}, {0, 800, 0}};
  {
    TestSession s(config, services_);
    s.url.Parse("http://err.test/missing?q=1");
    s.cacheEntry = &entry;
    s.receivedBytes = 900;
    for (const Case& c : cases) {
      Seen().clear();
      // With the buffer full of 'x', a terminator found afterwards must have been written by
      // NotifyObservers.
      std::memset(s.errorText, 'x', sizeof s.errorText);  // no terminator left over
      // The previous row may have read up to 500 bytes, so the next one has to start from the
      // beginning of the body again.
      entry.readPosition = 0;
      s.lastStatus = c.status;
      s.NotifyObservers();
      ASSERT_EQ(Seen().size(), 1u);
      const SeenRecord& r = Seen()[0];
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.errorLength, c.errorLength) << c.status;
      EXPECT_EQ(r.errorText, entry.body.substr(0, c.errorText)) << c.status;
      EXPECT_TRUE(r.errorTerminated);
      EXPECT_EQ(r.receivedBytes, 900u);
      EXPECT_EQ(r.url, "http://err.test/missing?q=1");
      EXPECT_EQ(r.urlLength, 27u);
      EXPECT_EQ(r.headers, "HTTP/1.1 404 Not Found\r\nServer: t\r\n\r\n");
      EXPECT_EQ(r.socket, 0u) << "no transport below";
    }
    // A short error body, and none at all.
    entry.body = "short";
    entry.readPosition = 0;
    s.lastStatus = 404;
    Seen().clear();
    s.NotifyObservers();
    EXPECT_EQ(Seen()[0].errorText, "short");
    EXPECT_EQ(Seen()[0].errorLength, 5u);
    // Covers the case without an entry, and also keeps the session's destruction from committing
    // this one, as the count of 0 commits below confirms.
    s.cacheEntry = nullptr;
    Seen().clear();
    s.NotifyObservers();
    EXPECT_EQ(Seen()[0].errorLength, 0u);
    EXPECT_EQ(Seen()[0].errorText, "");
  }
  config->Release();
  EXPECT_EQ(entry.commits, 0) << "the entry was taken out of the session before it went";
}

TEST_F(HttpSession, ObserverRecordIdentifiesTheTransportBySocket) {
  ObserveAll();
  // The smallest layer that can hold a socket. Its I/O calls answer FW_FAIL, as the test needs
  // nothing from it but the attached socket.
  class Transport final : public nwProtocolLayer {
   public:
    Transport() : nwProtocolLayer(nw_Context().LayerServices()) {}
    fwResult OpenAddress(const fwSocketAddress&, uint32_t) override { return FW_FAIL; }
    fwResult Send(const void*, int32_t, int32_t*) override { return FW_FAIL; }
    fwResult SendTo(uintptr_t, uintptr_t) override { return FW_FAIL; }
    fwResult Receive(void*, int32_t, int32_t*) override { return FW_FAIL; }
    fwResult ReceiveFrom(uintptr_t, uintptr_t) override { return FW_FAIL; }
    fwResult OpenSocket() override { return FW_FAIL; }
  } transport;
  mwSocket* socket = E().Create<mwSocket>(CLSID_SOCKET);
  ASSERT_NE(socket, nullptr);
  ASSERT_TRUE(fw_Succeeded(transport.AttachSocket(socket, 0, 0, 0)));
  // Declared after the transport, so it is destroyed first, while the layer set below it still
  // exists.
  TestSession s(nullptr, services_);
  s.SetLower(&transport);
  s.NotifyObservers();
  ASSERT_EQ(Seen().size(), 1u);
  // The record holds the address of the ISocket interface, so the object is cast to that before
  // its address is compared.
  EXPECT_EQ(Seen()[0].socket, reinterpret_cast<uintptr_t>(static_cast<ISocket*>(socket)));
}

// The same head is first offered without a transaction, which leaves it empty, then filled for
// bodies of several lengths, and last with a preset kind. It is cleared between fills so that no
// earlier value can satisfy a check.
TEST_F(HttpSession, PrepareRequestFillsTheWritersRecord) {
  TestTransaction t;
  // Mixed case, a default port and a dot segment make the raw text differ from its composed form,
  // so passing it through unchanged would fail the comparison.
  t.referer = "HTTP://Ref.Test:80/a/../b";
  t.contentType = "text/plain";
  nwSessionConfig* config = NewConfig();
  TestSession s(config, services_);
  nwRequestHead head;
  s.PrepareRequest(&head);
  EXPECT_EQ(head.referer, nullptr) << "nothing without a transaction";
  EXPECT_EQ(t.postDataCalls, 0);

  s.SetTransaction(&t);
  // Creates the request holder, whose info the head must point to; the loop below dereferences it.
  s.BeginRequest();
  s.url.Parse("http://a.test/form");
  s.cacheMode = 7;
  s.httpVersion = 10;
  s.authRetries = 2;
  s.cacheGroup = static_cast<char*>(fw_Alloc(16));
  std::strcpy(s.cacheGroup, "X-A: 1");
  // The size comes from the running settings, so the boundary rows follow whatever the buffer size
  // is.
  uint32_t sendSize = 0;
  ASSERT_NE(nw_GetSendBuffer(nw_Context().Settings(), &sendSize), nullptr);
  struct Case {
    size_t postLength;
  };
  // Short bodies come through the shared buffer, long ones are asked again
  // into their own block; a body of exactly the buffer's size is long.
  const Case cases[] = {{0}, {10}, {sendSize - 1}, {sendSize}, {3 * sendSize + 5}};
  // The referer as the URL object composes it again.
  nwUrl parsed;
  parsed.Parse(t.referer.c_str());
  const std::string composedReferer = parsed.GetText();
  EXPECT_EQ(composedReferer.rfind("http://", 0), 0u) << composedReferer;
  for (const Case& c : cases) {
    t.post.assign(c.postLength, 0);
    for (size_t i = 0; i < c.postLength; ++i) t.post[i] = char('a' + i % 26);
    head.Clear();
    head.kind = 0;
    s.PrepareRequest(&head);
    ASSERT_NE(head.referer, nullptr);
    EXPECT_STREQ(head.referer, composedReferer.c_str());
    EXPECT_STREQ(head.contentType, "text/plain");
    EXPECT_EQ(head.bodyLength, int32_t(c.postLength));
    if (c.postLength) {
      ASSERT_NE(head.body, nullptr);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(head.body), c.postLength), t.post) << c.postLength;
      // The terminator lies beyond bodyLength and is not counted in it.
      EXPECT_EQ(head.body[c.postLength], 0);
    } else {
      EXPECT_EQ(head.body, nullptr);
    }
    EXPECT_EQ(head.kind, 7) << "a kind of 0 takes the cache mode";
    // Compares pointers: the head refers to the session's own URL record and not to a copy.
    EXPECT_EQ(head.url.Record(), s.url.Record());
    EXPECT_EQ(head.httpVersion, 10);
    EXPECT_EQ(head.authRetries, 2);
    EXPECT_STREQ(head.headerText, "X-A: 1");
    EXPECT_EQ(head.info, s.holder->GetInfo());
  }
  // A kind already set stays; cache mode 12 asks for no body.
  head.Clear();
  head.kind = 11;
  s.cacheMode = 12;
  // Comparing the call count shows that the transaction is not even asked for a body, which a null
  // body alone would not prove.
  int calls = t.postDataCalls;
  s.PrepareRequest(&head);
  EXPECT_EQ(head.kind, 11);
  EXPECT_EQ(head.body, nullptr);
  EXPECT_EQ(t.postDataCalls, calls);
  head.Clear();
  // The session still lives here and holds its own reference, so the configuration lasts until the
  // session goes.
  config->Release();
}

// The first holder is given a two-link challenge chain and kept alive by an extra reference, so
// that after the second BeginRequest both the emptied old holder and the new one can be examined.
TEST_F(HttpSession, BeginRequestCarriesTheChallengeToAFreshHolder) {
  TestSession s(nullptr, services_);
  s.BeginRequest();
  nwRequestInfoHolder* first = s.holder;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->RefCount(), 1);
  EXPECT_EQ(first->GetInfo()->challenge.kind, uint32_t(NW_AUTH_NONE));
  // The exchange met a Basic challenge (and a Digest one behind it).
  nwAuthChallenge& c = first->GetInfo()->challenge;
  nwAuthSchemeText* text = c.MakeTextData(NW_AUTH_BASIC);
  ASSERT_NE(text, nullptr);
  text->text = "realm=\"r\"";
  c.proxy = 1;
  nwAuthChallenge* behind = c.AppendNew();
  ASSERT_NE(behind, nullptr);
  behind->kind = NW_AUTH_DIGEST;
  s.sendQueue->Append("old request", nwByteQueue::kWholeText);

  first->AddRef();  // kept to look at after the session let go of it
  s.BeginRequest();
  // The count went from 1 to 2 with the AddRef above and returns to 1 when the session drops its
  // reference.
  EXPECT_EQ(first->RefCount(), 1) << "the session released the old holder";
  // The chain is moved: the old holder must lose its pointers, or two holders would refer to the
  // same blocks.
  EXPECT_EQ(first->GetInfo()->challenge.data, nullptr);
  EXPECT_EQ(first->GetInfo()->challenge.next, nullptr);
  first->Release();
  ASSERT_NE(s.holder, nullptr);
  // The new holder was made while the old one was still held, so the two addresses cannot
  // coincide. The old pointer is just compared here, not followed.
  EXPECT_NE(s.holder, first);
  EXPECT_EQ(s.holdersMade, 2);
  EXPECT_EQ(s.holder->RefCount(), 1);
  const nwAuthChallenge& carried = s.holder->GetInfo()->challenge;
  EXPECT_EQ(carried.kind, uint32_t(NW_AUTH_BASIC));
  EXPECT_EQ(carried.proxy, 1);
  // The same addresses as before show that the scheme text and the chained challenge were handed
  // over, not copied.
  EXPECT_EQ(carried.data, static_cast<void*>(text));
  EXPECT_EQ(carried.next, behind);
  EXPECT_EQ(s.sendQueue->Unread(), 0) << "the send queue starts empty";
  EXPECT_EQ(s.sendQueue->First(), nullptr);
  EXPECT_EQ(s.sendQueue->Listener(), static_cast<nwByteQueueListener*>(&s));
  // A session that lost its queue gets a new one.
  delete s.sendQueue;
  // BeginRequest recognises a lost queue by the null pointer, so the deleted one must not stay in
  // the field.
  s.sendQueue = nullptr;
  s.BeginRequest();
  ASSERT_NE(s.sendQueue, nullptr);
}

TEST_F(HttpSession, ASendQueueThatCouldNotTakeTheRequestIsReported) {
  TestSession s(nullptr, services_);
  s.BeginRequest();
  // The request line is 14 characters plus "\r\n", which makes the 16 unread bytes expected after
  // the refused append.
  ASSERT_NE(s.sendQueue->Append("GET / HTTP/1.1\r\n", nwByteQueue::kWholeText), nullptr);
  EXPECT_EQ(s.CheckSendQueue(), NW_OK);
  EXPECT_TRUE(s.events.empty());
  // A body too large to be queued is refused whole; the queue keeps exactly
  // the head.
  static const char kBody[] = "body";
  // The array has 5 bytes, far fewer than the length claimed, so the queue has to refuse before it
  // reads from it.
  EXPECT_EQ(s.sendQueue->Append(kBody, 0xFFFFFF00u), nullptr);
  EXPECT_EQ(s.sendQueue->Unread(), 16);
  EXPECT_EQ(s.CheckSendQueue(), NW_FAIL);
  EXPECT_EQ(s.state, NW_HTTP_CONNECT_FAILED);
  ASSERT_EQ(s.events.size(), 1u);
  EXPECT_EQ(s.events[0], (Event{NW_HEV_ERROR, 0, NW_HTTP_CONNECT_FAILED, 0, ""}));
  // The failure remains visible to later calls while the report is not repeated.
  EXPECT_EQ(s.CheckSendQueue(), NW_FAIL);
  EXPECT_EQ(s.events.size(), 1u) << "reported once per request";
  // The failure belongs to one request: beginning the next clears it.
  s.BeginRequest();
  EXPECT_EQ(s.CheckSendQueue(), NW_OK);
}

TEST_F(HttpSession, UploadSizesAreReportedForFilesWithBytes) {
  struct File {
    const char* name;
    uint32_t size;
  };
  struct Case {
    std::vector<File> files;
    bool missing;  // one more part whose file does not exist
    std::vector<Event> expected;
  };
  const std::string a = MakeFile("a.bin", 100);
  const std::string b = MakeFile("b.bin", 0);
  const std::string c = MakeFile("c.bin", 50);
  // In the last row the empty and the missing file are left out. The first event carries the count
  // 2 and the sum 100 + 50 = 150, then one event follows for each file with bytes, in list order.
  const Case cases[] = {
      {{{"b.bin", 0}, {"b.bin", 0}}, false, {}},
      {{}, true, {}},
      {{{"a.bin", 100}, {"b.bin", 0}, {"c.bin", 50}},
       true,
       {{31, 0, 2, 150, ""}, {32, 0, 100, 0, a}, {32, 0, 50, 0, c}}},
  };
  for (const Case& k : cases) {
    // Sized once for the files, the missing one and the closing text part, so the last row gets 3
    // + 1 + 1 = 5. The parts link to their neighbours by address, so the vector must not grow
    // afterwards.
    std::vector<nwMultipartPart> parts(k.files.size() + (k.missing ? 1 : 0) + 1);
    std::vector<std::string> paths;
    // The paths are complete before the loop below takes pointers into them; a later push_back
    // could move the strings.
    for (const File& f : k.files) paths.push_back(std::string("file:///Upload/") + f.name);
    if (k.missing) paths.push_back("file:///Upload/none.bin");
    size_t i = 0;
    for (; i < paths.size(); ++i) {
      parts[i] = nwMultipartPart{};
      parts[i].filePath = paths[i].data();
      parts[i].next = &parts[i + 1];
    }
    // Its null next pointer ends the list.
    parts[i] = nwMultipartPart{};  // a text part without file
    parts[i].name = const_cast<char*>("field");
    TestTransaction t;
    TestSession s(nullptr, services_);
    s.SetTransaction(&t);
    s.ReportUploadSizes(parts.data());
    EXPECT_EQ(t.notified, k.expected) << k.files.size() << " files";
  }
}

TEST_F(HttpSession, FileSizesThroughTheFileObjectOrTheStorage) {
  const std::string a = MakeFile("size.bin", 1234);
  struct Case {
    std::string path;
    fwResult result;
    int32_t size;
  };
  const Case cases[] = {
      {a, FW_OK, 1234},
      {"FILE:///Upload/size.bin", FW_OK, 1234},  // the scheme in any case
      {"file:///Upload/nothing.bin", FW_FAIL, -1},
      {"wps://temp/none.bin", FW_FAIL, -1},
      {"", FW_FAIL, -1},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, so the -1 on failure is shown to be written by the call.
    int32_t size = 77;
    EXPECT_EQ(nwHttpSession::GetFileSize(c.path.c_str(), &size), c.result) << c.path;
    EXPECT_EQ(size, c.size) << c.path;
  }
  // The null path is tested apart from the table, since a std::string cannot be made from a null
  // pointer.
  int32_t size = 0;
  EXPECT_EQ(nwHttpSession::GetFileSize(nullptr, &size), FW_FAIL);
}

TEST_F(HttpSession, PartsOfContentTypeHandlersAreReportedOnce) {
  // Stands in for the list lookup: it matches a single URL and does not look at the list pointer.
  services_.mimeFindByUrl = [](nwMimeSessionList*, const char* url) {
    return int32_t(std::strcmp(url, "http://part.test/x") == 0);
  };
  TestSession s(nullptr, services_);
  s.url.Parse("http://part.test/x");
  EXPECT_EQ(s.ReportPartOnce(), 0) << "no list yet";
  // Not a real object, just a non-null value. This works because the replaced lookup does not
  // follow it.
  s.mimeSessions = reinterpret_cast<nwMimeSessionList*>(uintptr_t(0x40));
  EXPECT_EQ(s.IsListed("http://part.test/x"), 1);
  EXPECT_EQ(s.IsListed("http://part.test/y"), 0);
  EXPECT_EQ(s.ReportPartOnce(), 1);
  // The answer stays 1 but no second event is sent. The earlier call without a list did not use up
  // the one report.
  EXPECT_EQ(s.ReportPartOnce(), 1);
  EXPECT_EQ(s.events, (std::vector<Event>{{NW_HEV_PART, 0, 0, 0, ""}}));
  // Composing the URL for the test gives its use back.
  EXPECT_EQ(s.url.Record()->useCount, 0);
  // Listed, the session's uploads are not reported.
  TestTransaction t;
  s.SetTransaction(&t);
  const std::string a = MakeFile("p.bin", 10);
  nwMultipartPart part = {};
  // The part needs a writable char pointer, which the const string cannot give.
  std::string path = a;
  part.filePath = path.data();
  s.ReportUploadSizes(&part);
  EXPECT_TRUE(t.notified.empty());
  // Taken out before the session is destroyed, because destruction passes a list it still holds to
  // mimeDestroy.
  s.mimeSessions = nullptr;
}

TEST_F(HttpSession, DestructionCommitsBothStoresAndDestroysThoseNotKept) {
  // The flags outlive the stores that set them when they go.
  bool keptGone = false, droppedGone = false;
  // On the stack, so the session must leave it alone after the commit; the refused entry below
  // comes from new because the session deletes it.
  FakeCacheEntry kept;
  kept.keepAlive = true;
  kept.destroyed = &keptGone;
  auto* dropped = new FakeCacheEntry;
  // An answer of 0 to the commit is the refusal that makes the session delete the entry.
  dropped->commitAnswer = 0;
  dropped->destroyed = &droppedGone;

  int listsGone = 0;
  // A lambda without captures can still reach a static, so the count goes through this pointer,
  // which is set to the local counter on each run.
  static int* gone = nullptr;
  gone = &listsGone;
  services_.mimeDestroy = [](nwMimeSessionList*) { ++*gone; };
  nwSessionConfig* config = NewConfig();
  {
    // On the heap, so the test picks the moment of destruction and can check the effects
    // afterwards.
    auto* s = new TestSession(config, services_);
    s->BeginRequest();
    s->groupId = 77;
    s->cacheEntry = &kept;
    s->cacheEntry2 = dropped;
    s->mimeSessions = reinterpret_cast<nwMimeSessionList*>(uintptr_t(0x40));
    s->cacheGroup = static_cast<char*>(fw_Alloc(4));
    std::strcpy(s->cacheGroup, "abc");
    EXPECT_EQ(config->RefCount(), 2);
    delete s;
  }
  EXPECT_EQ(config->RefCount(), 1);
  EXPECT_EQ(kept.commits, 1);
  // The commit is given the session's group id, 77.
  EXPECT_EQ(kept.committedGroup, 77u);
  EXPECT_FALSE(keptGone) << "a kept store belongs to the cache";
  EXPECT_TRUE(droppedGone) << "a store the cache refused is deleted";
  EXPECT_EQ(listsGone, 1);
  config->Release();
}

// The cache mode comes from the transaction once: its group id and header
// text with it, the mode copied into the configuration; a refusing
// transaction stops the exchange with state 16.
TEST_F(HttpSession, TheCacheModeIsTheTransactionsAndAskedOnce) {
  nwSessionConfig* config = NewConfig();
  struct Case {
    fwResult answer;
    uint32_t mode;
    const char* headers;
    uint32_t want;
  };
  // An accepted mode of 0 ends like a refusal. The last row pairs a failure with mode 1, so the
  // answer must win over the mode.
  const Case cases[] = {
      {NW_OK, 7, "X-A: 1\r\n", 7},
      {NW_OK, 11, "", 11},
      {NW_OK, 0, "", 0},
      {NW_FAIL, 1, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    TestSession s(config, services_);
    TestTransaction t;
    t.cacheInfoAnswer = c.answer;
    t.cacheInfoMode = c.mode;
    t.cacheInfoGroup = 42;
    t.cacheInfoHeaders = c.headers;
    // Set directly in the field without SetTransaction, so the attachment checked below is the
    // work of GetCacheMode.
    s.transaction = &t;
    // The rows share one configuration. The -1 wipes the mode copied by the row before, so the
    // check below sees this row's copy.
    config->redirectKind = -1;
    EXPECT_EQ(s.GetCacheMode(0), c.want);
    EXPECT_EQ(t.session, &s) << "the session is attached to the transaction";
    EXPECT_EQ(s.cacheMode, c.want);
    if (c.want) {
      EXPECT_EQ(config->redirectKind, int32_t(c.want));
      EXPECT_EQ(s.groupId, 42u);
      // An empty header text leaves cacheGroup null, which appears here as "(none)".
      EXPECT_EQ(std::string(s.cacheGroup ? s.cacheGroup : "(none)"), c.headers[0] ? c.headers : "(none)");
      // Asked once: a later change of the transaction's kind is not seen.
      t.cacheInfoMode = 3;
      EXPECT_EQ(s.GetCacheMode(0), c.want);
    } else {
      EXPECT_EQ(s.state, NW_HTTP_CACHE_MODE_REFUSED);
    }
    // The transaction was declared after the session and is destroyed first, so the session must
    // not keep a pointer to it.
    s.transaction = nullptr;
  }
  TestSession none(config, services_);
  EXPECT_EQ(none.GetCacheMode(0), 0u) << "no transaction";
  config->Release();
}

}  // namespace
