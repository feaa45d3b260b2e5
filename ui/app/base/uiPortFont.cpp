// The application port's font extraction: the first font of the device's
// TrueType collection "\Windows\gulim.ttc" written out as a standalone
// TrueType file under "fontresource\". The collection is outside data: every
// offset, length and table count is checked against the file size. UI thread
// only.
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "framework/fwMemory.h"
#include "framework/port/fwFile.h"
#include "middleware/services/mwFile.h"
#include "ui/app/base/uiPort.h"

namespace {

// TrueType numbers are stored high byte first, so they are put together byte by byte; this also
// works at odd addresses.
uint32_t Be32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

void PutBe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

bool WriteWholeFile(const char* path, const std::vector<uint8_t>& data) {
  uintptr_t file = 0;
  if (!fw_Succeeded(fw_FileOpen(&file, path, "wb"))) return false;
  uint32_t count = 0;
  bool ok = fw_Succeeded(fw_FileWrite(file, data.data(), static_cast<uint32_t>(data.size()), &count)) &&
            count == data.size();
  // The close stands first in the expression so that it runs even after a failed write; its own
  // failure also spoils the result.
  ok = fw_Succeeded(fw_FileClose(file)) && ok;
  if (!ok) fw_DeleteFile(path);  // never leave half a font behind
  return ok;
}

}  // namespace

// Adds the table up as big-endian 32-bit words, wrapping at 32 bits, with a short tail filled up
// by zeros. For the six bytes 00 00 00 01 80 00 the sum is 1 + 0x80000000 = 0x80000001.
uint32_t ui_PortTableChecksum(const uint8_t* table, uint32_t length) {
  if (!table) return 0;
  uint32_t sum = 0;
  uint32_t whole = length & ~3u;
  for (uint32_t i = 0; i < whole; i += 4) sum += Be32(table + i);
  if (length & 3) {
    uint8_t last[4] = {};
    memcpy(last, table + whole, length & 3);
    sum += Be32(last);
  }
  return sum;
}

uint32_t ui_PortExtractFontFromCollection(const char* fontName) {
  if (!fontName) return 0;
  char outPath[512];
  int n = snprintf(outPath, sizeof(outPath), "fontresource\\%s", fontName);
  if (n < 0 || static_cast<size_t>(n) >= sizeof(outPath)) return 0;
  // An output file that already exists counts as done and is not compared with the collection.
  if (fw_Succeeded(fw_FileExists(outPath))) return 1;

  size_t size = 0;
  std::unique_ptr<char, decltype(&fw_Free)> block(mwFile::ReadWholeFile("\\Windows\\gulim.ttc", &size, "rb"),
                                                  &fw_Free);
  if (!block) return 0;
  const uint8_t* ttc = reinterpret_cast<const uint8_t*>(block.get());
  // Sixteen bytes cover the tag, the version, the font count and the first font's offset, which
  // are read below.
  if (size < 16 || memcmp(ttc, "ttcf", 4) != 0) return 0;
  const uint32_t numFonts = Be32(&ttc[8]);
  if (numFonts == 0) return 0;
  // Held in 64 bits so that the range checks cannot wrap: 0xFFFFFFFF + 12 would be 11 in 32 bits.
  const uint64_t offsetTable = Be32(&ttc[12]);
  if (offsetTable + 12 > size) return 0;
  const uint32_t numTables = static_cast<uint32_t>(ttc[offsetTable + 4]) << 8 | ttc[offsetTable + 5];
  // A 12-byte header and 16 bytes for each table record: 3 tables give 60.
  const uint64_t directory = 12 + 16ull * numTables;
  if (numTables == 0 || offsetTable + directory > size) return 0;

  // The copy starts with the header and directory, whose size is a multiple of 4. With the padding
  // after each table, every table then starts on a 4-byte boundary.
  std::vector<uint8_t> out(ttc + offsetTable, ttc + offsetTable + directory);
  for (uint32_t t = 0; t < numTables; ++t) {
    uint8_t* record = &out[12 + 16 * t];
    // A record holds tag, checksum, offset and length, four bytes each. The offset counts from the
    // start of the collection, so it must be rewritten for the new file; tag and length stay.
    const uint64_t tableOffset = Be32(record + 8);
    const uint64_t tableLength = Be32(record + 12);
    if (tableOffset + tableLength > size) return 0;  // a table outside the file
    const uint32_t position = static_cast<uint32_t>(out.size());
    // The 3 allows for the padding, so later positions still fit the 32-bit offset field.
    if (out.size() + tableLength + 3 > 0xFFFFFFFFull) return 0;
    out.insert(out.end(), ttc + tableOffset, ttc + tableOffset + tableLength);
    while (out.size() & 3) out.push_back(0);
    record = &out[12 + 16 * t];  // the insert may have moved the buffer
    PutBe32(record + 4, ui_PortTableChecksum(&out[position], static_cast<uint32_t>(tableLength)));
    PutBe32(record + 8, position);
  }
  fw_CreateDirectory("fontresource");
  return WriteWholeFile(outPath, out) ? 1 : 0;
}
