// Builders for page items in the page-storage tests.
#pragma once

#include <string>

#include "ui/pages/uiPageItem.h"

namespace pagetest {

inline uiPageItem* Item(uint32_t type, int32_t index, const char* title, const char* url, uint32_t date = 0) {
  auto* item = new uiPageItem(type);
  item->m_index = index;
  if (title) item->SetTitle(title);
  if (url) item->SetUrl(url);
  item->m_date = date;
  return item;
}

inline uiPageFolder* Folder(int32_t index, const char* title, uint32_t kind = PAGE_LIST_NONE) {
  auto* folder = new uiPageFolder();
  folder->m_index = index;
  if (title) folder->SetTitle(title);
  folder->m_listKind = kind;
  return folder;
}

// The INDEX values of a folder's direct children in order, as "6,7,8".
inline std::string Children(const uiPageFolder* folder) {
  std::string out;
  for (const fwList::Node* n = folder->FirstChild(); n; n = n->next) {
    if (!out.empty()) out += ",";
    out += std::to_string(uiPageFolder::ItemOf(n)->m_index);
  }
  return out;
}

}  // namespace pagetest
