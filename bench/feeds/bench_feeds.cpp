// The feed parser's hot path: a 1 MB RSS 2.0 document of 1,000 items,
// decoded, built into the core's XML document and walked into a feed's
// records, beside libexpat parsing the same bytes and collecting the same
// fields of every item. Both sides are checked to find every item. The same
// pair runs on documents of 100 and 10,000 items (0.1 and 10 MB) to show how
// the cost grows with the item count. A refetch parses the same document
// again into the feed that holds its items, each new item taking the place
// of the old one of its title: it should cost about what a fresh parse
// does at every size. Each run also counts its page faults per parse.
// After the runs the engine heap that one parse holds (the feed's records)
// and the process's peak resident size are printed.
#include <benchmark/benchmark.h>
#include <expat.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "framework/fwISystem.h"
#include "library/components/lbComponentTable.h"
#include "middleware/mwHeap.h"
#include "tests/common/net/engine.h"
#include "ui/feeds/rsFeedParser.h"
#include "ui/feeds/rsRecords.h"

namespace {

[[maybe_unused]] int (*const kLinkedEntries[])(fwInitBlock*) = {&rs_ComponentEntry};

constexpr int kItems = 1000;

std::string MakeDocument(int items, const char* title, bool numbered) {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
                    "<title>Bench</title><link>http://example.com/</link><description>d</description>\n";
  std::string words;
  while (words.size() < 880) words += "Lorem &amp; ipsum dolor <b>sit</b> amet, consectetur. ";
  for (int i = 0; i < items; ++i) {
    doc += "<item><title>" + std::string(title) + (numbered ? " " + std::to_string(i) : std::string()) + "</title><link>http://example.com/item/" +
           std::to_string(i) + "</link><description>" + words +
           "</description><pubDate>Tue, 10 Jun 2003 04:00:00 GMT</pubDate></item>\n";
  }
  doc += "</channel></rss>\n";
  return doc;
}

// The documents of an item count, each made once: the items numbered in
// their titles; the same under titles that none of those begins; and all
// under the one title "Item number", which begins every numbered title.
enum Titles { kNumbered, kFresh, kShared };
const std::string& Document(int items = kItems, Titles titles = kNumbered) {
  static std::map<std::pair<int, int>, std::string> documents;
  std::string& doc = documents[{items, int(titles)}];
  if (doc.empty()) doc = MakeDocument(items, titles == kFresh ? "Fresh item" : "Item number", titles != kShared);
  return doc;
}

int ParseOnce(rsFeed* feed, int items = kItems, Titles titles = kNumbered) {
  feed->itemLimit = items;
  return rs_ParseFeedText(feed, Document(items, titles).c_str(), 51);
}

// The process's page faults so far (first touches of memory).
long MinorFaults() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void CountFaults(benchmark::State& state, long before) {
  state.counters["faults"] = benchmark::Counter(double(MinorFaults() - before) / double(state.iterations()));
}

void FeedParseRuns(benchmark::State& state, int items) {
  Document(items);  // made before anything is counted
  const long faults = MinorFaults();
  for (auto _ : state) {
    rsFeed feed(nullptr, "http://example.com/rss");
    if (ParseOnce(&feed, items) != 1 || feed.ItemListCount() != uint32_t(items)) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(feed.info.itemCount);
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document(items).size()));
}

// A refetch of the document into a feed already full of its items; the
// first parse is made with the clock stopped. With `filter` every old item
// is in the feed's filtered list too (the items screen's search left on)
// and the refetch brings the fresh document: each new item pushes the
// oldest item, the filtered list's last, out of the feed and of that list.
// With the shared titles each new item's title begins every old one; the
// first listed of them is the new item before it, which it replaces.
void FeedRefetchRuns(benchmark::State& state, int items, bool filter = false, Titles again = kNumbered) {
  if (filter) again = kFresh;
  Document(items);
  Document(items, again);
  const long faults = MinorFaults();
  for (auto _ : state) {
    state.PauseTiming();
    auto feed = std::make_unique<rsFeed>(nullptr, "http://example.com/rss");
    bool full = ParseOnce(feed.get(), items) == 1 && feed->ItemListCount() == uint32_t(items);
    if (filter) {
      feed->Filter("");
      full = full && feed->FilteredCount() == uint32_t(items);
    }
    const rsItem* oldFirst = feed->ItemAt(0);
    state.ResumeTiming();
    // Every old item goes: none is the first afterwards.
    if (!full || ParseOnce(feed.get(), items, again) != 1 || feed->ItemListCount() != uint32_t(items) ||
        feed->ItemAt(0) == oldFirst || (filter && feed->FilteredCount() != 0))
      state.SkipWithError("refetch failed");
    state.PauseTiming();
    feed.reset();
    state.ResumeTiming();
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document(items).size()));
}

