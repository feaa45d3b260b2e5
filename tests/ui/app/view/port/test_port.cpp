// The application port in a started engine: request-header defaults and
// hooks, the debug, trace and timing lines, the content tables, the text
// helpers, the mailto: parser beside Python's urllib, the widget runner with a
// real window and a real child process, and the font extraction from a real
// TrueType collection.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/ids/fwResultCodes.h"
#include "framework/port/fwFile.h"
#include "platform/win32/win32.h"
#include "tests/common/net/engine.h"
#include "tests/common/support/debug_lines.h"
#include "ui/app/base/uiPort.h"

namespace {

namespace fs = std::filesystem;

// All tests here share one engine, built before the first and deleted after the last, and with it
// the folder under CORVANE_ROOT. What a test leaves in either one is still there for the next, so
// tests clear counters, remove old output or pick fresh file names before they check a result.
class PortTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { engine_ = new engine::Engine(); }
  static void TearDownTestSuite() {
    delete engine_;
    engine_ = nullptr;
  }
  // A fatal failure in SetUp keeps the test body from running, so a body can rely on a started
  // engine.
  void SetUp() override { ASSERT_TRUE(engine_->started()); }

  // The variable must be set by the time this runs, because a std::string cannot be built from the
  // null that getenv gives for a missing one.
  static std::string Root() { return getenv("CORVANE_ROOT"); }
  static engine::Engine* engine_;
};
engine::Engine* PortTest::engine_ = nullptr;

// Runs a helper script that lies beside this test and returns what it prints. The script name is
// quoted here but `args` goes to the shell as it stands, so callers put their own quotes around
// paths. `input` reaches the script through a temporary file, because popen in "r" mode opens the
// pipe in one direction only; an empty `input` adds no redirection.
std::string RunPython(const std::string& script, const std::string& args, const std::string& input = "") {
  std::string inputFile;
  std::string command = "/usr/bin/python3 '" + std::string(CORVANE_SOURCE_DIR "/tests/ui/app/view/port/") + script + "' " + args;
  if (!input.empty()) {
    // The process id in the name keeps two test processes running at once from sharing one input
    // file.
    inputFile = (fs::temp_directory_path() / ("port-input-" + std::to_string(getpid()))).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script reads it.
    std::ofstream(inputFile) << input;
    command += " < '" + inputFile + "'";
  }
  std::string out;
  // `timeout` ends a script that hangs after 60 seconds and then exits with a nonzero status, so a
  // hang shows up below like any other script failure.
  if (FILE* p = popen(("timeout 60 " + command).c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) out.append(buffer, n);
    // pclose waits for the script and gives its exit status. The "FAILED: " mark goes in front of
    // what was printed, so callers search for it at position 0 and can still show the output.
    if (pclose(p) != 0) out = "FAILED: " + out;
  }
  if (!inputFile.empty()) fs::remove(inputFile);
  return out;
}

TEST_F(PortTest, RequestHeaderDefaults) {
  struct Case {
    uint32_t item;
    const char* text;
  } cases[] = {
      {0, "image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
          "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, multipart/mixed, "
          "multipart/related, */*"},
      {1, "utf-8,utf-16,us-ascii,iso8859-1,euc-kr"},
      {2, "en; q=1.0, en, *; q=0.5, en"},
      {3, "gzip, deflate"},
      {4, ""},
      {5, "clientid"},
      {6, ""},
  };
  // Checks the test's own literal, which is joined from three pieces: a character lost in an edit
  // here would otherwise look like a fault of the port.
  EXPECT_EQ(strlen(cases[0].text), 200u);
  for (const Case& c : cases) {
    char buffer[1024];
    // With the buffer full of 'x', the comparison passes only if the call writes the ending null
    // itself. For items 4 and 6, whose text is empty, that null is the whole result.
    memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(ui_PortGetRequestHeaderDefault(c.item, buffer, sizeof(buffer)), FW_PORT_OK) << c.item;
    EXPECT_STREQ(buffer, c.text) << c.item;
  }
  // Item 7, no buffer, or a buffer too small: failure, nothing written.
  char buffer[16];
  // Item 1's text has 38 characters and needs 39 bytes with its null, so 16 bytes are too few. The
  // fill shows afterwards whether a refused call wrote even part of the text.
  memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(ui_PortGetRequestHeaderDefault(7, buffer, sizeof(buffer)), FW_PORT_FAIL);
  EXPECT_EQ(ui_PortGetRequestHeaderDefault(0, nullptr, 1024), FW_PORT_FAIL);
  EXPECT_EQ(ui_PortGetRequestHeaderDefault(1, buffer, sizeof(buffer)), FW_PORT_FAIL);
  // Both strings are built with an explicit length, because a buffer left untouched has no null to
  // stop at.
  EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(sizeof(buffer), 'x'));
  // The view's alias asks the same table.
  char alias[64] = {};
  EXPECT_EQ(ui_PortGetHeaderItem(3, alias, sizeof(alias)), FW_PORT_OK);
  EXPECT_STREQ(alias, "gzip, deflate");
}

