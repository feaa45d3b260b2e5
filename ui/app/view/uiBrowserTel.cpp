// Telephony links of the browser view: "tel:", "phoneto:" and the WTAI public
// library calls "wtai://wp/mc;" (make a call), "sd;" (send tones) and "ap;"
// (add a phone book entry). Such a URL is handed to the platform instead of
// being loaded. UI thread only.
#include <cstring>

#include "framework/fwComponentManager.h"
#include "framework/fwISystem.h"
#include "framework/fwMemory.h"
#include "framework/fwWrappers.h"
#include "framework/engine/nwICache.h"
#include "ui/app/view/uiBrowser.h"
#include "ui/app/view/uiViewHost.h"
#include "ui/app/base/uiPort.h"

namespace {

constexpr const char* kTelPrefix = "tel:";
constexpr const char* kWtaiPrefix = "wtai://wp/";
constexpr const char* kMakeCall = "mc;";
constexpr const char* kSendTones = "sd;";
constexpr const char* kAddEntry = "ap;";
constexpr const char* kPhoneTo = "phoneto:";
// Tone and "phoneto:" texts are cut to this many characters.
constexpr size_t kShortTextSize = 128;
constexpr size_t kMaxContactName = 32;
constexpr size_t kMaxContactNumber = 48;

bool StartsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The platform's dial request; its answer (dialling is not supported on this
// device) is not looked at.
void Dial(const char* number) {
  if (ISystem* system = fw_GetSystem()) system->Reserved6(reinterpret_cast<uintptr_t>(number));
}

// A copy of `length` bytes of `text` from the system allocator; null when
// memory ran out.
char* CopyBlock(const char* text, size_t length) {
  auto* block = static_cast<char*>(fw_Alloc(length + 1));
  if (!block) return nullptr;
  std::memcpy(block, text, length);
  block[length] = 0;
  return block;
}

}  // namespace

int uiBrowser::RunWTAI_URIFunction(const char* url) {
  if (!url) return 0;
  // The address is printed pointer-wide; the URL loses any user name and
  // password, and its query, before it reaches the log.
  fw_DebugPrintf("uiBrowser %p RunWTAI_URIFunction ", static_cast<void*>(this));
  ISystem* system = fw_GetSystem();
  if (system) {
    fwString shown = LogLineUrl(url);
    shown.Append("\r\n");
    system->DebugPrint(shown.GetString());
  }

  const size_t length = std::strlen(url);
  auto* text = static_cast<char*>(fw_Alloc(length + 1));
  if (!text) return 0;
  std::memset(text, 0, length + 1);
  if (auto* cache = static_cast<ICache*>(fw_GetNetworkService())) {
    cache->UnescapeUrl(url, text);
  } else {
    std::memcpy(text, url, length);
  }
  text[length] = 0;

  int handled = 0;
  if (StartsWith(text, kTelPrefix)) {
    Dial(text + std::strlen(kTelPrefix));
    handled = 1;
  } else if (StartsWith(text, kWtaiPrefix)) {
    const char* function = text + std::strlen(kWtaiPrefix);
    if (StartsWith(function, kMakeCall)) {
      Dial(function + std::strlen(kMakeCall));
      handled = 1;
    } else if (StartsWith(function, kSendTones)) {
      // The tones are taken from the URL as the core passed it.
      char tones[kShortTextSize] = {};
      const size_t skip = std::strlen(kWtaiPrefix) + std::strlen(kSendTones);
      if (length > skip) std::strncpy(tones, url + skip, kShortTextSize - 1);
      ui_PortSendTones(tones);
      handled = 1;
    } else if (StartsWith(function, kAddEntry)) {
      const int added = AddPhonebookEntry(function + std::strlen(kAddEntry));
      if (uiViewHost* frame = uiViewHost::Current()) {
        frame->ShowPopup(0, UI_POPUP_NOTICE, 0, added == 1 ? "Success!!" : "Fail!!");
      }
      handled = 1;
    }
  }
  if (!handled) {
    if (const char* at = std::strstr(text, kPhoneTo)) {
      char number[kShortTextSize] = {};
      std::strncpy(number, at + std::strlen(kPhoneTo), kShortTextSize - 1);
      const size_t n = std::strlen(number);
      if (n && number[n - 1] == '/') number[n - 1] = 0;
      Dial(number);
      handled = 1;
    }
  }
  fw_Free(text);
  return handled;
}

int uiBrowser::AddPhonebookEntry(const char* text) {
  if (!text) return 0;
  const char* separator = std::strchr(text, ';');
  if (!separator) return 0;
  char* number = CopyBlock(text, size_t(separator - text));
  char* name = CopyBlock(separator + 1, std::strlen(separator + 1));
  int answer = 0;
  if (number && name) {
    const size_t numberLength = std::strlen(number);
    const size_t nameLength = std::strlen(name);
    if (nameLength >= 1 && nameLength <= kMaxContactName && numberLength >= 1 &&
        numberLength <= kMaxContactNumber) {
      answer = ui_PortAddContact(name, number) ? 1 : 0;
    }
  }
  fw_Free(number);
  fw_Free(name);
  return answer;
}