void BM_FeedParse1MB(benchmark::State& state) { FeedParseRuns(state, kItems); }
void BM_FeedRefetchItems(benchmark::State& state) { FeedRefetchRuns(state, int(state.range(0))); }
void BM_FeedRefetchFilteredItems(benchmark::State& state) { FeedRefetchRuns(state, int(state.range(0)), true); }
void BM_FeedRefetchSharedTitle(benchmark::State& state) {
  FeedRefetchRuns(state, int(state.range(0)), false, kShared);
}
// The argument is the item count.
void BM_FeedParseItems(benchmark::State& state) { FeedParseRuns(state, int(state.range(0))); }

// libexpat collecting the title, link, description and date of each item.
struct ExpatItems {
  std::string field;
  std::string title, link, description, date;
  int depth = 0;
  int items = 0;
  bool inItem = false;
};

void ExpatStart(void* data, const XML_Char* name, const XML_Char**) {
  auto* s = static_cast<ExpatItems*>(data);
  if (std::strcmp(name, "item") == 0) s->inItem = true;
  s->field.clear();
}

void ExpatEnd(void* data, const XML_Char* name) {
  auto* s = static_cast<ExpatItems*>(data);
  if (!s->inItem) return;
  if (std::strcmp(name, "title") == 0) s->title = s->field;
  else if (std::strcmp(name, "link") == 0) s->link = s->field;
  else if (std::strcmp(name, "description") == 0) s->description = s->field;
  else if (std::strcmp(name, "pubDate") == 0) s->date = s->field;
  else if (std::strcmp(name, "item") == 0) {
    s->inItem = false;
    ++s->items;
  }
  s->field.clear();
}

void ExpatText(void* data, const XML_Char* text, int length) {
  static_cast<ExpatItems*>(data)->field.append(text, size_t(length));
}

int ExpatOnce(int count = kItems) {
  const std::string& document = Document(count);
  ExpatItems items;
  XML_Parser parser = XML_ParserCreate("UTF-8");
  XML_SetUserData(parser, &items);
  XML_SetElementHandler(parser, ExpatStart, ExpatEnd);
  XML_SetCharacterDataHandler(parser, ExpatText);
  const bool ok = XML_Parse(parser, document.data(), int(document.size()), 1) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok ? items.items : -1;
}

void ExpatRuns(benchmark::State& state, int items) {
  Document(items);  // made before anything is counted
  const long faults = MinorFaults();
  for (auto _ : state) {
    if (ExpatOnce(items) != items) state.SkipWithError("expat failed");
  }
  CountFaults(state, faults);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Document(items).size()));
}

void BM_ExpatSameBytes(benchmark::State& state) { ExpatRuns(state, kItems); }
void BM_ExpatItems(benchmark::State& state) { ExpatRuns(state, int(state.range(0))); }

uint64_t HeapInUse() {
  mwMemoryStatus status = {};
  ISystem* system = fw_GetSystem();
  if (!system || fw_Failed(system->GetMemoryStatus(&status))) return 0;
  return uint64_t(status.usedBytes) + status.platformBytes;
}

void PrintMemory() {
  const uint64_t base = HeapInUse();
  auto feed = std::make_unique<rsFeed>(nullptr, "http://example.com/rss");
  ParseOnce(feed.get());
  const uint64_t held = HeapInUse();
  feed.reset();
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("document %.1f KiB, %d items; engine heap held by the parsed feed: %.1f KiB; "
              "process peak resident: %.1f MiB\n",
              double(Document().size()) / 1024, kItems, double(held > base ? held - base : 0) / 1024,
              double(usage.ru_maxrss) / 1024);
}

}  // namespace

BENCHMARK(BM_FeedParse1MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpatSameBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
// Two seconds each, so that a 10 MB parse runs a few times and its first,
// which touches every page for the first time, does not make the number.
BENCHMARK(BM_FeedParseItems)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ExpatItems)->Arg(100)->Arg(1000)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FeedRefetchItems)->Arg(1000)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FeedRefetchFilteredItems)
    ->Arg(1000)
    ->Arg(10000)
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FeedRefetchSharedTitle)->Arg(1000)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  auto engine = std::make_unique<engine::Engine>();
  if (!engine->started()) {
    std::fprintf(stderr, "bench_feeds: the library did not start\n");
    return 1;
  }
  {
    // The feed's records live in the engine heap: it goes before the engine.
    rsFeed check(nullptr, "http://example.com/rss");
    if (ParseOnce(&check) != 1 || check.ItemListCount() != uint32_t(kItems) || ExpatOnce() != kItems) {
      std::fprintf(stderr, "bench_feeds: the two parsers do not find the same %d items\n", kItems);
      return 1;
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  PrintMemory();
  engine.reset();
  benchmark::Shutdown();
  return 0;
}
