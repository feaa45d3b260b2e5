// The "Manage Memory" window that the browser settings window opens: six
// check boxes (cookies, cache, history, the URL list, auto complete, and
// "Clear All", which follows the other five) and, after a Yes/No question
// that names the ticked items, the clearing itself: the active view's core
// operations, the network's cookie jar and HTTP cache, the history list and
// every window's back/forward history, and the main frame's auto-fill data.
// Nothing is stored in the settings and the ticks are not kept. The owner
// learns of the end from UIEV_CHILD_DESTROYED. UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/fwRect.h"
#include "ui/toolkit/uiDialog.h"

class uiMessageBox;
class uiStaticText;

class uiMemoryManagerWindow : public uiDialog {
 public:
  // The boxes, in focus order.
  enum Box : int { kCookies = 0, kCache, kHistory, kUrlList, kAutoComplete, kAll, kBoxes };
  static constexpr uint32_t kTextTitle = 668;
  static constexpr uint32_t kTextQuestion = 394;
  static constexpr uint32_t kLayoutScreen = 93;
  static constexpr uint32_t kLayoutHeader = 94;
  static constexpr uint32_t kLayoutFirstBox = 236;
  static constexpr int32_t kFontHeight = 28;
  static constexpr int32_t kCommandOk = 1;
  static constexpr size_t kQuestionBytes = 256;

  uiMemoryManagerWindow();
  ~uiMemoryManagerWindow() override;                                             // 0
  void Destroy() override;                                                       // 1
  void OnLayoutChanged(uint32_t value) override;                                // 9
  fwResult OnPaint(const fwRect* update) override;                                // 13
  fwResult OnEvent(const uiEvent& event) override;  // 29
  void OnActivate() override;                                                    // 41
  fwResult OnCommand(int32_t commandId) override;                                // 42
  fwResult OnDialogEvent(const uiEvent& event) override;  // 43

  // 1 with the window and its six unticked boxes; 0 when the dialog window
  // is not created.
  virtual int Create(uiWindow* parent, const fwRect* rect);  // 45

  // The question for the ticked boxes into `out` (`size` bytes, always
  // ended): the first line, then "All" or the ticked names in the order
  // cache, cookies, history, URL list, auto complete, and " ?". False when
  // nothing is ticked.
  bool BuildQuestion(char* out, size_t size) const;
  // Clears what the flags name, in the window's order (see the .cpp).
  static void ClearData(bool cookies, bool cache, bool history, bool urlList, bool autoComplete);

  uiStaticText* BoxAt(int box) const { return box >= 0 && box < kBoxes ? m_boxes[box] : nullptr; }
  uiMessageBox* Popup() const { return m_popup; }

 private:
  void ReadRects();
  bool Ticked(int box) const;
  void SetTicked(int box, bool on);
  void OnToggled(uiWindow* box, bool on);
  void HidePopup();

  uiStaticText* m_boxes[kBoxes] = {};  // owned
  uiMessageBox* m_popup = nullptr;     // owned
  fwRect m_rects[kBoxes];
};