TEST_F(PortTest, PlatformValuesAndHooks) {
  EXPECT_EQ(ui_GetLanguage(), UI_LANGUAGE_ENGLISH);

  // Free memory as the platform reports it, never a 64-bit count cut short.
  MEMORYSTATUS status = {};
  GlobalMemoryStatus(&status);
  uint32_t memory = ui_PortGetAvailableMemory();
  EXPECT_GT(memory, 0u);
  EXPECT_LE(memory, 0x7FFFFFFFu);
  // The port caps the count at 0x7FFFFFFF, so it stays positive when read as a signed 32-bit
  // number: 0xC0000000 free bytes would be reported as 0x7FFFFFFF, while 0x10000000 passes
  // unchanged.
  EXPECT_EQ(memory, status.dwAvailPhys > 0x7FFFFFFFu ? 0x7FFFFFFFu : status.dwAvailPhys);

  char host[64] = {};
  uint32_t port = 0;
  EXPECT_EQ(ui_PortGetProxyServer(host, &port), FW_PORT_FAIL);
  char user[64] = {}, password[64] = {};
  EXPECT_EQ(ui_PortGetProxyCredentials(user, password), FW_PORT_FAIL);
  EXPECT_STREQ(user, "");
  EXPECT_EQ(ui_PortQueueCall(nullptr, nullptr, nullptr), FW_OK);
  EXPECT_EQ(ui_PortOnScrollReset(nullptr), FW_OK);
  EXPECT_FALSE(ui_PortToggleFullScreen(1));
  EXPECT_EQ(ui_PortGetScreenViewState(), 0u);
  EXPECT_FALSE(ui_PortSendTones("123"));
  EXPECT_FALSE(ui_PortAddContact("name", "0123"));
  EXPECT_EQ(ui_PortIsBookmarkSyncEnabled(), 0u);
  EXPECT_FALSE(ui_PortIsBookmarkLinked(5, 0, 0));
  EXPECT_EQ(ui_PortNewBookmarkKey(), 0u);
  EXPECT_FALSE(ui_PortOmaQueryFinish());
  EXPECT_FALSE(ui_PortConfirmDownload());
  uint32_t room = 0;
  // A fatal check, since after a failed query `room` might still be the initial 0 and the
  // comparison below would mean nothing.
  ASSERT_TRUE(fw_Succeeded(fw_GetFreeSpace(&room)));
  EXPECT_EQ(ui_PortGetFreeDownloadSpace(), room) << "the file system's own room";
  EXPECT_FALSE(ui_PortOnOmaContent(3, 0));
  char small[64] = {}, large[256] = {};
  EXPECT_FALSE(ui_PortFillMimeBuffers(small, large));
  EXPECT_STREQ(small, "");
  EXPECT_STREQ(large, "");
}

// The device questions with fixed answers: the texts, the numbers and the
// result codes, the argument checks and a real stream's end-of-file state.
TEST_F(PortTest, FixedDeviceAnswers) {
  EXPECT_STREQ(ui_PortGetNetworkType(), "cdma");
  EXPECT_STREQ(ui_PortGetTempFilePath(), "tmp/a.tmp");
  struct Number {
    const char* what;
    // 64 bits hold signed and unsigned answers alike without changing them. The signal row depends
    // on that: -1 returned through an unsigned 32-bit type would arrive as 4294967295 and fail.
    int64_t got, want;
  };
  const Number numbers[] = {
      {"connect timeout", ui_PortGetConnectTimeout(), 120},
      {"download size", ui_PortGetMaxDownloadSize(), 204800},
      {"upload size", ui_PortGetMaxUploadSize(), 204800},
      {"page size", ui_PortGetMaxPageSize(), 1000000},
      {"signal", ui_PortGetSignalStrength(), -1},
      {"call state", ui_PortGetCallState(), 0},
      {"roaming", ui_PortIsRoaming(), 0},
      {"network", ui_PortIsNetworkAvailable(), 1},
  };
  for (const Number& n : numbers) EXPECT_EQ(n.got, n.want) << n.what;

  uint32_t reserve = 0;
  EXPECT_EQ(ui_PortGetMemoryReserve(&reserve), FW_PORT_FAIL);
  // The reserve is filled in although the call reports failure, so a caller cannot take
  // FW_PORT_FAIL to mean that the output was left alone.
  EXPECT_EQ(reserve, 0x200000u);
  EXPECT_EQ(ui_PortGetMemoryReserve(nullptr), FW_PORT_FAIL);
  EXPECT_EQ(ui_PortOnNetworkIdle(), FW_PORT_OK);
  int window = 0;
  EXPECT_EQ(ui_PortOnWindowShown(&window), FW_PORT_OK);
  // Null gets a code of its own in each hook, 0x80320100 for the window and 0x80320101 for the
  // status text, not the general FW_PORT_FAIL.
  EXPECT_EQ(ui_PortOnWindowShown(nullptr), 0x80320100u);
  EXPECT_EQ(ui_PortOnStatusText("ready"), FW_PORT_OK);
  EXPECT_EQ(ui_PortOnStatusText(nullptr), 0x80320101u);
  struct Status {
    int32_t status;
    fwResult want;
  };
  // The sign alone decides: zero and the largest positive value map to 0x40000000, -1 and the
  // smallest value to 0x80000000. The rows sit at both ends of each half, where a wrong comparison
  // would show.
  const Status statuses[] = {{0, 0x40000000u}, {7, 0x40000000u}, {0x7FFFFFFF, 0x40000000u}, {-1, 0x80000000u},
                             {INT32_MIN, 0x80000000u}};
  for (const Status& s : statuses) EXPECT_EQ(ui_PortResultOfStatus(s.status), s.want) << s.status;

  FILE* stream = tmpfile();
  ASSERT_NE(stream, nullptr);
  fputs("ab", stream);
  // C requires a reposition between writing to a stream and reading from it, and rewind does that
  // as well as returning to the first byte.
  rewind(stream);
  EXPECT_FALSE(ui_PortIsEndOfStream(stream));
  char bytes[8];
  // Asking for 8 bytes when there are 2 is what sets the end-of-file state. A read of exactly 2
  // would stop at the end without setting it.
  EXPECT_EQ(fread(bytes, 1, sizeof bytes, stream), 2u);
  EXPECT_TRUE(ui_PortIsEndOfStream(stream));
  // rewind clears the end-of-file state, so the answer has to follow the stream's present state
  // and not an earlier one.
  rewind(stream);
  EXPECT_FALSE(ui_PortIsEndOfStream(stream));
  fclose(stream);
  EXPECT_FALSE(ui_PortIsEndOfStream(nullptr));
}

