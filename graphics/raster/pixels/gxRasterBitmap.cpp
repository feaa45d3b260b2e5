// Raster bitmaps, the heap pixel storage and allocator, sub-bitmaps, the
// flattened form and integer rectangles.
#include "graphics/raster/pixels/gxRasterBitmap.h"

#include <cstring>
#include <new>
#include <utility>

#include "graphics/raster/draw/gxFactories.h"
#include "graphics/raster/geometry/gxFlatten.h"
#include "graphics/raster/pixels/gxMemory.h"
#include "graphics/raster/pixels/gxRefIndexSet.h"

namespace {

// A1 falls to the default and yields 0, because a pixel there is less than a byte; GetAddr and
// DefaultRowBytes treat it separately.
uint8_t ConfigBytesPerPixel(gxBitmapConfig config) {
  switch (config) {
    case GX_CONFIG_A8:
    case GX_CONFIG_INDEX8:
    case GX_CONFIG_RLE_INDEX8:
      return 1;
    case GX_CONFIG_RGB565:
    case GX_CONFIG_ARGB4444:
      return 2;
    case GX_CONFIG_ARGB8888:
      return 4;
    default:
      return 0;
  }
}

// Rows are packed with no alignment: 10 pixels of A1 give (10 + 7) >> 3 = 2 bytes, 5 pixels of
// RGB565 give 10. Run-length rows differ in length, so they have no stride.
uint32_t DefaultRowBytes(gxBitmapConfig config, uint32_t width) {
  switch (config) {
    case GX_CONFIG_A1:
      return (width + 7) >> 3;
    case GX_CONFIG_RLE_INDEX8:
    case GX_CONFIG_NONE:
      return 0;
    default:
      return width * ConfigBytesPerPixel(config);
  }
}

// The header behind the pixel address of a run-length Index8 bitmap: its
// second word is the table of row pointers; the row lengths (bytes) may
// follow, or be absent (null).
struct gxRunLengthHeader {
  uintptr_t reserved;
  const uint8_t* const* rows;
  const uint32_t* rowLengths;
};

}  // namespace

// --------------------------------------------------------- heap storage

gxMemoryPixelStorage* gxMemoryPixelStorage::Create(uint32_t size, gxColorTable* table) {
  // Registered before any storage exists, so that gxRasterBitmap::Flatten can find a name for this
  // storage's factory.
  RegisterFactory();
  gxMemoryPixelStorage* s = new (std::nothrow) gxMemoryPixelStorage();
  if (!s) return nullptr;
  // A size of 0 makes a valid storage without a block; locking it then yields a null pixel
  // address.
  if (size) {
    s->m_block = gx_Alloc(size);
    if (!s->m_block) {
      s->Unref();
      return nullptr;
    }
  }
  s->m_size = size;
  gx_RefAssign(s->m_table, table);
  return s;
}

gxMemoryPixelStorage::~gxMemoryPixelStorage() {
  gx_SafeUnref(m_table);
  gx_Free(m_block);
}

bool gxMemoryPixelStorage::RegisterFactory() {
  // The lookup comes first so that repeated calls, one for each Create, do not add the same entry
  // again.
  if (gx_FindFactoryByName(kFactoryName) == &Read) return true;
  return gx_RegisterFactory(kFactoryName, &Read);
}

void* gxMemoryPixelStorage::OnLock(gxColorTable** table) {
  *table = m_table;
  return m_block;
}

bool gxMemoryPixelStorage::Flatten(gxFlattenWriter& writer) const {
  // Read takes the fields back in this same order, so the two must change together; the base part
  // is consumed by the reader constructor.
  if (!gxPixelStorage::Flatten(writer) || !writer.Write32(m_size) || !writer.WritePadded(m_block, m_size))
    return false;
  if (!m_table) return writer.Write32(0);
  return writer.Write32(1) && m_table->Flatten(writer);
}

