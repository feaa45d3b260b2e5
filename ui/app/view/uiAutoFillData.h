// The owner of the recent-input store (class 4141) for the UI's text fields:
// it takes the store and points it at "uiAutoFillData.dat", whose lists
// "History" (the addresses typed in the title bar, at most 40) and "Normal"
// (every other field, at most 10) feed the URL input popup. The file is read
// when a list is first asked for. The main frame also makes one to clear the
// lists. UI thread only.
#pragma once

#include <cstdint>

class IBase;
class mwAutofillStore;

constexpr const char* UI_AUTOFILL_FILE = "uiAutoFillData.dat";
constexpr const char* UI_AUTOFILL_HISTORY = "History";
constexpr const char* UI_AUTOFILL_NORMAL = "Normal";

class uiAutoFillData {
 public:
  uiAutoFillData();
  virtual ~uiAutoFillData();
  uiAutoFillData(const uiAutoFillData&) = delete;
  uiAutoFillData& operator=(const uiAutoFillData&) = delete;

  // The store, pointed at the UI's file again (a page's text field may have
  // pointed the shared store elsewhere since); null when it could not be had.
  mwAutofillStore* Store();
  // An optional second reference, released with this object.
  void SetExtra(IBase* object);

 private:
  mwAutofillStore* m_store = nullptr;  // one reference
  IBase* m_extra = nullptr;            // one reference, or null
};
