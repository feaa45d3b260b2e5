// The certificate prompt (see spCertificatePrompt.h). UI thread.
#include "security/spCertificatePrompt.h"

#include <new>

#include "framework/ids/fwEventIds.h"
#include "framework/ids/fwResultCodes.h"
#include "framework/ids/mwClassIds.h"
#include "framework/ids/spResultCodes.h"
#include "middleware/windows/mwMessageBox.h"
#include "middleware/windows/mwWindow.h"
#include "security/spConnection.h"
#include "security/spSecurityContext.h"

// Puts a certificate error to the user as a Yes/No message box and turns the reply into an
// OnAnswer call on the listener. sp_OpenCertificatePrompt creates the prompt and
// sp_ShowCertificatePrompt gives it a box. The prompt's address travels as the box's user data,
// which is how sp_OnPromptEvent finds the listener again. The caller that receives the prompt has
// to delete it.
const char* sp_PromptText(uint32_t code) {
  switch (code & 0xFFFFFu) {
    case 0xD011Bu: return SP_PROMPT_NO_LOCAL_CERTIFICATE;
    case 0xD011Cu: return SP_PROMPT_SIGNATURE;
    case 0xD011Du:
    case 0xD011Fu: return SP_PROMPT_EXPIRED;
    default: return SP_PROMPT_OTHER;
  }
}

mwWindow* spCertificatePrompt::Window() const {
  if (!m_box) return nullptr;
  void* window = nullptr;
  if (fw_Failed(m_box.Get()->QueryInterface(CLSID_WINDOW, &window))) return nullptr;
  return static_cast<mwWindow*>(window);
}

spCertificatePrompt::~spCertificatePrompt() {
  // Must come before m_box is cleared, since Window() reaches the window through the box.
  if (mwWindow* w = Window()) w->Destroy();
  m_box = nullptr;
}

void spCertificatePrompt::Hide() {
  if (mwWindow* w = Window()) w->Show(0, 1);
}

void sp_HidePrompt(spCertificatePrompt* prompt) {
  if (prompt) prompt->Hide();
}

bool sp_ShowCertificatePrompt(spCertificatePrompt* prompt, int32_t, IBase*, spPromptListener* listener,
                             uint32_t code) {
  if (!prompt) return false;
  fwRef box;
  if (!sp_Context().MessageBoxes().MakeMessageBox(&box) || !box) return false;
  // Stored before the later steps can fail, so the destructor still finds the box and destroys its
  // window.
  prompt->m_box = box;
  prompt->m_listener = listener;
  auto* messageBox = box.As<IMessageBox>();
  // The buttons are chained from the back: Yes comes first and points to No. Their values, 0 for
  // Yes and 1 for No, must match the test in sp_OnPromptEvent.
  mwMessageBoxButton no{nullptr, "No", 1};
  mwMessageBoxButton yes{&no, "Yes", 0};
  mwMessageBoxDesc desc{};
  desc.message = sp_PromptText(code);
  desc.kind = MSGBOX_KIND_QUESTION;
  desc.firstButton = &yes;
  messageBox->SetNotifyHandler(&sp_OnPromptEvent);
  mwWindow* window = prompt->Window();
  if (!window) return false;
  window->SetEventHandler(&sp_PromptKeyFilter);
  if (fw_Failed(messageBox->Create(&desc, 0, 0, reinterpret_cast<uintptr_t>(prompt)))) return false;
  window->SetProperty(MW_PROP_ORDER, SP_PROMPT_ORDER);
  window->Show(1, 1);
  window->SetFocus();
  return true;
}

fwResult sp_OnPromptEvent(fwEvent* event, uintptr_t user) {
  auto* prompt = reinterpret_cast<spCertificatePrompt*>(user);
  if (!prompt) return SP_PROMPT_E_NO_PROMPT;
  if (!event || (event->id != MSGBOX_NOTIFY_ANSWER && event->id != MSGBOX_NOTIFY_CANCEL)) return SP_PROMPT_HANDLED;
  // The answer may delete the prompt and with it its reference to the box,
  // which is inside this call: keep the box alive until it returns.
  fwRef box(prompt->Box());
  spPromptListener* listener = prompt->Listener();
  mwMessageBoxResult result{};
  // Starts as false because the zeroed result already reads as Yes (0); only a successful
  // GetResult may change it.
  bool accepted = false;
  // A cancelled question (the back key) is a "No": nothing waits for an
  // answer that cannot come any more.
  if (event->id == MSGBOX_NOTIFY_ANSWER && box && !fw_Failed(box.As<IMessageBox>()->GetResult(&result)))
    accepted = result.value == 0;
  // The prompt must not be used after this call.
  if (listener) listener->OnAnswer(accepted);
  return SP_PROMPT_HANDLED;
}

// MW_OK stops the two keys here; other events go on to the default handler.
fwResult sp_PromptKeyFilter(fwEvent* event, uintptr_t) {
  if (event && event->id == EV_KEY_DOWN && (event->param1 == KC_DELETE || event->param1 == KC_END)) return MW_OK;
  return FW_E_EVT_PROCESS_DEF_HANDLER;
}

spCertificatePrompt* sp_OpenCertificatePrompt(int32_t kind, IBase* certificate, spPromptListener* listener,
                                              uint32_t code) {
  auto* prompt = new (std::nothrow) spCertificatePrompt();
  if (!prompt) return nullptr;
  if (!sp_ShowCertificatePrompt(prompt, kind, certificate, listener, code)) {
    // The destructor also takes down a window that was made before the failure.
    delete prompt;
    return nullptr;
  }
  return prompt;
}
