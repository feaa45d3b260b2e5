// The URL reader over any text: it ends, composes what it read into a text
// the getters agree with, reads the host of an http, https or ftp URL
// without a colon outside brackets or a leading slash, resolves against a page's URL or refuses to, copies
// a record into an equal one, and gives back every host-table reference it
// took once its URL objects are gone.
#include <string>

#include "network/http/url/nwUrl.h"
#include "network/http/url/nwUrlHostTable.h"
#include "tests/fuzz/fuzz_check.h"

namespace {
bool Same(const char* a, const char* b) { return (!a || !b) ? a == b : std::strcmp(a, b) == 0; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Parse reads a zero-ended text: the input up to its first zero byte.
  std::string text(reinterpret_cast<const char*>(data), size);
  text.resize(std::strlen(text.c_str()));
  nwUrlHostTable* table = nwUrlHostTable::Get();
  if (!table) return 0;
  const uint32_t references = table->TotalCount();
  {
    nwUrl url;
    fwResult r = url.Parse(text.c_str());
    if (text.empty()) {
      if (r != NW_FAIL || url.Record()) fuzz::Fail();
      return 0;
    }
    nwUrlData* record = url.Record();
    if (!record || (r == NW_OK) != (record->invalid == 0)) fuzz::Fail();
    if (r == NW_OK && (record->scheme == NW_SCHEME_HTTP || record->scheme == NW_SCHEME_HTTPS ||
                       record->scheme == NW_SCHEME_FTP)) {
      const char* host = url.Component(NW_URL_HOST);
      if (host && *host != '[' && (std::strchr(host, ':') || *host == '/')) fuzz::Fail();
    }
    const char* composed = url.GetText();
    if (composed) {
      const std::string copy = composed;
      int32_t n = 0;
      if (url.GetText(nullptr, &n) != NW_OK || n != int32_t(copy.size())) fuzz::Fail();
      std::string buffer(copy.size() + 1, '\0');
      n = int32_t(buffer.size());
      if (url.GetText(buffer.data(), &n) != NW_OK || copy != buffer.c_str()) fuzz::Fail();
      // The composed text reads again.
      nwUrl again;
      again.Parse(copy.c_str());
    }
    // A private copy of the record equals it.
    nwUrl shared(&url);
    if (nwUrlData* own = nwUrlData::Create()) {
      if (nwUrlData::CopyInto(record, own)) {
        if (own->relative != record->relative || own->scheme != record->scheme ||
            own->pathForm != record->pathForm || own->hostIndex != record->hostIndex || own->port != record->port ||
            !Same(own->path, record->path) || !Same(own->query, record->query) ||
            !Same(own->fragment, record->fragment) || !Same(own->user, record->user) ||
            !Same(own->password, record->password) || !Same(own->schemeText, record->schemeText))
          fuzz::Fail();
      }
      nwUrlData::Release(own);
    }
    // Resolving a relative reading against a page.
    nwUrl base;
    base.Parse("http://www.example.com/a/b/c.html?q#f");
    fwResult resolved = base.Resolve(&url);
    if (resolved == NW_OK && url.Record()->relative) fuzz::Fail();
    url.GetText();
    if (shared.Record() == url.Record() && resolved == NW_OK) fuzz::Fail();  // a shared record is copied first
    uint32_t bits = 0;
    base.Diff(&url, &bits);
    base.Compare(&url);
    nwUrl::IsInScope(&base, &url);
  }
  if (table->TotalCount() != references) fuzz::Fail();
  return 0;
}
