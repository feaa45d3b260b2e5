// The certificate prompt: the Yes/No question shown when a server
// certificate has a problem, on the message box control (class 4131). The
// answer goes to the connection's listener; the Delete and End keys cannot
// dismiss the box. A prompt that cannot be shown is never kept: the caller
// gets no prompt and fails the handshake instead of waiting. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwObject.h"
#include "framework/fwTypes.h"

class spPromptListener;
class mwWindow;

// The texts of the question by the low 20 bits of the error code.
constexpr char SP_PROMPT_NO_LOCAL_CERTIFICATE[] = "COULT NOT FIND LOCAL CERTIFICATE";
constexpr char SP_PROMPT_SIGNATURE[] = "SIGNATURE DOES NOT MATCH";
constexpr char SP_PROMPT_EXPIRED[] = "CERTIFICATE IS EXPIRED";
constexpr char SP_PROMPT_OTHER[] = "CERTIFICATE ERROR";
// The prompt's stacking order (window property 1): above everything else.
constexpr uintptr_t SP_PROMPT_ORDER = 0x9FFFFF;

class spCertificatePrompt {
 public:
  spCertificatePrompt() = default;
  // Destroys the box's window and releases the control.
  virtual ~spCertificatePrompt();
  spCertificatePrompt(const spCertificatePrompt&) = delete;
  spCertificatePrompt& operator=(const spCertificatePrompt&) = delete;

  // Hides the box's window.
  virtual void Hide();

  IBase* Box() const { return m_box.Get(); }
  spPromptListener* Listener() const { return m_listener; }

 private:
  friend bool sp_ShowCertificatePrompt(spCertificatePrompt*, int32_t, IBase*, spPromptListener*, uint32_t);
  mwWindow* Window() const;

  fwRef m_box;
  uintptr_t m_zero = 0;
  spPromptListener* m_listener = nullptr;
};

// Creates the message box, asks the question for the code and shows it
// with the focus: false when the box, its window or its creation fails.
// The certificate stays its caller's.
bool sp_ShowCertificatePrompt(spCertificatePrompt* prompt, int32_t kind, IBase* certificate,
                             spPromptListener* listener, uint32_t code);
void sp_HidePrompt(spCertificatePrompt* prompt);
// The message box's notification handler (user data: the prompt).
fwResult sp_OnPromptEvent(fwEvent* event, uintptr_t prompt);
// The box window's event handler: swallows KC_DELETE and KC_END.
fwResult sp_PromptKeyFilter(fwEvent* event, uintptr_t userData);
const char* sp_PromptText(uint32_t code);
// A shown prompt, or null when none can be shown (the real question of the
// security context).
spCertificatePrompt* sp_OpenCertificatePrompt(int32_t kind, IBase* certificate, spPromptListener* listener,
                                              uint32_t code);
