// The Python peers as the tests start them (peer::Process): each runs as
// "python3 -u" with the test's arguments, environment, folder and module
// path, hands its output over as it prints it, answers its exit code, ends at
// its time limit, and takes what it started with it when it is stopped;
// peers started from several threads at once keep their own output and codes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/common/net/peer.h"

namespace {

TEST(PythonPeers, RunAsTheInterpreterRunsThem) {
  peer::TempDir dir;
  std::ofstream(dir.path() + "/probe_module.py") << "VALUE = 'from the module path'\n";
  std::ofstream(dir.path() + "/script.py") << "import os, sys\n"
                                              "print(__name__, os.path.basename(__file__), sys.argv[1:])\n"
                                              "print(sys.path[0] == os.path.dirname(os.path.abspath(__file__)))\n"
                                              "sys.exit(int(sys.argv[1]))\n";
  struct Case {
    const char* name;  // also the value of PEER_PROBE at its start
    std::vector<std::string> args;
    std::string output;  // its lines, each ended by "|"
    int code;
    bool ownPath;  // with the folder's module on PYTHONPATH
  };
  const std::string here = std::filesystem::current_path().string();
  const Case cases[] = {
      {"arguments", {"-c", "import sys; print(sys.argv); sys.exit(3)", "a b", "c"}, "['-c', 'a b', 'c']|", 3, false},
      {"exception", {"-c", "print('before'); raise ValueError('x')"}, "before|", 1, false},
      {"script", {dir.path() + "/script.py", "7", "x"}, "__main__ script.py ['7', 'x']|True|", 7, false},
      {"folder", {"-c", "import os; print(os.getcwd())"}, here + "|", 0, false},
      {"environment", {"-c", "import os; print(os.environ.get('PEER_PROBE'))"}, "environment|", 0, false},
      {"module path", {"-c", "import probe_module; print(probe_module.VALUE)"}, "from the module path|", 0, true},
      {"shared modules", {"-c", "import peer_bytes; print(len(peer_bytes.peer_bytes(5, 1)))"}, "5|", 0, false},
  };
  // The environment is the test's as it is at each start. Twice over: a
  // program's first peers start as new interpreters, later ones forked.
  const char* path = std::getenv("PYTHONPATH");
  const std::string pythonPath = path ? path : "";
  for (int round = 0; round < 2; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (round ? ", again" : ""));
      setenv("PEER_PROBE", c.name, 1);
      if (c.ownPath) setenv("PYTHONPATH", dir.path().c_str(), 1);
      peer::Process p(c.args, 30);
      if (path) {
        setenv("PYTHONPATH", pythonPath.c_str(), 1);
      } else {
        unsetenv("PYTHONPATH");
      }
      std::string output;
      for (std::string line = p.ReadLine(20000); !line.empty(); line = p.ReadLine(20000)) output += line + "|";
      EXPECT_EQ(output, c.output);
      EXPECT_EQ(p.Wait(20000), c.code);
    }
  }
  unsetenv("PEER_PROBE");
}

TEST(PythonPeers, OutputArrivesAsItIsPrinted) {
  peer::Process p({"-c", "import sys, time\nprint('early')\nsys.stdout.write('no newline yet')\ntime.sleep(60)"}, 90);
  EXPECT_EQ(p.ReadLine(20000), "early");
  EXPECT_EQ(p.Wait(0), -1) << "still running";
}

TEST(PythonPeers, TheTimeLimitEndsAPeer) {
  const auto start = std::chrono::steady_clock::now();
  peer::Process p({"-c", "import time; print('up'); time.sleep(120)"}, 1);
  ASSERT_EQ(p.ReadLine(20000), "up");
  const int code = p.Wait(20000);
  EXPECT_NE(code, -1);
  EXPECT_NE(code, 0);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
}

// A peer stopped by the test takes its own children with it.
TEST(PythonPeers, StoppingAPeerEndsWhatItStarted) {
  int child = 0;
  {
    peer::Process p({"-c", "import subprocess, time\n"
                           "c = subprocess.Popen(['/bin/sleep', '120'])\n"
                           "print(c.pid, flush=True)\n"
                           "time.sleep(120)"},
                    150);
    child = std::atoi(p.ReadLine(20000).c_str());
    ASSERT_GT(child, 0);
    ASSERT_EQ(kill(child, 0), 0);
  }
  bool gone = false;
  for (int i = 0; i < 200 && !gone; ++i) {
    std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
    std::string pid, name, state;
    gone = !(stat >> pid >> name >> state) || state == "Z";
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(gone) << "the peer's child " << child << " outlived it";
}

TEST(PythonPeers, PeersStartedFromSeveralThreadsKeepTheirOutputAndCodes) {
  constexpr int kThreads = 4;
  constexpr int kEach = 3;
  std::vector<std::string> outputs(kThreads * kEach);
  std::vector<int> codes(kThreads * kEach, -2);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const int n = t * kEach + i;
        peer::Process p({"-c", "import sys, time; time.sleep(0.05 * (int(sys.argv[1]) % 3)); print('peer', sys.argv[1]); "
                               "sys.exit(int(sys.argv[1]) + 10)",
                         std::to_string(n)},
                        30);
        outputs[size_t(n)] = p.ReadLine(20000);
        codes[size_t(n)] = p.Wait(20000);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  for (int n = 0; n < kThreads * kEach; ++n) {
    EXPECT_EQ(outputs[size_t(n)], "peer " + std::to_string(n));
    EXPECT_EQ(codes[size_t(n)], n + 10);
  }
}

}  // namespace
