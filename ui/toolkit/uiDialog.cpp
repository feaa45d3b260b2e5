// The dialog base (see uiDialog.h).
#include "ui/toolkit/uiDialog.h"

#include "framework/ids/fwEventIds.h"
#include "middleware/windows/mwWindow.h"
#include "ui/toolkit/uiShared.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiCommandBar.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiResourceInterface.h"

uiDialog::uiDialog() = default;

// The header and panel windows go before the dialog's own window. Only the header object is
// deleted here; the panel is just destroyed. The slot is cleared before the delete, so code
// reached from the header's destructor finds no header in the dialog.
uiDialog::~uiDialog() {
  if (m_header) m_header->Destroy();
  if (m_panel) m_panel->Destroy();
  uiWindow::Destroy();
  if (uiDialogHeader* header = m_header) {
    m_header = nullptr;
    delete header;
  }
  m_dialogTitle.Empty();
}

int uiDialog::Create(uiWindow* parent, const fwRect* rect, int32_t titleHeight, const char* title, int headerFlag,
                     uint32_t style) {
  // The frame has to exist first: the code below works on its panel and CreateHeader measures its
  // client area. A null title is stored as an empty string. The result of CreateHeader is dropped,
  // so a dialog without a header still counts as created.
  if (!uiFrame::Create(parent, rect, titleHeight, style)) return 0;
  m_dialogTitle = title ? title : "";
  if (m_panel) {
    // Both the fixed and the auto-hide bits are cleared before the plain scroll bar bit is set;
    // the panel's other style bits stay as they were.
    m_panel->SetStyle((m_panel->Style() & ~(UIWS_SCROLLBAR_FIXED | UIWS_SCROLLBAR_AUTOHIDE)) | UIWS_SCROLLBAR);
    m_panel->SetWrapAround(true);
  }
  if (titleHeight != 0) CreateHeader(titleHeight, title, headerFlag);
  ReadDialogArea();
  return 1;
}

void uiDialog::ReadDialogArea() {
  m_dialogArea = ui_LayoutRect(95);
}

int uiDialog::CreateHeader(int32_t height, const char* title, int headerFlag) {
  if (height < 1) return 0;
  // The header takes the full client width and only its bottom is moved: with a client top of 0
  // and a height of 40 it covers rows 0 to 40. The rectangle is kept because OnLayoutChanged takes
  // the height from it.
  GetClientRect(&m_headerRect);
  m_headerRect.bottom = m_headerRect.top + height;
  // A second call replaces the header, so the old window and object go first.
  if (m_header) {
    m_header->Destroy();
    delete m_header;
  }
  m_header = new uiDialogHeader();
  if (!m_header) return 0;
  const int created = m_header->Create(this, &m_headerRect, title, headerFlag);
  if (!created) {
    delete m_header;
    m_header = nullptr;
  }
  return created;
}

// The header object stays allocated and m_header stays set until the destructor runs, so a
// non-null m_header does not prove that its window still exists.
void uiDialog::Destroy() {
  if (m_header) m_header->Destroy();
  if (m_panel) m_panel->Destroy();
  uiWindow::Destroy();
}

// Only the panel receives the focus request; the other windows are shown with focus 0. The result
// is that of the last window present, so a header's result hides the panel's.
fwResult uiDialog::Show(int visible, int focus, int releaseCapture) {
  fwResult result = uiWindow::Show(visible, 0, releaseCapture);
  if (m_titleObject) result = m_titleObject->Show(visible, 0, releaseCapture);
  if (m_panel) result = m_panel->Show(visible, focus, releaseCapture);
  if (m_header) result = m_header->Show(visible, 0, releaseCapture);
  return result;
}

void uiDialog::OnLayoutChanged(uint32_t value) {
  ReadDialogArea();
  // The height must be read before GetClientRect overwrites the rectangle, or the header would
  // lose the height it was created with.
  const int32_t height = m_headerRect.Height();
  GetClientRect(&m_headerRect);
  m_headerRect.bottom = m_headerRect.top + height;
  if (m_header) ui_SetWindowRect(m_header, &m_headerRect);
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}

fwResult uiDialog::OnPaint(const fwRect*) {
  uiPainter painter(this);
  const fwRect background = ui_LayoutRect(93);
  painter.FillRect(&background, 0xffffff);
  IResourceManager* resources = uiAppContext::ResourceManager();
  const fwSize strip = resources ? resources->GetImageSize(357) : fwSize();
  const fwSize corner = resources ? resources->GetImageSize(356) : fwSize();
  int32_t y = m_dialogArea.top;
  if (ui_GetScreenOrientation() == UI_ORIENTATION_LANDSCAPE) {
    painter.DrawImageStretched(357, 0, m_dialogArea.top, m_dialogArea.left - background.left, strip.height, 255);
    // Lines up the lower edges of the corner image and the strip. With an area top of 40, a strip
    // 10 high and a corner 30 high, y is 40 - 30 + 10 = 20, and both images end at row 50. In
    // other orientations the corner starts at the area's top.
    y = m_dialogArea.top - corner.height + strip.height;
  }
  painter.DrawImage(356, m_dialogArea.left, y, 0, 0, 255);
  return UI_HANDLED_SUCCESS;
}