gxStorableObject* gxMemoryPixelStorage::Read(gxFlattenReader& reader) {
  gxMemoryPixelStorage* s = new (std::nothrow) gxMemoryPixelStorage(reader);
  if (!s) return nullptr;
  const uint32_t size = reader.ReadU32();
  const uint8_t* bytes = reader.ReadBytes(size);
  const uint32_t hasTable = reader.ReadU32();
  gxColorTable* table = hasTable == 1 ? gxColorTable::CreateFromReader(reader) : nullptr;
  // The allocation stands last in the condition, so no block is requested until the bytes, the
  // flag and the table have all been read. On failure the table is still held by the local pointer
  // and has to be released apart from the storage.
  if (reader.Failed() || !bytes || (hasTable == 1 && !table) || (size && !(s->m_block = gx_Alloc(size)))) {
    gx_SafeUnref(table);
    s->Unref();
    return nullptr;
  }
  if (size) std::memcpy(s->m_block, bytes, size);
  s->m_size = size;
  // The reference from CreateFromReader passes to the storage, hence no gx_RefAssign as in Create.
  s->m_table = table;
  return s;
}

bool gxHeapAllocator::AllocPixels(gxRasterBitmap* bitmap, gxColorTable* table) {
  // The product needs 64 bits: 40000 rows of 160000 bytes are 6400000000, which would wrap to
  // 2105032704 in 32 bits and slip under the limit below.
  const uint64_t size = uint64_t(bitmap->Height()) * bitmap->RowBytes();
  if (size > 0x7fffffff) return false;  // refused before any allocation
  gxMemoryPixelStorage* storage = gxMemoryPixelStorage::Create(uint32_t(size), table);
  if (!storage) return false;
  bitmap->SetPixelStorage(storage, 0);
  // The bitmap took its own reference in SetPixelStorage, so the creator's is dropped and the
  // bitmap alone keeps the storage alive.
  storage->Unref();
  // Without this lock Pixels() would stay null. The lock is left in place for the caller and ends
  // with UnlockPixels or FreePixels.
  bitmap->LockPixels();
  return true;
}

// --------------------------------------------------------------- bitmap

gxRasterBitmap& gxRasterBitmap::operator=(const gxRasterBitmap& other) {
  // FreePixels below would otherwise release the very pixels that are to be copied.
  if (this == &other) return *this;
  FreePixels();
  m_mipLevels = other.m_mipLevels;
  gx_RefMipTable(m_mipLevels);
  m_storage = other.m_storage;
  m_storageOffset = other.m_storageOffset;
  m_rowBytes = other.m_rowBytes;
  m_width = other.m_width;
  m_height = other.m_height;
  m_config = other.m_config;
  m_flags = other.m_flags;
  m_bytesPerPixel = other.m_bytesPerPixel;
  m_lockCount = 0;
  if (m_storage) {
    m_storage->Ref();
    m_pixels = nullptr;  // the copy locks for itself
    m_colorTable = nullptr;
  } else {
    // Borrowed pixels are not copied: both bitmaps point at the same memory, whose owner must
    // outlive them. Only the colour table is counted.
    m_pixels = other.m_pixels;
    m_colorTable = other.m_colorTable;
    gx_SafeRef(m_colorTable);
  }
  return *this;
}

void gxRasterBitmap::Swap(gxRasterBitmap& other) {
  std::swap(m_mipLevels, other.m_mipLevels);
  std::swap(m_storage, other.m_storage);
  std::swap(m_storageOffset, other.m_storageOffset);
  std::swap(m_lockCount, other.m_lockCount);
  std::swap(m_pixels, other.m_pixels);
  std::swap(m_colorTable, other.m_colorTable);
  std::swap(m_rowBytes, other.m_rowBytes);
  std::swap(m_width, other.m_width);
  std::swap(m_height, other.m_height);
  std::swap(m_config, other.m_config);
  std::swap(m_flags, other.m_flags);
  std::swap(m_bytesPerPixel, other.m_bytesPerPixel);
}

// Drops pixels, table and mip levels but keeps configuration, size and stride, so that a bitmap
// set up by SetConfig can still be given pixels afterwards.
void gxRasterBitmap::FreePixels() {
  gx_UnrefMipTable(m_mipLevels);
  m_mipLevels = nullptr;
  gx_SafeUnref(m_colorTable);
  m_colorTable = nullptr;
  if (m_storage) {
    // One unlock is enough however deep the bitmap's own locks are nested, since LockPixels passes
    // only its first lock on to the storage.
    if (m_lockCount > 0) m_storage->UnlockStorage();
    m_storage->Unref();
    m_storage = nullptr;
  }
  m_storageOffset = 0;
  m_lockCount = 0;
  m_pixels = nullptr;
}

