// The base of every screen and dialog of the browser UI: a frame with an
// optional dialog header across its top, the dialog area of the layout
// table, a white background with two decoration images, and one command
// path: the left soft key, OK and the right soft key become the commands of
// the main frame's command-bar items 0, 1 and 2 (read at the key press),
// Delete means Back, and commands 5 and 6 close the dialog. A derived screen
// implements OnActivate and usually OnCommand and OnDialogEvent. UI thread
// only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/fwString.h"
#include "ui/toolkit/uiFrame.h"

class uiDialogHeader;

// The commands that close a dialog.
constexpr int32_t UI_COMMAND_CLOSE = 5;
constexpr int32_t UI_COMMAND_CLOSE_BACK = 6;

class uiDialog : public uiFrame {
 public:
  uiDialog();
  ~uiDialog() override;                                                    // 0
  void Destroy() override;                                                 // 1
  fwResult Show(int visible, int focus, int releaseCapture) override;      // 2
  void OnLayoutChanged(uint32_t value) override;                          // 9
  fwResult OnPaint(const fwRect* update) override;                          // 13
  fwResult OnSetFocus() override;                                          // 14
  fwResult OnEvent(const uiEvent& event) override;  // 29

  virtual void OnActivate() = 0;                                           // 41
  virtual fwResult OnCommand(int32_t commandId);                           // 42
  virtual fwResult OnDialogEvent(const uiEvent& event);  // 43
  virtual fwResult OnBack();                                               // 44

  // The frame, its client panel (vertical bar, focus wrap-around), the
  // header when `titleHeight` is not 0, and the dialog area. 1, or 0 when
  // the frame cannot be created.
  int Create(uiWindow* parent, const fwRect* rect, int32_t titleHeight, const char* title, int headerFlag,
             uint32_t style);
  // A header `height` pixels high across the top; 0 when height is below 1
  // or the header cannot be made (the dialog then goes on without one).
  int CreateHeader(int32_t height, const char* title, int headerFlag);

  uiDialogHeader* Header() const { return m_header; }
  const fwRect& HeaderRect() const { return m_headerRect; }
  const fwRect& DialogArea() const { return m_dialogArea; }
  const char* DialogTitle() const { return m_dialogTitle.GetString(); }

 protected:
  // The command of the main frame's command-bar item at `position`; false
  // when there is no such item.
  static bool CommandOfBarItem(int32_t position, int32_t* command);
  void ReadDialogArea();

  uiDialogHeader* m_header = nullptr;  // owned
  fwRect m_headerRect;
  fwRect m_dialogArea;
  fwString m_dialogTitle;
};
