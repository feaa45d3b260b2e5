// Page storage hot paths: a list of 10,000 items written, lists of 1,000,
// 10,000 and 100,000 items read (so that the growth shows), the sorted
// query over 5,000 bookmarks (bisection over the result), the list file of
// 1000 bookmarks saved and list files of 1,000 to 100,000 loaded, and a page thumbnail
// saved into and read from a full store of 50 (picture file and index),
// each beside libxml2, stdio or the
// standard algorithms doing the same work: libxml2's text writer writes the
// same elements in the same layout (its bytes are checked to equal ours),
// and its parser reads the same bytes into a node list whose fields are
// read (its count of items is checked to equal ours). Saving goes through a
// temporary file, synced and renamed, on both sides.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_strings.h"
#include "tests/common/net/engine.h"
#include "framework/fwIFile.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageXml.h"
#include "ui/pages/uiThumbnailStore.h"
#include "framework/fwObject.h"
#include "framework/ids/mwClassIds.h"
#include "graphics/images/gxImage.h"

namespace {

// A file object over a C stream.
class StreamFile : public IFile {
 public:
  explicit StreamFile(FILE* f) : m_f(f) {}
  fwResult Open(const char*, const char*) override { return 0x40360100u; }
  fwResult Close() override { return 0x40360100u; }
  fwResult Read(void*, uint32_t, uint32_t*) override { return 0x80300000u; }
  fwResult Write(const void* buffer, uint32_t size, uint32_t* count) override {
    size_t n = std::fwrite(buffer, 1, size, m_f);
    if (count) *count = static_cast<uint32_t>(n);
    return n == size ? 0x40360100u : 0x80300000u;
  }
  fwResult Seek(int, int32_t) override { return 0x40360100u; }
  fwResult Tell(int32_t*) override { return 0x40360100u; }
  fwResult Reserved12() override { return 0x80000000u; }

 private:
  FILE* m_f;
};

std::string TempPath() {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir ? dir : "/tmp") + "/bench_pages_" + std::to_string(getpid()) + ".xml";
}

// Bookmarks in the list (every tenth in one of ten folders).
std::unique_ptr<uiPageFolder> MakeList(int count) {
  std::unique_ptr<uiPageFolder> list(new uiPageFolder());
  list->m_index = PAGE_BOOKMARK_INDEX;
  list->m_listKind = PAGE_LIST_BOOKMARK;
  uiPageFolder* folders[10];
  for (int i = 0; i < 10; ++i) {
    folders[i] = new uiPageFolder();
    folders[i]->m_index = 6 + i;
    folders[i]->SetTitle(("Folder " + std::to_string((i * 7) % 10)).c_str());
    list->InsertChild(folders[i], false, false);
  }
  uint32_t seed = 12345;
  for (int i = 0; i < count; ++i) {
    seed = seed * 1103515245u + 12345u;
    auto* item = new uiPageItem(PAGEITEM_TYPE_BOOKMARK);
    item->m_index = 16 + i;
    // Titles and addresses are unique: the reader keeps one item of each.
    item->SetTitle(("Page title " + std::to_string(seed % 100000) + "." + std::to_string(i)).c_str());
    item->SetUrl(("http://www.example.com/path/" + std::to_string(seed % 77777) + "/" + std::to_string(i) + ".html").c_str());
    item->m_date = seed;
    // Indexes, titles and addresses are unique, so the items are appended
    // as they are (inserting looks through the folder for each).
    uiPageFolder* folder = i % 10 == 0 ? folders[(i / 10) % 10] : list.get();
    item->m_parentIndex = folder->m_index;
    if (!folder->m_children) folder->m_children = new fwList();
    folder->m_children->AddTail(reinterpret_cast<fwWord>(item));
  }
  return list;
}

std::string ListText(uiPageFolder* list) {
  std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  StreamFile file(f);
  ui_PageXml_WriteList(list, &file);
  std::fclose(f);
  f = std::fopen(path.c_str(), "rb");
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  std::remove(path.c_str());
  return text;
}

// Items in a read list, folders and their items included.
int CountItems(const uiPageFolder* list) {
  int count = 0;
  for (const fwList::Node* n = list->FirstChild(); n; n = n->next) {
    const uiPageItem* item = uiPageFolder::ItemOf(n);
    ++count;
    if (item->IsFolder()) count += CountItems(static_cast<const uiPageFolder*>(item));
  }
  return count;
}

