// The system interface of the started middleware: its slots, the class
// factory, the user agent, and the middleware component itself.
#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "library/components/lbComponentTable.h"
#include "framework/fwComponentManager.h"
#include "framework/fwWrappers.h"
#include "framework/port/fwTime.h"
#include "framework/ids/fwEventIds.h"
#include "middleware/mwComponent.h"
#include "middleware/mwFactory.h"
#include "middleware/mwHeap.h"
#include "middleware/mwSystem.h"
#include "middleware/services/mwIniFile.h"
#include "middleware/services/mwSettingsStore.h"
#include "middleware/services/mwTextStore.h"
#include "middleware/windows/mwAlignedAllocator.h"
#include "middleware/windows/mwCanvas.h"
#include "middleware/windows/mwEventManager.h"
#include "middleware/windows/mwWindow.h"
#include "tests/middleware/events/mw_fixture.h"
#include "tests/common/support/debug_lines.h"

namespace {

// Adds nothing to StartedLibrary; it only gives these tests a group name. The tests call System(),
// Manager() and window() without any start-up of their own, so they rely on the base fixture
// having a running middleware.
class SystemSlots : public StartedLibrary {};

TEST_F(SystemSlots, TheSystemIsTheMiddlewaresOwn) {
  // A null init block is refused with 0, and the checks below still find the running component in
  // its place.
  EXPECT_EQ(mw_ComponentEntry(nullptr), 0);
  fwComponentManager* cm = fwComponentManager::GetInstance();
  ASSERT_NE(cm, nullptr);
  // Row 1 of the component manager has to hold the middleware. The dynamic_cast gives null for a
  // component of another class, which the assertion stops on before the pointer is used.
  auto* component = dynamic_cast<mwMiddlewareComponent*>(cm->Entry(1));
  ASSERT_NE(component, nullptr);
  EXPECT_STREQ(component->Name(), "middleware");
  EXPECT_EQ(static_cast<ISystem*>(component->System()), System());
  EXPECT_EQ(component->System()->Heap(), mw_GetHeap());
  // The routine's address is compared but the routine is not called, since the rest of the test
  // still needs the middleware loaded.
  mwUnloadRoutine unload = nullptr;
  EXPECT_EQ(System()->GetUnloadRoutine(&unload), MW_OK);
  EXPECT_EQ(unload, &mw_Unload);
}

// Which class ids give an object, and which of them are shared.
TEST_F(SystemSlots, ClassFactory) {
  fwComponentManager* cm = fwComponentManager::GetInstance();
  // The loop below runs from 4100 to 4146, past both ends of this list and through its gaps (4108
  // and 4114, for example), so an id that starts or stops giving an object fails the test either
  // way.
  const fwClassId withObject[] = {4103, 4104, 4105, 4106, 4107, 4109, 4110, 4111, 4112, 4113, 4115, 4118, 4119,
                                  4120, 4121, 4123, 4125, 4126, 4127, 4128, 4129, 4130, 4131, 4132, 4133, 4134,
                                  4135, 4136, 4137, 4138, 4139, 4141};
  // Has to stay a subset of withObject, because the sharing check is reached only by ids that gave
  // an object.
  const fwClassId shared[] = {4103, 4111, 4113, 4123, 4136, 4137, 4138, 4139, 4141};
  for (fwClassId id = 4100; id <= 4146; ++id) {
    SCOPED_TRACE(id);
    // Starts as a non-null junk pointer, so the null check for a refused id proves that the
    // factory cleared the result itself.
    IBase* object = reinterpret_cast<IBase*>(uintptr_t(1));
    fwResult r = cm->CreateInstance(id, &object);
    bool expected = std::find(std::begin(withObject), std::end(withObject), id) != std::end(withObject);
    if (!expected) {
      EXPECT_EQ(r, MW_E_NO_CLASS);
      EXPECT_EQ(object, nullptr);
      continue;
    }
    ASSERT_EQ(r, MW_OK);
    ASSERT_NE(object, nullptr);
    void* itf = nullptr;
    // These four ids also serve as interface ids and answer with the very same pointer. For the
    // canvas, 4106, one Release below is enough to pool it, so this query leaves no extra
    // reference to give back.
    if (id >= 4103 && id <= 4106) {
      EXPECT_TRUE(fw_Succeeded(object->QueryInterface(id, &itf)));
      EXPECT_EQ(itf, object);
    }
    IBase* second = nullptr;
    ASSERT_EQ(cm->CreateInstance(id, &second), MW_OK);
    bool isShared = std::find(std::begin(shared), std::end(shared), id) != std::end(shared);
    // Two canvases are live at first. Releasing one puts the pool at 1, the third request takes
    // that same one back (0), and releasing both gives 2. This branch does its own releases and
    // must skip the common ones at the end of the loop.
    if (id == 4106) {
      // Canvases are pooled: a released canvas is handed out again.
      EXPECT_NE(second, object);
      object->Release();
      EXPECT_EQ(Manager()->PooledCanvasCount(), 1u);
      IBase* third = nullptr;
      ASSERT_EQ(cm->CreateInstance(id, &third), MW_OK);
      EXPECT_EQ(third, object);
      EXPECT_EQ(Manager()->PooledCanvasCount(), 0u);
      third->Release();
      second->Release();
      EXPECT_EQ(Manager()->PooledCanvasCount(), 2u);
      third->Release();  // a pooled canvas counts 0: nothing changes
      EXPECT_EQ(Manager()->PooledCanvasCount(), 2u);
      continue;
    }
    EXPECT_EQ(second == object, isShared);
    // One Release answers each CreateInstance, even where both pointers name the same shared
    // object.
    second->Release();
    object->Release();
  }
  IBase* object = nullptr;
  // Asks the component directly instead of going through the manager, with 0x1001 (4097), an id
  // below the range tried above; the result pointer must still be null afterwards.
  EXPECT_EQ(static_cast<fwComponent*>(cm->Entry(1))->CreateInstance(0x1001, &object), MW_E_NO_CLASS);
  EXPECT_EQ(object, nullptr);
  // This function takes small numbers, not the class ids used above: 0 gives the running event
  // manager, while -1 and 42 give null.
  EXPECT_EQ(mw_CreateObject(0), static_cast<IBase*>(Manager()));
  EXPECT_EQ(mw_CreateObject(-1), nullptr);
  EXPECT_EQ(mw_CreateObject(42), nullptr);
}

TEST_F(SystemSlots, IniFilesFromTheFactoryWork) {
  fwRef ini;
  ASSERT_TRUE(fw_CreateInstance(&ini, CLSID_INI_FILE));
  auto* file = ini.As<IIniFile>();
  // The cast confirms that the factory made the middleware's own class, while the write and the
  // read go through the interface pointer that callers would use.
  ASSERT_NE(dynamic_cast<mwIniFile*>(file), nullptr);
  EXPECT_TRUE(fw_Succeeded(file->SetString("S", "k", "v")));
  char value[8] = {};
  EXPECT_TRUE(fw_Succeeded(file->GetString("S", "k", value, sizeof value)));
  EXPECT_STREQ(value, "v");
}

TEST_F(SystemSlots, AlignedAllocatorRoundsToSixteen) {
  // Sizes go up to the next multiple of 16 and an exact multiple stays as it is: 1 gives 16, 16
  // gives 16, 17 gives 32. The block for 17 bytes must therefore report at least 32; the heap may
  // report more.
  EXPECT_EQ(mwAlignedAllocator::RoundedSize(1), 16u);
  EXPECT_EQ(mwAlignedAllocator::RoundedSize(16), 16u);
  EXPECT_EQ(mwAlignedAllocator::RoundedSize(17), 32u);
  mwAlignedAllocator* a = mwAlignedAllocator::GetInstance();
  void* block = a->Alloc(17);
  ASSERT_NE(block, nullptr);
  EXPECT_GE(System()->GetBlockSize(block), 32u);
  a->Free(0, block);
}

TEST_F(SystemSlots, MemorySlotsReachTheHeap) {
  void* a = System()->Alloc(100);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(mw_GetHeap()->OwnsBlock(a) || System()->GetBlockSize(a) >= 100);
  // A known pattern shows that the contents move along. Byte 99, the last of the first block, is
  // checked after growing to 5000 bytes, and byte 0 after shrinking to 200. Each call's result
  // replaces the pointer passed in, so only c is freed.
  std::memset(a, 0x5A, 100);
  void* b = System()->Realloc(a, 5000);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(b)[99], 0x5A);
  void* c = System()->ReallocAlias(b, 200);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<unsigned char*>(c)[0], 0x5A);
  System()->CoreFree(c);
  void* block = System()->AllocBlock();
  ASSERT_NE(block, nullptr);
  EXPECT_GE(System()->GetBlockSize(block), 512u);
  System()->FreeBlock(block);
  void* near = System()->TryAllocNear(64, 0);
  ASSERT_NE(near, nullptr);
  System()->Free(near);
  // AllocAligned aligns a block to its own size, so a 4096-byte block starts at a multiple of
  // 4096. The memset writes each block to its end, which lets the heap validation below notice a
  // block that is too short. FreeAligned has to be given the same size again.
  for (size_t n : {16u, 256u, 4096u, 65536u}) {
    void* aligned = System()->AllocAligned(n);
    ASSERT_NE(aligned, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % n, 0u);
    std::memset(aligned, 1, n);
    System()->FreeAligned(aligned, n);
  }
  mwMemoryStatus status = {};
  EXPECT_EQ(System()->GetMemoryStatus(&status), MW_OK);
  EXPECT_EQ(System()->GetMemoryStatus(nullptr), MW_E_INVALID_PARAMETER);
  int state = -1;
  System()->GetMemoryEventState(&state);
  EXPECT_EQ(state, int(status.lastEvent));
  EXPECT_EQ(System()->HasAllocationFailed(), 0);
  // Comes last so that it covers the heap as every allocation, resize and free above has left it.
  EXPECT_TRUE(mw_GetHeap()->Validate());
}

