/*
 * Runs a modal message box window and leaves its content to one part object chosen by the
 * description's kind. Create builds the part, works out the rectangle, lays the part out and then
 * opens the window, or reuses an open one. Keys, pointer releases, painting and commands go on to
 * the part, some of them after the hook has declined them. Parts report back through Answered and
 * Cancelled, which notify the owner, who can then call GetResult. The shell holds a plain pointer
 * to the current box, so it is cleared when the box goes.
 */
#include "middleware/controls/mwMessageBoxControl.h"

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "middleware/controls/mwMessageBoxParts.h"
#include "middleware/mwManager.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwControlTexts.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwTheme.h"

namespace {

constexpr uint32_t kTaken = 0x60101;

// Gives null while there is no manager, so callers test the result before using it.
mwEventManager* ShellOf() {
  mwManager* manager = mw_PeekManager();
  return manager ? manager->Shell() : nullptr;
}

}  // namespace

mwMessageBox* mw_MessageBoxOf(IBase* object) {
  return object ? dynamic_cast<mwMessageBox*>(object) : nullptr;
}

mwMessageBox::mwMessageBox() : mwTabledControl(6) {
  if (mwTheme* theme = mwTheme::GetInstance()) {
    m_hook = theme->HookFunction();
    m_hookContext = theme->HookContext();
  }
}

// The shell's pointer is cleared only if it still names this box; a box registered later keeps its
// place.
mwMessageBox::~mwMessageBox() {
  delete m_part;
  m_part = nullptr;
  mwEventManager* shell = ShellOf();
  if (shell && shell->CurrentMessageBox() == static_cast<IMessageBox*>(this)) shell->SetCurrentMessageBox(nullptr);
}

// Each cast picks the matching base subobject before the address becomes a void pointer, so the
// caller must read it back as exactly that type. No reference is added here.
fwResult mwMessageBox::QueryInterface(fwClassId localId, void** out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  switch (localId) {
    case CLSID_MESSAGE_BOX: *out = static_cast<IMessageBox*>(this); return MW_OK;
    case IID_CONTROL: *out = static_cast<IControl*>(this); return MW_OK;
    case IID_BASE_OBJECT:
    case CLSID_WINDOW: *out = static_cast<mwWindow*>(this); return MW_OK;
    default: *out = nullptr; return MW_E_INVALID_PARAMETER;
  }
}

IControlTexts* mwMessageBox::ControlTexts() const {
  mwEventManager* shell = ShellOf();
  void* texts = nullptr;
  if (!shell || fw_Failed(shell->GetControlTexts(&texts))) return nullptr;
  return static_cast<IControlTexts*>(texts);
}

// The event lives on the stack, so a hook must not keep its address. Having no hook counts as not
// taken, and the caller's own work goes on.
bool mwMessageBox::CallHook(uint32_t id, uintptr_t param1, uintptr_t param2) {
  if (!m_hook) return false;
  const fwEvent event = {id, 0, param1, param2};
  return fw_ErrorPart(m_hook(&event, m_hookContext)) == kTaken;
}

void mwMessageBox::NotifyOwner(uint32_t id) {
  mwControlNotifyHandler handler = NotifyHandler();
  if (!handler) return;
  // The handler may let go of the box, so the window is held until the call returns.
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  fwEvent event = {id, 0, reinterpret_cast<uintptr_t>(Table()), 0};
  handler(&event, m_boxUserData);
}

void mwMessageBox::Answered() {
  // Cleared before the owner is told, so IsModalOwner already gives 0 inside the handler.
  // Cancelled leaves the flag alone.
  m_active = 0;
  NotifyOwner(MSGBOX_NOTIFY_ANSWER);
}

void mwMessageBox::Cancelled() { NotifyOwner(MSGBOX_NOTIFY_CANCEL); }

bool mwMessageBox::InitialRect() {
  if (!m_part) return false;
  if (m_flags & MSGBOX_FLAG_FIXED) {
    m_part->SetAvailableHeight(m_boxRect.Height());
    return true;
  }
  mwEventManager* shell = ShellOf();
  mwWindow* root = shell ? shell->RootWindow() : nullptr;
  if (!root) return false;
  fwRect r;
  root->GetWindowRect(&r);
  // A preset replaces the root rectangle but still goes through the width step below. Without one,
  // a root of 0,0 to 240,320 gives top 15 and bottom 280.
  if (const fwRect* preset = m_part->PresetRect()) {
    r = *preset;
  } else {
    r.top += 15;
    r.bottom -= 40;
  }
  mwTheme* theme = mwTheme::GetInstance();
  // Entry 9 of the theme's message box colours is used as a width, with 0 meaning none. For a root
  // 240 wide and a width of 200, left moves by 20 and right becomes 220; with 0 the box runs from
  // 5 to 235.
  const int32_t width = theme ? int32_t(theme->Color(MW_THEME_MESSAGE_BOX, 9)) : 0;
  if (width != 0) {
    r.left += (r.Width() - width) >> 1;
    r.right = r.left + width;
  } else {
    r.left += 5;
    r.right -= 5;
  }
  m_part->SetAvailableHeight(r.Height());
  m_boxRect = r;
  return true;
}

