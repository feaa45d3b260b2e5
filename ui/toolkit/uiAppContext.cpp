// The application context (see uiAppContext.h).
#include "ui/toolkit/uiAppContext.h"

uiAppContext* uiAppContext::Instance() {
  static uiAppContext context;
  return &context;
}

uiApplication* uiAppContext::Application() { return Instance()->application; }

uiWindow* uiAppContext::MainFrame() {
  uiApplication* app = Application();
  return app ? app->GetMainFrame() : nullptr;
}

uiWindowManager* uiAppContext::WindowManager() {
  uiApplication* app = Application();
  return app ? app->GetWindowManager() : nullptr;
}

IResourceManager* uiAppContext::ResourceManager() {
  uiApplication* app = Application();
  return app ? app->GetResourceManager() : nullptr;
}

uiLayoutManager* uiAppContext::LayoutManager() {
  uiApplication* app = Application();
  return app ? app->GetLayoutManager() : nullptr;
}

uiTransitionEngine* uiAppContext::TransitionEngine() {
  uiApplication* app = Application();
  return app ? app->GetTransitionEngine() : nullptr;
}
