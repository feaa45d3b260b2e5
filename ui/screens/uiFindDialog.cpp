// The find-in-page bar (see uiFindDialog.h).
#include "framework/ids/uiResultCodes.h"
#include "ui/screens/uiFindDialog.h"

#include <initializer_list>
#include <new>

#include "framework/ids/fwEventIds.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/base/uiCommon.h"
#include "ui/app/frame/uiScreenCommon.h"
#include "ui/app/view/uiHeaderBar.h"
#include "ui/app/frame/uiMainFrame.h"
#include "ui/app/frame/uiScreenFactory.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/toolkit/uiAppContext.h"
#include "ui/toolkit/uiButton.h"
#include "ui/toolkit/uiLayoutManager.h"
#include "ui/toolkit/uiListRowWrap.h"
#include "ui/toolkit/uiPanel.h"
#include "ui/toolkit/uiStaticText.h"

namespace {

// The keyword field's skins: normal and focused.
constexpr uint32_t kInputSkin[3] = {418, 419, 420};
// Piece i here replaces piece i of kInputSkin while the field has the focus, so both arrays keep
// the same piece order.
constexpr uint32_t kInputFocusSkin[3] = {606, 605, 604};
// The search buttons: state images (normal, pressed) and their background
// pieces (pressed, normal).
constexpr uint32_t kButtonAImages[2] = {504, 505};
// As in kButtonAImages, entry 0 is passed to MakeButton as the normal image and entry 1 as the
// pressed one.
constexpr uint32_t kButtonBImages[2] = {471, 470};
constexpr uint32_t kPressedPieces[3] = {496, 498, 472};
constexpr uint32_t kNormalPieces[3] = {495, 494, 497};
constexpr uint32_t kSearchButtonStyle = UIBS_THREE_PART | UIBS_IMAGE | UIBS_TRANSPARENT;  // 14
constexpr uint32_t kCloseImages[2] = {332, 331};
constexpr uint32_t kCloseButtonStyle = UIBS_IMAGE | UIBS_TRANSPARENT;  // 12
// The toggles.
constexpr uint32_t kTextHighlightAll = 233;
constexpr uint32_t kTextMatchCase = 234;
constexpr uint32_t kToggleStyle = UIST_AT_ORIGIN | UIST_REDRAW_PARENT;  // 6
constexpr uint32_t kToggleText = 0xffffff;
constexpr uint32_t kToggleFocusedText = 0x826432;
constexpr int32_t kToggleFont = 24;
// These two are metric ids for ui_LayoutMetric, not sizes in pixels.
constexpr uint32_t kMetricToggleIndent = 7;
constexpr uint32_t kMetricToggleTextHeight = 8;

// Handler results.
constexpr fwResult kDone = UI_DONE;

int MakeDialog(const uiScreenRequest*, uiWindow** out) {
  // Only the object: the browser view makes its window when it shows its
  // bars.
  *out = new (std::nothrow) uiFindDialog();
  return *out ? 1 : 0;
}

// The dialog the browser view slides in: the factory's slot 5.
uiFindBar* FindScreen() {
  uiMainFrame* frame = uiMainFrame::Current();
  uiScreenFactory* factory = frame ? frame->ScreenFactory() : nullptr;
  return factory ? dynamic_cast<uiFindBar*>(factory->Slot(UISLOT_FIND)) : nullptr;
}

}  // namespace

uiFindDialog::uiFindDialog() = default;

uiFindDialog::~uiFindDialog() {
  // The buttons' windows are ended before ReleaseButtons deletes the objects.
  uiFindDialog::Destroy();
  ReleaseButtons();
}

// The second entry is null because this screen has no start step.
const uiScreenMaker uiFindDialog::kMaker = {MakeDialog, nullptr};

// Hands over a function and not the bar itself, so the bar need not exist yet when this runs.
void uiFindDialog::ConnectToViews() { uiBrowser::SetFindScreenSource(FindScreen); }

void uiFindDialog::ReleaseButtons() {
  // Goes through the members' addresses so that each pointer is also cleared, not just its object
  // deleted.
  for (uiButton** button : {&m_buttonA, &m_buttonB, &m_close}) {
    delete *button;
    *button = nullptr;
  }
}

void uiFindDialog::LoadLayout() {
  // The layout ids follow the Control enum: kClose is 5, so its rectangle is 179 + 5 = 184.
  for (int i = 0; i < kControls; ++i) m_rects[i] = ui_LayoutRect(kLayoutFirstControl + uint32_t(i));
}

uiButton* uiFindDialog::MakeButton(const fwRect& rect, uint32_t normal, uint32_t pressed, uint32_t style) {
  auto* button = new (std::nothrow) uiButton();
  if (!button) return nullptr;
  // Create takes the pressed image before the normal one, the reverse of this method's own
  // parameters.
  if (!button->Create(m_panel, &rect, 0, pressed, normal)) {
    delete button;
    return nullptr;
  }
  button->style = style;
  // Reached only with a created window, so a failed button is never left among the controls.
  AddControl(button, 1);
  button->AddListener(this);
  return button;
}

