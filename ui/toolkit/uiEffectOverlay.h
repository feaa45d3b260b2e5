// The transition engine's overlay: a full-screen window over the main
// frame's other children, hidden except while a run plays; each of its paints
// is one frame of its engine. UI thread only.
#pragma once

#include "ui/toolkit/uiWindow.h"

class uiTransitionEngine;

class uiEffectOverlay : public uiWindow {
 public:
  explicit uiEffectOverlay(uiTransitionEngine* engine) : m_engine(engine) {}
  ~uiEffectOverlay() override;                     // 0
  fwResult OnPaint(const fwRect* update) override;  // 13

  uiTransitionEngine* Engine() const { return m_engine; }

 private:
  uiTransitionEngine* m_engine = nullptr;  // not owned
};
