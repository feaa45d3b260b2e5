// The cookie jar's index in memory: the file offset of every record of the
// jar's list, by the host of its key and by its key and name, with its age
// (its place in the list: a higher age is newer). A request then reads only
// the records of its host and of the domains above it, and a stored cookie
// finds the namesake it replaces, without a walk of the whole file. It holds
// hashes, not texts: what it answers are candidates, which the jar checks
// against the records it reads. Owned by the jar (nwCookieJar); UI thread,
// no locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class nwCookieIndex {
 public:
  void Clear();
  // A record linked at the head of the list (it is the newest), under its
  // match key "host/path" and its name. An offset already held is moved.
  void Add(int32_t offset, const char* key, const char* name);
  // The record at offset left the list (nothing when it is not held).
  void Remove(int32_t offset);
  bool Has(int32_t offset) const { return m_entries.count(offset) != 0; }
  size_t Size() const { return m_entries.size(); }

  // Into *out (replacing what it held), newest first: the records whose key
  // host is `host` or one of the domains above it (each part of the host
  // after one of its dots).
  void ForHost(const char* host, std::vector<int32_t>* out) const;
  // Into *out, newest first: the records that may have this key and name.
  void ForKeyAndName(const char* key, const char* name, std::vector<int32_t>* out) const;

 private:
  struct Entry {
    size_t host = 0;     // hash of the key's host
    size_t keyName = 0;  // hash of the key and the name
    uint32_t age = 0;
  };
  typedef std::unordered_map<size_t, std::vector<int32_t>> Buckets;
  static void Drop(Buckets* buckets, size_t hash, int32_t offset);
  static void Append(const Buckets& buckets, size_t hash, std::vector<int32_t>* out);
  void NewestFirst(std::vector<int32_t>* out) const;

  std::unordered_map<int32_t, Entry> m_entries;  // by offset
  Buckets m_hosts;
  Buckets m_names;
  uint32_t m_nextAge = 1;
};
