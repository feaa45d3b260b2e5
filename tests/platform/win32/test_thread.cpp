/*
 * Checks threads, events, mutexes, critical sections, interlocked arithmetic and handles of the
 * Win32 layer by racing real threads against short timeouts. Thread functions receive a pointer to
 * a small struct on the test's stack, report through its atomics and are normally waited for
 * before the test returns. "Nothing happened" is shown by a wait that must time out, "it happened"
 * by a much longer wait that must not. The suspension tests share one rule: a thread may hold
 * itself, and a resume that comes first is remembered once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "platform/win32/win32.h"

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down, from a clock that does not jump when the system time is set.
long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

struct Probe {
  std::atomic<int> runs{0};
  std::atomic<DWORD> seenId{0};
};

// Stores the id before raising the count, so a reader that sees runs at 1 also sees the id. The 42
// comes back as the exit code.
DWORD WINAPI CountRun(LPVOID p) {
  auto* probe = static_cast<Probe*>(p);
  probe->seenId = GetCurrentThreadId();
  probe->runs.fetch_add(1);
  return 42;
}

}  // namespace

// Follows the suspension count, where each call answers the value before it. Creation sets 1,
// SuspendThread answers 1 and makes it 2, the first resume answers 2 and leaves 1, and the thread
// is still held. Only the second resume, answering 1, lets it run.
TEST(Win32Thread, CreatedSuspendedRunsOnlyAfterLastResume) {
  Probe probe;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, CountRun, &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());

  // Counted: one more suspension of the held thread needs one more resume.
  EXPECT_EQ(SuspendThread(thread), 1u);
  EXPECT_EQ(ResumeThread(thread), 2u);
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_EQ(probe.runs.load(), 0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  // The exit code of a thread that has not ended reads as STILL_ACTIVE.
  EXPECT_EQ(code, STILL_ACTIVE);

  EXPECT_EQ(ResumeThread(thread), 1u);
  ASSERT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(probe.runs.load(), 1);
  EXPECT_EQ(probe.seenId.load(), id);
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_TRUE(CloseHandle(thread));
  EXPECT_FALSE(CloseHandle(thread));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

namespace {
struct Looper {
  HANDLE go = nullptr;
  std::atomic<bool> stop{false};
  std::atomic<int> suspensions{0};
};

// The test creates go already set and manual-reset, so this wait passes at once and the loop runs
// until stop is set.
DWORD WINAPI SpinUntilStopped(LPVOID p) {
  auto* looper = static_cast<Looper*>(p);
  WaitForSingleObject(looper->go, INFINITE);
  while (!looper->stop) Sleep(1);
  return 0;
}
}  // namespace

// Holding works for the calling thread or one not yet started; a running thread of someone else
// answers -1 and goes on.
TEST(Win32Thread, SuspendingARunningThreadIsRefused) {
  Looper looper;
  looper.go = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, SpinUntilStopped, &looper, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  SetLastError(0);
  EXPECT_EQ(SuspendThread(thread), static_cast<DWORD>(-1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  // Must come before the wait, or the thread would spin on and the wait would time out.
  looper.stop = true;
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(looper.go);
}

namespace {
// target is a plain int because it is set before the thread is created and only read afterwards.
struct Handshake {
  HANDLE posted = nullptr;  // auto-reset: the worker asks for a resume
  std::atomic<int> rounds{0};
  int target = 0;
};

// The shape of a poll thread: signal the other side, then hold itself until
// it is resumed; the resume may come before or after the suspension.
DWORD WINAPI PostThenSuspend(LPVOID p) {
  auto* hs = static_cast<Handshake*>(p);
  for (int i = 0; i < hs->target; ++i) {
    SetEvent(hs->posted);
    // Zero means that the thread was not held before this call. Another answer, a failure
    // included, ends the thread with code 1, which the test reads at the end.
    if (SuspendThread(GetCurrentThread()) != 0) return 1;
    hs->rounds.fetch_add(1);
  }
  return 0;
}
}  // namespace

// Plays 2000 rounds in which the worker posts and holds itself while this thread resumes it. The
// resume may land on either side of the suspension; if one were forgotten, the worker would stay
// held and the next wait for posted would time out. The worker posts again only after using up the
// last resume, so there is never more than one pending.
TEST(Win32Thread, ResumeRacingSelfSuspensionIsNeverLost) {
  Handshake hs;
  hs.posted = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  hs.target = 2000;
  HANDLE thread = CreateThread(nullptr, 0, PostThenSuspend, &hs, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  for (int i = 0; i < hs.target; ++i) {
    ASSERT_EQ(WaitForSingleObject(hs.posted, 5000), WAIT_OBJECT_0) << "round " << i;
    // Every few rounds, let the worker reach its suspension first; otherwise
    // the resume usually overtakes it.
    if (i % 7 == 0) std::this_thread::yield();
    DWORD previous = ResumeThread(thread);
    // 1 when the worker was already held, 0 when the resume came first.
    ASSERT_LE(previous, 1u);
  }
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0) << "a resume was lost";
  // A start value that the worker never returns, so a query that wrote nothing would be noticed.
  DWORD code = 99;
  GetExitCodeThread(thread, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(hs.rounds.load(), hs.target);
  CloseHandle(thread);
  CloseHandle(hs.posted);
}

namespace {
// stage goes to 1 once the first suspension is passed and to 2 once the second is.
struct EarlyResume {
  HANDLE resumed = nullptr;
  std::atomic<int> stage{0};
};

DWORD WINAPI SuspendAfterEarlyResumes(LPVOID p) {
  auto* er = static_cast<EarlyResume*>(p);
  // Waits until the test has given both resumes, so that they surely come before the first
  // suspension.
  WaitForSingleObject(er->resumed, INFINITE);
  SuspendThread(GetCurrentThread());  // consumes the remembered resume
  er->stage = 1;
  SuspendThread(GetCurrentThread());  // holds: early resumes do not pile up
  er->stage = 2;
  return 0;
}
}  // namespace

// Two resumes reach a thread that is not held, and both answer 0, yet only one is kept. The first
// suspension uses it up and stage becomes 1; the second one holds, so the 200 ms wait times out.
// The third resume finds the thread held, answers 1 and lets it end.
TEST(Win32Thread, EarlyResumeIsRememberedOnce) {
  EarlyResume er;
  er.resumed = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, SuspendAfterEarlyResumes, &er, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(ResumeThread(thread), 0u);
  EXPECT_EQ(ResumeThread(thread), 0u);
  SetEvent(er.resumed);
  EXPECT_EQ(WaitForSingleObject(thread, 200), WAIT_TIMEOUT);
  EXPECT_EQ(er.stage.load(), 1);
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(er.stage.load(), 2);
  CloseHandle(thread);
  CloseHandle(er.resumed);
}

namespace {
// Writes 1 just before it holds itself and 2 once it has been let go.
DWORD WINAPI HoldOnce(LPVOID p) {
  static_cast<std::atomic<int>*>(p)->store(1);
  SuspendThread(GetCurrentThread());
  static_cast<std::atomic<int>*>(p)->store(2);
  return 0;
}
}  // namespace

// Holds two threads at once and resumes them in turn, which would expose a wake-up that reaches
// the wrong thread.
TEST(Win32Thread, AResumeLetsOnlyItsOwnThreadGoOn) {
  std::atomic<int> stage[2] = {{0}, {0}};
  HANDLE threads[2];
  for (int i = 0; i < 2; ++i) {
    threads[i] = CreateThread(nullptr, 0, HoldOnce, &stage[i], 0, nullptr);
    ASSERT_NE(threads[i], nullptr);
  }
  // Gives both threads up to about two seconds to report stage 1.
  for (int i = 0; i < 400 && (stage[0] != 1 || stage[1] != 1); ++i) Sleep(5);
  // Stage 1 is written before the suspension, so this allows time to be really held; a resume that
  // came too early would answer 0 instead of 1.
  Sleep(50);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(ResumeThread(threads[i]), 1u) << "it was held";
    EXPECT_EQ(WaitForSingleObject(threads[i], 5000), WAIT_OBJECT_0);
    EXPECT_EQ(stage[i].load(), 2);
    // Checked in the first round only, while the second thread has not had its resume.
    if (i == 0) {
      EXPECT_EQ(WaitForSingleObject(threads[1], 200), WAIT_TIMEOUT) << "the other one is still held";
      EXPECT_EQ(stage[1].load(), 1);
    }
  }
  for (HANDLE t : threads) CloseHandle(t);
}

TEST(Win32Thread, ForeignThreadHoldsItselfLikeOurs) {
  // A thread that did not come from CreateThread holds itself the same way;
  // a resume given before its suspension lets it go on at once.
  std::atomic<bool> done{false};
  // 99 is an answer neither call should give, so a value that was never stored stands out.
  std::atomic<DWORD> resumed{99}, suspended{99};
  std::thread foreign([&] {
    HANDLE self = GetCurrentThread();
    resumed = ResumeThread(self);
    suspended = SuspendThread(self);
    done = true;
  });
  // Polls instead of joining at once, because join would block for good if the suspension did not
  // end.
  for (int i = 0; i < 400 && !done; ++i) Sleep(5);
  if (!done) {
    foreign.detach();  // held for good: the resume was lost
    FAIL() << "the early resume was lost";
  }
  foreign.join();
  EXPECT_EQ(resumed.load(), 0u);
  EXPECT_EQ(suspended.load(), 0u);
}

// The thread is created suspended so that it cannot end while its priority is being read and
// changed.
TEST(Win32Thread, PriorityIsStoredAndChecked) {
  Probe probe;
  HANDLE thread = CreateThread(nullptr, 0, CountRun, &probe, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(thread), 1);
  // Out of range: the call is refused and the stored priority stays at 1.
  EXPECT_FALSE(SetThreadPriority(thread, 8));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(GetThreadPriority(thread), 1);
  EXPECT_EQ(GetThreadPriority(reinterpret_cast<HANDLE>(0x7777770)), THREAD_PRIORITY_ERROR_RETURN);
  // Lets the thread run to its end before probe goes out of scope.
  ResumeThread(thread);
  EXPECT_EQ(WaitForSingleObject(thread, 5000), WAIT_OBJECT_0);
  CloseHandle(thread);
}

// Closing the handle gives up the reference, not the thread. With no handle left to wait on, the
// test polls the count for up to about 2.5 seconds.
TEST(Win32Thread, ClosingTheHandleEarlyLetsTheThreadFinish) {
  Probe probe;
  HANDLE thread = CreateThread(nullptr, 64 * 1024, CountRun, &probe, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  ResumeThread(thread);
  EXPECT_TRUE(CloseHandle(thread));
  for (int i = 0; i < 500 && probe.runs.load() == 0; ++i) Sleep(5);
  EXPECT_EQ(probe.runs.load(), 1);
}

TEST(Win32Event, ManualAndAutoResetWithTimeouts) {
  HANDLE manual = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE autoReset = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(manual, nullptr);
  ASSERT_NE(autoReset, nullptr);

  auto start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(manual, 60), WAIT_TIMEOUT);
  long waited = ElapsedMs(start);
  // Slightly under the 60 ms asked for, to allow for rounding; the upper limit is wide so that a
  // busy machine does not fail the test.
  EXPECT_GE(waited, 55);
  EXPECT_LT(waited, 2000);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  SetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);  // stays set
  ResetEvent(manual);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);

  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_OBJECT_0);  // initial state
  EXPECT_EQ(WaitForSingleObject(autoReset, 0), WAIT_TIMEOUT);   // consumed

  // A set from another thread ends a wait early.
  std::thread setter([&] {
    Sleep(30);
    SetEvent(autoReset);
  });
  start = Clock::now();
  EXPECT_EQ(WaitForSingleObject(autoReset, 5000), WAIT_OBJECT_0);
  // Well below the 5000 ms timeout, so it was the set after 30 ms that ended the wait.
  EXPECT_LT(ElapsedMs(start), 4000);
  setter.join();
  CloseHandle(manual);
  CloseHandle(autoReset);
}

// Three waiters share one auto-reset event, and the number woken must follow the number of sets
// that counted. The two sets at the start count as one, as the event was already set.
TEST(Win32Event, AutoResetReleasesOneWaiterPerSet) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetEvent(event);
  SetEvent(event);  // already set: no second release is stored
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (WaitForSingleObject(event, 5000) == WAIT_OBJECT_0) woken.fetch_add(1);
    });
  }
  // Polls until the expected number has woken, then lingers before comparing, so that a surplus
  // release would be caught as well.
  auto settle = [&](int expected) {
    for (int i = 0; i < 400 && woken.load() < expected; ++i) Sleep(5);
    Sleep(100);  // time for a wrong extra release to show
    EXPECT_EQ(woken.load(), expected);
  };
  settle(1);
  SetEvent(event);
  settle(2);
  SetEvent(event);
  // After the third set the last waiter can leave; joining makes sure that the count is final.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 3);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Win32Event, WaitForMultipleAnyAndAll) {
  HANDLE a = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE b = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE both[2] = {a, b};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(b);
  // Waiting for any adds the index of the set handle to WAIT_OBJECT_0; b is at index 1.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0 + 1);
  // a is not set yet, so waiting for both runs into its timeout.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  SetEvent(a);
  // With both set, the lowest index is answered.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);

  // The same handle twice is refused when waiting for all.
  HANDLE twice[2] = {a, a};
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  HANDLE bogus[2] = {a, reinterpret_cast<HANDLE>(0x123450)};
  // One unknown handle fails the whole call, even though a is set and would satisfy it.
  EXPECT_EQ(WaitForMultipleObjects(2, bogus, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(a);
  CloseHandle(b);
}

// The second create asks for an auto-reset event that starts set, but gets another handle to the
// existing object, whose type and state stay as they were. The last error is what tells the two
// outcomes apart.
TEST(Win32Event, NamedEventsShareOneObject) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"corvane-test-event");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"corvane-test-event");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_NE(first, second);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);  // the first one's state
  SetEvent(first);
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
  // A name of another kind of object is refused.
  EXPECT_EQ(CreateMutexW(nullptr, FALSE, u"corvane-test-event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  CloseHandle(first);
  CloseHandle(second);
  // With both handles closed the name is free again: this create reports no existing object, and
  // the event starts unset although the old one was set.
  HANDLE fresh = CreateEventW(nullptr, TRUE, FALSE, u"corvane-test-event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
  CloseHandle(fresh);
}

// Counts ownership: 1 from creation and 2 after the wait by the same thread. Two releases bring it
// to 0 and a third is refused. Other threads make the attempts in between, since the owner itself
// would always get in.
TEST(Win32Mutex, RecursiveOwnershipAndRelease) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // owner again: count 2
  DWORD other = 0;
  std::thread t([&] { other = WaitForSingleObject(mutex, 50); });
  t.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(mutex));
  std::thread t2([&] { other = WaitForSingleObject(mutex, 50); });
  t2.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);  // still held once
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

  BOOL releasedByOther = TRUE;
  DWORD otherError = 0;
  std::thread t3([&] {
    other = WaitForSingleObject(mutex, 50);
    // Released before the thread ends; otherwise the next wait would report an abandoned mutex
    // instead of WAIT_OBJECT_0.
    ReleaseMutex(mutex);
  });
  t3.join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  std::thread t4([&] {
    releasedByOther = ReleaseMutex(mutex);
    // Read inside the thread, because the last error is kept per thread.
    otherError = GetLastError();
  });
  t4.join();
  EXPECT_FALSE(releasedByOther);
  EXPECT_EQ(otherError, static_cast<DWORD>(ERROR_NOT_OWNER));
  ReleaseMutex(mutex);
  CloseHandle(mutex);
}

TEST(Win32Mutex, NamedMutexReportsTheRunningInstance) {
  HANDLE first = CreateMutexW(nullptr, TRUE, u"\\program files\\corvanebrowser");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  DWORD error = 0, wait = 0;
  HANDLE second = nullptr;
  // Runs on another thread because the owner could take the mutex again, and its wait would not
  // show who holds it.
  std::thread t([&] {
    second = CreateMutexW(nullptr, TRUE, u"\\program files\\corvanebrowser");
    error = GetLastError();
    wait = WaitForSingleObject(second, 0);  // not taken by the second create
  });
  t.join();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(wait, WAIT_TIMEOUT);
  CloseHandle(second);
  ReleaseMutex(first);
  CloseHandle(first);
}

// A thread ends while it owns the mutex. The next waiter is told so by WAIT_ABANDONED_0 but still
// becomes the owner, which is why its release succeeds.
TEST(Win32Mutex, OwnerThatEndsAbandonsTheMutex) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  std::thread t([&] { EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0); });
  t.join();
  EXPECT_EQ(WaitForSingleObject(mutex, 1000), WAIT_ABANDONED_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST(Win32CriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION section;
  InitializeCriticalSection(&section);
  EnterCriticalSection(&section);
  EnterCriticalSection(&section);
  // Third entry by the same thread, so three leaves are needed before another thread can get in.
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  BOOL otherGot = TRUE;
  std::thread t([&] { otherGot = TryEnterCriticalSection(&section); });
  t.join();
  EXPECT_FALSE(otherGot);
  LeaveCriticalSection(&section);
  LeaveCriticalSection(&section);
  std::thread t2([&] { otherGot = TryEnterCriticalSection(&section); });
  t2.join();
  EXPECT_FALSE(otherGot);  // entered three times, left twice
  LeaveCriticalSection(&section);
  std::thread t3([&] {
    otherGot = TryEnterCriticalSection(&section);
    if (otherGot) LeaveCriticalSection(&section);
  });
  t3.join();
  EXPECT_TRUE(otherGot);

  long counter = 0;  // not atomic: only the section protects it
  std::vector<std::thread> workers;
  // Four workers add 20000 each; a lost update would leave the total below 80000.
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 20000; ++i) {
        EnterCriticalSection(&section);
        ++counter;
        LeaveCriticalSection(&section);
      }
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(counter, 80000);
  DeleteCriticalSection(&section);
}

TEST(Win32Interlocked, AtomicAndWrapping) {
  LONG volatile value = 0;
  std::vector<std::thread> workers;
  // Each worker adds 10000 and takes away 5000, so four of them leave 20000.
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 10000; ++i) InterlockedIncrement(&value);
      for (int i = 0; i < 5000; ++i) InterlockedDecrement(&value);
    });
  }
  for (auto& w : workers) w.join();
  EXPECT_EQ(value, 20000);
  EXPECT_EQ(InterlockedExchange(&value, 7), 20000);
  // The new value comes before the one compared with: 9 is stored only if the current value is 8.
  // The answer is the old value either way, so it shows whether the exchange took place.
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 8), 7);  // no match: unchanged
  EXPECT_EQ(value, 7);
  EXPECT_EQ(InterlockedCompareExchange(&value, 9, 7), 7);
  EXPECT_EQ(value, 9);
  // Answers the value before the addition, unlike InterlockedIncrement, which answers the new one.
  EXPECT_EQ(InterlockedExchangeAdd(&value, 5), 9);
  EXPECT_EQ(value, 14);
  value = INT32_MAX;
  EXPECT_EQ(InterlockedIncrement(&value), INT32_MIN);  // wraps as the hardware does
}

TEST(Win32Clock, SleepAndTickCount) {
  DWORD before = GetTickCount();
  Sleep(50);
  DWORD elapsed = GetTickCount() - before;  // unsigned difference survives a wrap
  // Below the 50 ms asked for, to leave room for the steps of the tick counter.
  EXPECT_GE(elapsed, 45u);
  EXPECT_LT(elapsed, 2000u);
  Sleep(0);
}

// Covers handles that were never given out, null, and real handles of the wrong kind: a mutex is
// neither an event to set nor a thread to resume.
TEST(Win32Handle, UnknownHandlesAreRefused) {
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(reinterpret_cast<HANDLE>(0x5550)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(CloseHandle(nullptr));
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(0x5550)));
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  EXPECT_FALSE(SetEvent(mutex));  // not an event
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ResumeThread(mutex), static_cast<DWORD>(-1));
  CloseHandle(mutex);
  // Closing the current thread's handle succeeds even though no create call returned it.
  EXPECT_TRUE(CloseHandle(GetCurrentThread()));
}