TEST_F(SystemSlots, StackBaseKeepsTheOutermostMark) {
  // The mark must be unset at the start, because only the first non-zero value is kept: 100 is
  // stored, 200 is then ignored, and 0 clears it again.
  ASSERT_EQ(System()->GetStackBase(), 0u);
  System()->SetStackBase(100);
  System()->SetStackBase(200);
  EXPECT_EQ(System()->GetStackBase(), 100u);
  System()->SetStackBase(0);
  EXPECT_EQ(System()->GetStackBase(), 0u);
}

// Slot 82 answers 1 exactly for the printable characters other than space.
TEST_F(SystemSlots, CharacterClasses) {
  // Runs from below zero to beyond ASCII, since the slots must answer 0 for values such as -200 or
  // 200. The ascii test comes first in each expression because the C library's functions are
  // undefined for most negative arguments.
  for (int c = -200; c < 256; ++c) {
    SCOPED_TRACE(c);
    bool ascii = c >= 0 && c < 128;
    EXPECT_EQ(System()->IsGraph(c), ascii && std::isgraph(c) ? 1 : 0);
    EXPECT_EQ(System()->IsSpace(c), ascii && std::isspace(c) ? 1 : 0);
    EXPECT_EQ(System()->IsXDigit(c), ascii && std::isxdigit(c) ? 1 : 0);
    EXPECT_EQ(System()->IsHexDigit(c), System()->IsXDigit(c));
    EXPECT_EQ(System()->IsAlpha(c), ascii && std::isalpha(c) ? 1 : 0);
    // Only 'A' to 'Z' move, by 32, as from 65 to 97; every other value, negative ones included,
    // comes back unchanged.
    EXPECT_EQ(System()->ToLower(c), (c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
}

// Orders by comparison and not by subtraction, because x - y can overflow for ints that lie far
// apart. Sort, BSearch and the fw_QSort wrapper are all given this function.
int CompareInts(const void* a, const void* b) {
  int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

TEST_F(SystemSlots, SearchSortAndNumbers) {
  int values[] = {9, 3, 7, 1, 7, 5};
  System()->Sort(values, 6, sizeof(int), CompareInts);
  EXPECT_EQ(std::vector<int>(values, values + 6), (std::vector<int>{1, 3, 5, 7, 7, 9}));
  // The search depends on the order that Sort has just made. 7 occurs twice, so the value found is
  // checked and not its position.
  for (int key : {1, 3, 5, 7, 9}) {
    auto* hit = static_cast<int*>(System()->BSearch(&key, values, 6, sizeof(int), CompareInts));
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(*hit, key);
  }
  // 4 would lie between 3 and 5, so the search narrows down to nothing; a count of 0 must give
  // null as well.
  int missing = 4;
  EXPECT_EQ(System()->BSearch(&missing, values, 6, sizeof(int), CompareInts), nullptr);
  EXPECT_EQ(System()->BSearch(&missing, values, 0, sizeof(int), CompareInts), nullptr);
  // Bisection hits the middle of a run of equal keys first.
  int run[] = {2, 2, 2, 2, 2};
  int two = 2;
  EXPECT_EQ(System()->BSearch(&two, run, 5, sizeof(int), CompareInts), &run[2]);
  // The slot takes x before y, the reverse of std::atan2: (1, 0) is a point on the x axis with
  // angle 0, and (0, 1) is on the y axis with angle pi/2.
  EXPECT_DOUBLE_EQ(System()->ATan2(1, 0), 0.0);
  EXPECT_DOUBLE_EQ(System()->ATan2(0, 1), M_PI / 2);
  // The positive counterpart of INT_MIN does not fit in an int, so the value comes back as it is,
  // still negative.
  EXPECT_EQ(System()->Abs(INT_MIN), INT_MIN);
  EXPECT_EQ(System()->Abs(-5), 5);
  EXPECT_DOUBLE_EQ(System()->FMod(7.5, 2), 1.5);
  EXPECT_EQ(System()->AtoI("  -42x"), -42);
  char buffer[40];
  EXPECT_STREQ(System()->IToA(255, buffer, 16), "ff");
  char name[64];
  EXPECT_EQ(System()->GetErrorName(0x80320400u, name), MW_OK);
  EXPECT_STREQ(name, "eSEN_CANNOT_CREATE_INSTANCE");
}

// Each maths slot at inputs where no two of them agree, so that a slot that
// reached its neighbour's function would show (at 0 several give 0).
TEST_F(SystemSlots, MathsSlotsEachAnswerTheirOwnFunction) {
  ISystem* sys = System();
  // 0.3 lies within the domain of every function that is given it, including ACos, ASin, Log and
  // Sqrt. From 1.7 come Floor(5.1) = 5, FMod(1.7, 0.3) = 1.7 - 5 * 0.3 = 0.2 and FAbs(-3.4) = 3.4.
  const double x = 0.3, y = 1.7;
  struct Row {
    const char* name;
    double got;
    double want;
  } rows[] = {
      {"Abs 60", double(sys->Abs(-7)), 7.0},
      {"Ceil 61", sys->Ceil(x), 1.0},
      {"Floor 62", sys->Floor(y * 3), 5.0},
      {"Sqrt 63", sys->Sqrt(x), std::sqrt(x)},
      {"Pow 64", sys->Pow(x, y), std::pow(x, y)},
      {"Sin 65", sys->Sin(x), std::sin(x)},
      {"Cos 66", sys->Cos(x), std::cos(x)},
      {"Tan 67", sys->Tan(x), std::tan(x)},
      {"FMod 69", sys->FMod(y, x), y - x * 5},
      {"FAbs 70", sys->FAbs(-y * 2), y * 2},
      {"ACos 71", sys->ACos(x), std::acos(x)},
      {"ASin 72", sys->ASin(x), std::asin(x)},
      {"ATan 73", sys->ATan(x), std::atan(x)},
      {"ATan2 74", sys->ATan2(x, y), std::atan2(y, x)},
      {"Exp 75", sys->Exp(x), std::exp(x)},
      {"Log 76", sys->Log(x), std::log(x)},
  };
  for (const Row& r : rows) EXPECT_DOUBLE_EQ(r.got, r.want) << r.name;
  // Checks the inputs, not the slots: if two expected values came within 0.001 of each other,
  // swapped slots could pass unseen. Sin and ATan are close, at about 0.2955 and 0.2915. A new row
  // must keep this distance from all the others.
  for (const Row& a : rows) {
    for (const Row& b : rows) {
      if (&a == &b) continue;
      EXPECT_GT(std::fabs(a.want - b.want), 1e-3) << a.name << " and " << b.name << " agree";
    }
  }
}

// The framework's wrappers reach the same slots, at inputs that tell the
// neighbouring slots apart.
TEST_F(SystemSlots, WrappersForwardToTheSystem) {
  EXPECT_EQ(fw_Atoi("123"), 123);
  EXPECT_FLOAT_EQ(fw_Atof("1.5"), 1.5f);
  char* end = nullptr;
  EXPECT_DOUBLE_EQ(fw_StrToD("2.25rest", &end), 2.25);
  EXPECT_STREQ(end, "rest");
  EXPECT_EQ(fw_Abs(-3), 3);
  const double x = 0.3;
  EXPECT_DOUBLE_EQ(fw_Ceil(x), 1.0);
  EXPECT_DOUBLE_EQ(fw_Floor(x + 4), 4.0);
  EXPECT_DOUBLE_EQ(fw_Sqrt(x), std::sqrt(x));
  EXPECT_DOUBLE_EQ(fw_Pow(x, 1.7), std::pow(x, 1.7));
  EXPECT_DOUBLE_EQ(fw_Sin(x), std::sin(x));
  EXPECT_DOUBLE_EQ(fw_Cos(x), std::cos(x));
  EXPECT_DOUBLE_EQ(fw_Fabs(-x * 10), 3.0);
  EXPECT_EQ(fw_ToLower('Q'), 'q');

  // Time: the date conversions (84-86) in a zone where local and UTC
  // breakdowns differ, the clock (87) and the tick count (88).
  const char* previous = getenv("TZ");
  // The text is copied because setenv may invalidate the pointer that getenv returned. After this,
  // previous serves only to tell whether TZ was set at all.
  std::string saved = previous ? previous : "";
  // POSIX zone text counts westward, so KST-9 means nine hours ahead of UTC. The C library and the
  // port are both told of the change, here and again when the old zone is restored.
  setenv("TZ", "KST-9", 1);
  tzset();
  fw_ResetTimeZone();
  const uint32_t moment = 1000000000u;  // 2001-09-09 01:46:40 UTC
  fwDateTime viaWrapper = {}, viaSlot = {};
  // Judge these by their results and not by their names: LocalTime and its wrapper give the UTC
  // hour, 1, while GmTime and its wrapper further down give the zone's hour, 1 + 9 = 10.
  EXPECT_TRUE(fw_Succeeded(fw_SecondsToLocalDate(moment, &viaWrapper)));
  EXPECT_TRUE(fw_Succeeded(System()->LocalTime(moment, &viaSlot)));
  EXPECT_EQ(viaWrapper.hour, viaSlot.hour);
  EXPECT_EQ(viaWrapper.hour, 1);
  EXPECT_TRUE(fw_Succeeded(fw_SecondsToDate(moment, &viaWrapper)));
  EXPECT_TRUE(fw_Succeeded(System()->GmTime(moment, &viaSlot)));
  EXPECT_EQ(viaWrapper.hour, viaSlot.hour);
  EXPECT_EQ(viaWrapper.hour, 10);
  EXPECT_EQ(viaWrapper.day, 9);
  // The two start with different values, so they cannot agree by both being left unwritten.
  // viaWrapper now holds the zone's hour 10, which the conversion reads as zone time and turns
  // back into the original moment.
  uint32_t back = 0, backViaSlot = 1;
  EXPECT_TRUE(fw_Succeeded(fw_DateToSeconds(&viaWrapper, &back)));
  EXPECT_TRUE(fw_Succeeded(System()->MakeTime(&viaWrapper, &backViaSlot)));
  EXPECT_EQ(back, backViaSlot);
  EXPECT_EQ(back, moment);
  // An unset TZ is put back by unsetting it, since an empty value is not the same as none. The
  // checks above are EXPECTs, which do not leave the test, so a failure among them still reaches
  // this point.
  if (previous) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  fw_ResetTimeZone();
  uint32_t now = 0, ticks = 0, ticksViaSlot = 0;
  EXPECT_TRUE(fw_Succeeded(fw_GetCurrentTime(&now)));
  // The difference is taken in signed 64 bits because either clock reading may be the later one;
  // two seconds of distance are allowed.
  EXPECT_LE(std::llabs(int64_t(now) - int64_t(std::time(nullptr))), 2);
  // The slot is read before the wrapper, so the unsigned difference below is small and stays right
  // even if the counter wraps between the calls. The comparison with now shows that ticks and
  // clock are not the same slot.
  EXPECT_TRUE(fw_Succeeded(System()->GetTickCount(&ticksViaSlot)));
  EXPECT_TRUE(fw_Succeeded(fw_GetTickCount(&ticks)));
  EXPECT_LT(ticks - ticksViaSlot, 1000u);
  EXPECT_NE(ticks, now);
  // Date text (89): the port writes none, so the answer is the length of
  // what the buffer already holds.
  char date[16] = "abc";
  EXPECT_EQ(fw_StrFTime(date, sizeof date, 0, 0), 3);
  EXPECT_EQ(System()->StrFTime(date, sizeof date, 0, 0), 3);
  char text[40];
  EXPECT_STREQ(fw_IntToText(-255, text, 10), "-255");
  EXPECT_STREQ(fw_IntToText(255, text, 2), "11111111");
  int values[] = {3, 1, 2};
  fw_QSort(values, 3, sizeof(int), CompareInts);
  EXPECT_EQ(values[0], 1);
  // The same seed has to give the same first number, which shows that both wrappers reach one
  // generator.
  fw_Srand(7);
  int first = fw_Rand();
  fw_Srand(7);
  EXPECT_EQ(fw_Rand(), first);
}

TEST_F(SystemSlots, OptionsRectanglesAndSystemValues) {
  EXPECT_EQ(System()->SetOption(0, 1), MW_FAIL);
  EXPECT_EQ(System()->SetOption(12, 1), MW_FAIL);
  // Ten options are given 7 and read back as 1, so any non-zero value is stored as 1. The one kept
  // by the pointer is given 1 and is read from there.
  for (uint32_t id = 1; id <= 11; ++id) {
    EXPECT_EQ(System()->SetOption(id, id == MW_OPTION_KEPT_BY_POINTER ? 1 : 7), MW_OK);
  }
  // GetOption counts from 0 while SetOption's ids count from 1. Index 3 is thus option 4, the one
  // the pointer keeps, and its place here stays 0.
  for (int index = 0; index < 11; ++index) EXPECT_EQ(Manager()->GetOption(index), index == 3 ? 0 : 1);
  EXPECT_EQ(Manager()->Pointer()->keptOption, 1);
  EXPECT_EQ(System()->SetOption(MW_OPTION_KEPT_BY_POINTER, 0), MW_OK);
  EXPECT_EQ(Manager()->Pointer()->keptOption, 0);
  EXPECT_EQ(Manager()->GetOption(4), 1);  // its neighbour, option 5, is untouched
  EXPECT_EQ(Manager()->GetOption(11), 0);
  EXPECT_EQ(Manager()->GetOption(-1), 0);

  fwRect r(1, 2, 3, 4), out;
  EXPECT_EQ(System()->SetSavedRect(&r), MW_OK);
  EXPECT_EQ(System()->GetSavedRect(&out), MW_OK);
  EXPECT_EQ(out, r);
  EXPECT_EQ(System()->SetSavedRect(nullptr), MW_E_INVALID_PARAMETER);
  // Differs from the saved rectangle in every field, so a slot that reached the other rectangle,
  // or left out unwritten, would fail.
  fwRect input(5, 6, 7, 8);
  EXPECT_EQ(System()->SetInputRect(&input), MW_OK);
  EXPECT_EQ(System()->GetInputRect(&out), MW_OK);
  EXPECT_EQ(out, input);
  EXPECT_EQ(System()->SetInputRect(nullptr), MW_E_INVALID_PARAMETER);
  EXPECT_EQ(System()->GetInputRect(nullptr), MW_E_INVALID_PARAMETER);

  HWND host = nullptr;
  EXPECT_EQ(System()->GetHostWindow(&host), MW_OK);
  EXPECT_EQ(host, window());
  uintptr_t value = 0x5555;
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_SCREEN_WIDTH, &value), MW_OK);
  EXPECT_EQ(value, 480u);
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_SCREEN_HEIGHT, &value), MW_OK);
  EXPECT_EQ(value, 800u);
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_CLIENT_WIDTH, &value), MW_OK);
  EXPECT_EQ(value, 480u);
  // Put back to a marker because the ids 7, 9 and 1000 answer success without writing; the marker
  // must still be there after all three. Ids 0 and 2 are refused, and 8 does write, giving 0.
  value = 0x5555;
  EXPECT_EQ(System()->GetSystemValue(7, &value), MW_OK);
  EXPECT_EQ(System()->GetSystemValue(9, &value), MW_OK);
  EXPECT_EQ(System()->GetSystemValue(1000, &value), MW_OK);
  EXPECT_EQ(value, 0x5555u);
  EXPECT_EQ(System()->GetSystemValue(0, &value), MW_FAIL);
  EXPECT_EQ(System()->GetSystemValue(2, &value), MW_FAIL);
  EXPECT_EQ(System()->GetSystemValue(8, &value), FW_PORT_OK);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(System()->Reserved6(0), MW_FAIL);
  EXPECT_EQ(System()->Reserved108(0), MW_FAIL);
  EXPECT_EQ(System()->Reserved25(), MW_OK);
  EXPECT_EQ(System()->Reserved100(), MW_OK);
  EXPECT_EQ(System()->Reserved111(), FW_FAIL);
  // The shared text store, one for everyone, with a reference for the caller.
  mwTextStore* store = nullptr;
  mwTextStore* again = nullptr;
  EXPECT_EQ(System()->GetTextStore(&store), MW_OK);
  EXPECT_EQ(System()->GetTextStore(&again), MW_OK);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store, again);
  // One reference belongs to the middleware and one to each of the two requests. Once both are
  // released the count is 1, which is why store may still be read then.
  EXPECT_EQ(store->RefCount(), 3);
  store->Release();
  again->Release();
  EXPECT_EQ(store->RefCount(), 1);
  EXPECT_EQ(System()->GetTextStore(nullptr), MW_E_INVALID_PARAMETER);
}

