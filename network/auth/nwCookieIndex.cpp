// The cookie jar's index in memory (see nwCookieIndex.h).
#include "network/auth/nwCookieIndex.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

size_t HashText(std::string_view text) { return std::hash<std::string_view>()(text); }

// The host of a match key: the text before its first "/".
std::string_view KeyHost(const char* key) {
  const char* slash = std::strchr(key, '/');
  return slash ? std::string_view(key, size_t(slash - key)) : std::string_view(key);
}

size_t KeyNameHash(const char* key, const char* name) {
  const size_t k = HashText(key);
  return k ^ (HashText(name) + 0x9e3779b97f4a7c15ull + (k << 6) + (k >> 2));
}

}  // namespace

void nwCookieIndex::Clear() {
  m_entries.clear();
  m_hosts.clear();
  m_names.clear();
  m_nextAge = 1;
}

void nwCookieIndex::Drop(Buckets* buckets, size_t hash, int32_t offset) {
  auto bucket = buckets->find(hash);
  if (bucket == buckets->end()) return;
  std::vector<int32_t>& offsets = bucket->second;
  auto at = std::find(offsets.begin(), offsets.end(), offset);
  if (at != offsets.end()) {
    // The order within a bucket does not matter: answers go by age.
    *at = offsets.back();
    offsets.pop_back();
  }
  if (offsets.empty()) buckets->erase(bucket);
}

void nwCookieIndex::Add(int32_t offset, const char* key, const char* name) {
  if (!key) key = "";
  if (!name) name = "";
  Remove(offset);
  Entry e;
  e.host = HashText(KeyHost(key));
  e.keyName = KeyNameHash(key, name);
  e.age = m_nextAge++;
  m_entries.emplace(offset, e);
  m_hosts[e.host].push_back(offset);
  m_names[e.keyName].push_back(offset);
}

void nwCookieIndex::Remove(int32_t offset) {
  auto at = m_entries.find(offset);
  if (at == m_entries.end()) return;
  Drop(&m_hosts, at->second.host, offset);
  Drop(&m_names, at->second.keyName, offset);
  m_entries.erase(at);
}

void nwCookieIndex::Append(const Buckets& buckets, size_t hash, std::vector<int32_t>* out) {
  auto bucket = buckets.find(hash);
  if (bucket != buckets.end()) out->insert(out->end(), bucket->second.begin(), bucket->second.end());
}

void nwCookieIndex::NewestFirst(std::vector<int32_t>* out) const {
  std::sort(out->begin(), out->end(),
            [this](int32_t a, int32_t b) { return m_entries.at(a).age > m_entries.at(b).age; });
  // Ages are unique, so an offset listed twice (two parts of a host with one
  // hash) ends beside itself, and is answered once.
  out->erase(std::unique(out->begin(), out->end()), out->end());
}

void nwCookieIndex::ForHost(const char* host, std::vector<int32_t>* out) const {
  out->clear();
  if (!host || !*host) return;
  for (const char* part = host; part;) {
    Append(m_hosts, HashText(part), out);
    part = std::strchr(part, '.');
    if (part) ++part;
  }
  NewestFirst(out);
}

void nwCookieIndex::ForKeyAndName(const char* key, const char* name, std::vector<int32_t>* out) const {
  out->clear();
  Append(m_names, KeyNameHash(key ? key : "", name ? name : ""), out);
  NewestFirst(out);
}