int ReadWithOurs(const std::string& text) {
  uiPageFolder read;
  read.m_index = PAGE_BOOKMARK_INDEX;
  if (ui_PageXml_ReadItems(&read, text.c_str(), static_cast<int>(text.size())) != PAGE_OK) return -1;
  return CountItems(&read);
}

// ---- libxml2

// One element of an item in the list file's layout: a tab, the element,
// a line end.
void WriteField(xmlTextWriterPtr w, const char* name, const char* text) {
  xmlTextWriterWriteRaw(w, BAD_CAST "\t");
  xmlTextWriterWriteElement(w, BAD_CAST name, BAD_CAST text);
  xmlTextWriterWriteRaw(w, BAD_CAST "\n");
}
void WriteNumber(xmlTextWriterPtr w, const char* name, const char* format, long long value) {
  char number[24];
  std::snprintf(number, sizeof number, format, value);
  WriteField(w, name, number);
}
void WriteItem(xmlTextWriterPtr w, const uiPageItem* item) {
  const bool folder = item->IsFolder();
  xmlTextWriterStartElement(w, BAD_CAST "PAGEITEM");
  xmlTextWriterWriteRaw(w, BAD_CAST "\n");
  WriteField(w, "TYPE", folder ? "PAGE_BOX" : "BOOKMARK");
  WriteNumber(w, "INDEX", "%lld", item->m_index);
  WriteNumber(w, "PARENTINDEX", "%lld", item->m_parentIndex);
  WriteField(w, "TITLE", item->Title());
  if (!folder) WriteField(w, "URL", item->Url());
  char flags[uiPageItem::kFlagTextMax];
  WriteField(w, "PROPERTY", uiPageItem::FormatFlags(item->m_property, flags));
  WriteNumber(w, "DATE", "%lld", item->m_date);
  WriteNumber(w, "STOKEY", "%lld", item->m_storageKey);
  xmlTextWriterEndElement(w);
  xmlTextWriterWriteRaw(w, BAD_CAST "\n");
}
// The list as the list file orders it: each folder with its items, then
// the items at the top. False when the writer failed.
bool WriteWithLibxml2(xmlOutputBufferPtr out, const uiPageFolder* list) {
  xmlTextWriterPtr w = xmlNewTextWriter(out);
  if (!w) return false;
  for (const fwList::Node* n = list->FirstChild(); n; n = n->next) {
    const uiPageItem* child = uiPageFolder::ItemOf(n);
    if (!child->IsFolder()) continue;
    WriteItem(w, child);
    for (const fwList::Node* m = static_cast<const uiPageFolder*>(child)->FirstChild(); m; m = m->next)
      if (!uiPageFolder::ItemOf(m)->IsFolder()) WriteItem(w, uiPageFolder::ItemOf(m));
  }
  for (const fwList::Node* n = list->FirstChild(); n; n = n->next)
    if (!uiPageFolder::ItemOf(n)->IsFolder()) WriteItem(w, uiPageFolder::ItemOf(n));
  const bool ok = xmlTextWriterFlush(w) >= 0;
  xmlFreeTextWriter(w);  // closes `out`
  return ok;
}
bool WriteFileWithLibxml2(const std::string& path, const uiPageFolder* list, bool sync) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  xmlOutputBufferPtr out = xmlOutputBufferCreateFd(fd, nullptr);
  bool ok = out && WriteWithLibxml2(out, list);
  if (sync && fsync(fd) != 0) ok = false;
  close(fd);
  return ok;
}

// What the SAX reader below makes of one PAGEITEM: its fields, as ours
// keeps them in an item.
struct SaxItem {
  std::string type, title, url, property;
  long long index = 0, parent = 0, date = 0, key = 0;
};
struct SaxState {
  std::vector<SaxItem> items;
  std::string* text = nullptr;  // the field whose characters come in
  long long* number = nullptr;  // the numeric field whose characters come in
  std::string digits;
  int depth = 0;
};
void SaxStart(void* context, const xmlChar* name, const xmlChar**) {
  auto* s = static_cast<SaxState*>(context);
  const char* n = reinterpret_cast<const char*>(name);
  ++s->depth;
  if (s->depth == 2) {
    s->items.emplace_back();
    return;
  }
  if (s->depth != 3 || s->items.empty()) return;
  SaxItem& item = s->items.back();
  s->digits.clear();
  if (std::strcmp(n, "TYPE") == 0) s->text = &item.type;
  else if (std::strcmp(n, "TITLE") == 0) s->text = &item.title;
  else if (std::strcmp(n, "URL") == 0) s->text = &item.url;
  else if (std::strcmp(n, "PROPERTY") == 0) s->text = &item.property;
  else if (std::strcmp(n, "INDEX") == 0) s->number = &item.index;
  else if (std::strcmp(n, "PARENTINDEX") == 0) s->number = &item.parent;
  else if (std::strcmp(n, "DATE") == 0) s->number = &item.date;
  else if (std::strcmp(n, "STOKEY") == 0) s->number = &item.key;
}
void SaxEnd(void* context, const xmlChar*) {
  auto* s = static_cast<SaxState*>(context);
  if (s->number) *s->number = std::strtoll(s->digits.c_str(), nullptr, 10);
  s->text = nullptr;
  s->number = nullptr;
  --s->depth;
}
void SaxCharacters(void* context, const xmlChar* text, int length) {
  auto* s = static_cast<SaxState*>(context);
  if (s->text) s->text->append(reinterpret_cast<const char*>(text), size_t(length));
  else if (s->number) s->digits.append(reinterpret_cast<const char*>(text), size_t(length));
}

