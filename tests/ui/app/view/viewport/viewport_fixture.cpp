#include "tests/ui/app/view/viewport/viewport_fixture.h"

#include <cstdlib>

#include "middleware/windows/mwWindow.h"
#include "ui/app/base/uiApi.h"
#include "ui/app/view/uiViewApi.h"
#include "ui/app/base/uiSettings.h"
#include "ui/app/view/uiViewport.h"
#include "ui/app/view/uiWebView.h"

namespace viewporttest {

bool Near(uint32_t a, uint32_t b, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > tolerance) return false;
  }
  return true;
}

void ViewportTest::SetUp() {
  root_ = std::make_unique<corvane::testhost::DeviceRoot>();
  ASSERT_TRUE(root_->Layout());
  engine_ = std::make_unique<engine::Engine>(root_->path(), kWidth, kHeight);
  ASSERT_TRUE(engine_->started());
  ASSERT_NE(Server().port(), 0) << "the page server did not start";
  // Whole steps at once unless a test asks for the timer.
  SetSetting(KEY_UPDATE_SURFACE_INTERVAL, 0);
  view_ = ui_CreateWebView(0, 0, kWidth, kHeight, 0, nullptr);
  ASSERT_NE(view_, nullptr);
  viewport_ = ui_CreateViewport(2 * kWidth, 2 * kHeight, kWidth, kHeight);
  ASSERT_NE(viewport_, nullptr);
  view_->AttachViewport(viewport_);
  if (!viewport_->Controller()) viewport_->SetController(view_);
  ASSERT_NE(Core(), nullptr);
}

void ViewportTest::TearDown() {
  if (view_) view_->AttachViewport(nullptr);
  delete viewport_;
  viewport_ = nullptr;
  delete view_;
  view_ = nullptr;
  engine_.reset();
  root_.reset();
}

peer::ScriptServer& ViewportTest::Server() {
  static peer::ScriptServer server(std::string(CORVANE_SOURCE_DIR "/tests/standins/core/core_server.py"), 300);
  return server;
}

IEngineView* ViewportTest::Core() { return view_ ? view_->CoreView() : nullptr; }

void ViewportTest::SetSetting(uint32_t key, int32_t value) {
  uiSettings* settings = uiSettings::GetInstance();
  ASSERT_NE(settings, nullptr);
  uint32_t size = sizeof value;
  ASSERT_EQ(settings->Access(nullptr, UI_SETTING_WRITE, key, &value, &size, 0), 1) << key;
}

bool ViewportTest::Load(const std::string& path) {
  view_->LoadUrl(Server().Url(path).c_str());
  const bool laidOut = E().host().PumpUntil(
      [this] {
        int32_t w = 0, h = 0;
        Core()->GetDocumentSize(&w, &h);
        return h > 0 && !view_->MainFrameLoading();
      },
      10000);
  E().host().Pump();
  viewport_->SyncWithCore();
  return laidOut;
}

void ViewportTest::SetScale(float scale) {
  ASSERT_EQ(Core()->SetScale(scale), FW_OK);
  viewport_->SyncWithCore();
}

void ViewportTest::SetLayoutWidth(int32_t width) {
  IEngineSettings* settings = nullptr;
  ASSERT_EQ(Core()->GetSettings(&settings), FW_OK);
  ASSERT_EQ(settings->SetSize(CORE_SETTING_LAYOUT_SIZE, width, kHeight, 1), FW_OK);
  settings->Release();
  viewport_->SyncWithCore();
}

void ViewportTest::CoreScrollTo(int32_t x, int32_t y) {
  const fwPoint now = CoreScroll();
  Core()->ScrollBy(x - now.x, y - now.y);
  viewport_->SyncWithCore();
}

fwPoint ViewportTest::CoreScroll() {
  fwPoint p;
  Core()->GetScrollPosition(&p.x, &p.y);
  return p;
}

fwSize ViewportTest::DocumentSize() {
  fwSize s;
  Core()->GetDocumentSize(&s.width, &s.height);
  return s;
}

fwSize ViewportTest::SurfaceSize() {
  fwSize s;
  auto* surface = static_cast<IEngineSurface*>(viewport_->Surface());
  if (surface) surface->GetSize(&s.width, &s.height);
  return s;
}

fwRect ViewportTest::SurfaceRect() {
  auto* surface = static_cast<IEngineSurface*>(viewport_->Surface());
  int32_t x = 0, y = 0;
  if (surface) surface->GetOrigin(&x, &y);
  return fwRect(fwPoint(x, y), SurfaceSize());
}

fwRect ViewportTest::RenderArea() {
  auto* surface = static_cast<IEngineSurface*>(viewport_->Surface());
  int32_t x = 0, y = 0, ox = 0, oy = 0, w = 0, h = 0;
  if (surface) {
    surface->GetOrigin(&x, &y);
    surface->GetRenderOffset(&ox, &oy);
    surface->GetRenderSize(&w, &h);
  }
  return fwRect(fwPoint(x + ox, y + oy), fwSize(w, h));
}

std::vector<uint32_t> ViewportTest::Screen() {
  E().System()->UpdateScreen();
  std::vector<uint32_t> px;
  px.reserve(size_t(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) px.push_back(E().host().Pixel(x, y));
  return px;
}

std::vector<uint32_t> ViewportTest::Repainted() {
  Screen();
  if (mwWindow* page = view_->CoreWindow()) {
    page->InvalidateRect(nullptr, 0);
    page->Update();
  }
  return Screen();
}

}  // namespace viewporttest
