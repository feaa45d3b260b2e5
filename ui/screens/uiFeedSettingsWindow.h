// The "Feed Settings" window that the browser settings window opens: how
// feeds are checked for updates ("Automatic" or "Manual") and how many
// items a feed keeps (25, 50 or 75), each a choice box that opens a value
// list. Save writes the owner's record of two words (update check 0 or 1,
// item count) and closes; Close and Back leave it alone. Nothing is stored
// here. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiChoiceBox;
class uiValueListDialog;

class uiFeedSettingsWindow : public uiDialog {
 public:
  static constexpr uint32_t kTextTitle = 670;
  static constexpr uint32_t kTextUpdateLabel = 671;
  static constexpr uint32_t kTextItemsLabel = 672;
  static constexpr uint32_t kTextAutomatic = 676;
  static constexpr uint32_t kTextManual = 677;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutFirst = 411;  // update label, update box, items label, items box
  static constexpr uint32_t kLayoutUpdateList = 415;
  static constexpr uint32_t kLayoutItemsList = 416;
  static constexpr int32_t kFontHeight = 28;
  static constexpr int32_t kCommandSave = 28;
  static constexpr int32_t kItemCounts[3] = {25, 50, 75};

  uiFeedSettingsWindow();
  ~uiFeedSettingsWindow() override;                                              // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // 1 with the window and its boxes showing the record (word 0: 0
  // "Automatic", else "Manual"; word 1: 0 or 25 "25", 50, 75, else "50");
  // 0 when the dialog window is not created.
  virtual int Create(uiWindow* parent, const fwRect* rect, int32_t* record);  // 45

  uiChoiceBox* UpdateChoice() const { return m_updateChoice; }
  uiChoiceBox* ItemsChoice() const { return m_itemsChoice; }
  uiValueListDialog* OptionList() const { return m_optionList; }

 private:
  enum Rect : int { kUpdateLabel = 0, kUpdateBox, kItemsLabel, kItemsBox, kRects };
  void ReadRects();
  void CreateChoices();
  void OpenOptionList(uiChoiceBox* choice);
  uint32_t ListLayout() const;

  uiChoiceBox* m_updateChoice = nullptr;      // owned
  uiChoiceBox* m_itemsChoice = nullptr;       // owned
  uiValueListDialog* m_optionList = nullptr;  // owned
  uiChoiceBox* m_listChoice = nullptr;        // the box the list stands for
  int32_t* m_record = nullptr;                // the owner's
  fwRect m_rects[kRects];
};
