// The WSP decoders over any bytes, as a gateway or a push proxy may send
// them: Connect Reply and Redirect with their capabilities, Reply, Push in
// both forms and the header fields alone. They end, read nothing past the
// bytes they are given, and a header block ends exactly where its length
// says; a uintvar taken from the input reads back as written, and one read
// from the input is the value of its 7-bit groups, refused when that passes
// 32 bits. A push taken in its connectionless form (as the gateway's
// listener reads a datagram) has a headers length that is its uintvar's
// value and a header size of its fields.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "network/http/wire/nwRequestInfo.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWspCapabilities.h"
#include "network/wap/nwWspHeaderDecoder.h"
#include "network/wap/nwWspPdu.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Fill(nwWspBuffer* buffer, const uint8_t* data, size_t size) {
  if (size && !buffer->Append(data, int32_t(size))) fuzz::Fail();
}

// The value of the uintvar at the start of the bytes in 64 bits, and its
// byte count (0 when no last byte comes within five).
uint64_t WideUintvar(const uint8_t* data, size_t size, int32_t* count) {
  uint64_t value = 0;
  for (size_t i = 0; i < size && i < NW_WSP_UINTVAR_MAX; ++i) {
    value = value << 7 | (data[i] & 0x7F);
    if (!(data[i] & 0x80)) {
      *count = int32_t(i + 1);
      return value;
    }
  }
  *count = 0;
  return 0;
}

void Within(const nwWspBuffer& buffer) {
  if (buffer.Position() < 0 || buffer.Position() > buffer.End()) fuzz::Fail();
  if (buffer.Data() && buffer.Data()[buffer.End()] != 0) fuzz::Fail();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  nwUrl url;
  url.Parse("http://wap.example/dir/page.wml");
  {
    nwWspBuffer b;
    Fill(&b, data, size);
    nwWspConnectReply reply;
    nwCapabilityBlock set;
    wsp_DefaultCapabilities(&set);
    const int32_t kind = wsp_DecodeSessionReply(&reply, &b, &set);
    if (kind != 0 && kind != 2 && kind != 3) fuzz::Fail();
    if (reply.hasAddress && kind != 3) fuzz::Fail();
    Within(b);
  }
  {
    nwWspBuffer b;
    Fill(&b, data, size);
    nwRequestInfo info;
    nwWspReplyPdu reply;
    if (reply.Decode(&url, &b, &info) < 0) fuzz::Fail();
    Within(b);
  }
  for (bool connectionless : {false, true}) {
    nwWspBuffer b;
    Fill(&b, data, size);
    nwRequestInfo info;
    nwWspPushPdu push;
    const int32_t header = push.Decode(&b, &info, connectionless);
    if (header < 0) fuzz::Fail();
    Within(b);
    if (header > 0) {
      const size_t type = connectionless ? 1 : 0;
      if (size <= type + 1 || (data[type] != 0x06 && data[type] != 0x07)) fuzz::Fail();
      int32_t count = 0;
      const uint64_t length = WideUintvar(data + type + 1, size - type - 1, &count);
      if (count == 0 || length > 0xFFFFFFFFu || length != push.headersLength) fuzz::Fail();
      const int64_t expected = int64_t(type) + 1 + count + int64_t(length);
      if (header != (expected > INT32_MAX ? INT32_MAX : expected)) fuzz::Fail();
    }
  }
  if (size >= 1) {
    // A uintvar read from the input: its groups' value, or refused.
    nwWspBuffer b;
    Fill(&b, data, size);
    int32_t count = 0;
    const uint64_t wide = WideUintvar(data, size, &count);
    int32_t consumed = -1;
    const uint32_t value = b.ReadUintvar(&consumed);
    const bool fits = count > 0 && wide <= 0xFFFFFFFFu;
    if (consumed != (fits ? count : 0) || value != (fits ? uint32_t(wide) : 0u)) fuzz::Fail();
    if (b.Position() != consumed) fuzz::Fail();
  }
  if (size >= 1) {
    // The first byte is the headers length, the rest the fields.
    nwWspBuffer b;
    Fill(&b, data + 1, size - 1);
    nwRequestInfo info;
    nwWspHeaderDecoder decoder;
    const int32_t length = data[0];
    const int32_t expected = length < b.Left() ? length : b.Left();
    if (decoder.Decode(&b, length, &info, &url) != expected || b.Position() != expected) fuzz::Fail();
    Within(b);
  }
  {
    nwWspBuffer b;
    Fill(&b, data, size);
    nwCapabilityBlock set;
    wsp_DecodeCapabilities(&set, &b);
    Within(b);
  }
  if (size >= 4) {
    uint32_t value;
    std::memcpy(&value, data, 4);
    nwWspBuffer b;
    if (!b.WriteUintvar(value)) fuzz::Fail();
    int32_t consumed = 0;
    if (b.ReadUintvar(&consumed) != value || consumed != b.End()) fuzz::Fail();
  }
  return 0;
}