// A format that is not a literal, through the va_list entry.
void PrintV(const char* format, ...) {
  // ui_PortDebugPrintfV receives a list that is already started. The function that called va_start
  // must also call va_end, once the print has returned.
  va_list args;
  va_start(args, format);
  ui_PortDebugPrintfV(format, args);
  va_end(args);
}

TEST_F(PortTest, DebugTraceAndTimingLines) {
  // Has to exist before the first print, since the lines are checked by index below and one missed
  // at the start would shift all the others.
  testdebug::DebugLines caught;
  ui_PortDebugPrintf("lookup %s: %d", "host", 7);
  // A long argument is cut at 2999 characters, never written past the line.
  std::string url(5000, 'u');
  ui_PortDebugPrintf("URL %s", url.c_str());
  // A format of 3000 characters or more gives no line at all.
  std::string longFormat(3000, 'f');
  ui_PortDebugPrintf("%s", "x");
  // This call sits between two that do print. "x" at index 2 followed directly by the
  // uiBrowser.cpp line at index 3 shows that the long format added nothing.
  PrintV(longFormat.c_str());
  // The folders before the last backslash are dropped and the file name is kept. A name without a
  // folder, as in the next call, goes through whole.
  ui_PortLogWithLocation("C:\\src\\view\\uiBrowser.cpp", 42, "state %d", 3);
  ui_PortLogWithLocation("plain.cpp", 7, "%s", "t");
  ui_PortResetNavigationTimes();
  // Two calls with 0 as the first argument add up, 120 + 5 = 125, and each returns the sum so far.
  // The call with 5 returns 0 and adds nothing, as the printed total of 125 shows.
  EXPECT_EQ(ui_PortAddNavigationTime(0, 120), 120u);
  EXPECT_EQ(ui_PortAddNavigationTime(0, 5), 125u);
  EXPECT_EQ(ui_PortAddNavigationTime(5, 5), 0u);
  ui_PortPrintNavigationTimes("http://a/");
  // A null address prints as empty text. Printing does not reset the sum either: this second block
  // shows 125 again.
  ui_PortPrintNavigationTimes(nullptr);
  const std::vector<std::string> lines = caught.Lines();
  // Fatal, because the checks below index into the list without a test of their own.
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "lookup host: 7");
  // The port cuts at 2999 characters (the trace file below shows it); the
  // platform's debug output holds 2047 of them.
  EXPECT_EQ(lines[1].size(), 2047u);
  EXPECT_EQ(lines[1].substr(0, 8), "URL uuuu");
  EXPECT_EQ(lines[2], "x");
  char expected[128];
  // The name is right-aligned in 30 columns, so the 13 characters of "uiBrowser.cpp" get 17 spaces
  // in front and the line numbers of different files stay in one column.
  snprintf(expected, sizeof(expected), "%30s  %6d  %s", "uiBrowser.cpp", 42, "state 3");
  EXPECT_EQ(lines[3], expected);
  snprintf(expected, sizeof(expected), "%30s  %6d  %s", "plain.cpp", 7, "t");
  EXPECT_EQ(lines[4], expected);
  EXPECT_EQ(lines[5],
            "*********************\nURL : http://a/\nNavigationTime Total : 125\n*********************\n");
  EXPECT_EQ(lines[6], "*********************\nURL : \nNavigationTime Total : 125\n*********************\n");

  ui_PortTracePrintf("trace %d", 1);
  ui_PortTracePrintf("%s", url.c_str());
  std::ifstream trace(Root() + "/trace.txt", std::ios::binary);
  std::stringstream content;
  content << trace.rdbuf();
  // Each trace call ends in "\r\n", which is why the file is read in binary mode. The whole
  // content is compared, 7 + 2 + 2999 + 2 = 3010 bytes, so the file must hold nothing from an
  // earlier run or test.
  EXPECT_EQ(content.str(), "trace 1\r\n" + std::string("") + url.substr(0, 2999) + "\r\n");
}

TEST_F(PortTest, ContentKinds) {
  // Every row of both tables, in order; the first contained fragment wins.
  struct Case {
    const char* text;
    uint32_t kind;
  } byType[] = {
      {"image/png", 1},        {"x-picture", 1},        {"phone:wallpaper", 1}, {"phone:video", 1},
      {"phone:screensaver", 1}, {"phone:game", 1},      {"animation", 1},       {"phone:audio", 3},
      {"phone:ringtone", 3},   {"audio/mpeg", 3},       {"melody", 3},          {"voice", 3},
      {"ringtone", 3},         {"text/address card", 4}, {"application/vnd.oma.drm", 7},
      {"x-streaming", 9},      {"audio/drm", 3},        {"drm image", 1},       {"text/html", 0},
      {"IMAGE/PNG", 0},        {"", 0},
  };
  // Row order decides, not the position in the text: "audio/drm" gives 3 and "drm image" gives 1,
  // because the audio and image rows both come before the drm row with its 7. The match respects
  // case, so "IMAGE/PNG" finds no row and gives 0.
  for (const Case& c : byType) EXPECT_EQ(ui_GetContentKindByMime(c.text), c.kind) << c.text;
  EXPECT_EQ(ui_GetContentKindByMime(nullptr), 0u);

  Case byExtension[] = {
      {"gif", 1}, {"jpeg", 1}, {"jpg", 1}, {"png", 1}, {"bmp", 1}, {"wbmp", 1}, {"nbmp", 1},
      {"thx", 1}, {"k3g", 1},  {"pmd", 3}, {"mid", 3}, {"x-midi", 3}, {"qcp", 3}, {"mmf", 3},
      {"cmx", 3}, {"mp3", 8},  {"sis", 2}, {"vcf", 4}, {"dm", 7},  {"drm", 7},
      {"JPG", 0}, {"jp", 0},   {"jpgx", 0}, {"", 0},  {"exe", 0},
  };
  // Unlike the type table, an extension has to match as a whole: "jpg" gives 1, but "jp" and
  // "jpgx" give 0, as does "JPG" in capitals.
  for (const Case& c : byExtension) EXPECT_EQ(ui_GetContentKindByExtension(c.text), c.kind) << c.text;
}