// The user agent: the setting for the window's orientation, else the
// built-in text, always within the 512-byte buffer.
TEST_F(SystemSlots, UserAgentFromTheSettingsOrBuiltIn) {
  char agent[FW_USER_AGENT_SIZE];
  // Filled with a non-zero character so that a missing terminator would show. For this id the slot
  // writes text through the value pointer, so the caller must pass a buffer of FW_USER_AGENT_SIZE
  // bytes and not a single uintptr_t.
  std::memset(agent, 'x', sizeof agent);
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_USER_AGENT, reinterpret_cast<uintptr_t*>(agent)), FW_PORT_OK);
  EXPECT_STREQ(agent, FW_DEFAULT_USER_AGENT);
  EXPECT_EQ(std::strlen(agent), 112u);

  mwSettingsStore* store = mwSettingsStore::GetInstance();
  mwSettingsEntry* portrait = nullptr;
  mwSettingsEntry* landscape = nullptr;
  ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_HEADER", "USER_AGENT_PORTRAIT", &portrait)));
  ASSERT_TRUE(fw_Succeeded(store->Find("HTTP_HEADER", "USER_AGENT_LANDSCAPE", &landscape)));
  // The length counts the characters without the terminator: "Tall/1.0" has 8. The window is still
  // 480 by 800 here, so the portrait entry is the one read first; at 800 by 480 the landscape
  // entry takes over.
  ASSERT_TRUE(fw_Succeeded(store->Write(portrait, CFG_TYPE_STRING, "Tall/1.0", 8)));
  ASSERT_TRUE(fw_Succeeded(store->Write(landscape, CFG_TYPE_STRING, "Wide/2.0", 8)));
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_USER_AGENT, reinterpret_cast<uintptr_t*>(agent)), MW_OK);
  EXPECT_STREQ(agent, "Tall/1.0");
  MoveWindow(window(), 0, 0, 800, 480, FALSE);
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_USER_AGENT, reinterpret_cast<uintptr_t*>(agent)), MW_OK);
  EXPECT_STREQ(agent, "Wide/2.0");
  MoveWindow(window(), 0, 0, 500, 500, FALSE);  // as tall as wide: portrait
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_USER_AGENT, reinterpret_cast<uintptr_t*>(agent)), MW_OK);
  EXPECT_STREQ(agent, "Tall/1.0");
  std::string longAgent(700, 'L');
  ASSERT_TRUE(fw_Succeeded(store->Write(portrait, CFG_TYPE_STRING, longAgent.c_str(), 700)));
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_USER_AGENT, reinterpret_cast<uintptr_t*>(agent)), MW_OK);
  // The store reads at most 510 characters into its 511-byte read.
  EXPECT_EQ(std::string(agent), std::string(510, 'L'));
  // A value written with length 0 counts as no setting, so the built-in text is used again.
  ASSERT_TRUE(fw_Succeeded(store->Write(portrait, CFG_TYPE_STRING, "", 0)));
  EXPECT_EQ(System()->GetSystemValue(SYSVAL_USER_AGENT, reinterpret_cast<uintptr_t*>(agent)), FW_PORT_OK);
  EXPECT_STREQ(agent, FW_DEFAULT_USER_AGENT);

  // A short buffer gets as much as fits: 19 characters and the terminator. A null buffer or a size
  // of 0 is refused.
  char small[20];
  EXPECT_EQ(fw_GetDefaultUserAgent(small, sizeof small), FW_PORT_OK);
  EXPECT_EQ(std::string(small), std::string(FW_DEFAULT_USER_AGENT, 19));
  EXPECT_EQ(fw_GetDefaultUserAgent(nullptr, 10), FW_PORT_FAIL);
  EXPECT_EQ(fw_GetDefaultUserAgent(small, 0), FW_PORT_FAIL);
}

