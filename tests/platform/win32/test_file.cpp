/*
 * Runs the layer's file calls against a real temporary folder and compares their results and
 * last-error codes with what plain POSIX and std::filesystem calls find on the host. The fixture
 * points the device root into that folder before a test and lets go of it afterwards; the root is
 * a setting of the whole process, and the paths given to the layer are resolved against it. Files
 * are often planted or inspected behind the layer's back, which shows that its answers come from
 * the disk. Many checks build on files left by earlier ones in the same test, so their order
 * matters.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/win32.h"
#include "platform/win32/win32_file_folders.h"
#include "platform/win32/win32_strings.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh device root inside a temporary folder; a file
// beside the root (outside it) stands for what must stay unreachable.
class Win32File : public ::testing::Test {
 protected:
  void SetUp() override {
    // A writable array, because mkdtemp replaces the X characters in place; afterwards it holds
    // the name of the new folder.
    char pattern[] = "/tmp/corvane-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    root_ = base_ + "/device";
    // Nothing in the fixture makes the root folder itself. Setting the root and asking for it
    // leaves a folder on disk, as RootIsCreatedOnFirstUse checks, and tests that write straight to
    // a Host path rely on that.
    Corvane_SetDeviceRoot(root_.c_str());
    ASSERT_STREQ(Corvane_DeviceRoot(), root_.c_str());
    Write(base_ + "/secret", "outside");
  }
  void TearDown() override {
    // The setting outlives the fixture object, so it is changed before the folder behind it is
    // deleted.
    Corvane_SetDeviceRoot(nullptr);
    std::error_code ignored;
    // Removing entries needs write and search rights on their folder, so the owner's rights are
    // added back first. The error_code overloads report failure without throwing, so a cleanup
    // problem does not fail the test.
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(base_, ignored);
  }

  // Goes round the layer and replaces earlier content. A missing parent folder is not reported:
  // the stream fails to open and no file appears, so folders must be made first.
  static void Write(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
  }
  // A missing file also reads as an empty string, so an empty result alone does not prove that the
  // file exists.
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Joins the text as it stands, without matching case, so callers must give the spelling that is
  // on disk.
  std::string Host(const std::string& relative) const { return root_ + "/" + relative; }

  std::string base_;
  std::string root_;
};

// A failed mapping marks the test as failed but does not stop it; the caller goes on with whatever
// the string holds.
std::string Mapped(const char16_t* path) {
  std::string out;
  EXPECT_TRUE(Corvane_MapDevicePath(path, out));
  return out;
}

// Collects names in the order the layer delivers them, which the tests compare too. The first
// record comes with the opening call, so an empty result means that the opening failed and `error`
// tells why; a listing that opened has at least one name.
std::vector<std::u16string> List(const char16_t* pattern, DWORD* error = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(pattern, &data);
  if (find == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  do {
    names.emplace_back(data.cFileName);
  } while (FindNextFileW(find, &data));
  // Checked before FindClose, as a later call may change the last error. It tells a listing that
  // ran out from one that broke off.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(find));
  if (error) *error = ERROR_SUCCESS;
  return names;
}

}  // namespace

TEST_F(Win32File, DevicePathsFoldUnderTheRoot) {
  struct Case {
    const char16_t* in;
    std::string out;  // relative to the root
  };
  // Both kinds of slash separate parts, and a drive prefix, empty parts and "." drop out, so
  // "a//b/./c\\d" leaves a, b, c, d. In "Temp/../../../etc/passwd" the first ".." cancels Temp and
  // the other two have nothing left to remove, which gives "/etc/passwd" below the root. An empty
  // expectation means the root itself, without a trailing slash.
  const std::vector<Case> cases = {
      {u"\\Windows\\x", "/Windows/x"},
      {u"/NANDFlash/a", "/NANDFlash/a"},
      {u"./Temp/x", "/Temp/x"},
      {u"Temp\\x", "/Temp/x"},
      {u"\\Program Files\\Corvane/data\\a.ini", "/Program Files/Corvane/data/a.ini"},
      {u"C:/foo", "/foo"},
      {u"a//b/./c\\\\d", "/a/b/c/d"},
      {u"", ""},
      {u"\\", ""},
      // ".." resolves, and never climbs above the root.
      {u"a/b/../c", "/a/c"},
      {u"..", ""},
      {u"\\..\\..\\secret", "/secret"},
      {u"Temp/../../../etc/passwd", "/etc/passwd"},
      {u"./../device/../secret", "/secret"},
      {u"C:\\..\\x", "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Mapped(c.in), root_ + c.out) << std::string(c.in, c.in + std::char_traits<char16_t>::length(c.in));
  }
  // Filled beforehand to show that a failed mapping empties the string, so that a caller who
  // ignores the result does not go on with an old path.
  std::string out = "stale";
  // 0xD800 is the first half of a surrogate pair with no second half after it. It has no UTF-8
  // form, so the mapping must fail.
  const char16_t broken[] = {u'a', char16_t(0xD800), u'b', 0};
  EXPECT_FALSE(Corvane_MapDevicePath(broken, out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_NAME));
  EXPECT_FALSE(Corvane_MapDevicePath(static_cast<const char16_t*>(nullptr), out));
  EXPECT_TRUE(Corvane_MapDevicePath("/NANDFlash/QM730/data/QM730.db3", out));
  EXPECT_EQ(out, root_ + "/NANDFlash/QM730/data/QM730.db3");
  // 0xC3 starts a two-byte UTF-8 sequence, but the string ends there.
  EXPECT_FALSE(Corvane_MapDevicePath("bad\xC3", out));
}

TEST_F(Win32File, NothingOutsideTheRootIsReached) {
  // All four paths resolve to "secret" directly under the root, where no such file exists yet, so
  // the calls must fail. This has to come before the write below, which makes that file and would
  // let the same paths open.
  for (const char16_t* path : {u"..\\secret", u"/../secret", u"./../../secret", u"Temp/../../secret"}) {
    FILE* f = _wfopen(path, u"r");
    EXPECT_EQ(f, nullptr);
    if (f) fclose(f);
    EXPECT_EQ(GetFileAttributesW(path), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(DeleteFileW(path));
  }
  // Writing through such a path lands inside the root.
  FILE* f = _wfopen(u"..\\..\\secret", u"w");
  ASSERT_NE(f, nullptr);
  fputs("inside", f);
  fclose(f);
  EXPECT_EQ(Read(base_ + "/secret"), "outside");
  EXPECT_EQ(Read(Host("secret")), "inside");
  // The root itself cannot be removed or renamed.
  EXPECT_FALSE(RemoveDirectoryW(u"\\"));
  // Folds to the root although there is no folder "a", so the refusal has to look at the resolved
  // path and not at the text.
  EXPECT_FALSE(RemoveDirectoryW(u"a\\.."));
  EXPECT_TRUE(fs::is_directory(root_));
}

TEST_F(Win32File, NamesMeetExistingEntriesWithoutRegardToCase) {
  fs::create_directories(Host("Download/Sub"));
  Write(Host("Download/File.TXT"), "content");
  EXPECT_EQ(Mapped(u"\\download\\file.txt"), Host("Download/File.TXT"));
  // The folders take the spelling found on disk, while the last part, which meets no entry, keeps
  // the spelling asked for.
  EXPECT_EQ(Mapped(u"/DOWNLOAD/sub/new.bin"), Host("Download/Sub/new.bin"));
  FILE* f = _wfopen(u"\\DOWNLOAD\\FILE.txt", u"rb");
  ASSERT_NE(f, nullptr);
  char buffer[16] = {};
  // "content" has 7 bytes; the rest of the zero-filled buffer ends the string for the comparison
  // below.
  EXPECT_EQ(fread(buffer, 1, sizeof buffer, f), 7u);
  fclose(f);
  EXPECT_STREQ(buffer, "content");
  // A new file in a folder named in another case goes into that folder.
  f = _wfopen(u"\\download\\Other.txt", u"w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  EXPECT_TRUE(fs::exists(Host("Download/Other.txt")));
  EXPECT_FALSE(fs::exists(Host("download")));
  // An exact spelling wins over a case-folded one.
  fs::create_directories(Host("download"));
  EXPECT_EQ(Mapped(u"\\download\\x"), Host("download/x"));
  // Neither folder is spelled exactly like this, so byte order decides: "D" (0x44) comes before
  // "d" (0x64).
  EXPECT_EQ(Mapped(u"\\DOWNLOAD\\x"), Host("Download/x"));  // first in byte order
}

// Folder listings are kept between calls; whatever changes a folder (plain
// POSIX calls here, another process, the layer itself), the very next
// answer sees it, with no pause between the change and the question.
TEST_F(Win32File, KeptListingsFollowEveryChange) {
  fs::create_directories(Host("outer/box"));
  const std::string box = Host("outer/box/");
  // Runs the command in another process, so the layer cannot learn of the change from any call
  // made in this one.
  auto shell = [](const std::string& command) { return std::system(command.c_str()); };
  struct Step {
    const char* what;
    std::function<void()> change;
    std::string expected;  // name in outer/box that "report.txt" meets
  };
  // The steps form a chain: each starts from the files the one before left, so they cannot be
  // reordered. With "rePort.txt" and "REPORT.TXT" both present, the second wins, as "R" (0x52)
  // sorts before "r" (0x72). Once "report.txt" itself exists, the exact spelling wins, and when it
  // goes the answer falls back to "REPORT.TXT".
  const std::vector<Step> steps = {
      {"nothing yet", [] {}, "report.txt"},
      {"created by open(2)", [&] { Write(box + "REPORT.txt", "a"); }, "REPORT.txt"},
      {"renamed by another process",
       [&] { ASSERT_EQ(shell("mv '" + box + "REPORT.txt' '" + box + "Report.TXT'"), 0); }, "Report.TXT"},
      {"removed by unlink(2)", [&] { ASSERT_EQ(unlink((box + "Report.TXT").c_str()), 0); }, "report.txt"},
      {"two spellings made by another process",
       [&] { ASSERT_EQ(shell("touch '" + box + "rePort.txt' '" + box + "REPORT.TXT'"), 0); }, "REPORT.TXT"},
      {"the exact spelling made beside them", [&] { Write(box + "report.txt", "e"); }, "report.txt"},
      {"the exact spelling removed", [&] { ASSERT_EQ(unlink((box + "report.txt").c_str()), 0); }, "REPORT.TXT"},
      {"the first spelling renamed away",
       [&] { ASSERT_EQ(rename((box + "REPORT.TXT").c_str(), Host("outer/elsewhere").c_str()), 0); }, "rePort.txt"},
      {"another spelling made again", [&] { Write(box + "REPORT.TXT", "f"); }, "REPORT.TXT"},
      {"the older spelling removed", [&] { ASSERT_EQ(unlink((box + "rePort.txt").c_str()), 0); }, "REPORT.TXT"},
      {"the folder replaced",
       [&] {
         // The path stays the same but now names another folder. A listing kept by path alone
         // would go on answering with the names that moved to outer/old.
         fs::rename(Host("outer/box"), Host("outer/old"));
         fs::create_directories(Host("outer/box"));
         Write(box + "RePort.txt", "b");
       },
       "RePort.txt"},
      {"its parent replaced",
       [&] {
         // Here the box folder itself is not renamed, only the one above it, so watching box alone
         // would not show that the path leads elsewhere.
         fs::rename(Host("outer"), Host("outer2"));
         fs::create_directories(Host("outer/box"));
         Write(box + "REPORT.txt", "c");
       },
       "REPORT.txt"},
      {"a subfolder of the name made by mkdir(2)",
       [&] {
         // The file has to go first: "REPORT.txt" sorts before "RepOrt.txt" and would still be the
         // match.
         ASSERT_EQ(unlink((box + "REPORT.txt").c_str()), 0);
         ASSERT_EQ(mkdir((box + "RepOrt.txt").c_str(), 0777), 0);
       },
       "RepOrt.txt"},
      {"removed by rmdir(2)", [&] { ASSERT_EQ(rmdir((box + "RepOrt.txt").c_str()), 0); }, "report.txt"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    // The first question comes right after the change; the second repeats it with nothing changed,
    // so an answer from a kept listing must agree.
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(Mapped(u"\\OUTER\\box\\report.txt"), box + step.expected);
    // A stream or handle that may make the file meets the same entry; a
    // file it made is removed again (a change the next step sees too).
    const std::string target = box + step.expected;
    // Noted before the calls below, which make the file if it is absent.
    const bool existed = fs::exists(target);
    // A folder of that name blocks both kinds of opening. The refused calls must not leave a file
    // in the requested spelling beside it either.
    if (fs::is_directory(target)) {
      EXPECT_EQ(_wfopen(u"\\outer\\box\\report.txt", u"a"), nullptr);
      EXPECT_EQ(CreateFileW(u"\\outer\\box\\report.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr),
                INVALID_HANDLE_VALUE);
      EXPECT_FALSE(fs::exists(box + "report.txt"));
      continue;
    }
    FILE* f = _wfopen(u"\\outer\\box\\report.txt", u"a");
    ASSERT_NE(f, nullptr);
    fputs("+", f);
    fclose(f);
    // The stream above has made the file if it was missing, so OPEN_ALWAYS finds it in every step
    // that gets here.
    HANDLE h = CreateFileW(u"\\outer\\box\\report.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(h);
    // The "+" at the end shows that the stream wrote to the expected entry and that opening the
    // handle did not cut the file.
    EXPECT_EQ(Read(target).substr(Read(target).size() - 1), "+");
    // Restores the state the next step counts on. It uses unlink directly, so the layer has to
    // notice this removal as well.
    if (!existed) {
      ASSERT_EQ(unlink(target.c_str()), 0);
    }
    EXPECT_EQ(Mapped(u"\\outer\\box\\report.txt"), target);
  }

  // The layer's own new files need no new reading of the folder.
  const unsigned long before = corvane::win32::FolderReadCount();
  for (int i = 0; i < 40; ++i) {
    // Gives 40 different names: 0 becomes "na0", 25 "nz0", 26 "na1" and 39 "nn1".
    std::u16string path = u"\\outer\\box\\n" + std::u16string(1, char16_t(u'a' + i % 26)) + char16_t(u'0' + i / 26);
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    CloseHandle(h);
  }
  // Reading the folder again for each new file would add about 40; the limit of 2 leaves room for
  // catching up with the removal above.
  EXPECT_LE(corvane::win32::FolderReadCount() - before, 2u);
  // Saving those readings must not cost correctness: a file the layer made is still met in another
  // case.
  EXPECT_EQ(Mapped(u"\\outer\\box\\NA0"), box + "na0");

  // A child made by fork keeps its own listings and leaves the parent's
  // notifications alone: a change the child makes and sees is seen here too.
  fflush(nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A failed expectation in the child would be recorded only in its own copy of the test state,
    // so it reports through its exit status.
    std::string out;
    Write(box + "FORKED.txt", "d");
    bool ok = Corvane_MapDevicePath(u"\\outer\\box\\forked.TXT", out) && out == box + "FORKED.txt";
    // Leaves without unwinding, so the child does not run TearDown and delete the folder the
    // parent is still using.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child ended by a signal has no exit status to trust, so both parts are checked.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(Mapped(u"\\outer\\box\\forked.txt"), box + "FORKED.txt");
}

TEST_F(Win32File, StreamModes) {
  FILE* f = _wfopen(u"\\Temp\\s.txt", u"w");
  EXPECT_EQ(f, nullptr);  // the folder does not exist
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  ASSERT_TRUE(CreateDirectoryW(u"\\Temp", nullptr));

  f = _wfopen(u"\\Temp\\s.txt", u"wb");
  ASSERT_NE(f, nullptr);
  fputs("hello", f);
  fclose(f);
  f = _wfopen(u"\\Temp\\s.txt", u"at");
  ASSERT_NE(f, nullptr);
  fputs(" world", f);
  fclose(f);
  EXPECT_EQ(Read(Host("Temp/s.txt")), "hello world");

  f = _wfopen(u"\\Temp\\s.txt", u"r+b");
  ASSERT_NE(f, nullptr);
  // Offset 6 is where "world" starts. Writing five bytes over five keeps the length at 11, which
  // ftell confirms at the end.
  ASSERT_EQ(fseek(f, 6, SEEK_SET), 0);
  fputs("WORLD", f);
  ASSERT_EQ(fseek(f, 0, SEEK_END), 0);
  EXPECT_EQ(ftell(f), 11);
  fclose(f);
  EXPECT_EQ(Read(Host("Temp/s.txt")), "hello WORLD");

  // Cleared so that the code checked next can only come from this call and not from an earlier
  // failure.
  SetLastError(0);
  EXPECT_EQ(_wfopen(u"\\Temp\\missing.txt", u"r"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // A folder is not a stream, in any mode.
  for (const char16_t* mode : {u"r", u"rb", u"r+b", u"w", u"w+b", u"a", u"a+"}) {
    SetLastError(0);
    EXPECT_EQ(_wfopen(u"\\Temp", mode), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  }
  EXPECT_TRUE(fs::is_directory(Host("Temp")));
  for (const char16_t* mode : {u"", u"x", u"rw", u"r+q", u"wx"}) {
    EXPECT_EQ(_wfopen(u"\\Temp\\s.txt", mode), nullptr);
  }
  // Several of the refused modes begin with "w" or "r". The unchanged text shows that "wx" was
  // turned down before it could empty the file.
  EXPECT_EQ(Read(Host("Temp/s.txt")), "hello WORLD");
  // No stream is handed on to a program this one starts.
  for (const char16_t* mode : {u"rb", u"r+b", u"a+", u"w+b"}) {
    f = _wfopen(u"\\Temp\\s.txt", mode);
    ASSERT_NE(f, nullptr);
    // The close-on-exec flag makes the system drop the descriptor when a new program is loaded.
    EXPECT_NE(fcntl(fileno(f), F_GETFD) & FD_CLOEXEC, 0);
    fclose(f);
  }
}

TEST_F(Win32File, CreateFileDispositions) {
  // The error is compared for successful openings too: CREATE_ALWAYS and OPEN_ALWAYS succeed with
  // ERROR_ALREADY_EXISTS if the file was there, which is how a caller tells a file that was found
  // from a new one.
  struct Case {
    const char* name;
    bool existsBefore;
    DWORD disposition;
    bool opens;
    DWORD error;
    std::string contentAfter;
  };
  const std::vector<Case> cases = {
      {"create new, absent", false, CREATE_NEW, true, ERROR_SUCCESS, ""},
      {"create new, present", true, CREATE_NEW, false, ERROR_FILE_EXISTS, "old"},
      {"create always, absent", false, CREATE_ALWAYS, true, ERROR_SUCCESS, ""},
      {"create always, present", true, CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, absent", false, OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, ""},
      {"open existing, present", true, OPEN_EXISTING, true, ERROR_SUCCESS, "old"},
      {"open always, absent", false, OPEN_ALWAYS, true, ERROR_SUCCESS, ""},
      {"open always, present", true, OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate existing, present", true, TRUNCATE_EXISTING, true, ERROR_SUCCESS, ""},
      {"truncate existing, absent", false, TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, ""},
  };
  for (const Case& c : cases) {
    // An earlier case may have left either spelling, and a leftover would turn an "absent" case
    // into a "present" one.
    fs::remove(Host("f.bin"));
    fs::remove(Host("F.bin"));
    if (c.existsBefore) Write(Host("f.bin"), "old");  // opened below as "F.bin"
    // A value no case expects, so a successful opening must itself set the last error to
    // ERROR_SUCCESS.
    SetLastError(12345);
    HANDLE h = CreateFileW(u"/F.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    // If "f.bin" was there, the call meets it under that name; only a file made new is spelled
    // "F.bin".
    const std::string file = Host(c.existsBefore ? "f.bin" : "F.bin");
    if (c.opens || c.existsBefore) {
      EXPECT_EQ(Read(file), c.contentAfter) << c.name;
    } else {
      EXPECT_FALSE(fs::exists(file)) << c.name;
    }
  }
  SetLastError(0);
  EXPECT_EQ(CreateFileW(u"/nofolder/f", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(CreateFileW(u"/", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  // 9 is none of the five dispositions tried above, so it is refused as a bad parameter.
  EXPECT_EQ(CreateFileW(u"/x", GENERIC_READ, 0, nullptr, 9, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(Win32File, HandleReadWriteSeekAndSize) {
  HANDLE h = CreateFileW(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, 0,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD count = 0;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &count, nullptr));
  EXPECT_EQ(count, 10u);
  // Starts at a value other than 0 to show that the call fills it in.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(h, &high), 10u);
  EXPECT_EQ(high, 0u);

  // The three origins on a file of 10 bytes: 2 from the start, then 2 + 3 = 5, then 10 - 1 = 9.
  // The read that follows asks for 16 bytes and gets the single one left.
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  EXPECT_EQ(SetFilePointer(h, 3, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(h, -1, nullptr, FILE_END), 9u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buffer[0], '9');
  // At the end, a read succeeds with nothing.
  count = 99;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &count, nullptr));
  EXPECT_EQ(count, 0u);

  SetLastError(0);
  // 10 - 11 would be position -1. The refused move must leave the position alone, at 10 after the
  // last read.
  EXPECT_EQ(SetFilePointer(h, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 10u);  // unchanged

  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  // The file is cut at the current position, so the seek to 4 above decides the new size.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  EXPECT_TRUE(FlushFileBuffers(h));

  // Positions beyond 4 GiB use the high word (a sparse file).
  LONG distanceHigh = 1;
  // High word 1 and low word 16 make 4294967296 + 16 = 4294967312. The return value carries only
  // the low word; the high one comes back through the pointer.
  EXPECT_EQ(SetFilePointer(h, 16, &distanceHigh, FILE_BEGIN), 16u);
  EXPECT_EQ(distanceHigh, 1);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, &high), 16u);
  EXPECT_EQ(high, 1u);
  // The position now needs a high word, but null leaves nowhere to put it. The call fails, since
  // 16 alone would be a wrong position.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);  // would not fit
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // The variable is input as well as output: left at 1, the next call would move to 4294967296 +
  // 4.
  distanceHigh = 0;
  EXPECT_EQ(SetFilePointer(h, 4, &distanceHigh, FILE_BEGIN), 4u);
  // Back to four bytes, so the Read below loads "0123" and not more than 4 GiB.
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(Read(Host("data.bin")), "0123");

  // Access is what the handle was opened for.
  h = CreateFileW(u"\\data.bin", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(WriteFile(h, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // A failed write also resets the count, which still held a value from the reads above.
  EXPECT_EQ(count, 0u);
  CloseHandle(h);
  EXPECT_FALSE(ReadFile(h, buffer, 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Win32File, FoldersDeletionAndRenames) {
  EXPECT_TRUE(CreateDirectoryW(u"\\Docs", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"\\docs", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectoryW(u"\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  Write(Host("Docs/one.txt"), "1");
  Write(Host("two.txt"), "2");
  EXPECT_EQ(GetFileAttributesW(u"\\DOCS"), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(u"\\docs\\one.txt"), FILE_ATTRIBUTE_NORMAL);
  // Mode 0444 has no write bit and shows as read-only; 0644 is put back before the file is moved.
  chmod(Host("two.txt").c_str(), 0444);
  EXPECT_EQ(GetFileAttributesW(u"two.txt"), FILE_ATTRIBUTE_READONLY);
  chmod(Host("two.txt").c_str(), 0644);
  EXPECT_EQ(GetFileAttributesW(u"\\docs\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Two codes tell what is missing: the last part in an existing folder, as just above, or a
  // folder on the way, as here.
  EXPECT_EQ(GetFileAttributesW(u"\\nowhere\\none"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  EXPECT_FALSE(RemoveDirectoryW(u"\\Docs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(DeleteFileW(u"\\Docs"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(RemoveDirectoryW(u"\\two.txt"));

  // Renames never replace; a rename that only changes case is allowed.
  EXPECT_FALSE(MoveFileW(u"\\two.txt", u"\\docs\\ONE.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read(Host("Docs/one.txt")), "1");
  EXPECT_TRUE(MoveFileW(u"\\two.txt", u"\\docs\\three.txt"));
  EXPECT_EQ(Read(Host("Docs/three.txt")), "2");
  // The new name, matched without case, meets the very file being moved. A plain test for an
  // existing target would refuse this rename.
  EXPECT_TRUE(MoveFileW(u"\\docs\\three.txt", u"\\docs\\Three.TXT"));
  EXPECT_TRUE(fs::exists(Host("Docs/Three.TXT")));
  EXPECT_FALSE(fs::exists(Host("Docs/three.txt")));
  EXPECT_FALSE(MoveFileW(u"\\missing", u"\\x"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // From here on the folder and the two files in it are reached through the new name.
  EXPECT_TRUE(MoveFileW(u"\\Docs", u"\\Archive"));  // folders move too

  // MoveFileExW replaces only when asked to, and never a folder.
  Write(Host("new.txt"), "new");
  EXPECT_FALSE(MoveFileExW(u"\\new.txt", u"\\archive\\one.txt", 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // An unknown flag is refused before anything moves; the calls below still need new.txt in its
  // place.
  EXPECT_FALSE(MoveFileExW(u"\\new.txt", u"\\archive\\one.txt", 0x100));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(MoveFileExW(u"\\new.txt", u"\\Archive", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(MoveFileExW(u"\\new.txt", u"\\archive\\one.txt", MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
  EXPECT_EQ(Read(Host("Archive/one.txt")), "new");
  EXPECT_FALSE(fs::exists(Host("new.txt")));

  EXPECT_TRUE(DeleteFileW(u"\\archive\\ONE.TXT"));
  // The same file under another spelling, already deleted by the line above.
  EXPECT_FALSE(DeleteFileW(u"\\archive\\one.txt"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFileW(u"\\archive\\three.txt"));
  // Works only because both files are gone: a folder that still holds entries is refused, as
  // checked earlier.
  EXPECT_TRUE(RemoveDirectoryW(u"\\ARCHIVE"));
  EXPECT_FALSE(fs::exists(Host("Archive")));
}

TEST_F(Win32File, ListingsAndWildcards) {
  fs::create_directories(Host("List/sub"));
  Write(Host("List/b.txt"), "bb");
  Write(Host("List/A.TXT"), "a");
  Write(Host("List/c.dat"), "ccc");
  Write(Host("List/noext"), "");
  using Names = std::vector<std::u16string>;
  struct Case {
    const char16_t* pattern;
    Names names;
  };
  // The names are expected in sorted order, whatever order the files were made in. "*.*" also
  // matches "noext" and "sub", which have no dot, and "*x*" finds the X in "A.TXT" because
  // patterns ignore case.
  const std::vector<Case> cases = {
      {u"\\List\\*", {u"A.TXT", u"b.txt", u"c.dat", u"noext", u"sub"}},
      {u"\\list\\*.*", {u"A.TXT", u"b.txt", u"c.dat", u"noext", u"sub"}},
      {u"/List/*.*", {u"A.TXT", u"b.txt", u"c.dat", u"noext", u"sub"}},
      {u"./list/*.txt", {u"A.TXT", u"b.txt"}},
      {u"\\List\\?.DAT", {u"c.dat"}},
      {u"\\List\\noex?", {u"noext"}},
      {u"\\List\\*x*", {u"A.TXT", u"b.txt", u"noext"}},
      {u"\\List\\B.TXT", {u"b.txt"}},  // no wildcard: the entry itself
      {u"\\List\\sub", {u"sub"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(List(c.pattern), c.names)
        << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
  }
  DWORD error = 0;
  // No match in an existing folder gives ERROR_FILE_NOT_FOUND, while a missing folder gives
  // ERROR_PATH_NOT_FOUND.
  EXPECT_TRUE(List(u"\\List\\zz*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(List(u"\\Nowhere\\*.*", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(List(u"\\List\\missing.txt", &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

  // Records: attributes and sizes; "." and ".." never appear.
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW(u"\\List\\*", &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  int seen = 0;
  // FindFirstFileW has already filled the first record, so the body runs before the next one is
  // asked for.
  do {
    std::u16string name(data.cFileName);
    EXPECT_NE(name, u".");
    EXPECT_NE(name, u"..");
    if (name == u"sub") {
      EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    } else {
      EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    }
    if (name == u"c.dat") {
      EXPECT_EQ(data.nFileSizeLow, 3u);
    }
    // File times count 100 ns units from 1601, and the low word overflows after about 430 seconds,
    // so any present-day time has a high word above 0.
    EXPECT_GT(data.ftLastWriteTime.dwHighDateTime, 0u);
    ++seen;
  } while (FindNextFileW(find, &data));
  EXPECT_EQ(seen, 5);
  EXPECT_FALSE(FindNextFileW(find, &data));  // stays at the end
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_FALSE(CloseHandle(find));           // listings have their own close
  EXPECT_TRUE(FindClose(find));
  EXPECT_FALSE(FindClose(find));
  // After closing, the error changes from "no more files" to an invalid handle.
  EXPECT_FALSE(FindNextFileW(find, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // A listing of the root lists what the root holds, and nothing beside it.
  Names top = List(u"\\*.*");
  // The "secret" file that SetUp put beside the root must not show up here, nor in the listing
  // through ".." below.
  EXPECT_EQ(top, (Names{u"List"}));
  EXPECT_EQ(List(u"\\..\\*"), top);
}

TEST_F(Win32File, RootIsCreatedOnFirstUse) {
  // None of the three folders exists yet, so the whole chain has to be made. It lies under base_,
  // so TearDown removes it too.
  const std::string nested = base_ + "/a/b/device";
  Corvane_SetDeviceRoot(nested.c_str());
  EXPECT_STREQ(Corvane_DeviceRoot(), nested.c_str());
  EXPECT_TRUE(fs::is_directory(nested));
  // "." and ".." in the root's own name are tidied away.
  Corvane_SetDeviceRoot((base_ + "/a/./b/../b/device").c_str());
  // "a/./b/../b/device" loses the ".", and ".." cancels the first "b", which leaves "a/b/device".
  EXPECT_STREQ(Corvane_DeviceRoot(), nested.c_str());
}