// The old pixels go first because they were laid out for the old size and stride. The opaque flag
// is not reset here; callers that need another value set it afterwards.
void gxRasterBitmap::SetConfig(gxBitmapConfig config, uint32_t width, uint32_t height, uint32_t rowBytes) {
  FreePixels();
  if (rowBytes == 0) rowBytes = DefaultRowBytes(config, width);
  m_config = config;
  m_width = uint16_t(width);
  m_height = uint16_t(height);
  m_rowBytes = rowBytes;
  m_bytesPerPixel = ConfigBytesPerPixel(config);
}

void gxRasterBitmap::SetPixels(void* pixels, gxColorTable* table) {
  FreePixels();
  m_pixels = pixels;
  gx_RefAssign(m_colorTable, table);
}

void gxRasterBitmap::SetPixelStorage(gxPixelStorage* storage, uint32_t offset) {
  if (storage != m_storage) {
    gx_SafeRef(storage);  // before FreePixels, which may release the last reference of the old one
    FreePixels();
    // FreePixels has set the lock count to 0, so a newly attached storage shows no pixels until
    // LockPixels is called. With the same storage and another offset the locks stay and only the
    // address moves.
    m_storage = storage;
  } else if (offset == m_storageOffset) {
    return;
  }
  m_storageOffset = storage ? offset : 0;
  RefreshPixels();
}

void gxRasterBitmap::RefreshPixels() {
  if (!m_storage) return;
  if (m_lockCount > 0) {
    uint8_t* base = static_cast<uint8_t*>(m_storage->Pixels());
    // A null base must stay null; adding the offset would turn it into an address that passes the
    // null tests.
    m_pixels = base ? base + m_storageOffset : nullptr;
    // While locked the bitmap holds its own reference to the storage's table, and the unlocked
    // branch gives it back.
    gx_RefAssign(m_colorTable, m_storage->ColorTable());
  } else {
    m_pixels = nullptr;
    gx_SafeUnref(m_colorTable);
    m_colorTable = nullptr;
  }
}

void gxRasterBitmap::LockPixels() {
  if (!m_storage) return;
  // Two bitmaps on one storage, each locked twice, have counts of 2 and add 2 to the storage's
  // count, one for each bitmap. Borrowed pixels need no lock and are not counted.
  if (m_lockCount++ == 0) m_storage->LockStorage();
  RefreshPixels();
}

void gxRasterBitmap::UnlockPixels() {
  if (!m_storage || m_lockCount <= 0) return;
  if (--m_lockCount == 0) m_storage->UnlockStorage();
  // After the last unlock this clears the address and the table, so pointers taken earlier must no
  // longer be used.
  RefreshPixels();
}

// The coordinates are not checked against the size; the caller keeps them inside. The result is
// null while a storage-backed bitmap is unlocked.
void* gxRasterBitmap::GetAddr(int32_t x, int32_t y) const {
  if (!m_pixels || m_config == GX_CONFIG_NONE || m_config == GX_CONFIG_RLE_INDEX8) return nullptr;
  uint8_t* row = static_cast<uint8_t*>(m_pixels) + intptr_t(y) * intptr_t(m_rowBytes);
  // Gives the byte that holds the pixel, so x = 13 lands in byte 1 of the row; picking the bit is
  // left to the caller.
  if (m_config == GX_CONFIG_A1) return row + (x >> 3);
  return row + intptr_t(x) * m_bytesPerPixel;
}

bool gxRasterBitmap::IsOpaque() const {
  switch (m_config) {
    case GX_CONFIG_NONE:
    case GX_CONFIG_RGB565:
      return true;
    case GX_CONFIG_A1:
    case GX_CONFIG_A8:
    case GX_CONFIG_ARGB4444:
    case GX_CONFIG_ARGB8888:
      return (m_flags & 1) != 0;
    case GX_CONFIG_INDEX8:
    case GX_CONFIG_RLE_INDEX8: {
      // The table of a storage-backed bitmap is present only while locked, so even this const
      // query has to lock. The scope restores the count after the result has been computed.
      gxRasterBitmap& self = const_cast<gxRasterBitmap&>(*this);
      gxPixelLockScope lock(self);
      return m_colorTable && (m_colorTable->Flags() & gxColorTable::kOpaque);
    }
    default:
      return false;
  }
}