// Debug lines: formatted with the port's bounded formatter (numbered
// arguments included) and handed to the port's debug output.
TEST_F(SystemSlots, DebugLinesAreFormattedAndBounded) {
  // Declared outside the block so that the copied lines outlive the capture, and the checks run
  // once capturing has ended.
  std::vector<std::string> lines;
  {
    testdebug::DebugLines caught;
    fw_DebugPrintf("%s=%d", "x", 5);
    fw_DebugPrintf("%2$s %1$s", "a", "b");
    // 3000 characters are cut to 2047 in the one line that comes out; the rest is dropped and not
    // carried into a further line, as the total of four lines shows.
    std::string longText(3000, 'w');
    fw_DebugPrintf("%s", longText.c_str());
    EXPECT_EQ(System()->DebugPrint("plain"), MW_OK);
    lines = caught.Lines();
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "x=5");
  EXPECT_EQ(lines[1], "b a");
  EXPECT_EQ(lines[2], std::string(2047, 'w'));
  EXPECT_EQ(lines[3], "plain");
}

// The test agent's slots answer success whatever the agent does; the
// profiler marks nothing while it records nothing; the display slots answer
// from the graphics service's screen surface, made on first use.
TEST_F(SystemSlots, AgentProfilerAndDisplay) {
  EXPECT_EQ(System()->TestRunCommand(1, 0, 0), MW_OK);
  EXPECT_EQ(System()->TestHandleEvent(1, 0, 0), MW_OK);
  EXPECT_TRUE(fw_Failed(System()->ProfileMark("x")));
  EXPECT_EQ(System()->ResizeScreen(10, 10), MW_OK);
  uintptr_t value = 0;
  // Item 1 is the screen's width, which must agree with what the platform itself reports.
  EXPECT_EQ(System()->GetDisplayInfo(1, &value), FW_PORT_OK);
  EXPECT_EQ(value, uintptr_t(GetSystemMetrics(SM_CXSCREEN)));
}

