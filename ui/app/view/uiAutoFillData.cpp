// The owner of the recent-input store for the UI's fields (see uiAutoFillData.h).
#include "ui/app/view/uiAutoFillData.h"

#include <cstring>

#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "middleware/services/mwRecentInput.h"

// Holds one store reference from construction to destruction; when creation fails the pointer
// stays null and Store() answers null.
uiAutoFillData::uiAutoFillData() {
  fwRef holder;
  if (fw_CreateInstance(&holder, CLSID_AUTOFILL_STORE) && holder) {
    m_store = static_cast<mwAutofillStore*>(holder.Detach());
    m_store->SetFilePath(UI_AUTOFILL_FILE);
  }
}

uiAutoFillData::~uiAutoFillData() {
  if (m_extra) m_extra->Release();
  m_extra = nullptr;
  if (m_store) m_store->Release();
  m_store = nullptr;
}

mwAutofillStore* uiAutoFillData::Store() {
  if (!m_store) return nullptr;
  const char* name = m_store->FileName();
  // A null name counts as a different file, so the path is set then too.
  if (!name || std::strcmp(name, UI_AUTOFILL_FILE) != 0) m_store->SetFilePath(UI_AUTOFILL_FILE);
  return m_store;
}

void uiAutoFillData::SetExtra(IBase* object) {
  // The new reference comes first: if the same object is passed again, releasing first could
  // destroy it. Null only drops the old one.
  if (object) object->AddRef();
  if (m_extra) m_extra->Release();
  m_extra = object;
}