void gxRasterBitmap::Clear() {
  // Index8 is left alone because a zero there is an index into the colour table, not a transparent
  // colour.
  if (!m_width || !m_height || m_config == GX_CONFIG_NONE || m_config == GX_CONFIG_INDEX8) return;
  gxPixelLockScope lock(*this);
  if (!m_pixels) return;
  uint8_t* row = static_cast<uint8_t*>(m_pixels);
  for (uint32_t y = 0; y < m_height; ++y, row += m_rowBytes) {
    switch (m_config) {
      case GX_CONFIG_A1:
        // Only the bytes that hold pixels are cleared; padding up to the stride is kept, which
        // matters for a sub-bitmap whose rows lie within a wider source.
        std::memset(row, 0, (m_width + 7) >> 3);
        break;
      case GX_CONFIG_A8:
        std::memset(row, 0, m_width);
        break;
      case GX_CONFIG_RGB565:
      case GX_CONFIG_ARGB4444:
        gx_FillU16(reinterpret_cast<uint16_t*>(row), 0, m_width);
        break;
      case GX_CONFIG_ARGB8888:
        gx_FillU32(reinterpret_cast<uint32_t*>(row), 0, m_width);
        break;
      default:
        break;
    }
  }
  // A storage can be shared by several bitmaps, so its id is reset to make caches notice the new
  // contents.
  if (m_storage) m_storage->NotifyPixelsChanged();
}

bool gxRasterBitmap::AllocPixels(gxColorTable* table) {
  gxHeapAllocator allocator;
  bool ok = allocator.AllocPixels(this, table);
  return ok;
}

bool gxRasterBitmap::ExtractArea(const gxRasterBitmap& source, gxRasterBitmap* destination, const gxIRect& rect) {
  if (!destination || (!source.m_storage && !source.m_pixels)) return false;
  gxIRect r;
  if (!gx_IRectIntersect(&r, rect, gxIRect{0, 0, int32_t(source.m_width), int32_t(source.m_height)})) return false;
  const uint32_t w = uint32_t(r.right - r.left), h = uint32_t(r.bottom - r.top);
  // The result is built aside and swapped in at the end, so a failure leaves the destination as it
  // was and the destination may be the source itself.
  gxRasterBitmap temp;
  switch (source.m_config) {
    case GX_CONFIG_A8:
    case GX_CONFIG_INDEX8:
    case GX_CONFIG_RGB565:
    case GX_CONFIG_ARGB4444:
    case GX_CONFIG_ARGB8888: {
      // For RGB565 with a stride of 20, left 2 and top 3 give 2 * 2 + 3 * 20 = 64 bytes. The
      // source's stride is kept so that each row steps over the pixels outside the area.
      const uint64_t offset = uint64_t(r.left) * source.m_bytesPerPixel + uint64_t(r.top) * source.m_rowBytes;
      if (offset + source.m_storageOffset > 0xffffffffu) return false;
      temp.SetConfig(source.m_config, w, h, source.m_rowBytes);
      if (source.m_storage)
        temp.SetPixelStorage(source.m_storage, source.m_storageOffset + uint32_t(offset));
      else
        temp.SetPixels(static_cast<uint8_t*>(source.m_pixels) + offset, source.m_colorTable);
      // SetConfig does not carry the opaque flag, so it is copied here.
      temp.m_flags = source.m_flags;
      break;
    }
    case GX_CONFIG_RLE_INDEX8: {
      gxRasterBitmap& src = const_cast<gxRasterBitmap&>(source);
      // The row pointers are reached through the pixel address, so the source must be locked
      // during decoding. The scope closes before the swap below.
      gxPixelLockScope lock(src);
      const gxRunLengthHeader* header = static_cast<const gxRunLengthHeader*>(src.m_pixels);
      if (!header || !header->rows) return false;
      temp.SetConfig(GX_CONFIG_INDEX8, w, h);
      // The new bitmap comes back locked, which GetAddr in the loop relies on, and the destination
      // receives that lock with the swap. A shared sub-bitmap, in contrast, arrives unlocked.
      if (!temp.AllocPixels(src.m_colorTable)) return false;
      for (uint32_t y = 0; y < h; ++y) {
        const uint32_t sy = uint32_t(r.top) + y;
        const size_t length = header->rowLengths ? header->rowLengths[sy] : SIZE_MAX / 2;
        gx_DecodeRunRow(static_cast<uint8_t*>(temp.GetAddr(0, int32_t(y))), r.left, int(w), header->rows[sy], length);
      }
      break;
    }
    default:
      return false;
  }
  destination->Swap(temp);
  return true;
}

