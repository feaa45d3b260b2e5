// Families, face records and their FreeType faces, opened through the
// font file opener as a FreeType stream.
#include "graphics/fonts/gxFontManager.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include <algorithm>
#include <cstring>

#include "framework/fwIFile.h"
#include "framework/fwText.h"
#include "graphics/fonts/gxFontHost.h"
#include "graphics/fonts/gxGlyphStore.h"
#include "graphics/raster/pixels/gxMemory.h"

uint32_t gx_AsciiCharFilter(uint32_t c) { return c >= 32 && c <= 126 ? c : 0; }

namespace {

// The FreeType stream over a file object: size by seeking to the end, reads
// at offsets through a few windows of the file kept in the stream record
// (loading a glyph reads small pieces of several tables at once: the
// location table, the glyph data, the metrics). Closing releases the file
// and frees the record.
constexpr uint32_t kWindowBytes = 4096;
constexpr int kWindows = 16;

struct gxFontWindow {
  uint32_t start;
  uint32_t bytes;
  uint32_t lastUse;
  uint8_t data[kWindowBytes];
};

struct gxFontStream {
  FT_StreamRec rec;  // first: FreeType's stream pointer is the record
  IFile* file;
  int64_t filePosition;  // -1: not known
  uint32_t clock;
  gxFontWindow windows[kWindows];
};

// Reads n bytes at offset straight from the file; the count read.
uint32_t ReadAt(gxFontStream* s, uint32_t offset, uint8_t* buffer, uint32_t n) {
  if (s->filePosition != int64_t(offset)) {
    s->filePosition = -1;
    if (fw_Failed(s->file->Seek(1, int32_t(offset)))) return 0;
  }
  uint32_t got = 0;
  if (fw_Failed(s->file->Read(buffer, n, &got))) got = 0;
  s->filePosition = got ? int64_t(offset) + got : -1;
  return got;
}

unsigned long StreamRead(FT_Stream stream, unsigned long offset, unsigned char* buffer, unsigned long count) {
  auto* s = reinterpret_cast<gxFontStream*>(stream);
  if (offset > stream->size) return count ? 0 : 1;
  if (count == 0) return 0;  // a seek: reads carry their own offsets
  if (count > stream->size - offset) count = stream->size - offset;
  const uint32_t at = uint32_t(offset), n = uint32_t(count);
  ++s->clock;
  gxFontWindow* oldest = &s->windows[0];
  for (gxFontWindow& w : s->windows) {
    if (at >= w.start && n <= w.bytes && at - w.start <= w.bytes - n) {
      std::memcpy(buffer, w.data + (at - w.start), n);
      w.lastUse = s->clock;
      return n;
    }
    if (w.lastUse < oldest->lastUse) oldest = &w;
  }
  if (n > kWindowBytes / 2) return ReadAt(s, at, buffer, n);
  // Fill the least recently used window from the offset and serve from it.
  const uint32_t fill = uint32_t(std::min<unsigned long>(kWindowBytes, stream->size - at));
  const uint32_t got = ReadAt(s, at, oldest->data, fill);
  oldest->start = at;
  oldest->bytes = got;
  oldest->lastUse = s->clock;
  const uint32_t served = std::min(got, n);
  std::memcpy(buffer, oldest->data, served);
  return served;
}

void StreamClose(FT_Stream stream) {
  auto* s = reinterpret_cast<gxFontStream*>(stream);
  if (s->file) s->file->Release();
  s->file = nullptr;
  gx_Free(s);
}

FT_Stream OpenStream(const char* fileName) {
  IFile* file = gx_OpenFontFile(fileName);
  if (!file) return nullptr;
  int32_t size = 0;
  if (fw_Failed(file->Seek(2, 0)) || fw_Failed(file->Tell(&size)) || size <= 0 || fw_Failed(file->Seek(1, 0))) {
    file->Release();
    return nullptr;
  }
  auto* s = static_cast<gxFontStream*>(gx_Alloc(sizeof(gxFontStream)));
  if (!s) {
    file->Release();
    return nullptr;
  }
  std::memset(&s->rec, 0, sizeof s->rec);
  s->rec.size = static_cast<unsigned long>(size);
  s->rec.descriptor.pointer = file;
  s->rec.read = StreamRead;
  s->rec.close = StreamClose;
  s->file = file;
  s->filePosition = 0;
  s->clock = 0;
  for (gxFontWindow& w : s->windows) w.start = w.bytes = w.lastUse = 0;
  return &s->rec;
}

}  // namespace

gxFontManager* gxFontManager::Create() {
  void* block = gx_Alloc(sizeof(gxFontManager));
  if (!block) return nullptr;
  auto* m = new (block) gxFontManager();
  m->LoadSettings();
  // Without families (the heap refused them) or an initialised store (its
  // failures are all refusals of the heap) no manager is kept: the next
  // request makes one again instead of leaving the fonts unusable.
  m->m_library = m->familyCount > 0 ? gx_GetFreeTypeLibrary() : nullptr;
  gxGlyphStore* store = m->m_library ? gx_GetGlyphStore() : nullptr;
  if (!store) {
    Destroy(m);
    return nullptr;
  }
  store->SetManager(m);
  if (!fw_Succeeded(store->Init())) {
    store->SetManager(nullptr);
    Destroy(m);
    return nullptr;
  }
  store->SetLibrary(m->m_library);
  return m;
}

