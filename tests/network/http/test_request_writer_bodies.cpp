// The request writer's bodies: form bodies from data or a file, PUT
// bodies, and multipart bodies whose Content-Length is counted before they
// are written. Multipart requests are parsed back by Python's email parser
// (/usr/bin/python3), which also checks that Content-Length equals the bytes
// after the head's empty line. The parser is the email package's classic
// one: the fixed boundary begins with "*", which RFC 2046 leaves out of
// boundary characters and which the package's newer header parser refuses
// unquoted.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/network/http/writer_fixture.h"

namespace {

using writertest::PartChain;
using writertest::WriterTest;

// Runs Python's email parser over the request: prints "length ok" or
// "length bad", the multipart type, then for each part its disposition
// parameters, its content type and its payload (repr).
std::string ParseWithPython(const std::string& request) {
  // mkdtemp rewrites the six X's in place, so this has to be a writable array and not a pointer to
  // a literal. A new folder for each call keeps runs at the same time from overwriting each
  // other's files.
  char dir[] = "/tmp/corvane-writer-XXXXXX";
  if (!mkdtemp(dir)) return "(no folder)";
  const std::string input = std::string(dir) + "/request.bin";
  const std::string script = std::string(dir) + "/parse.py";
  {
    // Both streams are temporaries that close at the end of their statement, so the files are
    // complete on disk before Python opens them. Writing a std::string keeps the zero bytes of a
    // body.
    std::ofstream(input, std::ios::binary) << request;
    std::ofstream(script) << writertest::kEmailReportPy << "import sys\nreport(open(sys.argv[1], 'rb').read())\n";
  }
  // Error output is merged in, so a Python traceback shows up in the failed comparison instead of
  // an empty string. The timeout ends a parser that hangs after 20 seconds.
  const std::string command = "timeout 20 /usr/bin/python3 " + script + " " + input + " 2>&1";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    // A line longer than 511 characters arrives in several pieces, which the loop joins again by
    // appending.
    char buffer[512];
    while (fgets(buffer, sizeof buffer, p)) out += buffer;
    pclose(p);
  }
  // rmdir removes only an empty folder, so both files have to go first.
  std::remove(input.c_str());
  std::remove(script.c_str());
  rmdir(dir);
  return out;
}

// Each case fills a request head, writes it and compares the whole text after the Connection line,
// so an extra header or a stray body byte fails as well.
TEST_F(WriterTest, FormBodiesFromDataOrFile) {
  ApplyGoldenSettings();
  const std::string file = MakeFile("form.txt", std::string(5000, 'f'));
  struct Case {
    int32_t kind;
    const char* data;  // null: none; "\0x": begins with a zero byte
    int32_t length;
    const char* bodyFile;
    const char* contentType;
    const char* headerText;
    const char* tail;  // what follows "Connection: Keep-Alive\r\n" (and the header text)
  };
  // The case below keeps only a pointer into this string, so it has to outlive the loop.
  const std::string fileTail = "Content-Type: text/plain\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'f');
  // A content type given in the header text suppresses the writer's own line, whatever its letter
  // case and whichever line it stands on, but "X-Content-Type" does not count as one. A body that
  // begins with a zero byte is sent as empty and without a type, while a file that cannot be found
  // still gets the type line with length 0.
  const Case cases[] = {
      {7, "x=1", 3, nullptr, nullptr, nullptr, "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1"},
      {8, "x=1", 3, nullptr, "text/xml", nullptr, "Content-Type: text/xml\r\nContent-Length: 3\r\n\r\nx=1"},
      {10, "x=1", 3, nullptr, nullptr, "content-type: a/b", "Content-Length: 3\r\n\r\nx=1"},
      {7, "x=1", 3, nullptr, nullptr, "X-A: 1\r\nContent-type: a/b", "Content-Length: 3\r\n\r\nx=1"},
      {7, "x=1", 3, nullptr, nullptr, "X-Content-Type: a/b", "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n\r\nx=1"},
      {7, "\0x", 2, nullptr, nullptr, nullptr, "Content-Length: 0\r\n\r\n"},
      {7, nullptr, 0, "", nullptr, nullptr, "Content-Length: 0\r\n\r\n"},
      {7, nullptr, 0, file.c_str(), "text/plain", nullptr, fileTail.c_str()},
      {7, nullptr, 0, "file:///Upload/missing.bin", nullptr, nullptr,
       "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 0\r\n\r\n"},
  };
  for (const Case& c : cases) {
    // Sixty characters name the case and keep the 5000-byte body out of failure messages.
    SCOPED_TRACE(std::string(c.tail).substr(0, 60));
    nwRequestHead head;
    head.kind = c.kind;
    SetUrl(head, "http://a.test/f");
    if (c.data) {
      // The body and the content type are handed over as fw_Alloc blocks that this test does not
      // free, while the file name and the header text point at the case's own strings. The extra
      // byte holds the terminator and is not part of bodyLength.
      head.body = static_cast<uint8_t*>(fw_Alloc(size_t(c.length) + 1));
      // A string copy would stop at the first zero and lose the 'x' of the "\0x" case.
      std::memcpy(head.body, c.data, size_t(c.length));
      head.body[c.length] = 0;
      head.bodyLength = c.length;
    }
    head.bodyFile = c.bodyFile;
    if (c.contentType) {
      head.contentType = static_cast<char*>(fw_Alloc(std::strlen(c.contentType) + 1));
      std::strcpy(head.contentType, c.contentType);
    }
    head.headerText = c.headerText;
    const std::string text = Write(head);
    std::string expectedTail = c.tail;
    // The header text is expected unchanged, closed by a line break, ahead of the type and length
    // lines.
    if (c.headerText) expectedTail = std::string(c.headerText) + "\r\n" + expectedTail;
    const size_t at = text.find("Connection: Keep-Alive\r\n");
    ASSERT_NE(at, std::string::npos);
    // The Connection line is 24 characters long: 22 visible ones and the line break.
    EXPECT_EQ(text.substr(at + 24), expectedTail);
  }
}

