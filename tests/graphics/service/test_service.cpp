// The graphics service: its thirteen slots, the shared states' retry, the
// order of destruction, the middleware's provider (fonts, images, the
// service lookup) and the system interface's display questions (slot 112)
// and screen resize (slot 113) in a started engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/ids/mwClassIds.h"
#include "framework/port/fwPlatformMemory.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/service/gxGraphicsService.h"
#include "graphics/service/gxSurface.h"
#include "middleware/mwFactory.h"
#include "platform/win32/win32_window.h"
#include "tests/common/net/engine_fixture.h"

namespace {

class Service : public engine::EngineTest {
 protected:
  void TearDown() override {
    for (int i = GX_SERVICE_BMP; i <= GX_SERVICE_WBMP; ++i) gxGraphicsService::RegisterDecoder(i, nullptr, nullptr);
    gx_InstallGraphics();
    corvane::win32::SetScreenSize(480, 800);
    engine::EngineTest::TearDown();
  }
  gxGraphicsService* S() { return gxGraphicsService::GetInstance(); }
};

// What the fake decoders and shared states did, in order.
std::vector<std::string> g_log;
int g_screenWidthAtFirstDecoderEnd = -1;

struct FakeDecoder {
  int index;
};
template <int N>
void* MakeDecoder() {
  return new FakeDecoder{N};
}
void EndDecoder(void* d) {
  auto* f = static_cast<FakeDecoder*>(d);
  if (g_screenWidthAtFirstDecoderEnd < 0) g_screenWidthAtFirstDecoderEnd = fw_GetScreenWidth();
  g_log.push_back("d" + std::to_string(f->index));
  delete f;
}

int g_creates = 0;
void CreateNothing(void** out) {
  ++g_creates;
  *out = nullptr;
}
template <int N>
void CreateState(void** out) {
  ++g_creates;
  *out = new int(N);
}
void EndState(void* o) {
  g_log.push_back("s" + std::to_string(*static_cast<int*>(o)));
  delete static_cast<int*>(o);
}

void RegisterFakes() {
  gxGraphicsService::RegisterDecoder(5, MakeDecoder<5>, EndDecoder);
  gxGraphicsService::RegisterDecoder(6, MakeDecoder<6>, EndDecoder);
  gxGraphicsService::RegisterDecoder(7, MakeDecoder<7>, EndDecoder);
  gxGraphicsService::RegisterDecoder(8, MakeDecoder<8>, EndDecoder);
  gxGraphicsService::RegisterDecoder(9, MakeDecoder<9>, EndDecoder);
  gxGraphicsService::RegisterDecoder(10, MakeDecoder<10>, EndDecoder);
  gxGraphicsService::RegisterDecoder(11, MakeDecoder<11>, EndDecoder);
  gxGraphicsService::RegisterDecoder(12, MakeDecoder<12>, EndDecoder);
}

TEST_F(Service, SlotsByIndex) {
  ASSERT_NE(S(), nullptr);
  EXPECT_EQ(S(), gxGraphicsService::GetInstance());
  // Without makers the decoder slots stay empty; with them each index has
  // one shared object. (The started library has registered the makers it
  // has, the PNG decoder's: cleared first.)
  for (int i = GX_SERVICE_BMP; i <= GX_SERVICE_WBMP; ++i) gxGraphicsService::RegisterDecoder(i, nullptr, nullptr);
  for (int i = GX_SERVICE_BMP; i <= GX_SERVICE_WBMP; ++i) EXPECT_EQ(S()->GetDecoder(i), nullptr) << i;
  RegisterFakes();
  void* shared = nullptr;
  S()->GetSharedState(3, &shared, CreateState<3>, EndState);
  ASSERT_NE(shared, nullptr);
  struct Case {
    int index;
    bool object;
  } cases[] = {{-1, false}, {0, true},  {1, false}, {2, false}, {3, false}, {4, false},  {5, true},
               {8, true},   {11, true}, {12, true}, {13, false}, {100, false}};
  for (const Case& c : cases) {
    void* first = S()->GetDecoder(c.index);
    EXPECT_EQ(first != nullptr, c.object) << c.index;
    EXPECT_EQ(S()->GetDecoder(c.index), first) << c.index;
    EXPECT_EQ(mw_GetGraphicsService(c.index), first) << c.index;
  }
  EXPECT_EQ(static_cast<FakeDecoder*>(S()->GetDecoder(12))->index, 12);
  EXPECT_EQ(S()->GetDecoder(0), S()->GetScreenSurface());
  EXPECT_EQ(S()->GetScreenSurface()->Kind(), GX_SURFACE_SCREEN);
}

TEST_F(Service, SharedStateRetriesAfterCreateMadeNothing) {
  g_creates = 0;
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(S()->GetSharedState(2, &out, CreateNothing, EndState), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(S()->GetSharedState(2, &out, CreateNothing, EndState), 0);
  EXPECT_EQ(g_creates, 2);
  EXPECT_EQ(S()->GetSharedState(2, &out, CreateState<2>, EndState), 0);
  ASSERT_NE(out, nullptr);
  void* again = nullptr;
  EXPECT_EQ(S()->GetSharedState(2, &again, CreateState<7>, EndState), 0);
  EXPECT_EQ(again, out);
  EXPECT_EQ(g_creates, 3);
  // Outside 1..4 nothing is made.
  for (int index : {0, 5, 13}) {
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(S()->GetSharedState(index, &none, CreateState<9>, EndState), 0);
    EXPECT_EQ(none, nullptr) << index;
  }
  EXPECT_EQ(g_creates, 3);
}

TEST_F(Service, DestructionGoesScreenDecodersThenSharedStatesEachOnce) {
  RegisterFakes();
  g_log.clear();
  g_screenWidthAtFirstDecoderEnd = -1;
  gxGraphicsService* s = S();
  ASSERT_NE(s->GetScreenSurface(), nullptr);
  ASSERT_EQ(fw_GetScreenWidth(), 480);
  for (int i = GX_SERVICE_BMP; i <= GX_SERVICE_WBMP; ++i) ASSERT_NE(s->GetDecoder(i), nullptr);
  void* o = nullptr;
  s->GetSharedState(4, &o, CreateState<4>, EndState);
  s->GetSharedState(1, &o, CreateState<1>, EndState);
  s->Destroy();
  EXPECT_EQ(gxGraphicsService::Instance(), nullptr);
  // The screen buffer was gone before the first decoder ended.
  EXPECT_EQ(g_screenWidthAtFirstDecoderEnd, 0);
  std::vector<std::string> expected = {"d5", "d6", "d7", "d8", "d9", "d10", "d11", "d12", "s1", "s4"};
  EXPECT_EQ(g_log, expected);
  // A later request builds a new, empty service.
  gxGraphicsService* fresh = gxGraphicsService::GetInstance();
  ASSERT_NE(fresh, nullptr);
  void* none = reinterpret_cast<void*>(1);
  g_creates = 0;
  fresh->GetSharedState(1, &none, CreateNothing, EndState);
  EXPECT_EQ(g_creates, 1);
}

TEST_F(Service, ADecoderEndsThroughTheDestroyItWasMadeWith) {
  g_log.clear();
  gxGraphicsService::RegisterDecoder(GX_SERVICE_PNG, MakeDecoder<11>, EndDecoder);
  ASSERT_NE(S()->GetDecoder(GX_SERVICE_PNG), nullptr);
  gxGraphicsService::RegisterDecoder(GX_SERVICE_PNG, nullptr, nullptr);
  EXPECT_NE(S()->GetDecoder(GX_SERVICE_PNG), nullptr);  // kept
  S()->Destroy();
  EXPECT_EQ(g_log, std::vector<std::string>{"d11"});
}

TEST_F(Service, GoesWithTheMiddlewaresObjects) {
  ASSERT_NE(S()->GetScreenSurface(), nullptr);
  E().Stop();
  EXPECT_EQ(gxGraphicsService::Instance(), nullptr);
}

TEST_F(Service, FontEngineSharedObjectsLiveInTheService) {
  void* holder = gx_GetSharedState(GX_SHARED_MODULE_HOLDER);
  void* library = gx_GetSharedState(GX_SHARED_FT_LIBRARY);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(library, nullptr);
  void* out = nullptr;
  g_creates = 0;
  S()->GetSharedState(GX_SERVICE_MODULE_HOLDER, &out, CreateState<1>, EndState);
  EXPECT_EQ(out, holder);
  S()->GetSharedState(GX_SERVICE_FT_LIBRARY, &out, CreateState<1>, EndState);
  EXPECT_EQ(out, library);
  EXPECT_EQ(g_creates, 0);
  EXPECT_EQ(S()->GetDecoder(GX_SERVICE_FT_LIBRARY), nullptr);
  EXPECT_EQ(gx_GetSharedState(0), nullptr);
  EXPECT_EQ(gx_GetSharedState(5), nullptr);
}

// An object the provider's creators hand out.
class Made : public fwRefObject {};

IBase* g_made = nullptr;
// A provider with fonts only.
class FontOnlyProvider final : public mwGraphicsProvider {
 public:
  IBase* CreateFont() override { return g_made; }
};

TEST_F(Service, FactoryAsksTheProviderForFontsAndImages) {
  // Both units install their creators: each object comes with the caller's
  // one reference.
  for (fwClassId id : {CLSID_FONT, CLSID_IMAGE}) {
    IBase* made = E().Create<IBase>(id);
    EXPECT_NE(made, nullptr) << id;
    if (made) made->Release();  // the sanitizer build sees a leak otherwise
  }
  Made* made = new Made();
  made->AddRef();
  g_made = made;
  FontOnlyProvider p;
  mw_SetGraphicsProvider(&p);
  IBase* font = E().Create<IBase>(CLSID_FONT);
  EXPECT_EQ(font, made);
  EXPECT_EQ(E().Create<IBase>(CLSID_IMAGE), nullptr);
  EXPECT_EQ(mw_GetGraphicsService(0), nullptr);  // no lookup in this provider
  mw_SetGraphicsProvider(nullptr);
  EXPECT_EQ(E().Create<IBase>(CLSID_FONT), nullptr);
  if (font) font->Release();
  made->Release();
}

// Slot 112: answers from the screen surface, made on the first question.
TEST_F(Service, DisplayInfoFromTheScreenSurface) {
  gxGraphicsService* s = S();
  ISystem* sys = E().System();
  ASSERT_NE(sys, nullptr);
  uintptr_t pixels = 0;
  ASSERT_EQ(sys->GetDisplayInfo(0, &pixels), FW_PORT_OK);
  gxSurface* screen = s->GetScreenSurface();
  ASSERT_NE(screen, nullptr);
  void* p = nullptr;
  ASSERT_EQ(screen->GetPixels(&p), GX_OK);
  EXPECT_EQ(pixels, reinterpret_cast<uintptr_t>(p));
  const uintptr_t kUntouched = 0xABCDEF;
  struct Case {
    uint32_t kind;
    uintptr_t value;
  } cases[] = {{1, 480}, {2, 800}, {3, 16}, {4, 960}, {5, 565}, {6, 0}, {7, kUntouched}, {8, kUntouched}};
  for (const Case& c : cases) {
    uintptr_t out = kUntouched;
    EXPECT_EQ(sys->GetDisplayInfo(c.kind, &out), FW_PORT_OK) << c.kind;
    EXPECT_EQ(out, c.value) << c.kind;
  }
  uintptr_t out = kUntouched;
  EXPECT_EQ(sys->GetDisplayInfo(9, &out), FW_PORT_FAIL);
  EXPECT_EQ(sys->GetDisplayInfo(1, nullptr), FW_PORT_FAIL);
}

// Slot 113 after the platform's screen changed size, and back.
TEST_F(Service, ResizeScreenFollowsThePlatformScreen) {
  ISystem* sys = E().System();
  gxSurface* screen = S()->GetScreenSurface();
  ASSERT_NE(screen, nullptr);
  EXPECT_NE(screen->Present(nullptr), 0u);
  struct Step {
    int width, height;
  } steps[] = {{320, 480}, {480, 800}};
  for (const Step& st : steps) {
    corvane::win32::SetScreenSize(st.width, st.height);
    if (st.width != 480) {
      // The buffer's rows no longer match the screen: nothing is shown.
      EXPECT_EQ(screen->Present(nullptr), 0u);
    }
    ASSERT_EQ(sys->ResizeScreen(st.width, st.height), MW_OK) << st.width;
    EXPECT_EQ(S()->GetScreenSurface(), screen);
    uintptr_t w = 0, h = 0, rowBytes = 0, pixels = 0;
    sys->GetDisplayInfo(1, &w);
    sys->GetDisplayInfo(2, &h);
    sys->GetDisplayInfo(4, &rowBytes);
    sys->GetDisplayInfo(0, &pixels);
    EXPECT_EQ(w, uintptr_t(st.width));
    EXPECT_EQ(h, uintptr_t(st.height));
    EXPECT_EQ(rowBytes, uintptr_t(st.width * 2));
    EXPECT_EQ(pixels, reinterpret_cast<uintptr_t>(screen->Pixels()));
    EXPECT_NE(pixels, 0u);
    // The new buffer's last pixel is writable and shown.
    auto* last = reinterpret_cast<uint16_t*>(pixels) + st.width * st.height - 1;
    *last = 0xF800;
    EXPECT_NE(screen->Present(nullptr), 0u);
  }
  // Without the graphics provider there is no surface to resize.
  mw_SetGraphicsProvider(nullptr);
  EXPECT_EQ(sys->ResizeScreen(480, 800), FW_FAIL);
}

// A fresh run forgets the old service's pointer.
TEST_F(Service, ResetForgetsTheInstance) {
  gxGraphicsService* old = S();
  gxGraphicsService::ResetInstance();
  EXPECT_EQ(gxGraphicsService::Instance(), nullptr);
  gxGraphicsService* fresh = gxGraphicsService::GetInstance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, old);
  old->Destroy();
  EXPECT_EQ(gxGraphicsService::Instance(), fresh);
}

}  // namespace
