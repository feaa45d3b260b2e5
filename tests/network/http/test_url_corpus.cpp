// URL reading against Python's urllib.parse.urlsplit on a generated corpus of
// page links, where the two sets of rules agree, and the listed cases where
// they differ on purpose, each checked on both sides.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "network/http/url/nwUrl.h"

namespace {

constexpr char kSep = '\x1f';

// Runs urlsplit over each line of the input and answers, per line: scheme,
// hostname as written (netloc without user information and port), port (0
// for none), path, query, fragment, username, password, and the URL put
// together again without user information and fragment ("/" for an empty
// path), separated by 0x1f. The path of a URL with a host loses its dot
// segments (RFC 3986 5.2.4), which urlsplit leaves in.
std::vector<std::vector<std::string>> PythonSplit(const std::vector<std::string>& urls) {
  char dir[] = "/tmp/nwurlXXXXXX";
  if (!mkdtemp(dir)) return {};
  const std::string in = std::string(dir) + "/in.txt";
  const std::string script = std::string(dir) + "/split.py";
  {
    std::ofstream f(in, std::ios::binary);
    for (const auto& u : urls) f << u << "\n";
  }
  {
    std::ofstream f(script);
    f << "import sys\n"
         "from urllib.parse import urlsplit, urlunsplit\n"
         "def without_dots(p):\n"
         "    if not p.startswith('/'): return p\n"
         "    out = []\n"
         "    while p:\n"
         "        if p.startswith('/./'): p = p[2:]\n"
         "        elif p == '/.': p = '/'\n"
         "        elif p.startswith('/../'): p = p[3:]; out = out[:-1]\n"
         "        elif p == '/..': p = '/'; out = out[:-1]\n"
         "        else:\n"
         "            j = p.find('/', 1)\n"
         "            out.append(p if j < 0 else p[:j]); p = '' if j < 0 else p[j:]\n"
         "    return ''.join(out)\n"
         "out = []\n"
         "for line in open(sys.argv[1], encoding='latin-1').read().split('\\n')[:-1]:\n"
         "    s = urlsplit(line)\n"
         "    if s.netloc: s = s._replace(path=without_dots(s.path))\n"
         "    host = s.netloc.rpartition('@')[2]\n"
         "    if ':' in host and not host.endswith(']'): host = host.rpartition(':')[0]\n"
         "    hostport = s.netloc.rpartition('@')[2]\n"
         "    joined = urlunsplit((s.scheme, hostport, s.path or '/', s.query, ''))\n"
         "    fields = [s.scheme, host, str(s.port or 0), s.path, s.query, s.fragment,\n"
         "              s.username or '', s.password or '', joined]\n"
         "    out.append('\\x1f'.join(fields))\n"
         "sys.stdout.write('\\n'.join(out) + '\\n')\n";
  }
  const std::string command = "timeout 60 /usr/bin/python3 " + script + " " + in;
  std::vector<std::vector<std::string>> rows;
  if (FILE* p = popen(command.c_str(), "r")) {
    std::string all;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) all.append(buffer, n);
    pclose(p);
    std::istringstream lines(all);
    std::string line;
    while (std::getline(lines, line)) {
      std::vector<std::string> fields;
      std::string field;
      for (char c : line) {
        if (c == kSep) {
          fields.push_back(field);
          field.clear();
        } else {
          field += c;
        }
      }
      fields.push_back(field);
      rows.push_back(fields);
    }
  }
  std::remove(in.c_str());
  std::remove(script.c_str());
  rmdir(dir);
  return rows;
}

std::string Text(const char* s) { return s ? s : ""; }

