/*
 * Turns a class index into an object and forwards graphics requests to the installed provider. One
 * switch over the class ids decides whether a new object is made, a shared one is fetched from its
 * GetInstance, or the provider is asked. The provider pointer is never null, because a base object
 * that answers "no object" stands in when none is installed, so the forwarding functions call it
 * without a test. The canvas port is cached at installation and is null before the first one.
 */
#include "middleware/mwFactory.h"

#include <new>

#include "middleware/controls/mwTextInput.h"
#include "middleware/controls/mwButton.h"
#include "middleware/controls/mwCheckBox.h"
#include "middleware/controls/mwListBox.h"
#include "middleware/controls/mwRadioButton.h"
#include "middleware/controls/mwLabel.h"
#include "middleware/controls/mwComboBox.h"
#include "middleware/controls/mwMessageBoxControl.h"
#include "middleware/controls/mwPopupList.h"
#include "middleware/mwComponent.h"
#include "middleware/mwManager.h"
#include "middleware/services/mwCharset.h"
#include "middleware/services/mwFile.h"
#include "middleware/services/mwMemoryStream.h"
#include "middleware/services/mwRecentInput.h"
#include "middleware/services/mwSound.h"
#include "middleware/services/mwIniFile.h"
#include "middleware/services/mwNetwork.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwSocket.h"
#include "middleware/services/mwTimer.h"
#include "middleware/windows/mwAlignedAllocator.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwScrollBar.h"
#include "middleware/windows/mwTheme.h"
#include "middleware/windows/mwWindow.h"
#include "middleware/windows/mwWindowSnapshot.h"

namespace {
mwGraphicsProvider g_noGraphics;
mwGraphicsProvider* g_graphics = &g_noGraphics;
mwGraphicsPort* g_canvasPort = nullptr;  // the provider's, asked for at every paint
}  // namespace

void mw_SetGraphicsProvider(mwGraphicsProvider* provider) {
  g_graphics = provider ? provider : &g_noGraphics;
  // The port is read only here. A provider whose port changes afterwards has to be installed again
  // before the canvas sees the new one.
  g_canvasPort = g_graphics->CanvasPort();
}

mwGraphicsPort* mw_GetGraphicsPort() { return g_canvasPort; }

void* mw_GetGraphicsService(int index) { return g_graphics->GetService(index); }

fwResult mw_ResizeGraphicsScreen(int32_t width, int32_t height) { return g_graphics->ResizeScreen(width, height); }

IBase* mw_CreateObject(int index) {
  // The index counts from the first class id, 4103: index 6 gives 4109, the font, and index 19
  // gives 4122, the error names, which have no case here and end in the default.
  switch (MW_FIRST_CLASS + fwClassId(index)) {
    case CLSID_MW_MANAGER: return mw_GetManager();
    case CLSID_EVENT_MANAGER: return new (std::nothrow) mwEventManager();
    case CLSID_WINDOW: return new (std::nothrow) mwWindow();
    case CLSID_CANVAS: {
      // Canvases are allocated by the manager, not with new, so this answers null when either the
      // manager or the canvas cannot be had.
      mwManager* manager = mw_GetManager();
      mwCanvas* canvas = manager ? manager->AllocCanvas() : nullptr;
      return canvas ? static_cast<ICanvas*>(canvas) : nullptr;
    }
    case CLSID_FILE_SYSTEM: return mwFileSystem::GetInstance();
    case CLSID_FILE: return new (std::nothrow) mwFile();
    case CLSID_INI_FILE: return new (std::nothrow) mwIniFile();
    case CLSID_SETTINGS_STORE: return mwSettingsStore::GetInstance();
    case CLSID_ALIGNED_ALLOCATOR: return mwAlignedAllocator::GetInstance();
    case CLSID_NETWORK: return mwNetwork::GetInstance();
    case CLSID_SOCKET: return new (std::nothrow) mwSocket();
    case CLSID_TIMER: return new (std::nothrow) mwTimer();
    case CLSID_SOUND_PLAYER: return mwSoundPlayer::New();
    case CLSID_MEMORY_STREAM: return mw_NewMemoryStream();
    case CLSID_CHARSET_CONVERTER: return mwCharsetConverter::GetInstance();
    case CLSID_SOUND_MANAGER: return mwSoundManager::GetInstance();
    case CLSID_AUTOFILL_STORE: return mwAutofillStore::GetInstance();
    case CLSID_THEME: return mwTheme::GetInstance();
    case CLSID_WINDOW_SNAPSHOT: return new (std::nothrow) mwWindowSnapshot();
    case CLSID_FONT: return g_graphics->CreateFont();
    case CLSID_IMAGE: return g_graphics->CreateImage();
    // From here on the cast names the interface through which the object becomes an IBase, which
    // settles the base to use for a class that inherits more than one. A failed allocation stays
    // null through the cast.
    case CLSID_VSCROLLBAR: return static_cast<IScrollBar*>(new (std::nothrow) mwScrollBar(MW_SCROLL_VERTICAL));
    case CLSID_HSCROLLBAR: return static_cast<IScrollBar*>(new (std::nothrow) mwScrollBar(MW_SCROLL_HORIZONTAL));
    case CLSID_TEXT_INPUT: return static_cast<ITextInput*>(new (std::nothrow) mwTextInput());
    case CLSID_BUTTON: return static_cast<IButton*>(new (std::nothrow) mwButton());
    case CLSID_CHECK_BOX: return static_cast<ICheckBox*>(new (std::nothrow) mwCheckBox());
    case CLSID_LIST_BOX: return static_cast<IListBox*>(new (std::nothrow) mwListBox());
    case CLSID_RADIO_BUTTON: return static_cast<IRadioButton*>(new (std::nothrow) mwRadioButton());
    case CLSID_LABEL: return static_cast<ILabel*>(new (std::nothrow) mwLabel());
    case CLSID_COMBO_BOX: return static_cast<IComboBox*>(new (std::nothrow) mwComboBox());
    case CLSID_MESSAGE_BOX: return static_cast<IMessageBox*>(new (std::nothrow) mwMessageBox());
    case CLSID_POPUP_LIST: return static_cast<IPopupList*>(new (std::nothrow) mwPopupList());
    // The error names and the profiler are services of
    // their own (reached through the system interface), not objects handed
    // out by class id. Ids without a class never have one.
    default: return nullptr;
  }
}