bool mwMessageBox::LayoutBox() {
  // The hook's result is not used here, but the flags are read after the call, so a rectangle the
  // hook sets through SetField already counts in this pass.
  CallHook(MSGBOX_HOOK_LAYOUT, reinterpret_cast<uintptr_t>(Table()), 0);
  if (!m_part) return false;
  const fwSize a = MeasureText("A");
  if (a.height == 0) return false;
  if (m_flags & MSGBOX_FLAG_FIXED) return true;
  mwCanvas* canvas = GetCanvas(0);
  IBase* font = GetFont();
  bool done = m_part->Measure(canvas, font, a.width, a.height);
  if (done) {
    m_part->Layout(canvas, font);
  }
  if (font) font->Release();
  if (canvas) ReleaseCanvas(canvas, 0);
  return done;
}

fwResult mwMessageBox::Create(const mwMessageBoxDesc* desc, uintptr_t, uintptr_t, uintptr_t userData) {
  if (!desc) return MW_E_INVALID_PARAMETER;
  // The new part and the text table are obtained before the old part is deleted, so a failure in
  // either leaves the existing box content as it was.
  mwMessageBoxPart* part = mwMessageBoxPart::New(desc->kind);
  if (!part) return MW_E_INVALID_PARAMETER;
  IControlTexts* texts = ControlTexts();
  if (!texts) {
    delete part;
    return MSGBOX_E_NO_TEXTS;
  }
  // A second Create replaces the first part instead of leaking it.
  delete m_part;
  // The box owns the part from here on. If Init fails, the part stays until the next Create or the
  // destructor deletes it.
  m_part = part;
  if (!part->Init(this, desc, texts)) return MW_E_INVALID_PARAMETER;
  InitFontSize();
  if (!InitialRect()) return MW_E_INVALID_PARAMETER;
  LayoutBox();
  m_boxUserData = userData;
  m_active = 1;
  mwEventManager* shell = ShellOf();
  if (shell) shell->SetCurrentMessageBox(Table());
  if (EventManager()) {
    // The window exists already: move it to the new box and make the new
    // part's children.
    MoveWindow(m_boxRect.left, m_boxRect.top, m_boxRect.Width(), m_boxRect.Height(), 0);
    const fwResult made = OnCreate();
    InvalidateRect(nullptr, 0);
    Update();
    return made;
  }
  const fwResult result = mwWindow::Create(MWS_TOPLAYER | MSGBOX_WINDOW_STYLE, &m_boxRect, nullptr,
                                           reinterpret_cast<uintptr_t>(Table()));
  InitFontSize();
  return result;
}

fwResult mwMessageBox::GetResult(mwMessageBoxResult* out) {
  if (!out || !m_part) return MW_E_INVALID_PARAMETER;
  out->kind = m_part->Kind();
  // These are the defaults for parts that set nothing. A text pointer filled in by a part refers
  // to the part's own string, so copy it before the box changes.
  out->value = 5;
  out->text = nullptr;
  m_part->GetResult(out);
  return MW_OK;
}

fwResult mwMessageBox::SetNotifyHandler(mwMessageBoxNotify handler) {
  mwControl::SetNotifyHandler(handler);
  return MW_OK;
}

fwResult mwMessageBox::SetBoxRect(const fwRect* rect) {
  if (!rect || !m_part) return MW_FAIL;
  if (!m_part->SetPresetRect(rect)) return MW_FAIL;
  // Mode 0 keeps the preset just stored; mode 1 would replace it with the theme's rectangle.
  return Relayout(0);
}

fwResult mwMessageBox::SetHook(mwMessageBoxHook hook, uintptr_t context) {
  if (!hook) return MW_E_INVALID_PARAMETER;
  m_hook = hook;
  m_hookContext = context;
  return MW_OK;
}

fwResult mwMessageBox::SetField(uint32_t id, uintptr_t value) {
  if (id == 0) {
    const fwRect* rect = reinterpret_cast<const fwRect*>(value);
    if (!rect) return MW_E_INVALID_PARAMETER;
    m_boxRect = *rect;
    // From now on InitialRect keeps this rectangle and LayoutBox skips measuring. An open window
    // is not moved here.
    m_flags |= MSGBOX_FLAG_FIXED;
    m_rectFixed = 1;
    return MW_OK;
  }
  if (!m_part) return MW_E_INVALID_PARAMETER;
  return m_part->SetField(id, value);
}

fwResult mwMessageBox::GetField(uint32_t id, uintptr_t* out) {
  if (!out) return MW_E_INVALID_PARAMETER;
  // Id 0 hands out the address of the live rectangle, not a copy, so its contents change with
  // later layouts.
  if (id == 0) {
    *out = reinterpret_cast<uintptr_t>(&m_boxRect);
    return MW_OK;
  }
  if (!m_part) return MW_E_INVALID_PARAMETER;
  return m_part->GetField(id, out);
}

