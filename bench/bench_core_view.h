// A stand-in core view of a started engine that paints its pages into an
// RGB565 image through the library's canvas, slice by slice: what the core
// engine's benchmarks measure with. Header only; UI thread.
#pragma once

#include <cstdint>

#include "framework/ids/cvClassIds.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/windows/mwCanvas.h"
#include "framework/engine/cvEngine.h"
#include "tests/common/net/engine.h"

struct CoreBenchView {
  IEngineView* view = nullptr;
  IEngineFrame* frame = nullptr;
  mwCanvas* canvas = nullptr;
  gxImage* target = nullptr;
  int32_t width = 0;
  int32_t slice = 0;

  // A view of `width` pixels painting `slice` rows at a time, `loaded`
  // called at each frame's end; false when an object could not be made.
  bool Make(engine::Engine& engine, int32_t w, int32_t rows,
            fwResult (*loaded)(uintptr_t, IEngineView*, IEngineFrame*)) {
    width = w;
    slice = rows;
    view = engine.Create<IEngineView>(CORE_CLSID_VIEW);
    canvas = static_cast<mwCanvas*>(engine.Create<ICanvas>(CLSID_CANVAS));
    target = gxImage::New();
    if (target) target->AddRef();
    gxPixelDescription d = {width, slice, 16, nullptr, 0, 0, 0};
    if (!view || !canvas || !target || target->CreateFromPixels(&d, 0xffffffffu, GX_PIXELS_FILL) != MW_OK ||
        canvas->BeginPaintSurface(target) != GX_OK)
      return false;
    coreNavigationTable nav = {};
    nav.OnFrameLoaded = loaded;
    view->SetCallbacks(CORE_TABLE_NAVIGATION, &nav, sizeof nav);
    view->Init(0, 0, width, slice, u"", u"corvane7");
    view->GetMainFrame(&frame);
    return frame != nullptr;
  }

  // Starts loading a URL in the main frame; false without a request.
  bool Load(engine::Engine& engine, const char16_t* url) {
    IEngineRequest* request = engine.Create<IEngineRequest>(CORE_CLSID_REQUEST);
    if (!request) return false;
    request->SetUrl(url);
    frame->Load(request);
    request->Release();
    return true;
  }

  // Paints the whole document, slice by slice, `each` called after every
  // slice; the document's height.
  template <class Each>
  int32_t PaintAll(Each each) {
    int32_t w = 0, h = 0;
    view->GetDocumentSize(&w, &h);
    for (int32_t top = 0; top < h; top += slice) {
      const fwRect area(0, top, width, top + slice);
      view->PaintRect(static_cast<ICanvas*>(canvas), &area, 0, 0);
      each();
    }
    return h;
  }

  void Drop() {
    if (canvas) {
      canvas->EndPaint();
      canvas->Release();
    }
    if (target) target->Release();
    if (frame) frame->Release();
    if (view) view->Release();
    canvas = nullptr;
    target = nullptr;
    frame = nullptr;
    view = nullptr;
  }
};
