// The page-storage list reader over any bytes, into each of the list folders:
// whatever it accepts is written again, and that text reads back into a list
// that writes the very same bytes, so no input can make a saved list change
// on the next load.
#include <string>

#include "framework/fwIFile.h"
#include "tests/fuzz/fuzz_check.h"
#include "ui/pages/uiPageXml.h"

namespace {

class CaptureFile : public IFile {
 public:
  fwResult Open(const char*, const char*) override { return 0x40360100u; }
  fwResult Close() override { return 0x40360100u; }
  fwResult Read(void*, uint32_t, uint32_t*) override { return 0x80300000u; }
  fwResult Write(const void* buffer, uint32_t size, uint32_t* count) override {
    text.append(static_cast<const char*>(buffer), size);
    if (count) *count = size;
    return 0x40360100u;
  }
  fwResult Seek(int, int32_t) override { return 0x40360100u; }
  fwResult Tell(int32_t*) override { return 0x40360100u; }
  fwResult Reserved12() override { return 0x80000000u; }
  std::string text;
};

std::string Save(uiPageFolder* list, bool feeds) {
  CaptureFile file;
  int r = feeds ? ui_PageXml_WriteFeeds(list, &file) : ui_PageXml_WriteList(list, &file);
  if (r != PAGE_OK) fuzz::Fail();
  return file.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  int32_t listIndex = 1 + data[0] % 5;
  fuzz::Text text(data + 1, size - 1);
  uiPageFolder list;
  list.m_index = listIndex;
  list.m_listKind = listIndex == 4 ? 6 : listIndex == 5 ? 5 : static_cast<uint32_t>(listIndex + 1);
  int r = ui_PageXml_ReadItems(&list, text.data(), static_cast<int>(text.size()));
  if (r != PAGE_OK && r != PAGE_BROKEN_FILE) fuzz::Fail();
  if (!text.GuardIntact()) fuzz::Fail();
  bool feeds = listIndex == 5;
  std::string first = Save(&list, feeds);
  uiPageFolder again;
  again.m_index = listIndex;
  again.m_listKind = list.m_listKind;
  if (ui_PageXml_ReadItems(&again, first.c_str(), static_cast<int>(first.size())) != PAGE_OK) fuzz::Fail();
  if (Save(&again, feeds) != first) fuzz::Fail();
  return 0;
}