fwResult mwMessageBox::Command(uint32_t command, uintptr_t) {
  if (!m_part) return MW_E_INVALID_PARAMETER;
  // A command can answer the box, and the owner may drop it in response; the hold keeps it alive
  // until the part returns.
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  return m_part->OnCommand(command);
}

fwResult mwMessageBox::Relayout(int mode) {
  if (!m_part) return MW_E_INVALID_PARAMETER;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // OnCreate below can replace the part's child windows, so their state is saved first and put
  // back at the end.
  m_part->SaveState();
  if (mode == 1) {
    mwTheme* theme = mwTheme::GetInstance();
    m_part->SetPresetRect(theme ? theme->MessageBoxRect() : nullptr);
  }
  m_part->ClearLines();
  if (!InitialRect() || !LayoutBox()) return MW_E_INVALID_PARAMETER;
  if (EventManager()) {
    const fwResult made = OnCreate();
    if (fw_Failed(made)) return made;
    // Success codes other than MW_OK are treated as failure too.
    if (made != MW_OK) return MW_FAIL;
    MoveWindow(m_boxRect.left, m_boxRect.top, m_boxRect.Width(), m_boxRect.Height(), 1);
    InvalidateRect(nullptr, 0);
    Update();
  }
  m_part->RestoreState();
  return MW_OK;
}

// ------------------------------------------------------------ window handlers

fwResult mwMessageBox::OnKeyDown(mwKeyInput input) {
  if (CallHook(MSGBOX_HOOK_KEY, input.key, input.parameter)) return MW_KEY_NOT_USED;
  if (!m_part) return MW_KEY_NOT_USED;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  return m_part->OnKey(input.key);
}

fwResult mwMessageBox::OnCreate() {
  // The texts are checked first, so a missing table fails the call even when there is no part to
  // make children for.
  IControlTexts* texts = ControlTexts();
  if (!texts) return MSGBOX_E_NO_TEXTS;
  if (!m_part) return MW_OK;
  mwCanvas* canvas = GetCanvas(0);
  IBase* font = GetFont();
  const fwResult result = m_part->CreateChildren(canvas, font, texts);
  if (canvas) ReleaseCanvas(canvas, 0);
  if (font) font->Release();
  return result;
}

fwResult mwMessageBox::OnDestroy() {
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  // The flag and the shell's pointer are cleared before the owner hears of it, so a handler that
  // opens another box does not get that registration wiped afterwards.
  m_active = 0;
  mwEventManager* shell = ShellOf();
  if (shell && shell->CurrentMessageBox() == Table()) shell->SetCurrentMessageBox(nullptr);
  if (m_part) m_part->OnDestroy();
  NotifyOwner(MSGBOX_NOTIFY_DESTROYED);
  CallHook(MSGBOX_HOOK_DESTROYED, reinterpret_cast<uintptr_t>(Table()), 0);
  return MW_OK;
}

fwResult mwMessageBox::OnSetFocus() {
  // Capture is taken only when the part accepts the focus. OnKillFocus gives it back.
  if (!m_part || !m_part->OnFocus()) return MW_FAIL;
  SetCapture();
  return MW_OK;
}

fwResult mwMessageBox::OnMouseUp(mwPointerInput input) {
  const fwPoint at = input.ContentPoint();
  // Going through uint32_t stops sign extension where pointers have 64 bits: x = -1 arrives as
  // 0xFFFFFFFF, and the hook has to turn it back into a signed 32-bit value.
  if (CallHook(MSGBOX_HOOK_POINTER_UP, uintptr_t(uint32_t(at.x)), uintptr_t(uint32_t(at.y)))) return MW_OK;
  if (!m_part) return MW_FAIL;
  mwHold<mwWindow> hold(static_cast<mwWindow*>(this));
  return m_part->OnPointerUp(input);
}

fwResult mwMessageBox::OnKillFocus() {
  ReleaseCapture();
  return MW_OK;
}

fwResult mwMessageBox::OnDrawControl(mwCanvas* canvas, const fwRect* update) {
  if (!canvas) return MW_FAIL;
  // The hook can take over the whole painting only for a fixed box; otherwise the part paints.
  if ((m_flags & MSGBOX_FLAG_FIXED) &&
      CallHook(MSGBOX_HOOK_PAINT, reinterpret_cast<uintptr_t>(canvas), reinterpret_cast<uintptr_t>(update)))
    return MW_OK;
  if (!m_part) return MW_OK;
  // Without a theme the part gets ten zero entries.
  uint32_t colours[10] = {};
  if (mwTheme* theme = mwTheme::GetInstance())
    for (uint32_t i = 0; i < 10; ++i) colours[i] = theme->Color(MW_THEME_MESSAGE_BOX, i);
  IBase* font = GetFont();
  const fwResult result = m_part->Paint(canvas, font, colours);
  if (font) font->Release();
  return result;
}
