// Calls on different sessions share nothing: eight threads, each with its own session
// and simulated camera, run every operation many times and check every result.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "testing/sdk.h"
#include "sim/camera/sim_camera.h"
#include "sim/camera/tag_lists.h"
#include "tests/support/test_session.h"

using namespace camsdk_test;

namespace {

// Each thread builds its own SimCamera and a TestSession on that camera's device, then runs
// OneRound kRounds times; the threads share the function pointers, which they read, and one atomic
// counter. OneRound derives its values from the round number and compares them with the camera's
// state or with what it reads back, so a value from a session at another round shows as a
// mismatch. Mismatches are counted, not asserted, in the workers, and the total is compared with
// zero once all have been joined.
constexpr int kThreads = 8;
constexpr int kRounds = 2000;

// Every function, loaded once before the threads start, as a host would.
struct Functions {
  PFN_nxl_SnapCommand snap = SnapCommand();
  PFN_nxl_SetCamClockAdj setClock = SetCamClockAdj();
  PFN_nxl_SetCamDataGrp1 setGroup1 = SetCamDataGrp1();
  PFN_nxl_GetCamDataGrp1 getGroup1 = GetCamDataGrp1();
  PFN_nxl_SetCamDataGrp2 setGroup2 = SetCamDataGrp2();
  PFN_nxl_SetCamDataGrp4 setGroup4 = SetCamDataGrp4();
  PFN_nxl_GetMovieFileInfo listFiles = GetMovieFileInfo();
  PFN_nxl_GetCamDataGroupMovie readMovieGroup = GetCamDataGroupMovie();
  PFN_nxl_ConfigAPI readConfig = ConfigAPI();
  PFN_nxl_SetCamDataGroupFocus setFocus = SetCamDataGroupFocus();
};

// Reads a list, compares it with what the camera holds, and frees it as a host does.
int ReadList(PFN_nxl_ConfigAPI read, TestSession& session, const camsim::SimTagList& held) {
  TagEntryList list = {};
  // A failed read counts as one wrong result and returns before the list is walked or freed.
  if (read(session.get(), &list) != S_OK) return 1;
  int wrong = list.count != held.size();
  for (uint32_t i = 0; i < list.count; ++i) {
    const TagEntry& e = list.entries[i];
    // Where the camera holds an entry with a count of zero the comparison is skipped, but its
    // value is still freed below.
    if (held[i].count != 0)
      wrong += e.tag != held[i].tag || e.count != held[i].count ||
               std::memcmp(e.value, held[i].value.data(), held[i].value.size()) != 0;
    // Each value is an allocation of its own, released before the array that holds the pointer to
    // it.
    CoTaskMemFree(e.value);
  }
  CoTaskMemFree(list.entries);
  return wrong;
}

// One round of every operation on one session; returns the number of wrong results.
int OneRound(const Functions& f, camsim::SimCamera& camera, TestSession& session, int round) {
  int wrong = 0;
  const uint16_t snap = static_cast<uint16_t>(round);
  wrong += f.snap(session.get(), &snap) != S_OK || camera.state.snapValue != snap;
  const CamClockAdj clock = {static_cast<uint32_t>(round) * 7u, static_cast<uint16_t>(round)};
  wrong += f.setClock(session.get(), &clock) != S_OK ||
           camera.state.clock.adjust32 != clock.adjust32;

  const uint8_t tag = static_cast<uint8_t>(round);
  CamDataGrp1 group1 = {};
  group1.mask = 0x0201;
  group1.field0 = tag;
  group1.field9 = static_cast<uint16_t>(round);
  CamDataGrp1 readBack = {};
  wrong += f.setGroup1(session.get(), &group1) != S_OK;
  wrong += f.getGroup1(session.get(), &readBack) != S_OK || readBack.field0 != tag ||
           readBack.field9 != group1.field9;
  CamDataGrp2 group2 = {};
  group2.mask = 0x8000;
  group2.field[15] = tag;
  wrong += f.setGroup2(session.get(), &group2) != S_OK || camera.state.group2.Value(15) != tag;
  CamDataGrp4 group4 = {};
  group4.mask = 0x0800;
  group4.field11[5] = tag;
  wrong += f.setGroup4(session.get(), &group4) != S_OK || camera.state.group4.Field(11)[5] != tag;

  FileInfoRecord files[8];
  MovieInfoRecord movies[8];
  int32_t count = 0;
  uint8_t* raw = nullptr;
  uint32_t length = 0;
  wrong += f.listFiles(session.get(), static_cast<uint32_t>(round), files, 8, &count, movies, &raw,
                       &length) != S_OK ||
           count != static_cast<int32_t>(camera.state.files.size()) ||
           camera.state.fileInfoRequest != static_cast<uint32_t>(round) ||
           files[0].name != std::string(camera.state.files[0].name);

  wrong += ReadList(f.readMovieGroup, session, camera.state.movieGroup);
  wrong += ReadList(f.readConfig, session, camera.state.configList);
  uint32_t focusValue = static_cast<uint32_t>(round);
  TagEntry focusEntry = {0x0010, CAM_TAG_LONG, 1, &focusValue};
  const TagEntryList focus = {1, &focusEntry};
  wrong += f.setFocus(session.get(), &focus) != S_OK || camera.state.focusGroup.size() != 1 ||
           std::memcmp(camera.state.focusGroup[0].value.data(), &focusValue, 4) != 0;
  return wrong;
}

TEST(Threads, SessionsOnDifferentThreadsShareNothing) {
  const Functions functions;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The references stay valid because the test joins every thread before functions and wrong go
    // out of scope.
    threads.emplace_back([&functions, &wrong] {
      camsim::SimCamera camera;
      TestSession session(camera.device());
      int mine = 0;
      for (int round = 0; round < kRounds; ++round)
        mine += OneRound(functions, camera, session, round);
      mine += !session.GuardsIntact();
      wrong += mine;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
