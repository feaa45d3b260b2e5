// The "Gesture Settings" window that the browser settings window opens:
// eight rows, one per gesture id 0-7, each the gesture's icon and a choice
// box of the nine actions ("None", "Back", "Forward", "Reload", "Setting",
// "Favorites", "Recent Pages", "Manage Tabs", "History"). A box opens a
// value list of the actions. Save writes the boxes into the owner's record
// of eight action words and closes; Close and Back leave the record alone.
// Nothing is stored here. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiChoiceBox;
class uiValueListDialog;

class uiGestureSettingsWindow : public uiDialog {
 public:
  static constexpr int kGestures = 8;
  static constexpr int kActions = 9;
  static constexpr uint32_t kTextTitle = 666;
  static constexpr uint32_t kTextFirstAction = 263;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutFirstChoice = 219;
  static constexpr uint32_t kLayoutFirstIcon = 227;
  static constexpr uint32_t kLayoutOptionList = 235;
  static constexpr uint32_t kMetricSeparatorWidth = 54;
  static constexpr uint32_t kFirstIcon = 443;  // gesture k: 443 + 2k
  static constexpr uint32_t kSeparator[3] = {359, 360, 361};
  static constexpr int32_t kRowStep = 102;
  static constexpr int32_t kCommandSave = 28;

  uiGestureSettingsWindow();
  ~uiGestureSettingsWindow() override;                                           // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // 1 with the window and its boxes showing the record's actions (a word
  // outside 0-8 shows no option); 0 when the dialog window is not created.
  virtual int Create(uiWindow* parent, const fwRect* rect, int32_t* record);  // 45

  uiChoiceBox* Choice(int gesture) const { return gesture >= 0 && gesture < kGestures ? m_choices[gesture] : nullptr; }
  uiValueListDialog* OptionList() const { return m_optionList; }

 private:
  void ReadRects();
  void CreateChoices();
  void OpenOptionList(uiChoiceBox* choice);

  uiChoiceBox* m_choices[kGestures] = {};   // owned
  uiValueListDialog* m_optionList = nullptr;  // owned
  uiChoiceBox* m_listChoice = nullptr;      // the box the list stands for
  int32_t* m_record = nullptr;              // the owner's
  fwRect m_iconRects[kGestures];
  fwRect m_choiceRects[kGestures];
};