int gxRasterBitmap::ExtractMipLevel(const gxRasterBitmap& source, gxRasterBitmap* out, gxFixed scaleX,
                                    gxFixed scaleY) {
  const gxMipTable* table = source.m_mipLevels;
  if (!table) return 0;
  int level = gx_MipLevelForScale(scaleX, scaleY);
  if (level == 0) return 0;
  // The level count includes level 0: with 4 levels a request for level 6 becomes 3, and with a
  // single level the result is 0.
  if (level > table->levelCount - 1) level = table->levelCount - 1;
  if (level < 1) return 0;
  if (out) {
    const gxMipLevel& l = table->Level(level);
    out->SetConfig(source.m_config, table->Width(level), table->Height(level), l.rowBytes);
    // The level's pixels are borrowed without a reference to the mip table, so `out` is valid only
    // while some bitmap still holds that table.
    out->SetPixels(l.pixels, nullptr);
  }
  return level;
}

bool gxRasterBitmap::BuildMipLevels(int maxLevel) {
  // An existing table is kept even when `maxLevel` differs; FreePixels has to drop it before other
  // levels can be built.
  if (!m_mipLevels) m_mipLevels = gx_BuildMipTable(*this, maxLevel);
  return m_mipLevels != nullptr;
}

uint32_t gxRasterBitmap::SetFromImage(gxImagePixels* image, gxRasterBitmap* bitmap) {
  if (!image || !bitmap) return 0;
  uint32_t format = 0;
  const uint32_t result = image->GetPixelFormat(&format);
  if (fw_Failed(result)) return result;
  const int32_t w = image->GetWidth(), h = image->GetHeight();
  void* pixels = image->GetPixelBuffer();
  // An image without a buffer or size is no error: the result is 0 and the bitmap keeps what it
  // had.
  if (!pixels || w < 1 || h < 1) return 0;
  if (format == 0) {
    bitmap->SetConfig(GX_CONFIG_ARGB8888, uint32_t(w), uint32_t(h));
  } else if (format == 2) {
    bitmap->SetConfig(GX_CONFIG_RGB565, uint32_t(w), uint32_t(h));
  } else {
    bitmap->SetConfig(GX_CONFIG_NONE, 0, 0);  // no configuration matches: nothing is attached
    return 0;
  }
  bitmap->SetPixels(pixels, nullptr);
  return 0;
}

// ------------------------------------------------------------ flattening

bool gxRasterBitmap::Flatten(gxFlattenWriter& writer) const {
  // These five words come first for every bitmap; the word after them is the kind that Unflatten
  // switches on: 0 no pixels, 1 pixels with a table, 2 pixels alone, 3 a named storage, 4 a
  // storage index.
  if (!writer.Write32(m_width) || !writer.Write32(m_height) || !writer.Write32(m_rowBytes) ||
      !writer.Write32(m_config) || !writer.WriteBool(IsOpaque()))
    return false;
  if (m_storage) {
    if (writer.Flags() & gxFlattenWriter::kByValue) {
      const char* name = gx_FindFactoryName(m_storage->GetFactory());
      // A storage whose factory has no registered name could not be rebuilt by the reader, so the
      // bitmap is written without pixels.
      if (!name) return writer.Write32(0);
      const uint32_t length = uint32_t(std::strlen(name));
      return writer.Write32(3) && writer.Write32(m_storageOffset) && writer.Write32(length) &&
             writer.WritePadded(name, length) && m_storage->Flatten(writer);
    }
    int32_t index = 0;
    if (gxRefIndexSet* recorder = writer.PixelStorageRecorder()) {
      index = recorder->Find(m_storage);
      // The storage must already be in the recorder's set. If it is not, the whole writer is
      // marked as failed, as no index could stand for it.
      if (index < 0) {
        writer.Fail();
        return false;
      }
    }
    return writer.Write32(4) && writer.Write32(m_storageOffset) && writer.Write32(uint32_t(index));
  }
  if (!m_pixels) return writer.Write32(0);
  const uint64_t bytes = uint64_t(m_height) * m_rowBytes;
  if (bytes > 0x7fffffff) return writer.Write32(0);
  if (m_colorTable) {
    if (!writer.Write32(1) || !m_colorTable->Flatten(writer)) return false;
  } else if (!writer.Write32(2)) {
    return false;
  }
  // Whole rows are written, padding included, because Unflatten restores the same stride and
  // copies the block in one go.
  return writer.WritePadded(m_pixels, uint32_t(bytes));
}

