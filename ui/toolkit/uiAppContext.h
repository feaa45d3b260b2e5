// The process-wide application context: the one object through which every
// toolkit class and every screen reaches the running browser application
// and, through it, the main frame, the resource manager, the layout manager,
// the transition engine and the window manager. UI thread only.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"

class IResourceManager;
class uiLayoutManager;
class uiTransitionEngine;
class uiWindow;
class uiWindowManager;

// What the toolkit reaches through the running application. The application
// object implements it (as a second interface beside its own table) and
// answers the parts it owns; a part it has not made yet is null.
class uiApplication {
 public:
  virtual ~uiApplication() = default;
  virtual uiWindow* GetMainFrame() = 0;
  virtual uiWindowManager* GetWindowManager() = 0;
  virtual IResourceManager* GetResourceManager() = 0;
  virtual uiLayoutManager* GetLayoutManager() = 0;
  virtual uiTransitionEngine* GetTransitionEngine() = 0;
  // 1 while the application is put away (its activity suspended): rows stop
  // their marquees. An application that is never put away answers 0.
  virtual int IsSuspended() { return 0; }
};

class uiAppContext {
 public:
  // The context. It lives in static storage, so it is there for the whole
  // life of the library (also across engine restarts, whose heap goes with
  // each stop) and the answer is never null.
  static uiAppContext* Instance();

  virtual ~uiAppContext() = default;
  uiAppContext(const uiAppContext&) = delete;
  uiAppContext& operator=(const uiAppContext&) = delete;

  // The parts of the running application; null without an application or
  // while it has not made the part.
  static uiApplication* Application();
  static uiWindow* MainFrame();
  static uiWindowManager* WindowManager();
  static IResourceManager* ResourceManager();
  // A UI text of the resource manager, or `fallback` without one.
  static const char* Text(uint32_t id, const char* fallback);
  // The size of an image of the pack; {0, 0} for id 0 or without a manager.
  static fwSize ImageSize(uint32_t id);
  static uiLayoutManager* LayoutManager();
  static uiTransitionEngine* TransitionEngine();

  // Set by the application object when it opens, cleared when it goes.
  uiApplication* application = nullptr;  // not owned

 private:
  uiAppContext() = default;
};
