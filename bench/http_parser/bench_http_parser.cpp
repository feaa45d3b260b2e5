// Response heads per second: our response header parser beside http_parser
// on the same recorded 406-byte nginx head (tests/data/http/, how it was
// made is written there).
//
// What to read from it: BM_ResponseParserHead takes the status line through
// nw_ParseStatusCode and the header lines through a fresh parser's
// ProcessHeaders into a request description - every value interpreted
// (dates to seconds, media type and charset to codes, expiry, ETag, the
// Set-Cookie record with its path); BM_HttpParserHead runs http_parser over
// the same bytes with header callbacks that only look at each field and
// value. At the end the program prints both rates, ours over http_parser's,
// and the goals (within 10x of http_parser, at least 50,000 heads/s).
//
// It needs no environment: no engine is started, so the blocks come from
// the platform allocator and settings read as their defaults.
#include <benchmark/benchmark.h>
#include <http_parser.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "bench/bench_rates.h"
#include "network/http/text/nwLexer.h"
#include "network/http/wire/nwRequestInfo.h"
#include "network/http/wire/nwResponseParser.h"
#include "network/http/url/nwUrl.h"
#include "network/http/nwNetworkContext.h"
#include "network/http/nwSessionHeads.h"

namespace {

const std::string& Head() {
  static const std::string head = [] {
    std::ifstream in(CORVANE_NGINX_HEAD, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }();
  return head;
}

void BM_ResponseParserHead(benchmark::State& state) {
  const std::string& head = Head();
  if (head.empty()) {
    state.SkipWithError("no recorded head");
    return;
  }
  nwUrl url;
  url.Parse("http://127.0.0.1:18431/index.html");
  nwRequestInfo info;
  std::string buffer;
  int64_t bad = 0;
  for (auto _ : state) {
    buffer = head;  // the status line is cut in place
    char* text = buffer.data();
    char* eol = std::strstr(text, "\r\n");
    *eol = 0;
    uint8_t version = 0;
    info.statusCode = uint16_t(nw_ParseStatusCode(text, &version));
    info.httpVersion = version;
    nwResponseParser parser(nw_Context().CookieStore(), nw_Context().SessionHeads());
    parser.ProcessHeaders(&url, eol + 2, &info);
    if (info.contentLength != 2026 || info.mediaCode == 0 || info.expiry == 0) ++bad;
    benchmark::DoNotOptimize(info.date);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(head.size()));
  state.counters["wrong"] = double(bad);
}
BENCHMARK(BM_ResponseParserHead);

struct Seen {
  size_t fields = 0;
  size_t valueBytes = 0;
};

int OnField(http_parser* p, const char*, size_t) {
  ++static_cast<Seen*>(p->data)->fields;
  return 0;
}
int OnValue(http_parser* p, const char*, size_t length) {
  static_cast<Seen*>(p->data)->valueBytes += length;
  return 0;
}
int OnHeadersComplete(http_parser*) { return 1; }  // no body follows here

void BM_HttpParserHead(benchmark::State& state) {
  const std::string& head = Head();
  if (head.empty()) {
    state.SkipWithError("no recorded head");
    return;
  }
  http_parser_settings settings;
  http_parser_settings_init(&settings);
  settings.on_header_field = OnField;
  settings.on_header_value = OnValue;
  settings.on_headers_complete = OnHeadersComplete;
  Seen seen;
  int64_t bad = 0;
  for (auto _ : state) {
    http_parser parser;
    http_parser_init(&parser, HTTP_RESPONSE);
    parser.data = &seen;
    size_t n = http_parser_execute(&parser, &settings, head.data(), head.size());
    if (n != head.size() || parser.status_code != 200 || parser.content_length != 2026) ++bad;
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t(head.size()));
  state.counters["wrong"] = double(bad);
  benchmark::DoNotOptimize(seen.fields);
}
BENCHMARK(BM_HttpParserHead);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  nw_BuildLexerRules();
  nw_BuildGrammar();
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  double a = 0, b = 0;
  if (reporter.Rates("BM_ResponseParserHead", "BM_HttpParserHead", &a, &b)) {
    std::printf("ProcessHeaders: %.0f heads/s, http_parser: %.0f heads/s, http_parser/ours = %.2fx "
                "(goals: at most 10x, ours at least 50000 heads/s)\n",
                a, b, b / a);
  }
  benchmark::Shutdown();
  nw_FreeGrammar();
  nw_FreeLexerRules();
  return 0;
}
