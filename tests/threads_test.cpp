// Calls on different sessions share nothing: eight threads, each with its own session
// and simulated camera, run every operation many times and check every result.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "sdk.h"
#include "sim_camera.h"
#include "test_session.h"

using namespace camsdk_test;

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 2000;

// Every function, loaded once before the threads start, as a host would.
struct Functions {
  PFN_nxl_SnapCommand snap = SnapCommand();
  PFN_nxl_SetCamClockAdj setClock = SetCamClockAdj();
};

// One round of every operation on one session; returns the number of wrong results.
int OneRound(const Functions& f, camsim::SimCamera& camera, TestSession& session, int round) {
  int wrong = 0;
  const uint16_t snap = static_cast<uint16_t>(round);
  wrong += f.snap(session.get(), &snap) != S_OK || camera.state.snapValue != snap;
  const CamClockAdj clock = {static_cast<uint32_t>(round) * 7u, static_cast<uint16_t>(round)};
  wrong += f.setClock(session.get(), &clock) != S_OK ||
           camera.state.clock.adjust32 != clock.adjust32;
  return wrong;
}

TEST(Threads, SessionsOnDifferentThreadsShareNothing) {
  const Functions functions;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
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