// The first hours of 1970 in a zone east of UTC come out of the port as
// small negative numbers; the slot answers 0 for them.
TEST_F(SystemSlots, MakeTimeOfTheEpochInAZoneEastOfUtc) {
  const char* previous = getenv("TZ");
  std::string saved = previous ? previous : "";
  setenv("TZ", "KST-9", 1);
  tzset();
  fw_ResetTimeZone();
  // Months count from 0 and years from 1900, so this is midnight on 1 January 1970 in the zone.
  // That is 9 * 3600 = 32400 seconds before the epoch, which the unsigned result cannot hold,
  // hence 0. The 123 set beforehand shows that the 0 is really written.
  fwDateTime epoch = {};
  epoch.day = 1;
  epoch.year = 70;
  uint32_t seconds = 123;
  EXPECT_TRUE(fw_Succeeded(System()->MakeTime(&epoch, &seconds)));
  EXPECT_EQ(seconds, 0u);
  epoch.hour = 10;  // 01:00 UTC
  EXPECT_TRUE(fw_Succeeded(System()->MakeTime(&epoch, &seconds)));
  EXPECT_EQ(seconds, 3600u);
  // Midnight on 2 January 2000: 946771200 is that moment in UTC, and the zone reaches it 32400
  // seconds earlier. An ordinary date is thus shifted by the zone and not clamped.
  fwDateTime later = {};
  later.day = 2;
  later.month = 0;
  later.year = 100;
  EXPECT_TRUE(fw_Succeeded(System()->MakeTime(&later, &seconds)));
  EXPECT_EQ(seconds, 946771200u - 32400u);
  if (previous) setenv("TZ", saved.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  fw_ResetTimeZone();
}

// Paint passes: what is invalid is painted once, a running pass refuses a
// second one.
TEST(EventManager, PaintPassesAndTargets) {
  // An event manager of the test's own, used without a started library. The root window is given
  // 100 by 100, and the points further down are chosen against that size.
  mwEventManager shell;
  mwWindow* root = shell.RootWindow();
  ASSERT_NE(root, nullptr);
  root->MoveWindow(0, 0, 100, 100, 0);
  root->Show(1, 0);
  // Static because the hooks are lambdas without captures and cannot reach the test's locals.
  // Statics keep their values when the test is repeated in one process, so they are set by hand
  // below.
  static int paints;
  static mwEventManager* current;
  paints = 0;
  current = &shell;
  shell.SetFilterHook([](fwEvent* e, void*, uintptr_t) -> fwResult {
    if (e->id == EV_PAINT) {
      ++paints;
      EXPECT_EQ(current->PaintWindow(nullptr), MW_FAIL);  // no nested pass
    }
    return FW_E_EVT_PROCESS_DEF_HANDLER;
  });
  // Nothing has been invalidated yet, so the pass succeeds without painting. After part of the
  // root is invalidated, one pass paints it once and leaves it valid, and the next again has
  // nothing to do.
  EXPECT_EQ(shell.PaintWindow(nullptr), MW_OK);
  EXPECT_EQ(paints, 0);
  fwRect part(10, 10, 20, 20);
  root->InvalidateRect(&part, 0);
  shell.RequestPaint();  // this event manager is not the active one
  EXPECT_EQ(shell.PaintWindow(nullptr), MW_OK);
  EXPECT_EQ(paints, 1);
  EXPECT_FALSE(root->IsInvalid());
  EXPECT_EQ(shell.PaintWindow(nullptr), MW_OK);
  EXPECT_EQ(paints, 1);

  // Pointer input finds the window under the point and gets its positions.
  auto* child = new mwWindow();
  // The test holds a reference of its own until the Release at the end, so child stays usable
  // throughout.
  child->AddRef();
  ASSERT_TRUE(shell.RegisterWindow(child));
  child->MoveWindow(50, 60, 20, 20, 0);
  ASSERT_EQ(child->SetParent(nullptr), MW_OK);  // under the root
  child->Show(1, 0);
  static fwEvent last;
  shell.SetFilterHook([](fwEvent* e, void*, uintptr_t) -> fwResult {
    last = *e;
    return FW_OK;  // handled: nothing routed, no focus change
  });
  // The child starts at (50, 60), so the point (55, 65) reaches the hook as (5, 5) within the
  // child. The next point, (5, 5), misses the child and meets the root at (0, 0), where it stays
  // unchanged. (500, 500) lies outside the root and finds no window.
  fwEvent down = {EV_MOUSE_DOWN, 0, 1, uintptr_t(MAKELPARAM(55, 65))};
  EXPECT_EQ(shell.PreprocessInput(&down), MW_OK);
  EXPECT_EQ(last.param2, uintptr_t(MAKELPARAM(5, 5)));
  fwEvent elsewhere = {EV_MOUSE_DOWN, 0, 1, uintptr_t(MAKELPARAM(5, 5))};
  EXPECT_EQ(shell.PreprocessInput(&elsewhere), MW_OK);
  EXPECT_EQ(last.param2, uintptr_t(MAKELPARAM(5, 5)));
  fwEvent off = {EV_MOUSE_DOWN, 0, 1, uintptr_t(MAKELPARAM(500, 500))};
  EXPECT_EQ(shell.PreprocessInput(&off), MW_FAIL);

  // Of two siblings of equal order the later one lies on top; a hidden one
  // is passed over (the point
  // then meets the root) and is not painted. The hook sees the target's
  // user data.
  static uintptr_t context;
  shell.SetFilterHook([](fwEvent* e, void*, uintptr_t windowContext) -> fwResult {
    last = *e;
    context = windowContext;
    if (e->id == EV_PAINT) ++paints;
    return FW_OK;
  });
  auto* top = new mwWindow();
  top->AddRef();
  ASSERT_TRUE(shell.RegisterWindow(top));
  // Covers x from 55 to 65 within the child's 50 to 70, so x = 57 meets both windows. Seen from
  // here the point (57, 65) is (2, 5), from the child (7, 5) and from the root (57, 65), so the
  // position as well as the user data tells which window was hit.
  top->MoveWindow(55, 60, 10, 10, 0);
  ASSERT_EQ(top->SetParent(nullptr), MW_OK);
  top->Show(1, 0);
  top->SetUserData(0x77);
  child->SetUserData(0x66);
  fwEvent overBoth = {EV_MOUSE_DOWN, 0, 1, uintptr_t(MAKELPARAM(57, 65))};
  EXPECT_EQ(shell.PreprocessInput(&overBoth), MW_OK);
  EXPECT_EQ(context, 0x77u);
  EXPECT_EQ(last.param2, uintptr_t(MAKELPARAM(2, 5)));
  top->Show(0, 0);
  // The point is written afresh before the event is used again, so the result does not depend on
  // what the earlier pass left in param2.
  overBoth.param2 = uintptr_t(MAKELPARAM(57, 65));
  EXPECT_EQ(shell.PreprocessInput(&overBoth), MW_OK);
  EXPECT_EQ(context, 0x66u);
  EXPECT_EQ(last.param2, uintptr_t(MAKELPARAM(7, 5)));
  child->Show(0, 0);
  overBoth.param2 = uintptr_t(MAKELPARAM(57, 65));
  EXPECT_EQ(shell.PreprocessInput(&overBoth), MW_OK);
  EXPECT_EQ(context, 0u);  // the root's
  EXPECT_EQ(last.param2, uintptr_t(MAKELPARAM(57, 65)));
  paints = 0;
  top->InvalidateRect(nullptr, 0);
  root->InvalidateRect(nullptr, 0);
  shell.RequestPaint();  // this event manager is not the active one
  EXPECT_EQ(shell.PaintWindow(nullptr), MW_OK);
  EXPECT_EQ(paints, 1);  // the root only
  EXPECT_FALSE(top->IsInvalid()) << "a hidden window takes no invalidation";
  fwRect everything(0, 0, 100, 100);
  // Both siblings are hidden at this point, so the root alone is painted; the returned count and
  // the hook's count must agree on 1.
  paints = 0;
  EXPECT_EQ(shell.PaintAll(&everything), 1);
  EXPECT_EQ(paints, 1);
  top->Release();
  child->Show(1, 0);

  // Only registered windows are targets.
  mwWindow stranger;
  fwEvent user = {EV_USER, 0, 0, 0};
  EXPECT_EQ(shell.SendEvent(&stranger, &user), MW_E_INVALID_TARGET);
  int32_t mode = 0;
  EXPECT_EQ(shell.GetPointerMode(&mode), MW_OK);
  EXPECT_EQ(mode, MW_POINTER_HIDDEN);
  // Gives back the reference taken by AddRef, after which the child no longer counts as
  // registered.
  child->Release();
  EXPECT_FALSE(shell.IsRegistered(child));
}

}  // namespace

