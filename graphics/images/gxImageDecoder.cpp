// The base slots of the decoder contract. UI thread.
#include "graphics/images/gxImageDecoder.h"

#include "framework/ids/fwResultCodes.h"

// Supplies the behaviour of a single-frame decoder, so a derived class without further frames need
// only provide Decode, ReadHeader and GetSize.
gxBitmap* gxImageDecoder::DecodeFrame(IMemoryStream* stream, int32_t pixelFormat, int32_t streamLength,
                                      int32_t* frameCount, uint8_t headerOnly) {
  if (headerOnly) return nullptr;
  return Decode(stream, pixelFormat, streamLength, frameCount);
}

gxBitmap* gxImageDecoder::DecodeNextFrame(uint8_t /*skip*/) { return nullptr; }

// The output kind and the user count keep their values, so a kind set for one image carries over
// until SetOutputFormat is called again.
fwResult gxImageDecoder::Reset() {
  m_targetWidth = 0;
  m_targetHeight = 0;
  m_scaled = 0;
  return FW_OK;
}

void gxImageDecoder::SetTargetSize(int32_t width, int32_t height) {
  m_targetWidth = width;
  m_targetHeight = height;
}

void gxImageDecoder::SetOutputFormat(int32_t kind) { m_outputKind = kind; }

void gxImageDecoder::AddUser() { ++m_users; }

void gxImageDecoder::RemoveUser() { --m_users; }