// A page link of the shape both rule sets read alike: a known scheme in
// any case, optional user information without "@" or ":" inside its parts,
// a host name, an optional port, path segments, an optional query and an
// optional fragment, all without the characters that the cleaning escapes.
std::string MakeLink(std::mt19937& rng) {
  auto pick = [&](const std::vector<std::string>& v) { return v[rng() % v.size()]; };
  static const std::string kSegment = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~!$'()*+,=:@%";
  static const std::string kQuery = kSegment + "/?&;";
  auto run = [&](const std::string& alphabet, int min, int max) {
    std::string s;
    int n = min + int(rng() % uint32_t(max - min + 1));
    for (int i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  std::string url = pick({"http", "https", "HTTP", "Https", "ftp"}) + "://";
  static const std::string kUser = "abcdefghijklmnopqrstuvwxyz0123456789._-";
  switch (rng() % 8) {
    case 0: url += run(kUser, 1, 8) + ":" + run(kUser, 1, 8) + "@"; break;
    case 1: url += run(kUser, 1, 8) + "@"; break;  // a user without a password
    case 2: url += run(kUser, 1, 8) + ":" + run(kUser, 1, 4) + ":" + run(kUser, 1, 4) + "@"; break;
    default: break;
  }
  url += pick({"example.com", "www.Example.org", "127.0.0.1", "a-b.c.d.net", "xn--bcher-kva.example", "localhost",
               "cdn1.static.example.co.uk", "[::1]", "[2001:db8::7]"});
  if (rng() % 4 == 0) url += ":" + std::to_string(1 + rng() % 65535);
  int segments = int(rng() % 5);
  for (int i = 0; i < segments; ++i) url += "/" + (rng() % 6 == 0 ? pick({".", ".."}) : run(kSegment, 1, 12));
  if (segments && rng() % 3 == 0) url += "/";
  if (rng() % 3 == 0) url += "?" + run(kQuery, 0, 20);
  if (rng() % 4 == 0) url += "#" + run(kQuery + "#", 0, 10);
  // "&amp;" is an entity the cleaning turns into "&".
  if (url.find("&amp;") != std::string::npos) return MakeLink(rng);
  return url;
}

TEST(nwUrlCorpus, AgreesWithUrlsplitOnPageLinks) {
  std::mt19937 rng(20261212);
  std::vector<std::string> urls;
  for (int i = 0; i < 3000; ++i) urls.push_back(MakeLink(rng));
  auto rows = PythonSplit(urls);
  ASSERT_EQ(rows.size(), urls.size()) << "python3 did not answer for every URL";
  for (size_t i = 0; i < urls.size(); ++i) {
    const auto& py = rows[i];
    ASSERT_EQ(py.size(), 9u);
    SCOPED_TRACE(urls[i]);
    nwUrl u;
    ASSERT_EQ(u.Parse(urls[i].c_str()), NW_OK);
    nwUrlData* r = u.Record();
    const std::string scheme = py[0];
    const int expectedScheme = scheme == "http" ? NW_SCHEME_HTTP : scheme == "https" ? NW_SCHEME_HTTPS : NW_SCHEME_FTP;
    EXPECT_EQ(r->scheme, expectedScheme);
    EXPECT_EQ(r->relative, 0);
    EXPECT_EQ(Text(u.Component(NW_URL_HOST)), py[1]);
    EXPECT_EQ(std::to_string(r->port), py[2]);
    // An empty path reads as "/"; query and fragment keep their marks.
    EXPECT_EQ(Text(r->path), py[3].empty() ? "/" : py[3]);
    const bool hasQuery = urls[i].find('?') != std::string::npos &&
                          (urls[i].find('#') == std::string::npos || urls[i].find('?') < urls[i].find('#'));
    EXPECT_EQ(Text(r->query), hasQuery ? "?" + py[4] : "");
    const bool hasFragment = urls[i].find('#') != std::string::npos;
    EXPECT_EQ(Text(r->fragment), hasFragment ? "#" + py[5] : "");
    EXPECT_EQ(Text(r->user), py[6]);
    EXPECT_EQ(Text(r->password), py[7]);
    // The composition is the link without user information and fragment,
    // with the scheme in lower case; an empty query mark stays.
    std::string joined = py[8];
    if (hasQuery && py[4].empty()) joined += "?";
    EXPECT_EQ(Text(u.GetText()), joined);
  }
}

// Where the reading differs from urlsplit, by design. Each row gives what
// this reader sees and what urlsplit sees for the same text.
struct Difference {
  const char* url;
  const char* why;
  const char* host;  // ours, then urlsplit's (hostname as written)
  const char* pyHost;
  const char* path;
  const char* pyPath;
};

const Difference kDifferences[] = {
    {"http://example.com", "an empty path reads as \"/\"", "example.com", "example.com", "/", ""},
    {"http://h/a b", "blanks are escaped before reading", "h", "h", "/a%20b", "/a b"},
    {"http:\\\\h\\x", "backslashes are slashes", "h", "", "/x", "\\\\h\\x"},
    {"//cdn.example/x", "a reference that starts with \"//\" is an http URL", "cdn.example", "cdn.example", "/x", "/x"},
    {"x/y", "a relative path gets a leading \"/\"", "", "", "/x/y", "x/y"},
    {"file://server/share", "file: keeps the server in the path", "", "server", "/server/share", "/share"},
};

TEST(nwUrlCorpus, ListedDifferencesFromUrlsplit) {
  std::vector<std::string> urls;
  for (const Difference& d : kDifferences) urls.push_back(d.url);
  auto rows = PythonSplit(urls);
  ASSERT_EQ(rows.size(), urls.size());
  for (size_t i = 0; i < urls.size(); ++i) {
    const Difference& d = kDifferences[i];
    SCOPED_TRACE(std::string(d.url) + ": " + d.why);
    nwUrl u;
    ASSERT_EQ(u.Parse(d.url), NW_OK);
    EXPECT_EQ(Text(u.Component(NW_URL_HOST)), d.host);
    EXPECT_EQ(Text(u.Record()->path), d.path);
    EXPECT_EQ(rows[i][1], d.pyHost);
    EXPECT_EQ(rows[i][3], d.pyPath);
    EXPECT_TRUE(std::string(d.host) != d.pyHost || std::string(d.path) != d.pyPath ||
                std::string(d.url).rfind("//", 0) == 0)
        << "not a difference";
  }
}

// A session takes the record of the URL its transaction composed instead
// of reading the composed text again: the copy must be what the reading
// makes, field by field, for every link of the corpus and the edge cases.
TEST(nwUrlCorpus, ACopyOfTheComposedRecordIsWhatReadingTheTextMakes) {
  std::mt19937 rng(20261216);
  std::vector<std::string> urls = {
      "http://h:80/", "https://h:443/x", "http://H.Example.ORG/A?", "http://u:p@h/a#f", "http://h/a b?c d#e f",
      "http://h/a/./b/../c", "http://[::1]:8080/x?y", "HTTP://h", "http://h/%41%zz", "https://u@h:1/",
  };
  for (int i = 0; i < 2000; ++i) urls.push_back(MakeLink(rng));
  size_t copied = 0;
  for (const std::string& link : urls) {
    SCOPED_TRACE(link);
    nwUrl given;
    ASSERT_EQ(given.Parse(link.c_str()), NW_OK);
    nwUrl copy;
    if (!copy.CopyComposed(&given)) {
      EXPECT_FALSE(given.Record()->IsHttpLike());
      EXPECT_EQ(copy.Record(), nullptr);
      continue;
    }
    ++copied;
    nwUrl read;
    ASSERT_EQ(read.Parse(given.GetText()), NW_OK);
    const nwUrlData* a = read.Record();
    const nwUrlData* b = copy.Record();
    ASSERT_NE(b, given.Record());
    EXPECT_EQ(a->relative, b->relative);
    EXPECT_EQ(a->scheme, b->scheme);
    EXPECT_EQ(a->pathForm, b->pathForm);
    EXPECT_EQ(a->hostIndex, b->hostIndex);
    EXPECT_EQ(a->port, b->port);
    EXPECT_EQ(a->invalid, b->invalid);
    for (const int c : {NW_URL_PATH, NW_URL_FRAGMENT, NW_URL_USER, NW_URL_PASSWORD, NW_URL_QUERY, NW_URL_HOST,
                        NW_URL_SCHEME_TEXT})
      EXPECT_EQ(Text(read.Component(c)), Text(copy.Component(c))) << "component " << c;
    EXPECT_EQ(Text(read.GetText()), Text(copy.GetText()));
  }
  EXPECT_GT(copied, urls.size() / 2);
}

}  // namespace
