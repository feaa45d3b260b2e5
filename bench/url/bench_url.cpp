// URL reading and composing beside libcurl's URL API. The corpus is a fixed
// set of page links (absolute links of the shapes pages carry: schemes in
// any case, user information, ports, paths, queries, fragments) and of
// relative links resolved against a page's URL.
//
// What to read from it: BM_UrlParseCompose reads each link into a record
// and composes its text again (nwUrl::Parse, then GetText) - the work every
// request does with its URL; BM_CurlUrlParseCompose does the same with
// curl_url_set and curl_url_get on one handle. The resolve pair does it for
// relative links against a base. At the end the program prints our rate
// over curl's for each pair.
//
// It needs no environment: no engine is started, so the blocks come from
// the platform allocator.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_rates.h"
#include "network/http/url/nwUrl.h"

namespace {

std::vector<std::string> MakeLinks(size_t count) {
  std::mt19937 rng(1212);
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  auto run = [&](const std::string& alphabet, int min, int max) {
    std::string s;
    int n = min + int(rng() % uint32_t(max - min + 1));
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  const std::string word = "abcdefghijklmnopqrstuvwxyz0123456789-_.";
  std::vector<std::string> links;
  while (links.size() < count) {
    std::string url = pick({"http", "https", "https", "https", "HTTP"}) + "://";
    if (rng() % 20 == 0) url += run(word, 3, 8) + ":" + run(word, 4, 10) + "@";
    url += pick({"www.", "cdn.", "static.", "", "m.", "img1."}) + run("abcdefghijklmnopqrstuvwxyz", 4, 12) +
           pick({".com", ".org", ".net", ".co.uk", ".example"});
    if (rng() % 8 == 0) url += ":" + std::to_string(1024 + rng() % 60000);
    int segments = int(rng() % 5);
    for (int i = 0; i < segments; ++i) url += "/" + run(word, 2, 14);
    if (segments && rng() % 3 == 0) url += pick({".html", ".php", ".png", ".js", ".css", "/"});
    if (rng() % 3 == 0) url += "?" + run(word, 1, 6) + "=" + run(word, 1, 10) + "&" + run(word, 1, 6) + "=" + run(word, 0, 8);
    if (rng() % 6 == 0) url += "#" + run(word, 1, 10);
    links.push_back(url);
  }
  return links;
}

std::vector<std::string> MakeRelativeLinks(size_t count) {
  std::mt19937 rng(2121);
  const std::vector<std::string> shapes = {"img/logo.png", "../css/site.css", "./js/app.js?v=3", "/static/a/b/c.js",
                                           "page2.html",   "../../up/two.html", "?page=2",      "#comments",
                                           "sub/dir/index.php?id=17&lang=en"};
  std::vector<std::string> links;
  for (size_t i = 0; i < count; ++i) links.push_back(shapes[rng() % shapes.size()]);
  return links;
}

const std::vector<std::string>& Links() {
  static const std::vector<std::string> links = MakeLinks(2000);
  return links;
}
const std::vector<std::string>& RelativeLinks() {
  static const std::vector<std::string> links = MakeRelativeLinks(2000);
  return links;
}
constexpr const char* kBase = "https://www.example.com/news/2026/12/article.html?ref=home";

void BM_UrlParseCompose(benchmark::State& state) {
  const auto& links = Links();
  nwUrl url;
  size_t bytes = 0, failures = 0;
  for (auto _ : state) {
    for (const std::string& link : links) {
      if (url.Parse(link.c_str()) != NW_OK) ++failures;
      const char* text = url.GetText();
      benchmark::DoNotOptimize(text);
      bytes += text ? 1 : 0;
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(links.size()));
  state.counters["failed"] = double(failures);
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_UrlParseCompose);

void BM_CurlUrlParseCompose(benchmark::State& state) {
  const auto& links = Links();
  CURLU* handle = curl_url();
  size_t failures = 0;
  for (auto _ : state) {
    for (const std::string& link : links) {
      if (curl_url_set(handle, CURLUPART_URL, link.c_str(), 0) != CURLUE_OK) ++failures;
      char* text = nullptr;
      if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        benchmark::DoNotOptimize(text);
        curl_free(text);
      }
    }
  }
  curl_url_cleanup(handle);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(links.size()));
  state.counters["failed"] = double(failures);
}
BENCHMARK(BM_CurlUrlParseCompose);

void BM_UrlResolve(benchmark::State& state) {
  const auto& links = RelativeLinks();
  nwUrl base, ref;
  base.Parse(kBase);
  size_t failures = 0;
  for (auto _ : state) {
    for (const std::string& link : links) {
      ref.Parse(link.c_str());
      if (base.Resolve(&ref) != NW_OK) ++failures;
      const char* text = ref.GetText();
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(links.size()));
  state.counters["failed"] = double(failures);
}
BENCHMARK(BM_UrlResolve);

void BM_CurlUrlResolve(benchmark::State& state) {
  const auto& links = RelativeLinks();
  CURLU* base = curl_url();
  curl_url_set(base, CURLUPART_URL, kBase, 0);
  size_t failures = 0;
  for (auto _ : state) {
    for (const std::string& link : links) {
      CURLU* handle = curl_url_dup(base);
      if (curl_url_set(handle, CURLUPART_URL, link.c_str(), 0) != CURLUE_OK) ++failures;
      char* text = nullptr;
      if (curl_url_get(handle, CURLUPART_URL, &text, 0) == CURLUE_OK) {
        benchmark::DoNotOptimize(text);
        curl_free(text);
      }
      curl_url_cleanup(handle);
    }
  }
  curl_url_cleanup(base);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(links.size()));
  state.counters["failed"] = double(failures);
}
BENCHMARK(BM_CurlUrlResolve);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::pair<const char*, const char*> pairs[] = {{"BM_UrlParseCompose", "BM_CurlUrlParseCompose"},
                                                       {"BM_UrlResolve", "BM_CurlUrlResolve"}};
  for (const auto& [ours, curl] : pairs) {
    double a = 0, b = 0;
    if (!reporter.Rates(ours, curl, &a, &b)) continue;
    std::printf("%s: %.2f M/s, curl_url: %.2f M/s, ours/curl = %.2fx (goal: at least 0.5x)\n", ours,
                a / 1e6, b / 1e6, a / b);
  }
  benchmark::Shutdown();
  return 0;
}
