// The main function of every test program: runs the program's cases, with a
// watchdog beside them. When the program is still running after
// CORVANE_TEST_WATCHDOG seconds (CTest sets it a little under the test's
// time-out), the watchdog names the running case, prints the stack of every
// thread (gdb in batch mode, attached to this process; the program's own
// backtrace of the watchdog's thread when gdb cannot attach) and ends the
// program, so a hung case shows where it hangs instead of being killed
// without a word.
//
// The case name is kept by a listener on the main thread and read under a
// lock by the watchdog's thread; nothing else is shared. The listener also
// takes the shard variables out of the environment once the shard's cases
// are chosen.
#include <gtest/gtest.h>

#include <execinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace {

std::mutex g_caseLock;
std::string g_case = "(no case started)";

class CaseNameKeeper : public testing::EmptyTestEventListener {
  // The cases of this shard are chosen by now: the programs a case starts
  // (a test program running one of its own cases as a child) run whole.
  void OnTestProgramStart(const testing::UnitTest&) override {
    unsetenv("GTEST_TOTAL_SHARDS");
    unsetenv("GTEST_SHARD_INDEX");
  }
  void OnTestStart(const testing::TestInfo& info) override {
    std::lock_guard<std::mutex> hold(g_caseLock);
    g_case = std::string(info.test_suite_name()) + "." + info.name();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    std::lock_guard<std::mutex> hold(g_caseLock);
    g_case = std::string("(after ") + info.test_suite_name() + "." + info.name() + ")";
  }
};

// Runs gdb on this process and waits for it, at most a minute. False when
// gdb could not be started or did not finish.
bool PrintStacksWithGdb() {
  const std::string pid = std::to_string(getpid());
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    execlp("gdb", "gdb", "-nx", "-batch", "-p", pid.c_str(), "-ex", "thread apply all bt", static_cast<char*>(nullptr));
    _exit(127);
  }
  for (int waited = 0; waited < 600; ++waited) {
    int status = 0;
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (done < 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  return false;
}

void Watch(int seconds, std::string program) {
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  std::string running;
  {
    std::lock_guard<std::mutex> hold(g_caseLock);
    running = g_case;
  }
  std::fprintf(stderr, "\nwatchdog: %s still running after %d s, in %s; the stacks of its threads follow\n",
               program.c_str(), seconds, running.c_str());
  std::fflush(stderr);
  if (!PrintStacksWithGdb()) {
    std::fprintf(stderr, "watchdog: gdb could not attach; the watchdog's own stack:\n");
    void* frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  }
  std::fprintf(stderr, "watchdog: ending %s\n", program.c_str());
  std::fflush(stderr);
  _exit(124);
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new CaseNameKeeper);
  if (const char* limit = std::getenv("CORVANE_TEST_WATCHDOG")) {
    const int seconds = std::atoi(limit);
    if (seconds > 0) std::thread(Watch, seconds, std::string(argv[0])).detach();
  }
  return RUN_ALL_TESTS();
}
