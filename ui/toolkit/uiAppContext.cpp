// The application context (see uiAppContext.h).
#include "ui/toolkit/uiAppContext.h"

#include "ui/toolkit/uiResourceInterface.h"

// Keeps one static context and reaches the parts of the running application through it. The
// accessors fetch the application and ask it for the part at each call without storing the answer,
// so setting or clearing the application takes effect at once. Pointers to parts can therefore be
// null at any call.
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

const char* uiAppContext::Text(uint32_t id, const char* fallback) {
  IResourceManager* resources = ResourceManager();
  const char* text = resources ? resources->GetString(id) : nullptr;
  // The fallback also serves when the manager has no text for the id; a null fallback comes back
  // as null.
  return text ? text : fallback;
}

fwSize uiAppContext::ImageSize(uint32_t id) {
  IResourceManager* resources = ResourceManager();
  if (!id || !resources) return fwSize(0, 0);
  return resources->GetImageSize(id);
}

uiLayoutManager* uiAppContext::LayoutManager() {
  uiApplication* app = Application();
  return app ? app->GetLayoutManager() : nullptr;
}

uiTransitionEngine* uiAppContext::TransitionEngine() {
  uiApplication* app = Application();
  return app ? app->GetTransitionEngine() : nullptr;
}
