// The "data:" reader over any text (the bytes after "data:", before any
// cleaning, so quotes, CR and LF reach it too): it ends, its payload fits
// in what the text can decode to and is zero-ended, and the reader keeps
// to the text.
#include <string>

#include "network/http/url/nwUrl.h"
#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  const std::string before = text;
  nwUrlData* record = nwUrlData::Create();
  if (!record) return 0;
  nwUrlData::ReadData(record, text.c_str());
  if (text != before) fuzz::Fail();  // the reader works on a copy
  if (nwUrlDataPart* d = record->dataPart) {
    if (d->payloadLength > text.size()) fuzz::Fail();
    if (d->payload && d->payload[d->payloadLength] != 0) fuzz::Fail();
    if (!d->payload && d->payloadLength != 0) fuzz::Fail();
    if (size_t(d->mediaText.GetLength()) > text.size()) fuzz::Fail();
  }
  nwUrlData::Release(record);
  return 0;
}