// Unlike a form body, a PUT body without a type gets no default one, and a type given without a
// body is left out.
TEST_F(WriterTest, PutBodiesFromDataOrFile) {
  ApplyGoldenSettings();
  const std::string file = MakeFile("put.bin", std::string(6000, 'p'));
  struct Case {
    const char* data;
    int32_t length;
    const char* putFile;
    const char* type;
    std::string tail;
  };
  const Case cases[] = {
      {"hello", 5, nullptr, "text/plain", "Content-Type: text/plain\r\nContent-Length: 5\r\n\r\nhello"},
      {"hello", 5, nullptr, nullptr, "Content-Length: 5\r\n\r\nhello"},
      {nullptr, 0, nullptr, "text/plain", "Content-Length: 0\r\n\r\n"},
      // A length without data or file sends an empty body, not a cut head.
      {nullptr, 12, nullptr, "text/plain", "Content-Length: 0\r\n\r\n"},
      {nullptr, 0, file.c_str(), "application/octet-stream",
       "Content-Type: application/octet-stream\r\nContent-Length: 6000\r\n\r\n" + std::string(6000, 'p')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail.substr(0, 50));
    nwRequestHead head;
    // Kind 16 makes the writer use the PUT method, which the check of the request line below
    // confirms.
    head.kind = 16;
    SetUrl(head, "http://a.test/put");
    head.putData = reinterpret_cast<const uint8_t*>(c.data);
    head.putLength = c.length;
    head.putFile = c.putFile;
    head.putContentType = c.type;
    const std::string text = Write(head);
    // The request line takes 19 characters with its line break, so the last two show that a header
    // beginning with "Ac" follows directly.
    EXPECT_EQ(text.substr(0, 21), "PUT /put HTTP/1.1\r\nAc");
    EXPECT_EQ(text.substr(text.find("Connection: Keep-Alive\r\n") + 24), c.tail);
  }
}

