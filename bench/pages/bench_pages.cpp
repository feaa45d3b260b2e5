// Page storage hot paths: a list of 10,000 items written and read, the
// sorted query over 5,000 bookmarks (bisection over the result), and the
// list files of 1000 bookmarks saved and loaded, each beside the plain C
// library or standard algorithm doing the same work.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/bench_rates.h"
#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "tests/net/engine.h"
#include "framework/fwIFile.h"
#include "ui/pages/uiPageQuery.h"
#include "ui/pages/uiPageStorage.h"
#include "ui/pages/uiPageXml.h"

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
  list->m_index = PAGE_INDEX_BOOKMARK;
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
    item->SetTitle(("Page title " + std::to_string(seed % 100000)).c_str());
    item->SetUrl(("http://www.example.com/path/" + std::to_string(seed % 77777) + "/index.html").c_str());
    item->m_date = seed;
    (i % 10 == 0 ? folders[(i / 10) % 10] : list.get())->InsertChild(item, false, false);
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

void BM_FwriteSameBytes(benchmark::State& state) {
  auto list = MakeList(10000);
  std::string text = ListText(list.get());
  std::string path = TempPath();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    benchmark::DoNotOptimize(std::fwrite(text.data(), 1, text.size(), f));
    std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_ReadList10k(benchmark::State& state) {
  auto list = MakeList(10000);
  std::string text = ListText(list.get());
  for (auto _ : state) {
    uiPageFolder read;
    read.m_index = PAGE_INDEX_BOOKMARK;
    benchmark::DoNotOptimize(ui_PageXml_ReadItems(&read, text.c_str(), static_cast<int>(text.size())));
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

void BM_FreadSameBytes(benchmark::State& state) {
  auto list = MakeList(10000);
  std::string text = ListText(list.get());
  std::string path = TempPath();
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
  std::vector<char> buffer(text.size() + 1);
  for (auto _ : state) {
    f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(std::fread(buffer.data(), 1, text.size(), f));
    std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 10000);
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
// file, sync, rename) and loaded, beside fwrite + fsync and fread of the same
// bytes.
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

void BM_FwriteFsync1k(benchmark::State& state) {
  auto list = MakeList(1000);
  std::string text = ListText(list.get());
  std::string path = BookmarkFile() + ".plain";
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
  }
  std::remove(path.c_str());
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LoadList1k(benchmark::State& state) {
  uiPageTree tree;
  tree.BuildRoots();
  auto list = MakeList(1000);
  tree.SaveList(list.get(), kPageBookmarkFile);
  for (auto _ : state) benchmark::DoNotOptimize(tree.LoadList(tree.List(PAGE_INDEX_BOOKMARK), kPageBookmarkFile));
  state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_Fread1k(benchmark::State& state) {
  auto list = MakeList(1000);
  std::string text = ListText(list.get());
  std::vector<char> buffer(text.size() + 1);
  std::string path = BookmarkFile();
  for (auto _ : state) {
    FILE* f = std::fopen(path.c_str(), "rb");
    benchmark::DoNotOptimize(f ? std::fread(buffer.data(), 1, buffer.size(), f) : 0);
    if (f) std::fclose(f);
  }
  state.SetItemsProcessed(state.iterations() * 1000);
}

BENCHMARK(BM_SaveList1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteFsync1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadList1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fread1k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteList10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FwriteSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadList10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadSameBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedQuery5k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSort5k)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // A started library on a temporary device root for the list files.
  auto engine = std::make_unique<engine::Engine>();
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {{"BM_WriteList10k", "BM_FwriteSameBytes"},
                                                       {"BM_ReadList10k", "BM_FreadSameBytes"},
                                                       {"BM_SortedQuery5k", "BM_StableSort5k"},
                                                       {"BM_SaveList1k", "BM_FwriteFsync1k"},
                                                       {"BM_LoadList1k", "BM_Fread1k"}};
  for (const auto& [ours, anchor] : pairs) {
    double a = 0, b = 0;
    if (!reporter.Rates(ours, anchor, &a, &b)) continue;
    std::printf("%s: %.0f items/s, %s: %.0f items/s, ours/anchor = %.3fx\n", ours, a, anchor, b,
                a / b);
  }
  engine.reset();
  benchmark::Shutdown();
  return 0;
}
