// The WSP decoders over any bytes, as a gateway or a push proxy may send
// them: Connect Reply and Redirect with their capabilities, Reply, Push in
// both forms and the header fields alone. They end, read nothing past the
// bytes they are given, and a header block ends exactly where its length
// says; a uintvar taken from the input reads back as written.
#include <cstring>
#include <initializer_list>

#include "network/http/nwRequestInfo.h"
#include "network/wap/nwWspBuffer.h"
#include "network/wap/nwWspCapabilities.h"
#include "network/wap/nwWspHeaderDecoder.h"
#include "network/wap/nwWspPdu.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

void Fill(nwWspBuffer* buffer, const uint8_t* data, size_t size) {
  if (size && !buffer->Append(data, int32_t(size))) fuzz::Fail();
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
    if (push.Decode(&b, &info, connectionless) < 0) fuzz::Fail();
    Within(b);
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
