// An image's pixels (see uiImagePixels.h). UI thread only.
#include "ui/pages/uiImagePixels.h"

#include "framework/fwComponentManager.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"
#include "middleware/services/mwBitmapView.h"
#include "middleware/services/mwMemoryStream.h"

// data points into the stream's buffer, so it must not be used once the record is gone.
uiImagePixels::~uiImagePixels() {
  if (stream) stream->Release();
}

bool ui_GetImagePixels(IBase* picture, uiImagePixels* out) {
  // A record that already holds a stream is refused, since overwriting the pointer would lose the
  // reference it has to release.
  if (!picture || !out || out->stream) return false;
  auto* image = static_cast<IImage*>(picture);
  mwMemoryStreamEx* bitmap = nullptr;
  image->GetBitmap(&bitmap);
  if (!bitmap) {
    // The bitmap is asked for again after decoding; if there is still none, the answer is false.
    image->Decode(0);
    image->GetBitmap(&bitmap);
  }
  if (!bitmap) return false;
  // The image hands its pixels out with a reference for the caller.
  fwRef bitmapHolder(static_cast<IMemoryStream*>(bitmap));
  bitmap->Release();  // `bitmapHolder` keeps one
  image->GetBitDepth(&out->depth);
  image->GetSize(&out->size);
  void* streamItf = nullptr;
  fw_QueryInterface(static_cast<IMemoryStream*>(bitmap), CLSID_MEMORY_STREAM, &streamItf);
  if (!streamItf) return false;
  // Stored before the buffer is checked, so even when the answer is false the record's destructor
  // releases the stream.
  out->stream = static_cast<IMemoryStream*>(static_cast<IBase*>(streamItf));
  out->stream->GetBuffer(&out->data, &out->bytes);
  return out->data != nullptr && out->bytes > 0;
}
