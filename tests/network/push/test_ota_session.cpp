// Whole OTA push sessions: the browser opens "push://127.0.0.1:<port>/", the
// push initiator of tests/common/net plays a push proxy on that connection, and
// its answers (byte for byte), the delivered message, the inbox, the spool
// and the session log are checked.
#include <fstream>
#include <sstream>

#include "network/http/nwNetworkContext.h"
#include "network/push/nwOTAcache.h"
#include "tests/network/push/push_fixture.h"

namespace {

using pushtest::g_device;
using pushtest::Push;
using pushtest::Scenario;
using pushtest::Step;

using pushtest::kPage;
using pushtest::Message;
// The constant ends after the status line's CRLF and leaves the header block open, so each
// expected answer appends its own headers and the closing empty line. The std::string wrapper is
// needed only where the next operand is another literal.
constexpr char kNoContent[] = "HTTP/1.1 204 No Content\r\n";

// What Python prints for a program.
std::string Python(const std::string& code) {
  peer::Process p({"-c", code}, 20);
  // One line is read back, so a program passed in here has to print its whole result on a single
  // line.
  return p.ReadLine(10000);
}

// The CPI tag of the double's capabilities, by hashlib.
std::string ExpectedTag() {
  // Adjacent bytes literals join without separators, so the hash runs over message size, request
  // count, type, charset, language and application id in that fixed order. The tag is the first 4
  // hex digits. The same six values come back as headers in the 501 answer of the tag test, and a
  // change to one of them must be made in both places.
  return Python("import hashlib; print(hashlib.sha1(b'4096' b'2' b'text/html' b'utf-8' b'en' "
                "b'x-wap-application:wml.ua').hexdigest()[:4])");
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps CRLF pairs as they are on disk. A file that cannot be opened yields an empty
  // string instead of a failure, which matters to a caller that checks for the absence of a text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class OtaSession : public pushtest::PushTest {
 protected:
  // The stored message of the URL: its record and its file's bytes.
  bool Stored(const std::string& url, nwPushRecord* record, std::string* body) {
    // The record is read first because it names the body's file. A true result means that the
    // record was found and its file opened; the bytes are left for the caller to compare. They are
    // appended, so a string used for a second lookup has to be cleared before it.
    nwPushStorage* storage = nw_Context().PushStorage();
    if (!storage || !storage->Store().ReadMessage(url.c_str(), record)) return false;
    IStorageFile* file = nw_NewStorageFile();
    if (!file) return false;
    bool ok = fw_Succeeded(file->Open(record->path, STG_OPEN_READ));
    char buffer[4096];
    int32_t count = 0;
    while (ok && fw_Succeeded(file->Read(buffer, sizeof buffer, &count)) && count > 0) body->append(buffer, count);
    // Outside the success check, so that the file object is given back after a failed open too.
    nw_CloseBodyFile(&file);
    return ok;
  }
};

// Neither request carries a CPI tag, which is why both status lines are bare codes with no reason
// text and why only the OPTIONS answer names the terminal. Compare the tagged requests in the next
// test, where the POST answers name it as well.
TEST_F(OtaSession, OptionsThenPostDeliversTheMessageAndKeepsItInTheInbox) {
  Push p = Run(Scenario({Step("OPTIONS", {}), Step("POST", {}, Message())}));
  ASSERT_EQ(p.answers.size(), 2u);
  EXPECT_EQ(p.answers[0], std::string(kNoContent) + "X-Wap-Terminal-Id: T-100\r\nX-Wap-Push-Status: 500\r\n\r\n");
  EXPECT_EQ(p.answers[1], std::string(kNoContent) + "X-Wap-Push-Status: 400\r\n\r\n");
  EXPECT_EQ(p.lines.back(), "closed");
  EXPECT_TRUE(p.fetch.finished);
  EXPECT_EQ(p.fetch.body, kPage);

  nwPushRecord record;
  std::string body;
  ASSERT_TRUE(Stored(url_, &record, &body));
  EXPECT_EQ(body, kPage);
  // sizeof counts the literal's terminating NUL, which is not part of the pushed body: the page is
  // 80 characters and the array 81.
  EXPECT_EQ(record.bodySize, int32_t(sizeof kPage - 1));
  EXPECT_EQ(record.status, 200);
  EXPECT_STREQ(record.texts[0], "text/html");
  EXPECT_STREQ(record.texts[1], url_.c_str());
  // rfind with position 0 is a starts-with test. The rest of the path is the store's choice and is
  // left open.
  EXPECT_EQ(std::string(record.path).rfind("wps://temp/OTA/", 0), 0u);

  // The next session keeps what the inbox holds.
  const std::string first = url_;
  // The first URL was copied before this second Run, so the first message can be looked up by its
  // own key afterwards. Both sessions share one inbox, which must then count two messages.
  Push again = Run(Scenario({Step("POST", {}, Message("200 OK", "<p>second</p>"))}), "two");
  EXPECT_EQ(again.fetch.body, "<p>second</p>");
  nwPushRecord kept;
  body.clear();
  ASSERT_TRUE(Stored(first, &kept, &body));
  EXPECT_EQ(body, kPage);
  EXPECT_EQ(nw_Context().PushStorage()->Store().Count(), 2);

  // The log of the last session, with its banners.
  const std::string log = ReadFile(programFolder_ + "/OTALog.txt");
  // The second session held a single untagged POST, so the status expected between the banners is
  // that POST's 400.
  EXPECT_NE(log.find("==== Start OTA Session ====="), std::string::npos);
  EXPECT_NE(log.find("====== Receive Data ======="), std::string::npos);
  EXPECT_NE(log.find("X-Wap-Push-Status: 400"), std::string::npos);
  EXPECT_NE(log.find("==== Close OTA Session ====="), std::string::npos);
}

TEST_F(OtaSession, TheCpiTagSelectsTheAnswer) {
  const std::string tag = ExpectedTag();
  // Stops here if Python gave no usable tag; an empty one would turn the matching cases below into
  // something else.
  ASSERT_EQ(tag.size(), 4u);
  // The four requests cover match and mismatch for both methods: OPTIONS gives 500 and 501, POST
  // gives 256 on the mismatch and 400 on the match. The refused POST comes before the accepted one
  // and has a different body, so a leak of the refused message would show in what is delivered.
  Push p = Run(Scenario({Step("OPTIONS", {{"X-Wap-CPITag", tag}}), Step("OPTIONS", {{"X-Wap-CPITag", "zzzzzz"}}),
                         Step("POST", {{"X-Wap-CPITag", "zzzz"}}, Message("200 OK", "<p>refused</p>")),
                         Step("POST", {{"X-Wap-CPITag", tag}}, Message())}));
  ASSERT_EQ(p.answers.size(), 4u);
  const std::string id = "X-Wap-Terminal-Id: T-100\r\n";
  EXPECT_EQ(p.answers[0], kNoContent + id + "X-Wap-Push-Status: 500 Accepted CPITag match\r\n\r\n");
  // On a mismatch the terminal sends its tag together with every value that went into it, so the
  // proxy can learn the capabilities anew. The matching answer above leaves them out.
  EXPECT_EQ(p.answers[1], kNoContent + id + "X-WAP-CPITag: " + tag +
                              "\r\nX-Wap-Push-Accept: text/html\r\nX-Wap-Push-Accept-Charset: utf-8\r\n"
                              "X-Wap-Push-Accept-Language: en\r\nX-Wap-Push-Accept-AppID: x-wap-application:wml.ua\r\n"
                              "X-Wap-Push-MsgSize: 4096\r\nX-Wap-Push-MaxPushReq: 2\r\n"
                              "X-Wap-Push-Status: 501 Accepted CPITag mismatch\r\n\r\n");
  // A refused POST gets the right tag but no capability list, and here the tag follows the status
  // line, whereas in the OPTIONS answer it comes first. The comparison is exact, so the header
  // order counts.
  EXPECT_EQ(p.answers[2], kNoContent + id + "X-Wap-Push-Status: 256 Rejected CPITag mismatch\r\nX-WAP-CPITag: " +
                              tag + "\r\n\r\n");
  EXPECT_EQ(p.answers[3], kNoContent + id + "X-Wap-Push-Status: 400 Accepted CPITag match\r\n\r\n");
  // Only the accepted POST's message goes up.
  EXPECT_EQ(p.fetch.body, kPage);
}

TEST_F(OtaSession, ARejectedPostStaysInTheSpoolFile) {
  // The proxy gives up after the mismatch: the session ends with the
  // message spooled as [u32 LE header end][first line][headers][body].
  Push p = Run(Scenario({Step("POST", {{"X-Wap-CPITag", "zzzz"}}, Message(), ",\"wait\":0.2")}));
  ASSERT_EQ(p.answers.size(), 1u);
  EXPECT_NE(p.answers[0].find("256 Rejected CPITag mismatch"), std::string::npos);
  EXPECT_EQ(p.fetch.body, "");
  const std::string spool = programFolder_ + "/OTA.temp";
  // The leading word is an offset from the start of the file, not a length. With the 80-byte page
  // the header part is 17 + 25 + 20 + 2 = 64 bytes, and the 4 bytes of the word itself make the
  // offset 68. repr keeps the result on one line by printing CR and LF as escapes.
  const std::string out =
      Python("import struct; d = open('" + spool + "', 'rb').read(); end = struct.unpack('<I', d[:4])[0]; "
             "print(repr((d[4:end].decode(), d[end:].decode())))");
  // The backslashes are doubled because the text compared is Python's escaped form, not the raw
  // header bytes.
  EXPECT_EQ(out, "('HTTP/1.1 200 OK\\r\\nContent-Type: text/html\\r\\nContent-Length: " +
                     std::to_string(sizeof kPage - 1) + "\\r\\n\\r\\n', '" + kPage + "')");
}

TEST_F(OtaSession, TheProxysBasicCredentialsAreChecked) {
  g_device.proxyBasic = "proxy:secret";
  // The anonymous POST has its own body, so the final check can tell which of the two messages was
  // delivered.
  Push p = Run(Scenario({Step("POST", {}, Message("200 OK", "<p>anonymous</p>")),
                         Step("POST", {{"Authorization", "@basic:proxy:secret"}}, Message())}));
  ASSERT_EQ(p.answers.size(), 2u);
  // Without credentials the proxy is challenged and nothing goes up.
  EXPECT_EQ(p.answers[0].rfind(std::string(kNoContent) + "WWW-Authenticate: Digest qop=\"auth\", realme=\"T-100\", nonce=\"",
                               0),
            0u)
      << p.answers[0];
  // The nonce is not known in advance, so the challenge is checked in two halves, up to the nonce
  // and after it.
  EXPECT_NE(p.answers[0].find("\", domain=\"/wappush\"\r\nX-Wap-Push-Status: 300 Rejected\r\n\r\n"),
            std::string::npos);
  EXPECT_EQ(p.answers[1], std::string(kNoContent) + "X-Wap-Push-Status: 500 Accepted\r\n\r\n");
  EXPECT_EQ(p.fetch.body, kPage);
}

TEST_F(OtaSession, ThreeWrongPasswordsEndTheSession) {
  g_device.proxyBasic = "proxy:secret";
  const std::string wrong = Step("POST", {{"Authorization", "@basic:proxy:wrong"}}, Message());
  Push p = Run(Scenario({wrong, wrong, wrong, wrong}));
  // A request that gets no reply still takes an entry, an empty string. The fourth request is sent
  // to prove that nothing is answered after the third failure.
  ASSERT_EQ(p.answers.size(), 4u);
  // The two spaces after 412 are part of the expected bytes.
  const std::string failed = std::string(kNoContent) + "X-Wap-Push-Status: 412  Precondition Failed\r\n" +
                             "X-Wap-Authorization: x-wap-auth-status=";
  EXPECT_EQ(p.answers[0], failed + "\"failed_retry\"\r\n\r\n");
  EXPECT_EQ(p.answers[1], failed + "\"failed_retry\"\r\n\r\n");
  EXPECT_EQ(p.answers[2], failed + "\"failed_noretry\"\r\n\r\n");
  EXPECT_EQ(p.answers[3], "") << "the connection is closed after the third failure";
  EXPECT_EQ(p.fetch.body, "");
  nwPushRecord record;
  EXPECT_FALSE(nw_Context().PushStorage()->Store().ReadMessage(url_.c_str(), &record));
}

TEST_F(OtaSession, DigestBothWays) {
  // With this flag the terminal challenges the proxy, so two logins cross on one connection: the
  // proxy has to prove itself to the terminal and the terminal to the proxy.
  g_device.flags = NW_PUSH_CHALLENGE_PROXY;
  g_device.proxyUser = "pxuser";
  g_device.proxyPassword = "pxpass";
  const std::string challenge = "Digest realm=\"wap.test\", nonce=\"dcd98b7102dd2f0e\", qop=\"auth\"";
  // The text starts with a comma because Step puts it in right before the request's closing brace.
  // Realm and nonce must equal those of the challenge above, or the recomputed digest cannot
  // match.
  const std::string check =
      ",\"check\":{\"user\":\"term\",\"password\":\"tpass\",\"realm\":\"wap.test\",\"nonce\":\"dcd98b7102dd2f0e\","
      "\"method\":\"POST\"}";
  // The first POST carries no credentials and only draws out the terminal's nonce. The second
  // repeats the message with a digest, and its answer settles both directions at once.
  Push p = Run(Scenario({Step("POST", {{"X-Wap-Authenticate", challenge}}, Message()),
                         Step("POST",
                              {{"X-Wap-Authenticate", challenge}, {"Authorization", "@digest:pxuser:pxpass:wap.test"}},
                              Message(), check)}));
  ASSERT_EQ(p.answers.size(), 2u);
  // The terminal first asks for the proxy's credentials (the terminal id is
  // not sent with its challenge flag).
  EXPECT_NE(p.answers[0].find("WWW-Authenticate: Digest qop=\"auth\", realme=\"T-100\", nonce=\""), std::string::npos);
  EXPECT_NE(p.answers[0].find("X-Wap-Push-Status: 300 Rejected"), std::string::npos);
  // Then answers the proxy's challenge with its SHA-1 Digest, checked by
  // hashlib.
  EXPECT_EQ(p.answers[1].rfind(std::string(kNoContent) +
                                   "X-Wap-Authorization: Digest username=\"term\", realm=\"T-100\", "
                                   "nonce=\"dcd98b7102dd2f0e\", uri=\"/wappush\", qop=\"auth\", algorithm=\"SHA-1\", "
                                   "response=\"",
                               0),
            0u)
      << p.answers[1];
  EXPECT_NE(p.answers[1].find("\"\r\nX-Wap-Push-Status: 500 Accepted\r\n\r\n"), std::string::npos);
  // The response value is not compared here. The initiator's output line is what shows that its
  // own computation agreed.
  EXPECT_NE(std::find(p.lines.begin(), p.lines.end(), "terminal-digest ok"), p.lines.end());
  EXPECT_EQ(p.fetch.body, kPage);
  // The log never shows the authorization values.
  const std::string log = ReadFile(programFolder_ + "/OTALog.txt");
  // This positive check has to stand beside the next one: an empty or absent log would also
  // contain no response value.
  EXPECT_NE(log.find("Authorization: [redacted]"), std::string::npos);
  EXPECT_EQ(log.find("response="), std::string::npos);
}

TEST_F(OtaSession, ADigestForANonceTheTerminalNeverIssuedFails) {
  g_device.proxyUser = "pxuser";
  g_device.proxyPassword = "pxpass";
  // No challenge came first: the proxy's nonce is its own.
  Push p = Run(Scenario(
      {Step("POST", {{"Authorization", "@digest:pxuser:pxpass:wap.test"}}, Message(), ",\"wait\":0.2")}));
  // At least one answer is required rather than exactly one; the case rests on the 412 and on
  // nothing being delivered.
  ASSERT_GE(p.answers.size(), 1u);
  EXPECT_NE(p.answers[0].find("412  Precondition Failed"), std::string::npos);
  EXPECT_EQ(p.fetch.body, "");
}

// The double's realm in the other tests is wap.test. For a realm it has no credentials for, the
// terminal reports failed_noretry on the first request and closes, while a wrong password gets two
// failed_retry answers first.
TEST_F(OtaSession, AnUnknownRealmIsRefused) {
  Push p = Run(Scenario({Step("OPTIONS", {{"X-Wap-Authenticate", "Basic realm=\"elsewhere\""}})}));
  ASSERT_EQ(p.answers.size(), 1u);
  EXPECT_EQ(p.answers[0], std::string(kNoContent) +
                              "X-Wap-Push-Status: 412  Precondition Failed\r\n"
                              "X-Wap-Authorization: x-wap-auth-status=\"failed_noretry\"\r\n\r\n");
  EXPECT_EQ(p.lines.back(), "closed");
}

TEST_F(OtaSession, TheTerminalsBasicCredentialsAnswerABasicChallenge) {
  Push p = Run(Scenario({Step("OPTIONS", {{"X-Wap-Authenticate", "Basic realm=\"wap.test\""}}),
                         Step("POST", {}, Message(), ",\"piece\":7")}));
  ASSERT_EQ(p.answers.size(), 2u);
  // The credentials travel in the answer to the very request that asked for them, ahead of the
  // status line. The POST that follows needs no further exchange.
  EXPECT_EQ(p.answers[0], std::string(kNoContent) +
                              "X-Wap-Authorization: Basic dGVybTp0cGFzcw==\r\nX-Wap-Push-Status: 500 Accepted\r\n\r\n");
  // A POST that arrives in pieces of 7 bytes.
  EXPECT_EQ(p.fetch.body, kPage);
}

TEST_F(OtaSession, NoDeviceInfoMeansNoAnswer) {
  // Has to come before Run, so that the session already starts without the device information. The
  // connection then closes with an empty answer instead of an error status.
  lb_InstallComponentTable();  // the plug-in is gone
  Push p = Run(Scenario({Step("OPTIONS", {})}));
  ASSERT_EQ(p.answers.size(), 1u);
  EXPECT_EQ(p.answers[0], "");
  EXPECT_EQ(p.lines.back(), "closed");
}

}  // namespace

