// The storage's record readers over any bytes: a directory record, a data
// file record, and the framed attribute and named-attribute lists of a data
// file. Each answers 1 or 0 and reads nothing past the length it is given
// (the input lies in a block of exactly that size); a refused record leaves
// the object as it was, an accepted one serialises back to the same bytes.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "storage/stNodeFile.h"
#include "storage/stValue.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

// Exactly `length` bytes in a block of their own.
std::vector<uint8_t> Exact(const uint8_t* data, size_t length) { return std::vector<uint8_t>(data, data + length); }

void DirectoryRecord(const uint8_t* data, uint32_t size) {
  auto* dir = new stDirFile(nullptr, 3, "d");
  dir->AddRef();
  if (dir->AddEntry(0, 40, 41) != 1) fuzz::Fail();
  std::vector<uint8_t> bytes = Exact(data, size);
  if (dir->Parse(bytes.data(), size)) {
    std::vector<uint8_t> back(dir->HeaderSize() + dir->CheckSize());
    if (dir->SerializeTo(back.data(), uint32_t(back.size())) != size || back != bytes) fuzz::Fail();
  } else if (std::strcmp(dir->Name(), "d") != 0 || dir->Id() != 3 || dir->Count(0) != 1 || dir->Count(1) != 0 ||
             !dir->FindEntry(0, 40)) {
    fuzz::Fail();
  }
  dir->Release();
}

void DataRecord(const uint8_t* data, uint32_t size) {
  auto* file = new stDataFile(nullptr, 5, "f");
  file->AddRef();
  std::vector<uint8_t> bytes = Exact(data, size);
  if (!file->Parse(bytes.data(), size) && (std::strcmp(file->Name(), "f") != 0 || file->Id() != 5)) fuzz::Fail();
  file->Release();
}

void Lists(const uint8_t* data, uint32_t size) {
  std::vector<uint8_t> bytes = Exact(data, size);
  stAttributeList* attributes = stAttributeList::CreateDefault();
  if (!attributes) fuzz::Fail();
  uint32_t used = 0;
  if (st_ParseFramed(attributes, bytes.data(), size, &used) && used > size) fuzz::Fail();
  delete attributes;
  stNamedAttributeList named;
  used = 0;
  if (st_ParseFramed(&named, bytes.data(), size, &used)) {
    if (used > size) fuzz::Fail();
    std::vector<uint8_t> back(st_FramedSize(&named));
    if (st_SerializeFramed(&named, back.data(), uint32_t(back.size())) != used) fuzz::Fail();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 0xFFFF) return 0;
  const uint32_t n = uint32_t(size - 1);
  switch (data[0] % 3) {
    case 0: DirectoryRecord(data + 1, n); break;
    case 1: DataRecord(data + 1, n); break;
    default: Lists(data + 1, n); break;
  }
  return 0;
}