TEST_F(WriterTest, MultipartBodiesParseBackWithTheirExactLength) {
  ApplyGoldenSettings();
  // The byte 0xAB is not ASCII, so the image comes back intact only if the file is copied as raw
  // bytes.
  const std::string image(3000, '\xAB');
  const std::string file = MakeFile("photo", image);
  const std::string text1 = MakeFile("a.txt", "first file\n");
  // Form data: fields, files with and without names, a disposition given.
  PartChain parts;
  // The length 0xFFFFFFFF has the text measured up to its terminator, and "Hello world" comes back
  // whole.
  parts.Add("form-data", "title", nullptr, nullptr, nullptr, nullptr, "Hello world", 0xFFFFFFFFu);
  // No disposition is given here, and with the golden settings the part still goes out as
  // form-data.
  parts.Add(nullptr, "photo", "dir/photo", file.c_str(), "image/png", nullptr, nullptr, 0);
  // Without a type or a storage answer the part becomes application/octet-stream; the ".txt" in
  // its name is not used.
  parts.Add(nullptr, "doc", "a.txt", text1.c_str(), nullptr, nullptr, nullptr, 0);
  // The explicit length of 6 carries the zero byte and the line break inside the data, where
  // measuring would stop after "a".
  parts.Add("form-data", "binary", nullptr, nullptr, "application/octet-stream", nullptr, "a\0b\r\nc", 6);
  nwRequestHead head;
  head.kind = 9;
  SetUrl(head, "http://a.test/upload");
  const std::string request = Write(head, parts.First());
  // Each part line lists the name, file name, content type, content id and payload, with None for
  // what the part lacks.
  EXPECT_EQ(ParseWithPython(request),
            "length ok\n"
            "multipart/form-data True 0\n"
            "part title None text/plain None b'Hello world'\n"
            "part photo photo image/png None 3000 bytes of b'\\xab'\n"
                "part doc a.txt application/octet-stream None b'first file\\n'\n"
                "part binary None application/octet-stream None b'a\\x00b\\r\\nc'\n");
  EXPECT_NE(request.find("Content-Disposition: form-data; name=\"photo\"; filename=\"photo\"\r\n"), std::string::npos)
      << "the file name is cut after its last slash";
}

TEST_F(WriterTest, RelatedMultipartNamesItsRootPart) {
  // Without the setting (a fresh device) the body is multipart/related,
  // which is written back; the head's form type does not describe parts
  // and is not used.
  PartChain parts;
  // The first part is the root: its type and content id reappear as the type and start parameters
  // of the request's Content-Type.
  parts.Add(nullptr, nullptr, nullptr, nullptr, "text/xml", "root@a.test", "<r/>", 4);
  parts.Add(nullptr, "pic", nullptr, nullptr, "image/gif", "pic@a.test", "GIF89a", 6);
  // The cast gives the list one element type, which a bare nullptr among string literals would
  // prevent.
  for (const char* headType : {(const char*)nullptr, "application/x-www-form-urlencoded", "Multipart/Related"}) {
    SCOPED_TRACE(headType ? headType : "(none)");
    nwRequestHead head;
    head.kind = 9;
    SetUrl(head, "http://a.test/mms");
    if (headType) {
      head.contentType = static_cast<char*>(fw_Alloc(std::strlen(headType) + 1));
      std::strcpy(head.contentType, headType);
    }
    const std::string request = Write(head, parts.First());
    const std::string type = HeaderValue(request, "Content-Type");
    const std::string parameters =
        "; boundary=******_OSTRAFE_MULTIPART_BOUNDARY_******; type=text/xml; start=cid:root@a.test";
    // Only the third head type begins with a capital M; it is already multipart/related, so its
    // own spelling is kept.
    EXPECT_EQ(type, (headType && headType[0] == 'M' ? "Multipart/Related" : "multipart/related") + parameters);
    // A part without a name still has the semicolon after "inline".
    EXPECT_NE(request.find("Content-Disposition: inline;\r\nContent-Id: <root@a.test>\r\n"), std::string::npos);
    EXPECT_EQ(ParseWithPython(request),
              "length ok\n"
              "multipart/related True 0\n"
              "part None None text/xml <root@a.test> b'<r/>'\n"
              "part pic None image/gif <pic@a.test> b'GIF89a'\n");
  }
  // The stored text stays in lower case although the last request used the capitalised spelling.
  std::string stored;
  ASSERT_TRUE(ReadText("HTTP_HEADER", "MULTIPART_POST_CONTENT_TYPE", &stored));
  EXPECT_EQ(stored, "multipart/related");
}