TEST_F(PortTest, MediaTypes) {
  const char* accepted[] = {
      "audio/3gpp",      "audio/3gpp2",     "audio/aac",       "audio/mpeg",      "audio/x-aac",
      "audio/x-m4a",     "audio/amr",       "audio/evrc",      "audio/x-midi",    "audio/mid",
      "audio/midi",      "audio/mp3",       "audio/x-mpeg",    "audio/x-mpg",     "audio/mp4",
      "audio/mp4a-latm", "audio/qcelp",     "audio/vnd.qcelp", "audio/wav",       "audio/x-wav",
      "audio/x-ms-wma",  "video/3gpp",      "video/3gpp2",     "video/h263-2000", "video/h264",
      "video/mpeg",      "video/mpg",       "video/x-mpeg",    "video/mp4",       "video/mp4v-es",
      "video/x-ms-asf",  "video/x-ms-wm",   "video/x-ms-wmv",  "application/x-midi", "midi/mid",
  };
  EXPECT_EQ(sizeof(accepted) / sizeof(accepted[0]), 35u);
  for (const char* type : accepted) EXPECT_TRUE(ui_PortIsMediaType(type)) << type;
  // The refusals are asked through ui_PortIsDownloadable. A parameter after the type, one capital
  // letter or one missing character is enough to be refused, so a caller has to strip the
  // parameters first.
  for (const char* type : {"audio/mpeg; charset=x", "Audio/mpeg", "audio/mpe", "text/html", ""})
    EXPECT_FALSE(ui_PortIsDownloadable(type)) << type;
  EXPECT_FALSE(ui_PortIsMediaType(nullptr));
}

TEST_F(PortTest, SaveTables) {
  char buffer[64];
  struct Folder {
    uint32_t code;
    const char* folder;
  } folders[] = {{516, "SaveItem/MP3/"},    {521, "SaveItem/Sound/"},   {523, "SaveItem/Sound/"},
                 {522, "SaveItem/Unknown/"}, {2049, "SaveItem/Image/"}, {2050, "SaveItem/Image/"},
                 {2052, "SaveItem/Image/"},  {2053, "SaveItem/Unknown/"}, {2056, "SaveItem/Image/"},
                 {2058, "SaveItem/Image/"},  {2062, "SaveItem/Image/"}, {0, "SaveItem/Unknown/"}};
  // The codes are single values and not ranges: 522 lies between 521 and 523, which both give the
  // Sound folder, and still falls to Unknown, as 2053 does between two Image codes.
  for (const Folder& f : folders) {
    EXPECT_EQ(ui_PortGetSaveFolderByCode(f.code, 0, buffer, sizeof(buffer)), FW_PORT_OK);
    EXPECT_STREQ(buffer, f.folder) << f.code;
  }
  // The text contains both "image" and "audio", and the image folder wins.
  EXPECT_EQ(ui_PortGetSaveFolderByMime(0, "image/audio", 0, buffer, sizeof(buffer)), 1u);
  EXPECT_STREQ(buffer, "SaveItem/Image/");
  ui_PortGetSaveFolderByMime(0, "audio/x", 0, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "SaveItem/Audio/");
  ui_PortGetSaveFolderByMime(0, "text/plain", 0, buffer, sizeof(buffer));
  EXPECT_STREQ(buffer, "SaveItem/Unknown/");
  EXPECT_EQ(ui_PortGetDownloadPath("a b.mp3", 0, buffer, sizeof(buffer)), 1u);
  EXPECT_STREQ(buffer, "Download/a b.mp3");
  // "Download/" and 100 characters make 109, too many for the 64-byte buffer: the call answers 0
  // instead of 1.
  EXPECT_EQ(ui_PortGetDownloadPath(std::string(100, 'n').c_str(), 0, buffer, sizeof(buffer)), 0u);

  EXPECT_EQ(ui_PortIsSavableType("application/widget"), 1u);
  EXPECT_EQ(ui_PortIsSavableType("audio/AMR"), 1u);
  EXPECT_EQ(ui_PortIsSavableType("text/html"), 0u);
  EXPECT_EQ(ui_PortIsSavableType(nullptr), 0u);
  EXPECT_EQ(ui_PortIsJavaArchiveType("x application/java-archive"), 1u);
  EXPECT_EQ(ui_PortIsJavaArchiveType(nullptr), 0u);
  EXPECT_EQ(ui_PortIsInlineType("text/x-vcard"), 0u);
  EXPECT_EQ(ui_PortIsInlineType("text/html"), 1u);
  EXPECT_EQ(ui_PortIsInlineType(nullptr), 0u);

  // Type to extension: first contained row, in table order.
  struct Ext {
    const char* type;
    const char* extension;
  } extensions[] = {{"audio/midi", "mid"},  // "audio/mid" comes first and is contained
                    {"audio/3gpp2", "3gp"},
                    {"image/vnd.wap.wbmp", "wbmp"},
                    {"application/java-archive", "jar"},
                    {"audio/x-ms-wma", "wma"},
                    {"text/x-vcard", "vcf"},
                    {"application/vnd.oma.dd+xml", "dd"}};
  for (const Ext& e : extensions) EXPECT_STREQ(ui_PortGetExtensionForType(e.type), e.extension) << e.type;
  // A type without a row gives null and not an empty text, so a caller must test the pointer
  // before using it.
  EXPECT_EQ(ui_PortGetExtensionForType("text/html"), nullptr);

  // The call rewrites the text in place: a known type found anywhere inside replaces the whole of
  // it, here dropping both "x; " and "; q". A text with no known type keeps its content and gives
  // 0.
  char type[64] = "x; image/jpeg; q";
  EXPECT_EQ(ui_PortNormalizeType(type, sizeof(type)), 1u);
  EXPECT_STREQ(type, "image/jpeg");
  char unknown[64] = "text/html";
  EXPECT_EQ(ui_PortNormalizeType(unknown, sizeof(unknown)), 0u);
  EXPECT_STREQ(unknown, "text/html");
  char doc[64] = "application/vnd.ms-powerpoint";
  EXPECT_EQ(ui_PortNormalizeDocumentType(doc, sizeof(doc)), 1u);
  EXPECT_STREQ(doc, "vnd.ms-powerpoint");
  // The entry must fit the caller's buffer; otherwise nothing changes.
  char tight[] = "xpdf";
  // The array holds 4 bytes but the call below is told 3. "pdf" needs 4 with its null, so it is
  // refused, while the 5 bytes of `tight` are enough.
  char tiny[4] = {'p', 'd', 'f', 0};
  EXPECT_EQ(ui_PortNormalizeDocumentType(tight, sizeof(tight)), 1u);
  EXPECT_STREQ(tight, "pdf");
  EXPECT_EQ(ui_PortNormalizeDocumentType(tiny, 3), 0u);
}

