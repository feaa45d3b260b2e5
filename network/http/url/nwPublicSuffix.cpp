// Public suffixes through libpsl (see nwPublicSuffix.h).
#include "network/http/url/nwPublicSuffix.h"

#include <libpsl.h>

#include <cstring>

namespace {

// The list, read once; freed when the process ends unless it is libpsl's
// own built-in one.
class nwSuffixList {
 public:
  nwSuffixList() : m_list(psl_latest(nullptr)) {
    if (!m_list) m_list = psl_builtin();
  }
  ~nwSuffixList() {
    if (m_list && m_list != psl_builtin()) psl_free(const_cast<psl_ctx_t*>(m_list));
  }
  nwSuffixList(const nwSuffixList&) = delete;
  nwSuffixList& operator=(const nwSuffixList&) = delete;
  const psl_ctx_t* Get() const { return m_list; }

 private:
  const psl_ctx_t* m_list;
};

}  // namespace

bool nw_IsPublicSuffix(const char* domain) {
  if (!domain || !*domain) return false;
  static const nwSuffixList list;
  if (!list.Get()) return false;
  // libpsl compares lower-case names; a name longer than any host is none.
  char lower[256];
  const size_t n = std::strlen(domain);
  if (n >= sizeof lower) return false;
  for (size_t i = 0; i <= n; ++i) {
    const char c = domain[i];
    lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  return psl_is_public_suffix(list.Get(), lower) != 0;
}