// The text read by libxml2's SAX parser into item records (every field
// kept, as ours keeps it); the number of items, or -1 when the text did not
// parse. The file has no single root, so the push parser gets one around
// the text; it is fed in pieces of 64 KiB, as a file is read.
int ReadWithLibxml2(const std::string& text) {
  xmlSAXHandler handler{};
  handler.startElement = &SaxStart;
  handler.endElement = &SaxEnd;
  handler.characters = &SaxCharacters;
  SaxState state;
  state.items.reserve(1024);
  xmlParserCtxtPtr parser = xmlCreatePushParserCtxt(&handler, &state, "<LIST>", 6, nullptr);
  if (!parser) return -1;
  constexpr size_t kPiece = 65536;
  for (size_t at = 0; at < text.size(); at += kPiece)
    xmlParseChunk(parser, text.data() + at, static_cast<int>(std::min(kPiece, text.size() - at)), 0);
  xmlParseChunk(parser, "</LIST>", 7, 1);
  const bool parsed = parser->wellFormed != 0;
  xmlFreeParserCtxt(parser);
  return parsed ? static_cast<int>(state.items.size()) : -1;
}

std::string FileText(const std::string& path) {
  std::string text;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return text;
  char buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

void BM_WriteList10k(benchmark::State& state) {
  auto list = MakeList(10000);
  std::string path = TempPath();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    StreamFile file(f);
    benchmark::DoNotOptimize(ui_PageXml_WriteList(list.get(), &file));
    std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_Libxml2WriteSameItems(benchmark::State& state) {
  auto list = MakeList(10000);
  std::string path = TempPath();
  for (auto _ : state) {
    if (!WriteFileWithLibxml2(path, list.get(), false)) {
      state.SkipWithError("libxml2 did not write the file");
      break;
    }
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 10000);
}

// The list of N items read from the same bytes by both readers; the two
// readers' counts of items are checked against the list before timing.
bool SameItemsRead(benchmark::State& state, const std::string& text, int expected) {
  const int ours = ReadWithOurs(text), theirs = ReadWithLibxml2(text);
  if (ours == expected && theirs == expected) return true;
  state.SkipWithError("the readers do not read every item of the list");
  return false;
}

void BM_ReadList(benchmark::State& state) {
  const int count = int(state.range(0));
  auto list = MakeList(count);
  std::string text = ListText(list.get());
  if (!SameItemsRead(state, text, CountItems(list.get()))) return;
  for (auto _ : state) {
    uiPageFolder read;
    read.m_index = PAGE_BOOKMARK_INDEX;
    benchmark::DoNotOptimize(ui_PageXml_ReadItems(&read, text.c_str(), static_cast<int>(text.size())));
  }
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_Libxml2ReadSameBytes(benchmark::State& state) {
  const int count = int(state.range(0));
  auto list = MakeList(count);
  std::string text = ListText(list.get());
  if (!SameItemsRead(state, text, CountItems(list.get()))) return;
  for (auto _ : state) benchmark::DoNotOptimize(ReadWithLibxml2(text));
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_SortedQuery5k(benchmark::State& state) {
  auto list = MakeList(5000);
  for (auto _ : state) {
    uiPageQuery query;
    query.Set(PAGE_QUERY_SORTED, 0, 2, nullptr);
    uiPageQueryResult result;
    benchmark::DoNotOptimize(query.CollectSorted(list.get(), &result));
    result.Publish();
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}

void BM_StableSort5k(benchmark::State& state) {
  auto list = MakeList(5000);
  std::vector<uiPageItem*> items;
  std::vector<uiPageFolder*> folders;
  for (const fwList::Node* n = list->FirstChild(); n; n = n->next) {
    uiPageItem* item = uiPageFolder::ItemOf(n);
    items.push_back(item);
    if (item->IsFolder()) {
      for (const fwList::Node* m = item->AsFolder()->FirstChild(); m; m = m->next) items.push_back(uiPageFolder::ItemOf(m));
    }
  }
  for (auto _ : state) {
    std::vector<uiPageItem*> sorted = items;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const uiPageItem* a, const uiPageItem* b) { return ui_PageItemCompare(a, b, 0, 1) < 0; });
    fwList out;
    for (uiPageItem* item : sorted) out.AddTail(reinterpret_cast<fwWord>(item));
    benchmark::DoNotOptimize(out.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * 5000);
}

// The list files of a started library: 1000 bookmarks saved (temporary
// file, sync, rename), and 1,000 to 100,000 loaded (the file read and
// parsed), beside libxml2
// writing the same items to a temporary file, synced and renamed, and
// reading the file and parsing it.
std::string BookmarkFile() {
  std::string folder;
  Corvane_MapDevicePath(fw_GetProgramFolder(), folder);
  return folder + "/pagestorage/bookmark_list.xml";
}

void BM_SaveList1k(benchmark::State& state) {
  uiPageTree tree;
  tree.BuildRoots();
  auto list = MakeList(1000);
  for (auto _ : state) benchmark::DoNotOptimize(tree.SaveList(list.get(), kPageBookmarkFile));
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Libxml2Save1k(benchmark::State& state) {
  auto list = MakeList(1000);
  const std::string path = BookmarkFile() + ".libxml2";
  const std::string temporary = path + ".tmp";
  for (auto _ : state) {
    if (!WriteFileWithLibxml2(temporary, list.get(), true) || std::rename(temporary.c_str(), path.c_str()) != 0) {
      state.SkipWithError("libxml2 did not save the file");
      break;
    }
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LoadList(benchmark::State& state) {
  const int count = int(state.range(0));
  uiPageTree tree;
  tree.BuildRoots();
  auto list = MakeList(count);
  tree.SaveList(list.get(), kPageBookmarkFile);
  uiPageFolder* loaded = tree.List(PAGE_BOOKMARK_INDEX);
  if (tree.LoadList(loaded, kPageBookmarkFile) != PAGE_OK || CountItems(loaded) != CountItems(list.get())) {
    state.SkipWithError("the list file did not load every item");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(tree.LoadList(loaded, kPageBookmarkFile));
  state.SetItemsProcessed(state.iterations() * count);
}

void BM_Libxml2Load(benchmark::State& state) {
  const int count = int(state.range(0));
  uiPageTree tree;
  tree.BuildRoots();
  auto list = MakeList(count);
  tree.SaveList(list.get(), kPageBookmarkFile);
  const std::string path = BookmarkFile();
  if (ReadWithLibxml2(FileText(path)) != CountItems(list.get())) {
    state.SkipWithError("libxml2 read another number of items from the list file");
    return;
  }
  for (auto _ : state) {
    if (ReadWithLibxml2(FileText(path)) < 0) {
      state.SkipWithError("libxml2 did not read the file");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
}

// ---- thumbnails: 120 x 80 pictures, a store of 50

constexpr int32_t kThumbWidth = 120, kThumbHeight = 80;

// A file of the program folder (made when missing, as on a device).
std::string ProgramPath(const std::string& relative) {
  std::string folder;
  Corvane_MapDevicePath(fw_GetProgramFolder(), folder);
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder + "/" + relative;
}

// A 16-bit picture (the caller releases it).
IBase* MakeThumbnail() {
  fwRef holder;
  if (!fw_CreateInstance(&holder, CLSID_IMAGE)) return nullptr;
  std::vector<uint16_t> pixels(size_t(kThumbWidth) * kThumbHeight);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i * 31);
  gxPixelDescription d{kThumbWidth, kThumbHeight, 16, pixels.data(), 0, 0, 0};
  if (fw_Failed(static_cast<IImage*>(holder.Get())->CreateFromPixels(&d, 0, GX_PIXELS_COPY))) return nullptr;
  return holder.Detach();
}

// The address of the store's entry i (of 50).
std::string ThumbnailUrl(int i) {
  return "http://www.example.com/page/" + std::to_string(i % uiThumbnailStore::kMaxEntries);
}

// Fills the store with 50 URLs of one picture and answers the picture (the
// caller releases it); null, with the benchmark skipped, when that fails.
IBase* FillStore(uiThumbnailStore* store, benchmark::State& state) {
  ProgramPath("");
  IBase* image = MakeThumbnail();
  for (int i = 0; image && i < uiThumbnailStore::kMaxEntries; ++i) {
    if (store->Save(ThumbnailUrl(i).c_str(), image) == UI_THUMB_OK) continue;
    image->Release();
    image = nullptr;
  }
  if (!image) state.SkipWithError("the store could not be filled");
  return image;
}

void BM_ThumbnailSave(benchmark::State& state) {
  uiThumbnailStore store;
  IBase* image = FillStore(&store, state);
  if (!image) return;
  int i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(store.Save(ThumbnailUrl(i++).c_str(), image));
  image->Release();
}

// The same bytes by stdio: the picture file, then the 50-record index
// through a temporary file renamed over the old one.
void BM_StdioThumbnailSave(benchmark::State& state) {
  std::vector<uint8_t> picture(8 + size_t(kThumbWidth) * kThumbHeight * 2);
  std::vector<uint8_t> index(uiThumbnailStore::kRecordSize * uiThumbnailStore::kMaxEntries);
  const std::string picturePath = ProgramPath("stdio_thumb.bmp");
  const std::string indexPath = ProgramPath("stdio_thumbinfo.dat");
  const std::string temporary = indexPath + ".tmp";
  for (auto _ : state) {
    FILE* f = std::fopen(picturePath.c_str(), "wb");
    FILE* g = f ? std::fopen(temporary.c_str(), "wb") : nullptr;
    if (!g || std::fwrite(picture.data(), 1, picture.size(), f) != picture.size() ||
        std::fwrite(index.data(), 1, index.size(), g) != index.size()) {
      state.SkipWithError("stdio did not write");
      if (f) std::fclose(f);
      if (g) std::fclose(g);
      break;
    }
    std::fclose(f);
    std::fclose(g);
    std::rename(temporary.c_str(), indexPath.c_str());
  }
  std::remove(picturePath.c_str());
  std::remove(indexPath.c_str());
}

void BM_ThumbnailGet(benchmark::State& state) {
  uiThumbnailStore store;
  IBase* image = FillStore(&store, state);
  if (!image) return;
  image->Release();
  int i = 0;
  for (auto _ : state) {
    IBase* got = nullptr;
    if (store.Get(ThumbnailUrl(i++).c_str(), &got) != UI_THUMB_OK) {
      state.SkipWithError("no thumbnail");
      break;
    }
    got->Release();
  }
}

void BM_StdioThumbnailRead(benchmark::State& state) {
  std::vector<uint8_t> picture(8 + size_t(kThumbWidth) * kThumbHeight * 2);
  const std::string path = ProgramPath("stdio_thumb.bmp");
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    state.SkipWithError("stdio did not write");
    return;
  }
  std::fwrite(picture.data(), 1, picture.size(), out);
  std::fclose(out);
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f || std::fread(picture.data(), 1, picture.size(), f) != picture.size()) {
      state.SkipWithError("stdio did not read");
      if (f) std::fclose(f);
      break;
    }
    std::fclose(f);
    benchmark::DoNotOptimize(picture.data());
  }
  std::remove(path.c_str());
}

// The two writers give the same bytes and the two readers the same number
// of items, before anything is timed.
bool SameWork() {
  auto list = MakeList(10000);
  const std::string ours = ListText(list.get());
  const std::string path = TempPath() + ".check";
  const bool written = WriteFileWithLibxml2(path, list.get(), false);
  const std::string theirs = FileText(path);
  std::remove(path.c_str());
  if (!written || theirs != ours) {
    std::fprintf(stderr, "bench_pages: libxml2 wrote other bytes (%zu, ours %zu)\n", theirs.size(), ours.size());
    return false;
  }
  const int a = ReadWithOurs(ours), b = ReadWithLibxml2(ours);
  if (a != 10010 || b != a) {
    std::fprintf(stderr, "bench_pages: items read: ours %d, libxml2 %d\n", a, b);
    return false;
  }
  return true;
}

BENCHMARK(BM_SaveList1k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libxml2Save1k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LoadList)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Libxml2Load)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_WriteList10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Libxml2WriteSameItems)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadList)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_Libxml2ReadSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_SortedQuery5k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StableSort5k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThumbnailSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StdioThumbnailSave)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_ThumbnailGet)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StdioThumbnailRead)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  xmlInitParser();
  // A started library on a temporary device root for the list files.
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_pages: the library did not start\n");
    return 1;
  }
  if (!SameWork()) return 1;
  benchmark::RunSpecifiedBenchmarks();
  engine.reset();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