TEST_F(PortTest, TextHelpers) {
  char out[16];
  // Cleared before each conversion so that nothing of the previous text can follow the new one in
  // the comparison.
  memset(out, 0, sizeof(out));
  // Mode 0 lowers and mode 1 raises ASCII letters only; the byte 0xC4 passes through unchanged.
  // Mode 2 is refused below, and the 'q' still in place shows that nothing was written.
  EXPECT_EQ(ui_PortConvertCase(0, "AbC-Z\xC4", out, sizeof(out)), 1u);
  EXPECT_STREQ(out, "abc-z\xC4");
  memset(out, 0, sizeof(out));
  ui_PortConvertCase(1, "abc-z", out, sizeof(out));
  EXPECT_STREQ(out, "ABC-Z");
  memset(out, 'q', sizeof(out));
  EXPECT_EQ(ui_PortConvertCase(2, "abc", out, sizeof(out)), 0u);
  EXPECT_EQ(out[0], 'q');
  memset(out, 0, sizeof(out));
  ui_PortConvertCase(0, "0123456789ABCDEFGHIJ", out, 8);  // at most 7 bytes into 8
  EXPECT_STREQ(out, "0123456");

  char16_t wide[4] = {};
  ui_PortWidenText("a\xE9z", 3, wide);
  // The byte has to widen as unsigned: 0xE9 becomes 0x00E9, where a signed char would be extended
  // to 0xFFE9. Three characters are converted into four zeroed places, so the last one ends the
  // text.
  EXPECT_EQ(wide[1], 0xE9);
  char narrow[4] = {};
  ui_PortNarrowText(wide, 3, narrow);
  EXPECT_STREQ(narrow, "a\xE9z");

  struct Query {
    const char* text;
    const char* key;
    uint32_t result;
    const char* value;
  } queries[] = {{"a=1&b=2&c=3", "b=", 1, "2"},
                 {"a=1&b=2", "c=", 0, ""},
                 {"x?object=audio/mp3", "object=", 1, "audio/mp3"},
                 {"k=", "k=", 1, ""},
                 {"k=0123456789abcdefXYZ", "k=", 1, "0123456789abcde"}};  // cut to the buffer
  // The key is passed with its "=" and the value runs to the next "&" or the end. The result tells
  // a missing key from an empty value, as both leave "": "c=" gives 0, "k=" gives 1. The last row
  // keeps 15 characters, leaving the 16th byte for the null.
  for (const Query& q : queries) {
    char value[16] = {};
    EXPECT_EQ(ui_PortGetQueryValue(q.text, q.key, value, sizeof(value)), q.result) << q.text;
    EXPECT_STREQ(value, q.value) << q.text;
  }
  EXPECT_EQ(ui_PortGetQueryValue(nullptr, "a", out, sizeof(out)), 0u);

  struct Decode {
    const char* text;
    const char* decoded;
  } decodes[] = {{"a%20b", "a b"}, {"%41%6a", "Aj"}, {"%4", "%4"}, {"%zz1", "%zz1"}, {"100%", "100%"}, {"", ""}};
  // An escape needs "%" and two hex digits; "%41%6a" becomes "Aj". An incomplete or non-hex one is
  // copied as it stands, and the call still returns 1, so the result does not tell whether
  // anything was decoded.
  for (const Decode& d : decodes) {
    char value[16];
    EXPECT_EQ(ui_PortPercentDecode(d.text, value, sizeof(value)), 1u);
    EXPECT_STREQ(value, d.decoded) << d.text;
  }
}

TEST_F(PortTest, DeviceSchemes) {
  struct Case {
    const char* link;
    uint32_t code;
  } cases[] = {{"device:gpsone", 2}, {"rtsp://a/b", 4}, {"tel:123", 5},     {"vtel:1", 5},  // "tel:" comes first
               {"cti:1", 0},         {"sms:1", 8},      {"smsto:1", 9},     {"mms:1", 10},  {"mmsto:1", 11},
               {"mailto:a@b", 12},   {"cmshop:1", 13},  {"wtai://wp/mc;1", 3}, {"device://x", 14},
               {"MAILTO:A@B", 12},   {"Mailto:a", 0},   {"http://a/", 0}};
  // The scheme is searched for inside the link, which is why "vtel:1" is caught by the "tel:" row.
  // Case is not folded in general: "MAILTO:" is known beside "mailto:", but the mixed "Mailto:"
  // gives 0.
  for (const Case& c : cases) EXPECT_EQ(ui_PortGetDeviceSchemeCode(c.link), c.code) << c.link;
  EXPECT_EQ(ui_PortGetDeviceSchemeCode(nullptr), 0u);
  // Dispatching gives 0 for the known codes 12 and 4 just as for the unknown 99, so the result
  // does not tell them apart.
  EXPECT_EQ(ui_PortDispatchDeviceScheme(12, "mailto:a@b?subject=x"), 0u);
  EXPECT_EQ(ui_PortDispatchDeviceScheme(4, "rtsp://a"), 0u);
  EXPECT_EQ(ui_PortDispatchDeviceScheme(99, "x"), 0u);
}

