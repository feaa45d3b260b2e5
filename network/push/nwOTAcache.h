// The OTA request spool: the message a push proxy posts, kept in the
// platform file "OTA.temp" (the program folder) so that the OTA session can
// hand it up in pieces and the device-info plug-in can read it by name. The
// message is laid out like an HTTP message; the spool frames it (first line,
// header block, body) and stores
//   [u32 LE header end][first line CRLF][header block CRLF][body].
// A message whose first line has status 200 starts anew, 206 continues the
// stored one (its body is appended), 416 ends it. The file never grows past
// 102,400 bytes.
//
// Made by the push cache factory with its push services (the inbox a
// stored message is left for, and what the parser of its headers is made
// with); it keeps a reference on itself while it is open and destroys
// itself when Close lets the last one go. UI thread; no locks.
#pragma once

#include <cstdint>

#include "network/push/nwOTARequest.h"

class IFile;
class nwPushServices;

constexpr const char NW_OTA_SPOOL_FILE[] = "OTA.temp";
constexpr int32_t NW_OTA_SPOOL_LIMIT = 102400;

class nwOTAcache final : public fwRefCounted<IBase>, private nwOTAFramerSink {
 public:
  // A spool with its file opened (created empty); null without memory or
  // file.
  static nwOTAcache* Create(nwPushServices& services);

  // (Re)creates the file empty: true on success.
  bool Open();
  // Bytes of the posted message: `length`, or 0 when they would take the
  // file past its limit (nothing is written then).
  int32_t Write(const uint8_t* data, int32_t length);
  // The next bytes of the stored message (first line, headers and body)
  // from the read position: the count, 0 at the end or on failure.
  int32_t Read(uint8_t* buffer, int32_t size);
  // Moves the read position back to the message's first line.
  void Rewind() { m_readPosition = 4; }
  int32_t GetBodySize() const { return m_headerEnd ? m_size - m_headerEnd : 0; }
  // The stored message's declared Content-Length (-1 without one), 0 while
  // no header block is stored.
  int32_t GetContentLength();
  // The next posted bytes begin a message of their own (first line and
  // headers).
  void BeginMessage() { m_framer.Restart(); }
  // Closes the file; with `discard`, or without a stored message, the file
  // is deleted. Lets go of the spool's own reference.
  void Close(int32_t discard);

  int32_t Size() const { return m_size; }
  int32_t HeaderEnd() const { return m_headerEnd; }
  bool IsComplete() const { return m_complete; }

 private:
  explicit nwOTAcache(nwPushServices& services) : m_services(services), m_framer(this) {}
  ~nwOTAcache() override;
  // Drops the stored message and begins again with an empty file.
  void Restart();
  bool WriteAt(int32_t offset, const void* data, int32_t length);

  void OnStartLine(char* line) override;
  void OnHeaders(char* text) override;
  void OnBody(const uint8_t* data, int32_t length) override;
  void OnComplete() override {}
  int32_t DeclaredLength() override { return -1; }

  nwPushServices& m_services;
  nwOTAFramer m_framer;
  IFile* m_file = nullptr;
  int32_t m_size = 0;
  int32_t m_readPosition = 4;
  int32_t m_headerEnd = 0;
  int32_t m_contentLength = 0;
  bool m_complete = false;
};
