// The "Restore Default" dialog of the settings screen: seven check boxes
// that choose the groups of settings to put back to their defaults
// ("Homepage", "Display mode", "Gesture Settings", "Feed Settings",
// "Security Settings", "Others", and "All", which the six others follow).
// OK asks whether to restore the chosen groups, naming them; Yes hands the
// groups to the owner as a bit mask (EV_SETTINGS_ITEM_CHANGED {18, mask},
// dispatched on the owner) and closes. Nothing is sent on Close, Cancel,
// No or OK without a tick. The dialog owns its boxes and its message box;
// the owner owns the dialog. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiDialog.h"

class uiMessageBox;
class uiStaticText;

class uiSettingsOptionDialog : public uiDialog {
 public:
  static constexpr int kBoxes = 7;
  static constexpr int kAllBox = 6;
  static constexpr uint32_t kFirstLayout = 456;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kHeaderIcon = 91;
  static constexpr int32_t kFontHeight = 28;
  static constexpr uint32_t kTextTitle = 679;
  static constexpr uint32_t kTextQuestion = 401;
  // The question's buffer: the longest question fits it; a longer one is
  // cut at a whole character.
  static constexpr size_t kQuestionBuffer = 256;

  uiSettingsOptionDialog();
  ~uiSettingsOptionDialog() override;                                            // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43
  // 1 with the window and its seven boxes (all clear); 0 when the dialog
  // window cannot be made.
  virtual int Create(uiWindow* parent, const fwRect* rect);                      // 45

  // The question for the ticked boxes into `buffer` (`size` bytes, zero
  // ended, cut at a whole character): 1 when a group is named, else 0.
  int BuildQuestion(char* buffer, size_t size) const;
  // The bits of the ticked group boxes.
  uint32_t CollectGroups() const;

  uiStaticText* Box(int index) const { return index >= 0 && index < kBoxes ? m_boxes[index] : nullptr; }
  uiMessageBox* Popup() const { return m_popup; }
  uint32_t ChosenGroups() const { return m_groups; }

 private:
  void LoadLayout();
  void CreateOptions();
  void LayoutOptions();
  void ShowMessage(const char* text, uint32_t kind, uint32_t answerEvent, int show);

  uiStaticText* m_boxes[kBoxes] = {};  // owned
  uiMessageBox* m_popup = nullptr;     // owned
  fwRect m_rects[kBoxes];
  uint32_t m_groups = 0;
};