// A copy of the parser's record in strings that own their text, so a test can go on reading it
// after the record has been freed.
struct Mailto {
  uint32_t result;
  std::string to, cc, bcc, subject, body, other;
};

Mailto Parse(const char* link) {
  uiMailtoRecord record;
  Mailto m;
  m.result = ui_PortParseMailto(link, &record);
  // `to` stands for the whole record: when it is set, the other five texts are read without a
  // check, so the parser has to fill all six together.
  if (record.to) {
    m.to = record.to;
    m.cc = record.cc;
    m.bcc = record.bcc;
    m.subject = record.subject;
    m.body = record.body;
    m.other = record.other;
  }
  // Runs whatever the result was, since a failed parse also leaves texts in the record, and only
  // after the copies above, which read from it.
  ui_PortFreeMailto(&record);
  return m;
}

TEST_F(PortTest, Mailto) {
  Mailto m = Parse("mailto:a@x.org?cc=c1@x&subject=first&cc=c2@x&x-y=1&subject=second&bcc=b@x&body=hi%20there&z");
  EXPECT_EQ(m.result, 1u);
  EXPECT_EQ(m.to, "a@x.org");
  EXPECT_EQ(m.cc, "c2@x,c1@x");  // the later value first
  EXPECT_EQ(m.bcc, "b@x");
  EXPECT_EQ(m.subject, "first");  // the first subject wins
  EXPECT_EQ(m.body, "hi there");
  // Parts without a field of their own are collected here, joined by "&" with the later one first,
  // as for cc. A bare name such as "z" counts as a part too.
  EXPECT_EQ(m.other, "z&x-y=1");

  m = Parse("see mailto:someone@x.org");
  EXPECT_EQ(m.result, 1u);
  EXPECT_EQ(m.to, "someone@x.org");
  EXPECT_EQ(m.subject, "");
  // Decoding comes before splitting: an encoded "&" splits a value.
  m = Parse("mailto:a@x?subject=A%26B");
  EXPECT_EQ(m.subject, "A");
  EXPECT_EQ(m.other, "B");
  // No "mailto:" or no link: 0, the record holds empty texts.
  m = Parse("http://a/");
  EXPECT_EQ(m.result, 0u);
  EXPECT_EQ(m.to, "");
  m = Parse(nullptr);
  EXPECT_EQ(m.result, 0u);
  EXPECT_EQ(ui_PortParseMailto("mailto:a", nullptr), 0u);
  // A link ending in "%" and one of many percent escapes stay inside the buffer.
  EXPECT_EQ(Parse("mailto:%").to, "%");
  EXPECT_EQ(Parse("mailto:%41%42%43").to, "ABC");

  // Plain links (no encoded separators, each name once) agree with urllib.
  const char* links[] = {"mailto:joe@example.com",
                         "mailto:joe@example.com?subject=Hello%20World",
                         "mailto:a@b.c?cc=d@e.f&bcc=g@h.i&subject=s&body=line%0Aline",
                         "mailto:x@y.z?body=caf%C3%A9&subject=%E2%82%AC5"};
  // One link per line; the script's answers are read back in the same order, one line for each
  // link.
  std::string input;
  for (const char* link : links) input += std::string(link) + "\n";
  std::string python = RunPython("mailto.py", "", input);
  ASSERT_EQ(python.rfind("FAILED", 0), std::string::npos) << python;
  std::istringstream lines(python);
  for (const char* link : links) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    Mailto mine = Parse(link);
    // The script writes a line break inside a value as "\n".
    std::string body = mine.body;
    // The third link's "%0A" decodes to a real line break, which would spread one answer over two
    // lines. The replacement is a backslash and an "n", so the loop finds each break once and
    // comes to an end.
    for (size_t at; (at = body.find('\n')) != std::string::npos;) body.replace(at, 1, "\\n");
    EXPECT_EQ(mine.to + "|" + mine.cc + "|" + mine.bcc + "|" + mine.subject + "|" + body, line) << link;
  }
}

