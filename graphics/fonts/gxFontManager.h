// The font manager: the families of the settings, their TrueType files
// opened through FreeType on demand, and the face records handed out by
// family name and style (records of one file share the engine face).
// Shared object 2 of the font host. UI thread.
#pragma once

#include <cstdint>

#include "graphics/fonts/gxFontSettings.h"

struct FT_FaceRec_;
struct FT_SizeRec_;
struct gxFreeTypeLibrary;

typedef uint32_t (*gxCharFilter)(uint32_t character);
// Apple Roman filter: 32..126 kept, anything else 0.
uint32_t gx_AsciiCharFilter(uint32_t character);

struct gxFontFace {
  gxFontFace* next;
  int32_t refCount;
  uint32_t fileKey;
  FT_FaceRec_* face;
  FT_SizeRec_* size;
  uint32_t fontId;
  int32_t style;
  uint8_t unicode;
  gxCharFilter filter;
  uint16_t* asciiIndex;  // 128 glyph indexes (512 bytes with the store's use)
  uint8_t sharesEngine;  // 1: another record opened the engine face
};

class gxFontManager : public gxFontSettings {
 public:
  // Reads the settings, takes the library (shared 3) and initialises the
  // glyph store (shared 1); null without library or store.
  static gxFontManager* Create();
  static void Destroy(gxFontManager* manager);

  // A face with one more reference, or null; *outStyle the style whose
  // file was found, else 0.
  gxFontFace* FindFace(const char* familyName, int32_t style, int32_t* outStyle);
  gxFontFace* FindFaceByIndex(int32_t familyIndex, int32_t style, int32_t* outStyle);
  void Close();

  gxFontFace* Faces() const { return m_faces; }
  uint32_t FaceCount() const { return m_faceCount; }
  gxFreeTypeLibrary* Library() const { return m_library; }

 private:
  gxFontManager() = default;
  gxFontFace* FindInFamily(int32_t familyIndex, int32_t style, int32_t* outStyle);
  gxFontFace* AddFace(const gxFontFace* shared, uint32_t fontId, int32_t style);
  gxFontFace* OpenFace(const char* path, uint32_t fileKey, uint32_t fontId, int32_t style);

  gxFontFace* m_faces = nullptr;
  uint32_t m_faceCount = 0;
  gxFreeTypeLibrary* m_library = nullptr;
};