namespace {

// Kept outside the test because the release hook is a plain function; they record how often it ran
// and with which object.
int g_fontHostReleases = 0;
void* g_releasedFontHost = nullptr;
void ReleaseFontHost(void* host) {
  ++g_fontHostReleases;
  g_releasedFontHost = host;
}

class Component : public StartedLibrary {};

// The graphics globals free the slots that were filled, after the font layer
// let go of the font host's own objects.
TEST_F(Component, GraphicsGlobalsFreeWhatWasFilled) {
  // Taken before the test first asks for the globals, so the final comparison requires every block
  // put into the slots to have been returned.
  mwMemoryStatus before = {};
  System()->GetMemoryStatus(&before);
  mwGraphicsGlobals* globals = mw_GetGraphicsGlobals();
  ASSERT_NE(globals, nullptr);
  EXPECT_EQ(mw_GetGraphicsGlobals(), globals);
  // The blocks come from the system's own allocator, as the destructor gives them back to that
  // heap. The slots not filled here stay null and must be passed over.
  globals->slots[4] = System()->Alloc(4);
  globals->slots[5] = System()->Alloc(128);
  globals->slots[mwGraphicsGlobals::kFontHostSlot] = System()->Alloc(64);
  // Copied out because the slots cannot be read once globals is deleted.
  void* fontHost = globals->slots[mwGraphicsGlobals::kFontHostSlot];
  g_fontHostReleases = 0;
  mwGraphicsGlobals::SetFontHostRelease(ReleaseFontHost);
  delete globals;
  // The hook is removed at once, so that a later destruction of the globals does not call into
  // this test.
  mwGraphicsGlobals::SetFontHostRelease(nullptr);
  EXPECT_EQ(g_fontHostReleases, 1);
  EXPECT_EQ(g_releasedFontHost, fontHost);
  mwMemoryStatus after = {};
  System()->GetMemoryStatus(&after);
  EXPECT_EQ(after.usedBytes, before.usedBytes);
  // The singleton pointer went with it: the next request makes a fresh one.
  mwGraphicsGlobals* fresh = mw_GetGraphicsGlobals();
  ASSERT_NE(fresh, nullptr);
  // Slots 4, 5 and the font host's were filled in the old object; the new one must not carry any
  // of them over.
  for (void* slot : fresh->slots) EXPECT_EQ(slot, nullptr);
}

// A middleware component object that goes away leaves the middleware's
// named objects alone: the unload routine destroys them by name.
TEST_F(Component, DestroyingAComponentObjectKeepsTheNamedObjects) {
  int named = fw_NamedObjectCount();
  // With no named objects at all, the equal counts below would prove nothing.
  ASSERT_GT(named, 0);
  {
    // A second component object beside the running one. It is destroyed at the closing brace,
    // before the objects are counted again and the manager is looked up.
    mwMiddlewareComponent other;
    EXPECT_STREQ(other.Name(), "middleware");
  }
  EXPECT_EQ(fw_NamedObjectCount(), named);
  EXPECT_EQ(mw_PeekManager(), Manager());
  EXPECT_NE(Manager(), nullptr);
}

}  // namespace
