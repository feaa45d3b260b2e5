// The page-storage list reader over any bytes, into each of the list folders:
// whatever it accepts (with an item that shares another's INDEX given a free
// one, as the page tree does after reading its lists) is written again, and
// that text reads back whole into a list that writes the very same bytes, so
// no input can make a saved list change on the next load.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "tests/fuzz/fuzz_check.h"
#include "tests/ui/pages/storage/page_capture_file.h"
#include "ui/pages/uiPageXml.h"

namespace {

std::string Save(uiPageFolder* list, bool feeds) {
  pagetest::CaptureFile file;
  int r = feeds ? ui_PageXml_WriteFeeds(list, &file) : ui_PageXml_WriteList(list, &file);
  if (r != PAGE_OK) fuzz::Fail();
  return file.Content();
}

// Gives each item whose INDEX an item before it has the next INDEX above
// all (the page tree's repair after its lists are read).
void RepairClashes(uiPageFolder* folder, std::unordered_set<int32_t>* seen, int32_t* highest) {
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* item = uiPageFolder::ItemOf(n);
    *highest = std::max(*highest, item->m_index);
  }
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    uiPageItem* item = uiPageFolder::ItemOf(n);
    if (!seen->insert(item->m_index).second && *highest < INT32_MAX) {
      item->m_index = ++*highest;
      seen->insert(item->m_index);
      if (uiPageFolder* box = item->AsFolder())
        for (const fwList::Node* c = box->FirstChild(); c; c = c->next) uiPageFolder::ItemOf(c)->m_parentIndex = item->m_index;
    }
    if (uiPageFolder* box = item->AsFolder()) RepairClashes(box, seen, highest);
  }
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
  std::unordered_set<int32_t> seen{listIndex};
  int32_t highest = listIndex;
  RepairClashes(&list, &seen, &highest);
  bool feeds = listIndex == 5;
  std::string first = Save(&list, feeds);
  uiPageFolder again;
  again.m_index = listIndex;
  again.m_listKind = list.m_listKind;
  if (ui_PageXml_ReadItems(&again, first.c_str(), static_cast<int>(first.size())) != PAGE_OK) fuzz::Fail();
  if (Save(&again, feeds) != first) fuzz::Fail();
  return 0;
}
