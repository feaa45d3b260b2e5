// The request texts the HTTP client sends for each request kind, byte for
// byte, under one fixed set of settings. The writer's tests compare the
// writer's output with them; a test that captures requests on a loopback
// server through the whole chain compares what arrives with the same texts
// ("{HOST}" stands for the server's host and port as the Host line and an
// absolute target carry them).
//
// The settings the texts assume (apply them with Apply below):
//   [HTTP_HEADER] ACCEPT "text/html, */*", ACCEPT_CHARSET "utf-8",
//   ACCEPT_LANGUAGE "en", ACCEPT_ENCODING "GZIP, Deflate" (sent in lower
//   case), USER_AGENT_PORTRAIT and USER_AGENT_LANDSCAPE "CorvaneTest/1.0",
//   MULTIPART_POST_CONTENT_TYPE "multipart/form-data";
//   [HTTP_SETTING] SUPPORT_REFERRER false.
// No proxy, no cookies, no stored credentials, no cache entry.
#pragma once

#include <cstdint>
#include <string>

namespace golden {

struct Setting {
  const char* section;
  const char* key;
  const char* text;  // null for a boolean
  bool flag;
};

inline constexpr Setting kSettings[] = {
    {"HTTP_HEADER", "ACCEPT", "text/html, */*", false},
    {"HTTP_HEADER", "ACCEPT_CHARSET", "utf-8", false},
    {"HTTP_HEADER", "ACCEPT_LANGUAGE", "en", false},
    {"HTTP_HEADER", "ACCEPT_ENCODING", "GZIP, Deflate", false},
    {"HTTP_HEADER", "USER_AGENT_PORTRAIT", "CorvaneTest/1.0", false},
    {"HTTP_HEADER", "USER_AGENT_LANDSCAPE", "CorvaneTest/1.0", false},
    {"HTTP_HEADER", "MULTIPART_POST_CONTENT_TYPE", "multipart/form-data", false},
    {"HTTP_SETTING", "SUPPORT_REFERRER", nullptr, false},
};

// The standard lines between the request line and the Host line.
#define GOLDEN_ACCEPT                      \
  "Accept: text/html, */*\r\n"             \
  "Accept-Charset: utf-8\r\n"              \
  "Accept-Language: en\r\n"                \
  "Accept-Encoding: gzip, deflate\r\n"     \
  "User-Agent: CorvaneTest/1.0\r\n"

// One request and the text it goes out as. The inputs beside the URL:
//   kind 7:  body "a=1&b=two+3" (no content type given: the form type);
//   kind 9:  part 1 disposition "form-data", name "title", data "Hello";
//            part 2 name "upfile", file name "notes.txt", a file holding
//            "file body" (no content type: the storage knows none);
//   kind 12: the URL "https://secure.test/any" (no port), or an http URL
//            with its port (the form a loopback peer can receive);
//   kind 16: PUT data "hello", PUT content type "text/plain".
struct Request {
  const char* name;
  int32_t kind;
  const char* url;   // "{HOST}" replaced
  const char* text;  // "{HOST}" replaced
};

inline constexpr Request kRequests[] = {
    {"kind1_get", 1, "http://{HOST}/path?q=1",
     "GET /path?q=1 HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "\r\n"},
    {"kind3_reload", 3, "http://{HOST}/page",
     "GET /page HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Cache-Control: no-cache\r\n"
     "Connection: Keep-Alive\r\n"
     "\r\n"},
    {"kind7_form", 7, "http://{HOST}/form",
     "POST /form HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "Content-Type: application/x-www-form-urlencoded\r\n"
     "Content-Length: 11\r\n"
     "\r\n"
     "a=1&b=two+3"},
    {"kind9_multipart", 9, "http://{HOST}/upload",
     "POST /upload HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "Content-Type: multipart/form-data; boundary=******_OSTRAFE_MULTIPART_BOUNDARY_******\r\n"
     "Content-Length: 311\r\n"
     "\r\n"
     "--******_OSTRAFE_MULTIPART_BOUNDARY_******\r\n"
     "Content-Disposition: form-data; name=\"title\"\r\n"
     "\r\n"
     "Hello\r\n"
     "--******_OSTRAFE_MULTIPART_BOUNDARY_******\r\n"
     "Content-Disposition: form-data; name=\"upfile\"; filename=\"notes.txt\"\r\n"
     "Content-Type: application/octet-stream\r\n"
     "\r\n"
     "file body\r\n"
     "--******_OSTRAFE_MULTIPART_BOUNDARY_******--\r\n"},
    {"kind11_head", 11, "http://{HOST}/path",
     "HEAD /path HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "\r\n"},
    {"kind12_connect", 12, "https://secure.test/any",
     "CONNECT secure.test:443 HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: secure.test\r\n"
     "Connection: Keep-Alive\r\n"
     "\r\n"},
    {"kind12_connect_port", 12, "http://{HOST}/any",
     "CONNECT {HOST} HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "\r\n"},
    {"kind16_put", 16, "http://{HOST}/file.txt",
     "PUT /file.txt HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "Content-Type: text/plain\r\n"
     "Content-Length: 5\r\n"
     "\r\n"
     "hello"},
    {"kind17_delete", 17, "http://{HOST}/file.txt",
     "DELETE /file.txt HTTP/1.1\r\n" GOLDEN_ACCEPT
     "Host: {HOST}\r\n"
     "Connection: Keep-Alive\r\n"
     "\r\n"},
};

#undef GOLDEN_ACCEPT

// The text with every "{HOST}" replaced.
inline std::string WithHost(const char* text, const std::string& host) {
  std::string out(text);
  for (size_t at = out.find("{HOST}"); at != std::string::npos; at = out.find("{HOST}", at + host.size()))
    out.replace(at, 6, host);
  return out;
}

}  // namespace golden