void gxFontManager::Destroy(gxFontManager* m) {
  if (!m) return;
  m->Close();
  m->~gxFontManager();
  gx_Free(m);
}

gxFontFace* gxFontManager::FindFace(const char* name, int32_t style, int32_t* outStyle) {
  if (outStyle) *outStyle = 0;
  if (!name || familyCount <= 0) return nullptr;
  int32_t index = defaultFamily;
  for (int32_t i = 0; i < familyCount; ++i)
    if (fw_StrICmp(families[i].name, name) == 0) {
      index = i;
      break;
    }
  return FindInFamily(index, style, outStyle);
}

gxFontFace* gxFontManager::FindFaceByIndex(int32_t index, int32_t style, int32_t* outStyle) {
  if (outStyle) *outStyle = 0;
  if (index < 0 || index >= familyCount) return nullptr;
  return FindInFamily(index, style, outStyle);
}

gxFontFace* gxFontManager::FindInFamily(int32_t index, int32_t style, int32_t* outStyle) {
  const gxFontFamily& family = families[index];
  if (family.styleCount <= 0) return nullptr;
  const gxFontStyleFile* file = nullptr;
  for (int32_t i = 0; i < family.styleCount; ++i)
    if (family.files[i].style == style) {
      file = &family.files[i];
      break;
    }
  const uint32_t fontId = gx_FontId(family.name, style);
  for (gxFontFace* f = m_faces; f; f = f->next)
    if (f->fontId == fontId) {
      ++f->refCount;
      if (outStyle && file) *outStyle = style;
      return f;
    }
  uint32_t fileKey;
  if (file) {
    fileKey = fontId;
    if (outStyle) *outStyle = style;
  } else {
    file = &family.files[0];
    fileKey = gx_FontId(family.name, 0);
  }
  gxFontFace* face = nullptr;
  for (gxFontFace* f = m_faces; f; f = f->next)
    if (f->fileKey == fileKey && f->face) {
      face = AddFace(f, fontId, style);
      break;
    }
  if (!face) face = OpenFace(file->path, fileKey, fontId, style);
  if (face) ++face->refCount;
  return face;
}

gxFontFace* gxFontManager::AddFace(const gxFontFace* shared, uint32_t fontId, int32_t style) {
  auto* f = static_cast<gxFontFace*>(gx_Alloc(sizeof(gxFontFace)));
  if (!f) return nullptr;
  *f = *shared;
  f->refCount = 0;
  f->fontId = fontId;
  f->style = style;
  f->sharesEngine = 1;
  f->next = m_faces;
  m_faces = f;
  ++m_faceCount;
  return f;
}

gxFontFace* gxFontManager::OpenFace(const char* path, uint32_t fileKey, uint32_t fontId, int32_t style) {
  if (!m_library || !path) return nullptr;
  auto* f = static_cast<gxFontFace*>(gx_Alloc(sizeof(gxFontFace)));
  if (!f) return nullptr;
  std::memset(f, 0, sizeof(gxFontFace));
  f->asciiIndex = static_cast<uint16_t*>(gx_Alloc(512));
  FT_Stream stream = f->asciiIndex ? OpenStream(path) : nullptr;
  if (!stream) {
    gx_Free(f->asciiIndex);
    gx_Free(f);
    return nullptr;
  }
  std::memset(f->asciiIndex, 0, 512);
  FT_Open_Args args;
  std::memset(&args, 0, sizeof args);
  // The stream alone: FreeType would open a path name before the stream.
  args.flags = FT_OPEN_STREAM;
  args.stream = stream;
  FT_Face face = nullptr;
  // FreeType closes the stream (through StreamClose) also when it fails.
  if (FT_Open_Face(m_library->library, &args, 0, &face) != 0 || !face) {
    gx_Free(f->asciiIndex);
    gx_Free(f);
    return nullptr;
  }
  FT_Size size = nullptr;
  if (FT_New_Size(face, &size) != 0) {
    FT_Done_Face(face);
    gx_Free(f->asciiIndex);
    gx_Free(f);
    return nullptr;
  }
  f->face = face;
  f->size = size;
  f->fileKey = fileKey;
  f->fontId = fontId;
  f->style = style;
  if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) {
    f->unicode = 1;
  } else {
    for (int i = 0; i < face->num_charmaps; ++i)
      if (face->charmaps[i]->encoding == FT_ENCODING_APPLE_ROMAN && FT_Set_Charmap(face, face->charmaps[i]) == 0) {
        f->filter = gx_AsciiCharFilter;
        break;
      }
  }
  f->next = m_faces;
  m_faces = f;
  ++m_faceCount;
  return f;
}

void gxFontManager::Close() {
  while (gxFontFace* f = m_faces) {
    m_faces = f->next;
    if (!f->sharesEngine && f->face) {
      // Records sharing this engine face lose it so it is closed once.
      for (gxFontFace* o = m_faces; o; o = o->next)
        if (o->face == f->face) o->face = nullptr, o->size = nullptr, o->asciiIndex = nullptr;
      FT_Done_Size(f->size);
      FT_Done_Face(f->face);
      gx_Free(f->asciiIndex);
    } else if (f->face) {
      // A sharing record met first: the opener is later in the list and
      // frees the engine objects; nothing of them is freed here.
    }
    gx_Free(f);
  }
  m_faceCount = 0;
  Release();
}