// The widget runner's window: a real top-level window titled "CorvaneWidget"
// that records the WM_COPYDATA it receives.
std::string g_copied;
// Starts at 99 so that the 0 expected later can only have come from a received message.
ULONG_PTR g_copiedWord = 99;
LRESULT CALLBACK RunnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COPYDATA) {
    auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
    // The sender's data is valid only while the message is handled, so it is copied here. Taking
    // cbData bytes instead of reading up to a null makes the length part of the test: a null
    // counted by the sender would make the comparison fail.
    g_copied.assign(static_cast<const char*>(data->lpData), data->cbData);
    g_copiedWord = data->dwData;
    return TRUE;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(PortTest, WidgetRunnerWindowGetsThePath) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = RunnerProc;
  wc.lpszClassName = u"PortWidgetRunner";
  RegisterClassW(&wc);
  // Has to be open before the port is called: with no such window the port starts the runner
  // program instead, as the next test shows.
  HWND runner = CreateWindowExW(0, u"PortWidgetRunner", u"CorvaneWidget", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(runner, nullptr);
  EXPECT_EQ(ui_PortRunWidget("/NANDFlash/w/a b.wgt", "application/widget"), 1u);
  EXPECT_EQ(g_copied, "/NANDFlash/w/a b.wgt");
  EXPECT_EQ(g_copiedWord, 0u);
  g_copied.clear();
  // The result is 1 here as well, so it does not tell whether a path was sent. Only the text
  // cleared just before, still empty afterwards, shows that nothing arrived.
  EXPECT_EQ(ui_PortRunWidget("/x.wgt", "text/html"), 1u);  // not a widget type: nothing sent
  EXPECT_EQ(g_copied, "");
  EXPECT_FALSE(ui_PortSendToWidgetRunner(nullptr));
  // The next test counts on there being no "CorvaneWidget" window, so this one must not outlive
  // the test.
  DestroyWindow(runner);
}

TEST_F(PortTest, WidgetRunnerIsStartedWithThePathAsOneArgument) {
  // Without the runner program: the platform's "file not found".
  SetLastError(0);
  EXPECT_EQ(ui_PortStartWidgetRunner("/x.wgt"), static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));

  // A runner that writes each argument it receives on a line of its own.
  std::string folder = Root() + "/Program Files/Corvane Widget 1.0";
  fs::create_directories(folder);
  std::string out = Root() + "/runner-args.txt";
  std::string program = folder + "/CorvaneWidget.exe";
  // The script writes to a ".tmp" file and renames it when done, so the wait below never sees half
  // of the output. With one line per argument, a path split at its spaces would show as several
  // lines.
  std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out << ".tmp'\nmv '"
                         << out << ".tmp' '" << out << "'\n";
  // A file made by ofstream has no execute permission, and the runner could not be started without
  // it.
  chmod(program.c_str(), 0755);
  // Spaces, quotes, "$(...)", backslashes and ";" all mean something to a shell or a command line.
  // The runner has to receive them unchanged, as one argument.
  const char* path = "/NANDFlash/My Widgets/a \"quoted\" $(touch pwned) \\dir\\ ; x.wgt";
  SetLastError(0);
  EXPECT_TRUE(ui_PortSendToWidgetRunner(path));  // no "CorvaneWidget" window: the program is started
  // The runner is a separate process and finishes in its own time. The loop looks every 50 ms, 100
  // times at most, so it gives up after about 5 seconds and the comparison then fails on an empty
  // text.
  for (int i = 0; i < 100 && !fs::exists(out); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(out);
  std::stringstream args;
  args << in.rdbuf();
  EXPECT_EQ(args.str(), std::string(path) + "\n");
  EXPECT_FALSE(fs::exists(Root() + "/pwned"));
  // With the program in place the same call that gave ERROR_FILE_NOT_FOUND gives 0: the result is
  // an error code, not a yes or no.
  EXPECT_EQ(ui_PortStartWidgetRunner(path), 0u);
}

// Reads a big-endian number, the byte order of TrueType files: 00 01 00 00 gives 65536. The casts
// come before the shifts so that a high first byte does not shift into the sign of an int. The
// caller makes sure that four bytes are there.
uint32_t Be32(const std::vector<uint8_t>& d, size_t at) {
  return uint32_t(d[at]) << 24 | uint32_t(d[at + 1]) << 16 | uint32_t(d[at + 2]) << 8 | d[at + 3];
}

// A file that cannot be opened gives an empty vector, so callers check the file or the size before
// indexing.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Where the port's file layer puts a path, below the device root.
std::string MappedPath(const char* path) {
  char16_t mapped[260];
  fw_MapPath(mapped, path);
  std::string device;
  for (char16_t* p = mapped; *p; ++p) device += static_cast<char>(*p);
  // An empty mapping is passed on as an empty path and not as the bare root, so that a caller can
  // tell it from a usable place.
  if (device.empty()) return {};
  std::replace(device.begin(), device.end(), '\\', '/');
  return std::string(getenv("CORVANE_ROOT")) + "/" + device;
}

constexpr const char* kCollection = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

TEST_F(PortTest, FontExtractionFromARealCollection) {
  if (!fs::exists(kCollection)) GTEST_SKIP() << "fonts-wqy-zenhei is not installed";
  fs::create_directories(Root() + "/Windows");
  fs::copy_file(kCollection, Root() + "/Windows/gulim.ttc", fs::copy_options::overwrite_existing);
  std::string output = MappedPath("fontresource\\gulim.ttf");
  ASSERT_FALSE(output.empty());
  // Two levels up from the file: the font folder itself is not created here, only the one that
  // holds it.
  fs::create_directories(fs::path(output).parent_path().parent_path());  // the program folder
  // An output that is already there makes the call return 1 without any work, as the end of this
  // test shows. A font left by an earlier run would let the test pass with nothing extracted.
  fs::remove(output);

  ASSERT_EQ(ui_PortExtractFontFromCollection("gulim.ttf"), 1u);
  ASSERT_TRUE(fs::exists(output));

  // FreeType loads the result with the glyphs of the collection's first face.
  FT_Library library;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  FT_Face extracted, original;
  ASSERT_EQ(FT_New_Face(library, output.c_str(), 0, &extracted), 0);
  ASSERT_EQ(FT_New_Face(library, kCollection, 0, &original), 0);
  EXPECT_EQ(extracted->num_glyphs, original->num_glyphs);
  EXPECT_EQ(extracted->num_faces, 1);
  EXPECT_STREQ(extracted->family_name, original->family_name);
  // The faces go before the library: FT_Done_FreeType also destroys the faces still open, so
  // releasing them afterwards would free them twice.
  FT_Done_Face(extracted);
  FT_Done_Face(original);
  FT_Done_FreeType(library);

  // fontTools recomputes every table checksum equal to its record.
  std::string glyphs = RunPython("font_check.py", "'" + output + "'");
  EXPECT_EQ(glyphs.rfind("FAILED", 0), std::string::npos) << glyphs;

  // Every table sits at a multiple of 4 and the tables follow the records.
  std::vector<uint8_t> data = ReadFile(output);
  // The table count is the 16-bit number at byte 4. The header takes 12 bytes and each record 16,
  // with the table's offset 8 bytes into the record. With 10 tables the records end at 12 + 160 =
  // 172, where the first record's table has to start.
  uint32_t tables = uint32_t(data[4]) << 8 | data[5];
  for (uint32_t t = 0; t < tables; ++t) EXPECT_EQ(Be32(data, 12 + 16 * t + 8) % 4, 0u);
  EXPECT_EQ(Be32(data, 12 + 8), 12 + 16 * tables);

  // A second call does no work: the collection is not even read.
  fs::remove(Root() + "/Windows/gulim.ttc");
  auto stamp = fs::last_write_time(output);
  EXPECT_EQ(ui_PortExtractFontFromCollection("gulim.ttf"), 1u);
  EXPECT_EQ(fs::last_write_time(output), stamp);
  // Without the collection, a new name cannot be extracted.
  EXPECT_EQ(ui_PortExtractFontFromCollection("other.ttf"), 0u);
}

TEST_F(PortTest, TableChecksumMatchesFontTools) {
  std::string dir = Root() + "/checksums";
  fs::create_directories(dir);
  // The sum adds big-endian 32-bit words, with zeros filling up the last one: {1} counts as
  // 0x01000000. The lengths 1, 3, 5 and 1001 all leave a part word, and the five 0xff bytes pass
  // 32 bits: 0xFFFFFFFF + 0xFF000000 wraps to 0xFEFFFFFF.
  std::vector<std::vector<uint8_t>> tables = {{}, {1}, {1, 2, 3}, {0xff, 0xff, 0xff, 0xff, 0xff}, {}};
  tables.back().resize(1001);
  // Gives neighbouring bytes different values, 11, 48, 85 and so on, so a swapped or skipped byte
  // changes the sum.
  for (size_t i = 0; i < tables.back().size(); ++i) tables.back()[i] = static_cast<uint8_t>(i * 37 + 11);
  std::string args;
  for (size_t i = 0; i < tables.size(); ++i) {
    std::string path = dir + "/t" + std::to_string(i);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(tables[i].data()), tables[i].size());
    args += " '" + path + "'";
  }
  std::istringstream sums(RunPython("checksum.py", args));
  for (const auto& table : tables) {
    uint64_t expected = 0;
    // A script that failed returns text beginning with "FAILED", which does not read as a number,
    // so the test stops here.
    ASSERT_TRUE(sums >> expected);
    EXPECT_EQ(ui_PortTableChecksum(table.data(), static_cast<uint32_t>(table.size())), expected);
  }
}

