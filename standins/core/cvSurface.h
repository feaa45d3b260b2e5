// The stand-in core's surface (class CORE_CLSID_SURFACE): an image of the
// library (class 4110 with pixels of its own) that a view renders part of
// its page into, with the page origin of its top-left corner and the render
// area the view keeps rendered. Every origin and render area handed in is
// clamped to the image, so no rendering ever writes outside its pixels. The
// pixels are made when first asked for (the image, the canvas or a render),
// at the size set last: a surface sized and resized before it is used is
// made and filled once. A size change makes the pixels start over (white)
// at their next use; pixels already made at that size (a surface sized away
// and back, as the viewport does around each load) are whitened instead of
// made anew, unless the image was handed out since it was made: its holder
// keeps it as it was and the surface makes new pixels. A canvas handed out
// is for drawing at once, not to be kept across a size change. UI thread.
#pragma once

#include <cstdint>

#include "framework/fwRect.h"
#include "framework/engine/cvEngine.h"
#include "framework/engine/mwWindowTables.h"
#include "standins/core/cvPainter.h"

// What renders into a surface: its view.
class cvSurfaceRenderer {
 public:
  virtual ~cvSurfaceRenderer() = default;
  // Paints the page rectangle into the canvas with its top-left at (x, y).
  virtual void RenderInto(ICanvas* canvas, const fwRect& pageRect, int32_t x, int32_t y) = 0;
};

class cvSurface final : public fwRefCounted<IEngineSurface> {
 public:
  ~cvSurface() override;

  // The surface behind an object the view is handed, or null.
  static cvSurface* From(IBase* object);

  fwResult QueryInterface(fwClassId id, void** out) override;
  fwResult SetSize(int32_t width, int32_t height, int32_t flag) override;
  fwResult Stop() override;
  fwResult GetImage(IBase** out) override;
  fwResult GetOrigin(int32_t* x, int32_t* y) override;
  fwResult SetOrigin(int32_t x, int32_t y, int32_t flag) override;
  fwResult GetSize(int32_t* width, int32_t* height) override;
  fwResult SetRenderOffset(int32_t x, int32_t y) override;
  fwResult GetRenderOffset(int32_t* x, int32_t* y) override;
  fwResult SetRenderSize(int32_t width, int32_t height) override;
  fwResult GetRenderSize(int32_t* width, int32_t* height) override;
  fwResult Update() override;
  fwResult Resize(int32_t width, int32_t height) override;
  fwResult GetCanvas(IBase** out) override;

  // The page changed under the surface (a picture or a style sheet
  // arrived): it is rendered again when its image is next asked for.
  void Stale() { m_stale = true; }

  // The view that renders into it (not counted; it detaches itself).
  void Attach(cvSurfaceRenderer* renderer) { m_renderer = renderer; }
  void Detach(cvSurfaceRenderer* renderer) {
    if (m_renderer == renderer) m_renderer = nullptr;
  }

 private:
  // Keeps the render area inside the image and the origin on the page.
  void Clamp();
  // Makes the pixels at the size set last when they are not made yet, or
  // whitens them when they start over at the size they have; false when
  // they cannot be made.
  bool Made();
  // After a size change: the pixels start over at their next use.
  void StartOver();

  cvSurfaceRenderer* m_renderer = nullptr;
  cvImageCanvas m_target;
  bool m_startOver = false;  // the made pixels are to be white at their next use
  bool m_imageOut = false;   // the image was handed out since it was made
  bool m_stale = false;      // to be rendered again before the image goes out
  int32_t m_width = 0;  // the image's size, made or not yet
  int32_t m_height = 0;
  int32_t m_flag = 0;
  fwPoint m_origin;
  fwRect m_render;  // inside the image
};

// A new surface, one reference, owned by the core's component.
fwResult cv_CreateSurface(IBase** out);