bool gxRasterBitmap::Unflatten(gxFlattenReader& reader) {
  const uint32_t w = reader.ReadU32(), h = reader.ReadU32(), rowBytes = reader.ReadU32(), config = reader.ReadU32();
  const bool opaque = reader.ReadBool();
  const uint32_t kind = reader.ReadU32();
  // Checked before SetConfig, which stores the size in 16 bits and takes the configuration by a
  // plain cast.
  if (reader.Failed() || config > GX_CONFIG_RLE_INDEX8 || w > 0xffff || h > 0xffff) return false;
  SetConfig(gxBitmapConfig(config), w, h, rowBytes);
  SetOpaqueFlag(opaque);
  switch (kind) {
    case 0:
      return true;
    case 1:
    case 2: {
      gxColorTable* table = kind == 1 ? gxColorTable::CreateFromReader(reader) : nullptr;
      if (kind == 1 && !table) return false;
      const uint64_t bytes = uint64_t(h) * rowBytes;
      const uint8_t* data = bytes <= 0x7fffffff ? reader.ReadBytes(uint32_t(bytes)) : nullptr;
      // AllocPixels leaves the bitmap locked, so m_pixels is ready for the copy. If it fails, the
      // call still succeeds with a bitmap that has no pixels, since the reader already stands
      // behind the data.
      if (data && AllocPixels(table)) std::memcpy(m_pixels, data, size_t(bytes));  // else the data is skipped
      // The storage made by AllocPixels holds its own reference to the table.
      gx_SafeUnref(table);
      return data != nullptr;
    }
    case 3: {
      const uint32_t offset = reader.ReadU32();
      uint32_t length = reader.ReadU32();
      const uint8_t* name = reader.ReadBytes(length);
      if (!name) return false;
      // Lets the lookup below find the heap storage even when none has been created yet.
      gxMemoryPixelStorage::RegisterFactory();
      char stackName[256];
      // The name is stored without a terminator, so one byte more is needed: 255 characters still
      // fit the stack buffer, 256 go to the heap.
      char* text = length < sizeof stackName ? stackName : static_cast<char*>(gx_Alloc(length + 1));
      if (!text) return false;
      std::memcpy(text, name, length);
      text[length] = 0;
      gxFactory factory = gx_FindFactoryByName(text);
      if (text != stackName) gx_Free(text);
      if (!factory) return false;  // the storage's data cannot be skipped without its reader
      gxStorableObject* object = factory(reader);
      // A registered name may belong to some other kind of storable object, so the type is checked
      // before the object is attached.
      gxPixelStorage* storage = dynamic_cast<gxPixelStorage*>(object);
      if (!storage) {
        gx_SafeUnref(object);
        return false;
      }
      SetPixelStorage(storage, offset);
      storage->Unref();
      return !reader.Failed();
    }
    case 4: {
      const uint32_t offset = reader.ReadU32();
      const uint32_t index = reader.ReadU32();
      gxPixelStorage* storage = dynamic_cast<gxPixelStorage*>(reader.PixelStorageAt(index));
      // The storage is not unreferenced here, unlike the newly made one of kind 3. An index that
      // yields no storage leaves the bitmap without pixels but does not fail the read.
      if (storage) SetPixelStorage(storage, offset);
      return !reader.Failed();
    }
    default:
      return false;
  }
}

// --------------------------------------------------------- rectangles

bool gx_IRectIsEmpty(const gxIRect& r) { return !(r.left < r.right && r.top < r.bottom); }

// The result takes the larger left and top and the smaller right and bottom. Rectangles that only
// touch do not intersect: right edge 10 against left edge 10 gives an empty width and false, with
// `out` untouched.
bool gx_IRectIntersect(gxIRect* out, const gxIRect& a, const gxIRect& b) {
  if (gx_IRectIsEmpty(a) || gx_IRectIsEmpty(b)) return false;
  gxIRect r = {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
               a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (gx_IRectIsEmpty(r)) return false;
  if (out) *out = r;
  return true;
}

bool gx_IRectIntersectWith(gxIRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Input and output may be the same rectangle because the result is formed in a local copy first;
  // without overlap `r` keeps its value.
  return gx_IRectIntersect(r, *r, gxIRect{left, top, right, bottom});
}

bool gx_IRectIntersects(const gxIRect& a, const gxIRect& b) { return gx_IRectIntersect(nullptr, a, b); }