uiStaticText* uiFindDialog::MakeToggle(const fwRect& rect, uint32_t textId, const char* fallback) {
  auto* toggle = new (std::nothrow) uiStaticText();
  if (!toggle) return nullptr;
  // On failure the object is deleted before it is registered anywhere, and the caller stores null.
  if (!toggle->Create(m_panel, &rect, uiAppContext::Text(textId, fallback))) {
    delete toggle;
    return nullptr;
  }
  toggle->toggledImage = uiStaticText::kToggledImage;
  toggle->focusedBackground[0] = uiStaticText::kFocusedImage;
  toggle->normalBackground[0] = uiStaticText::kNormalImage;
  toggle->style = kToggleStyle;
  toggle->textColour = kToggleText;
  toggle->focusedTextColour = kToggleFocusedText;
  toggle->textIndent = ui_LayoutMetric(kMetricToggleIndent);
  toggle->textHeight = ui_LayoutMetric(kMetricToggleTextHeight);
  toggle->SetFont(ui_ScaledFontHeight(kToggleFont), 0);
  AddControl(toggle, 1);
  // Makes the toggle's UIEV_VALUE_TOGGLED reports arrive in OnEvent.
  toggle->AddListener(this);
  return toggle;
}

void uiFindDialog::CreateControls() {
  if (!m_panel) return;
  auto* input = new (std::nothrow) uiHeaderBar();
  // The skins are set only once the field's window exists. If either step fails, m_keywordField is
  // not set and the branch below frees what was allocated.
  if (input && input->Create(m_panel, &m_rects[kInput], 0, UIHB_KIND_PLAIN, 0)) {
    for (int i = 0; i < 3; ++i) {
      input->normalSkin[i] = kInputSkin[i];
      input->focusSkin[i] = kInputFocusSkin[i];
    }
    // A form's text that the user edits, in the dark text colour.
    input->SetEditable(1);
    // The flag is added to those already set, and before ApplyColours so that the colours are
    // applied with it in place.
    input->SetBarFlags(input->BarFlags() | UIHB_FORM_TEXT);
    input->ApplyColours();
    AddControl(input, 1);
    input->AddListener(this);
    m_keywordField = input;
  } else {
    delete input;
  }
  m_buttonA = MakeButton(m_rects[kButtonA], kButtonAImages[0], kButtonAImages[1], kSearchButtonStyle);
  m_buttonB = MakeButton(m_rects[kButtonB], kButtonBImages[0], kButtonBImages[1], kSearchButtonStyle);
  // Only the search buttons get background pieces: their style has UIBS_THREE_PART, which the
  // close button's lacks.
  for (uiButton* button : {m_buttonA, m_buttonB}) {
    if (!button) continue;
    for (int i = 0; i < 3; ++i) {
      button->focusedPieces[i] = kPressedPieces[i];
      button->normalPieces[i] = kNormalPieces[i];
    }
  }
  m_highlightAllItem = MakeToggle(m_rects[kHighlight], kTextHighlightAll, "Highlight All");
  m_matchCaseItem = MakeToggle(m_rects[kMatchCase], kTextMatchCase, "Match Case");
  m_close = MakeButton(m_rects[kClose], kCloseImages[0], kCloseImages[1], kCloseButtonStyle);
}

void uiFindDialog::Destroy() {
  // Holds only while the bar's window is live, so the destructor's repeated call does not change
  // the view mode again.
  if (m_native && m_state != UISTATE_DESTROYED) {
    // The view takes its place back and the bar slides out.
    uiBrowser* view = ui_ActiveBrowser();
    if (view && view->Native()) view->SetViewMode(0);
  }
  // Ends the windows but keeps the objects, since this also runs while the close button's own
  // click is being handled.
  for (uiButton* button : {m_buttonA, m_buttonB, m_close}) {
    if (button) button->Destroy();
  }
  uiFindBar::Destroy();
}

void uiFindDialog::OnLayoutChanged(uint32_t value) {
  const fwRect bar = ui_LayoutRect(kLayoutBar);
  ui_SetWindowRect(this, &bar);
  LoadLayout();
  // The order must match the Control enum, as entry i takes m_rects[i]; m_close, for one, has to
  // stay at index 5. Controls that were not made are null and skipped.
  uiWindow* controls[kControls] = {m_keywordField, m_buttonA, m_buttonB, m_highlightAllItem, m_matchCaseItem, m_close};
  for (int i = 0; i < kControls; ++i) {
    if (controls[i]) controls[i]->SetRect(&m_rects[i], 1);
  }
  // The base's handler is not called here, so the children are told of the change directly.
  for (uiWindow* child = GetFirstChild(); child; child = child->GetNextSibling()) child->OnLayoutChanged(value);
}

fwResult uiFindDialog::OnDoubleTap(int32_t x, int32_t y) {
  // The second tap of a quick pair is first handled as a normal release, and only then as a double
  // tap by the base.
  OnPointerUp(x, y);
  return uiFindBar::OnDoubleTap(x, y);
}

fwResult uiFindDialog::OnEvent(const uiEvent& event) {
  // Controls that failed to be made are null, so an event without a window must not get as far as
  // the comparisons.
  if (event.Id() == UIEV_CLICKED && event.Window()) {
    if (event.Window() == m_buttonA || event.Window() == m_buttonB) {
      Find(event.Window() == m_buttonA ? 0 : 1);
      Redraw();
      return kDone;
    }
    if (event.Window() == m_close) {
      Destroy();
      return kDone;
    }
  }
  // The toggles report their new state: a changed option starts the next
  // search from the page's start; "Highlight All" searches at once.
  if (event.Id() == UIEV_VALUE_TOGGLED && event.Window() && (event.Window() == m_highlightAllItem || event.Window() == m_matchCaseItem)) {
    SetRestart();
    // Comes after SetRestart, so this search already starts from the top; it uses direction 1, the
    // same as button B. "Match Case" only sets the restart and waits for the next search.
    if (event.Window() == m_highlightAllItem) Find(1);
    Redraw();
    return kDone;
  }
  return uiFindBar::OnEvent(event);
}
