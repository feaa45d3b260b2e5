/*
 * Hands out the network component's objects by class id and brings the network layer up and down.
 * The entry makes the component alone; the start step later builds the context's services and
 * starts the layer. A create request checks the id, picks a maker by its distance from
 * CLSID_NW_SESSION and runs it. The stop step ends the context's services, and the component's
 * destructor runs the full shutdown, which tears the context down again before the settings,
 * buffers and lexer tables go.
 */
#include "network/http/nwNetworkComponent.h"

#include <new>

#include "framework/fwRegistry.h"
#include "framework/fwShared.h"
#include "network/auth/nwCookieText.h"
#include "network/auth/nwProxySettings.h"
#include "network/cache/nwCacheEntry.h"
#include "network/http/nwCacheService.h"
#include "network/http/text/nwLexer.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwNetworkSettings.h"
#include "network/http/nwNetworkStart.h"
#include "network/http/wire/nwHeaderList.h"
#include "network/http/exchange/nwRequest.h"
#include "network/http/nwRequestWriter.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/nwSession.h"
#include "network/http/nwSyntheticResponse.h"
#include "network/http/text/nwTextUtil.h"
#include "network/http/nwSendBuffer.h"
#include "network/http/url/nwUrl.h"
#include "network/rtsp/nwRtspClient.h"

namespace {

constexpr fwClassId kRefused[] = {0x300E, 0x300F};

// A new object of the class as the interface the factory hands out.
template <class Interface, class Class>
IBase* Make(fwComponent*) {
  // The upcast keeps a null pointer null, so running out of memory reaches CreateInstance as no
  // object.
  return static_cast<Interface*>(new (std::nothrow) Class());
}
IBase* MakeSession(fwComponent* owner) { return nwSession::Create(owner, nw_Context().Proxies(), nw_Context()); }
IBase* MakeRtspClient(fwComponent*) {
  return static_cast<IRtspClient*>(new (std::nothrow) nwRtspClient(nw_Context().RtspServices()));
}
IBase* MakeCookieList(fwComponent*) {
  return static_cast<IBase*>(new (std::nothrow) nwCookieList(nw_Context()));
}
IBase* MakeCallbackHolder(fwComponent* owner) {
  nwCallbackHolder* holder = new (std::nothrow) nwCallbackHolder(owner);
  // The pointer goes up through fwRefObject, so the IBase handed out is the one belonging to that
  // base.
  return holder ? static_cast<IBase*>(static_cast<fwRefObject*>(holder)) : nullptr;
}

// Indexed by id minus CLSID_NW_SESSION, so the order must follow the ids and a refused id keeps
// its slot: 0x3009 - 0x3005 = 4 picks the header list's maker. Dropping a null entry would shift
// the makers behind it.
constexpr nwClassMakers kMakers = {
    &MakeSession,                                      // 0x3005
    &MakeRtspClient,                                   // 0x3006
    &Make<IUrl, nwUrl>,                                // 0x3007
    &Make<IRequest, nwRequest>,                        // 0x3008
    &Make<IHeaderList, nwHeaderList>,                  // 0x3009
    &Make<IBase, nwProxyEntry>,                        // 0x300A
    &Make<fwRefObject, nwSyntheticResponse>,           // 0x300B
    &Make<IBase, nwCookieItem>,                        // 0x300C
    &MakeCookieList,                                   // 0x300D
    nullptr,                                           // 0x300E
    nullptr,                                           // 0x300F
    &MakeCallbackHolder,                               // 0x3010
};

// Both callers subtract CLSID_NW_SESSION and index a table after this test, so it has to turn down
// ids on either side of the range.
bool IsFactoryClass(fwClassId id) {
  if (id < CLSID_NW_SESSION || id > CLSID_NW_CALLBACK_HOLDER) return false;
  for (fwClassId refused : kRefused) {
    if (id == refused) return false;
  }
  return true;
}

uint32_t g_initialised = 0;

}  // namespace

const nwClassMakers& nw_ClassMakers() { return kMakers; }

nwClassMaker nw_ClassMaker(fwClassId id) { return IsFactoryClass(id) ? kMakers[id - CLSID_NW_SESSION] : nullptr; }

uint32_t& nw_InitialisedWord() { return g_initialised; }

// ------------------------------------------------------------- component

nwNetworkComponent::nwNetworkComponent() : fwComponent(kName) {}

nwNetworkComponent::~nwNetworkComponent() { nw_Shutdown(); }

fwResult nwNetworkComponent::CreateInstance(fwClassId localId, IBase** out) {
  // Leaves before out is touched, unlike a failing maker, which stores null there.
  if (!IsFactoryClass(localId)) return NW_FAIL;
  nwClassMaker maker = (*m_makers)[localId - CLSID_NW_SESSION];
  // No maker, or no memory: no object.
  IBase* object = maker ? maker(this) : nullptr;
  if (out) *out = object;
  return object ? NW_OK : NW_FAIL;
}

fwResult nwNetworkComponent::RegisterClasses(fwRef* registry, const char* moduleName) {
  return fw_RegisterComponent(registry, NW_CLASS_BLOCK, moduleName);
}

fwResult nwNetworkComponent::UnregisterClasses(fwRef* registry) {
  return fw_UnregisterComponent(registry, NW_CLASS_BLOCK);
}

void* nwNetworkComponent::GetService() { return static_cast<ICache*>(nw_GetCacheService()); }

int nw_ComponentEntry(fwInitBlock* init) {
  if (!init) return 0;
  fw_AttachSharedContext(init->sharedBlock);
  // The services reach the storage, an on-demand component, which can be
  // found only once the class registry is loaded: they are built in the
  // component's start step.
  init->component = new (std::nothrow) nwNetworkComponent();
  return 1;
}

void nw_ComponentStarted(fwComponent*) {
  // Build comes first because nw_Initialize reads the settings it makes.
  nw_Context().Build();
  nw_Initialize();
}

// Shutdown calls Tear once more; ended services have cleared their members, so the second pass
// skips them.
void nw_ComponentStopping(fwComponent*) { nw_Context().Tear(); }

// ------------------------------------------------- initialise, shut down

fwResult nw_Initialize() {
  nwNetworkSettings* settings = nw_Context().Settings();
  // The settings' started word decides; g_initialised is not consulted here and only reports the
  // start.
  if (settings && settings->started == 1) return FW_OK;
  nw_StartNetwork();
  g_initialised = 1;
  nw_BuildGrammar();
  return FW_OK;
}

void nw_Shutdown() {
  // The hook goes first, so that network events stop coming in before the services they lead to
  // are ended.
  nw_UnregisterNetworkHook();
  // The context's services in its order, then the component's other
  // objects; the network settings, which both read as they end, go last.
  nw_Context().Tear();
  fw_DestroyComponentObjects(nwNetworkComponent::kName);
  nwNetworkSettings::Destroy();
  nw_FreeSendBuffer();
  nw_FreeLexerIndexes();
  nw_FreeLexerRules();
  nw_FreeGrammar();
  nw_ClearRunStamp();
}