TEST_F(WriterTest, PartFileNamesTakeTheStorageTypeAndItsExtension) {
  ApplyGoldenSettings();
  // The hook below captures nothing, so it can reach the current case's type only through a static
  // variable.
  static const char* g_type = nullptr;
  writer_.storageContentType = [](const char* path) -> char* {
    if (!g_type || std::strncmp(path, "wps:/", 5) != 0) return nullptr;
    // Each call returns a new fw_Alloc block, which the hook does not keep or free.
    auto* t = static_cast<char*>(fw_Alloc(std::strlen(g_type) + 1));
    std::strcpy(t, g_type);
    return t;
  };
  struct Case {
    const char* name;
    const char* fileName;
    const char* type;
    const char* disposition;  // the expected disposition line
    const char* contentType;  // the expected Content-Type line
  };
  // An extension is added only when the part after the last slash has no dot: "a.b/pic" becomes
  // "pic.gif", while "pic.png" stays. An image type without a known extension, such as image/tiff,
  // leaves the name alone. A slash that is the first or last character does not cut the name, so
  // "/pic" and "dir/" are sent whole.
  const Case cases[] = {
      {"upfile", "wps:/photos/cat", "image/jpeg", "form-data; name=\"upfile\"; filename=\"cat.jpg\"", "image/jpeg"},
      {"f", "a/b/pic.png", "image/png", "form-data; name=\"f\"; filename=\"pic.png\"", "image/png"},
      {"f", "a/b/pic", "image/png", "form-data; name=\"f\"; filename=\"pic.png\"", "image/png"},
      {"f", "a.b/pic", "image/gif", "form-data; name=\"f\"; filename=\"pic.gif\"", "image/gif"},
      {"f", "pic", "image/tiff", "form-data; name=\"f\"; filename=\"pic\"", "image/tiff"},
      {"f", "pic", nullptr, "form-data; name=\"f\"; filename=\"pic\"", "application/octet-stream"},
      {nullptr, "x/y.bmp", "image/bmp", "form-data;; filename=\"y.bmp\"", "image/bmp"},
      {"f", "/pic", nullptr, "form-data; name=\"f\"; filename=\"/pic\"", "application/octet-stream"},
      {"f", "dir/", nullptr, "form-data; name=\"f\"; filename=\"dir/\"", "application/octet-stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fileName);
    g_type = c.type;
    PartChain parts;
    // The storage path cannot be opened: no file bytes, and none counted.
    parts.Add(nullptr, c.name, c.fileName, "wps:/photos/cat", nullptr, nullptr, nullptr, 0);
    nwRequestHead head;
    head.kind = 9;
    SetUrl(head, "http://a.test/up");
    const std::string request = Write(head, parts.First());
    const std::string body = BodyOf(request);
    // The three line breaks in a row end the type line, form the empty line after the part's head,
    // and close the empty content before the final boundary.
    EXPECT_EQ(body, std::string("--******_OSTRAFE_MULTIPART_BOUNDARY_******\r\nContent-Disposition: ") +
                        c.disposition + "\r\nContent-Type: " + c.contentType +
                        "\r\n\r\n\r\n--******_OSTRAFE_MULTIPART_BOUNDARY_******--\r\n");
    // The length is counted before writing, so an unreadable file must count as zero bytes there
    // too.
    EXPECT_EQ(HeaderValue(request, "Content-Length"), std::to_string(body.size()));
  }
  // The static variable outlives the test, so it is cleared for a repeated run in the same
  // process.
  g_type = nullptr;
  // The type is matched without regard to case. Null means that nothing is to be added, either
  // because the name has an extension already or because no type is known.
  EXPECT_EQ(nw_ImageExtension("a/b/pic", "IMAGE/JPEG"), std::string(".jpg"));
  EXPECT_EQ(nw_ImageExtension("pic", "image/sis"), std::string(".sis"));
  EXPECT_EQ(nw_ImageExtension("a.d/pic.x", "image/png"), nullptr);
  EXPECT_EQ(nw_ImageExtension("pic", nullptr), nullptr);
}

// Without parts there is neither a Content-Type line nor a closing boundary.
TEST_F(WriterTest, MultipartWithoutPartsHasAnEmptyBody) {
  ApplyGoldenSettings();
  nwRequestHead head;
  head.kind = 9;
  SetUrl(head, "http://a.test/up");
  const std::string text = Write(head, nullptr);
  EXPECT_EQ(text.substr(text.find("Connection: Keep-Alive\r\n") + 24), "Content-Length: 0\r\n\r\n");
}

}  // namespace
