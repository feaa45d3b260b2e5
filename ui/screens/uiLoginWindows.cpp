// The saved-login windows' pieces (see uiLoginWindows.h).
#include "ui/screens/uiLoginWindows.h"

#include "framework/ids/fwEventIds.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/screens/uiFormFields.h"
#include "ui/toolkit/uiDialog.h"
#include "ui/toolkit/uiDialogHeader.h"
#include "ui/toolkit/uiFrame.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiMainFrameHooks.h"
#include "ui/toolkit/uiPainter.h"
#include "ui/toolkit/uiPanel.h"

// Supplies the steps that the login windows have in common, as free functions that keep no state
// and work on the window and fields passed in. A window first calls ui_CreateLoginDialog, then
// adds its fields with ui_CreateLoginField, and calls ui_PlaceLoginWindow when the layout changes.
// Painting and reading text go through ui_PaintLoginLabel and ui_LoginFieldText, and
// ui_OfferKeyboard sends the main frame a request.
int ui_CreateLoginDialog(uiDialog* window, uiWindow* parent, const fwRect* rect, const char* title, int32_t fontBase) {
  if (!window ||
      !window->Create(parent, rect, ui_LayoutRect(UI_LOGIN_TITLE_LAYOUT).Height(), title, 0, 1))
    return 0;
  if (fontBase > 0) window->SetFont(ui_LoginWindowFont(fontBase), 0);
  if (uiDialogHeader* header = window->Header()) {
    header->SetIconImage(UI_LOGIN_HEADER_IMAGE);
    header->Redraw();
  }
  if (window->Panel()) window->Panel()->AddListener(window);
  return 1;
}

// The two arrays run in parallel and both need count entries. The caller reloads the rectangles
// first, as they are applied here as given.
void ui_PlaceLoginWindow(uiDialog* window, uiHeaderBar* const* fields, const fwRect* rects, int count) {
  const fwRect screen = ui_LayoutRect(UI_LOGIN_SCREEN_LAYOUT);
  ui_SetWindowRect(window, &screen);
  window->OnActivate();
  for (int i = 0; i < count; ++i) {
    if (fields[i]) ui_SetWindowRect(fields[i], &rects[i]);
  }
}

bool ui_AnyFieldEditing(uiHeaderBar* const* fields, int count) {
  for (int i = 0; i < count; ++i) {
    if (fields[i] && fields[i]->IsEditing()) return true;
  }
  return false;
}

uiHeaderBar* ui_CreateLoginField(uiFrame* window, const fwRect& rect, int32_t maxChars, bool masked) {
  uiHeaderBar* field = ui_CreateFormField(window, rect, maxChars);
  if (!field) return nullptr;
  if (masked) {
    // The flag is added to the present ones, so the field keeps its other settings.
    field->SetFlags(field->Flags() | UIEDIT_PASSWORD);
    field->SetText("");
  }
  field->SetTextColour(UI_LOGIN_FIELD_COLOURS[0]);
  return field;
}

fwString ui_LoginFieldText(uiHeaderBar* field, size_t maxBytes) {
  if (!field) return fwString();
  // uiEdit::GetText copies whole characters that fit with the zero byte.
  char buffer[uiHeaderBar::kTextBuffer] = {};
  // One byte is added for the closing zero, so a limit of 64 asks for 65; larger limits are capped
  // at the buffer size.
  const size_t capacity = maxBytes + 1 < sizeof buffer ? maxBytes + 1 : sizeof buffer;
  if (!field->GetText(buffer, capacity)) return fwString();
  return fwString(buffer);
}

void ui_PaintLoginLabel(uiFrame* window, uiPainter* painter, fwRect rect, const char* text) {
  if (!window || !painter || !text) return;
  int32_t scrollX = 0, scrollY = 0;
  if (window->Panel()) window->Panel()->GetScrollPosition(&scrollX, &scrollY);
  // With a title band ending at 50 and a vertical scroll of 20 the label moves down by 30. The
  // rectangle is a by-value copy, so the caller's stays unscrolled.
  const int32_t below = ui_LayoutRect(UI_LOGIN_TITLE_LAYOUT).bottom - scrollY;
  rect.OffsetRect(-scrollX, below);
  painter->SetAlignment(UIALIGN_LEFT, UIALIGN_MIDDLE);
  painter->DrawTextAligned(&rect, text, UI_FORM_LABEL_COLOUR, 1);
}

int32_t ui_LoginWindowFont(int32_t base) {
  return ui_GetScreenOrientation() <= 1 ? ui_ScaledFontHeight(base) : 0;
}

void ui_OfferKeyboard(uiWindow* listener, uiWindow* field) {
  uiMainFrame* frame = uiMainFrame::Current();
  if (!frame || !field || ui_MainFrame::InputByte()) return;
  uiKeyboardRequest request = {0, field, 0, listener, nullptr, 0, 0};
  // The request lives on this stack frame, so the event is dispatched at once; a queued one would
  // carry a pointer to an object already gone.
  fwEvent event = {EV_SHOW_KEYBOARD, 0, 0, reinterpret_cast<uintptr_t>(&request)};
  uiWindow::DispatchEvent(frame, &event);
}