// The library's own device-info plug-in, registered by its component table
// as at every start, answering a push proxy: the terminal id of the
// platform's model and version, the inbox's capabilities, and a plain-text
// push delivered and kept.
class OtaWithTheTerminalsPlugIn : public OtaSession {
 protected:
  // Set in the constructor because gtest runs it before SetUp, where the fixture can still act on
  // the choice.
  OtaWithTheTerminalsPlugIn() { withDouble_ = false; }
};

TEST_F(OtaWithTheTerminalsPlugIn, OptionsAndAPlainTextPushAreAnswered) {
  // The id as the platform tells it, read here by Python.
  const std::string id = Python(
      "import platform, re\n"
      "def first(p):\n"
      "    try:\n"
      "        return open(p, errors='replace').readline().rstrip('\\r\\n \\x00')\n"
      "    except OSError:\n"
      "        return ''\n"
      "m = first('/sys/class/dmi/id/product_name') or first('/proc/device-tree/model') or platform.machine()\n"
      "m = ''.join('-' if ord(c) <= 32 or ord(c) >= 127 or c in '\"\\\\,' else c for c in m[:63])\n"
      "n = (re.findall(r'\\d+', platform.release()) + ['0', '0', '0'])[:3]\n"
      "print(m + '/' + '.'.join(n))");
  // The version part is padded to three numbers, so its shortest form, "/0.0.0", is already 6
  // characters long. More than 6 therefore proves that a model name was found. A release such as
  // 5.15.0-91 gives 5.15.0, as only the first three numbers count.
  ASSERT_GT(id.size(), 6u) << id;
  const std::string tag = Python(
      "import hashlib; print(hashlib.sha1(b'102400' b'1' "
      "b'text/plain, text/html, application/vnd.wap.sic, application/vnd.wap.slc' b'utf-8, iso-8859-1' "
      "b'en, es, zh' b'x-wap-application:wml.ua').hexdigest()[:4])");
  ASSERT_EQ(tag.size(), 4u);
  const std::string text = "Your reading is due at 9:00.";
  // One session runs through the three tag cases: none, wrong and right. The POST uses the tag
  // computed above, so it is accepted only if the plug-in hashes the same capabilities in the same
  // order, down to the comma and space inside each list.
  Push p = Run(Scenario({Step("OPTIONS", {}), Step("OPTIONS", {{"X-Wap-CPITag", "zzzz"}}),
                         Step("POST", {{"X-Wap-CPITag", tag}}, Message("200 OK", text, "text/plain"))}));
  ASSERT_EQ(p.answers.size(), 3u) << "the terminal answers every request";
  const std::string terminal = "X-Wap-Terminal-Id: " + id + "\r\n";
  EXPECT_EQ(p.answers[0], kNoContent + terminal + "X-Wap-Push-Status: 500\r\n\r\n");
  EXPECT_EQ(p.answers[1], kNoContent + terminal + "X-WAP-CPITag: " + tag +
                              "\r\nX-Wap-Push-Accept: text/plain, text/html, application/vnd.wap.sic, "
                              "application/vnd.wap.slc\r\nX-Wap-Push-Accept-Charset: utf-8, iso-8859-1\r\n"
                              "X-Wap-Push-Accept-Language: en, es, zh\r\n"
                              "X-Wap-Push-Accept-AppID: x-wap-application:wml.ua\r\n"
                              "X-Wap-Push-MsgSize: 102400\r\nX-Wap-Push-MaxPushReq: 1\r\n"
                              "X-Wap-Push-Status: 501 Accepted CPITag mismatch\r\n\r\n");
  EXPECT_EQ(p.answers[2], kNoContent + terminal + "X-Wap-Push-Status: 400 Accepted CPITag match\r\n\r\n");
  EXPECT_EQ(p.lines.back(), "closed");
  EXPECT_TRUE(p.fetch.finished);
  EXPECT_EQ(p.fetch.body, text);
  nwPushRecord record;
  std::string body;
  ASSERT_TRUE(Stored(url_, &record, &body));
  EXPECT_EQ(body, text);
  EXPECT_STREQ(record.texts[0], "text/plain");
}