TEST_F(PortTest, DamagedCollectionsAreRefused) {
  if (!fs::exists(kCollection)) GTEST_SKIP() << "fonts-wqy-zenhei is not installed";
  std::vector<uint8_t> good = ReadFile(kCollection);
  ASSERT_GT(good.size(), 64u);
  // Bytes 12 to 15 of a collection hold the offset of its first font. The cases below reach that
  // font's table count at +4 and its first record at +12.
  uint32_t first = Be32(good, 12);
  // The reverse of Be32: each assignment keeps only the low 8 bits of the shifted value.
  auto put32 = [](std::vector<uint8_t>& d, size_t at, uint32_t v) {
    d[at] = v >> 24, d[at + 1] = v >> 16, d[at + 2] = v >> 8, d[at + 3] = v;
  };
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  // Without its first four bytes the file no longer begins with the tag that marks a collection.
  cases.push_back({"not a collection", std::vector<uint8_t>(good.begin() + 4, good.end())});
  // 14 bytes end in the middle of the first font's offset, which takes up bytes 12 to 15.
  cases.push_back({"truncated header", std::vector<uint8_t>(good.begin(), good.begin() + 14)});
  auto offset = good;
  // The offset itself still lies inside the file, but only 4 bytes follow it where the font's
  // header needs 12.
  put32(offset, 12, static_cast<uint32_t>(good.size()) - 4);
  cases.push_back({"offset table past the end", offset});
  auto count = good;
  count[first + 4] = 0xff, count[first + 5] = 0xff;
  cases.push_back({"numTables beyond the file", count});
  auto table = good;
  // So close to the top of 32 bits that offset plus length can wrap: 0xfffffff0 + 0x20 is 0x10 in
  // 32 bits, which a plain comparison of the sum with the file size would accept.
  put32(table, first + 12 + 8, 0xfffffff0u);
  cases.push_back({"table outside the file", table});
  auto length = good;
  // A length equal to the whole file passes a check of the length alone; it runs past the end only
  // once the table's offset is added.
  put32(length, first + 12 + 12, static_cast<uint32_t>(good.size()));
  cases.push_back({"table longer than the file", length});
  // Keeps the font's header and three records, 12 + 48 = 60 bytes, and nothing after them.
  auto small = std::vector<uint8_t>(good.begin(), good.begin() + first + 12 + 16 * 3);
  cases.push_back({"tables cut off", small});

  fs::create_directories(Root() + "/Windows");
  fs::create_directories(fs::path(MappedPath("fontresource")).parent_path());
  int n = 0;
  for (auto& [name, bytes] : cases) {
    // Opening the stream empties the file, so each case replaces the one before, and the stream is
    // closed at the end of the statement, before the port reads it.
    std::ofstream(Root() + "/Windows/gulim.ttc", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Each case needs a name not used before: a font that already exists would be answered with 1
    // without a look at the collection.
    std::string fontName = "damaged" + std::to_string(n++) + ".ttf";
    EXPECT_EQ(ui_PortExtractFontFromCollection(fontName.c_str()), 0u) << name;
    EXPECT_FALSE(fs::exists(MappedPath(("fontresource\\" + fontName).c_str()))) << name;
  }
  // Removes the last damaged collection, so that a later test under the same root does not read
  // it.
  fs::remove(Root() + "/Windows/gulim.ttc");
}

}  // namespace