fwResult uiDialog::OnSetFocus() {
  OnActivate();
  return MW_OK;
}

fwResult uiDialog::OnEvent(const uiEvent& event) {
  // Without the null test, an event that carries no window would match a dialog that has no panel.
  const bool fromPanel = event.Window() && event.Window() == m_panel;
  const bool fromSelf = event.Window() == this;
  bool pass = false;
  // Events are admitted by sender: keys and refreshes from the panel, focus from the dialog
  // itself, command keys from either. Whatever fails this test never reaches OnDialogEvent, so an
  // override there cannot see it.
  switch (event.Id()) {
    case UIEV_COMMAND_KEY: pass = fromPanel || fromSelf; break;
    case EV_KEY_DOWN: pass = fromPanel; break;
    case UIEV_FOCUSED: pass = fromSelf; break;
    case EV_UI_REFRESH: pass = fromPanel; break;
    default: break;
  }
  if (!pass) return UI_NOT_HANDLED;
  return OnDialogEvent(event);
}

// Looks the item up at the time of the call, so the answer follows whoever fills the bar then. On
// false, *command is left untouched. An inert item still gives true, with command 0.
bool uiDialog::CommandOfBarItem(int32_t position, int32_t* command) {
  auto* frame = dynamic_cast<uiMainFrameInterface*>(uiAppContext::MainFrame());
  uiCommandBar* bar = frame ? frame->CommandBar() : nullptr;
  const uiCommandItem* item = bar ? bar->ItemAt(position) : nullptr;
  if (!item) return false;
  *command = item->commandId;
  return true;
}

fwResult uiDialog::OnDialogEvent(const uiEvent& event) {
  switch (event.Id()) {
    case UIEV_COMMAND_KEY: {
      const auto command = event.SignedCode();
      // A close command that carries this dialog's header ends the dialog without asking
      // OnCommand. The same command from another sender goes through OnCommand, where a derived
      // screen can handle it differently.
      if ((command == UI_COMMAND_CLOSE || command == UI_COMMAND_CLOSE_BACK) && m_header &&
          event.Pointer<uiDialogHeader>() == m_header) {
        Destroy();
      } else {
        OnCommand(command);
      }
      return UI_HANDLED_SUCCESS;
    }
    case EV_KEY_DOWN: {
      // -1 marks a key with no bar position, which is answered with MW_OK and no action. KC_OK,
      // for example, gives 1 and so runs the command of the bar's second item.
      int32_t position = -1;
      if (event.Key() == KC_SOFT_LEFT) position = 0;
      else if (event.Key() == KC_OK) position = 1;
      else if (event.Key() == KC_SOFT_RIGHT) position = 2;
      else if (event.Key() == KC_DELETE) return OnBack();
      if (position < 0) return MW_OK;
      int32_t command = 0;
      // A missing item leaves the key without effect.
      if (!CommandOfBarItem(position, &command)) return MW_OK;
      return OnCommand(command);
    }
    case UIEV_FOCUSED:
      OnSetFocus();
      return UI_NOT_HANDLED;
    // The screen is activated first, and only then does the panel's active control get the
    // refresh, with both event words passed on unchanged.
    case EV_UI_REFRESH: {
      OnActivate();
      if (m_panel && m_panel->FocusChainLength() != 0) {
        if (uiWindow* control = m_panel->GetActiveControl()) {
          fwEvent refresh = {EV_UI_REFRESH, 0, event.FirstWord(), event.SecondWord()};
          uiWindow::DispatchEvent(control, &refresh);
        }
      }
      return UI_NOT_HANDLED;
    }
    default: return UI_NOT_HANDLED;
  }
}

// Soft keys reach the close commands through this method, so an override must handle them itself
// or call this one.
fwResult uiDialog::OnCommand(int32_t commandId) {
  if (commandId == UI_COMMAND_CLOSE || commandId == UI_COMMAND_CLOSE_BACK) Destroy();
  return MW_OK;
}

// Without a header the dialog closes directly. With the header's back mark off, OnCommand decides.
// With it on, the close command is posted in the header's name, the form OnDialogEvent looks for,
// so nothing is destroyed inside this call; without a native window nothing happens.
fwResult uiDialog::OnBack() {
  if (!m_header) {
    Destroy();
  } else if (!m_header->IsEnabled()) {
    OnCommand(UI_COMMAND_CLOSE_BACK);
  } else if (m_native) {
    fwEvent event = {UIEV_COMMAND_KEY, 0, uintptr_t(UI_COMMAND_CLOSE_BACK), reinterpret_cast<uintptr_t>(m_header)};
    m_native->PostEvent(&event);
  }
  return UI_NOT_HANDLED;
}
