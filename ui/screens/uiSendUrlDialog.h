// The "Send Favorites" dialog: the favorites (or history) items it was
// opened with as a tile grid with a check box on every tile; "Send" reports
// what this device can do with the ticked tiles: no mail program, so 319
// "Failed to launch Email" with ticked tiles and 629 "No Item Selected."
// without. A sender that reports a finished send with EV_ROW_EVENT_3C and
// code 61 gets 626 "Sent Successfully.". The dialog owns the entry records
// it was given and frees them once, with itself. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwContainers.h"
#include "ui/toolkit/uiDialog.h"

class IBase;
class uiMessageBox;
class uiRowListView;

// One item to offer: kind 0 a bookmark, 1 (and 2) a history item; the
// object, when there is one, is released with the record.
struct uiSendEntry {
  int32_t kind = 0;
  IBase* object = nullptr;
  int32_t index = -1;
};

class uiSendUrlDialog : public uiDialog {
 public:
  static constexpr int32_t kCommandSend = 44;
  static constexpr int32_t kActionSend = 61;
  static constexpr int32_t kActionClose = 97;
  static constexpr uint32_t kTextTitle = 628;
  static constexpr uint32_t kTextSend = 226;
  static constexpr uint32_t kTextClose = 5;
  static constexpr uint32_t kTextFailed = 319;
  static constexpr uint32_t kTextNoItem = 629;
  static constexpr uint32_t kTextSent = 626;

  uiSendUrlDialog();
  ~uiSendUrlDialog() override;
  void Destroy() override;                                               // 1
  void OnLayoutChanged(uint32_t value) override;                        // 9
  fwResult OnKeyDown(uint32_t key) override;                            // 17
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                            // 41
  fwResult OnCommand(int32_t commandId) override;                        // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  virtual fwResult OnAction(int32_t action);                             // 45

  // The dialog in the parent over `rect` with one tile per entry; the
  // dialog takes the records (not the list). 0 without a parent or
  // entries, or when the dialog cannot be made: the records stay the
  // caller's.
  int Open(uiWindow* parent, const fwRect* rect, fwTypedList<uiSendEntry>* entries);
  // A new dialog opened with the records and shown, or null (the records
  // it did not take are deleted).
  static uiSendUrlDialog* OpenShown(uiWindow* parent, const fwRect* rect, fwTypedList<uiSendEntry>* entries);
  // 1 with ticked tiles (319 shown), 0 without (629 shown).
  int Send();
  void ShowMessage(const char* text, uint32_t kind);

  uiRowListView* Grid() const { return m_grid; }
  uiMessageBox* Popup() const { return m_popup; }
  int32_t EntryCount() const { return int32_t(m_entries.GetCount()); }

 private:
  void Populate();
  void FreeEntries();

  uiMessageBox* m_popup = nullptr;    // owned
  uiRowListView* m_grid = nullptr;    // owned
  fwTypedList<uiSendEntry> m_entries;  // owned records
};
