// The kinds of thread a host calls from: one in a single-threaded apartment, one in the
// multithreaded apartment, one with no COM at all.
#pragma once

#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include <functional>
#include <thread>

namespace com_thread {

enum class Com { kNone, kSta, kMta };

inline const char* Name(Com com) {
  return com == Com::kNone ? "no COM" : com == Com::kSta ? "STA" : "MTA";
}

// Runs `body` on a thread of its own, in the apartment `com` asks for.
inline void OnThread(Com com, const std::function<void()>& body) {
  std::thread thread([&] {
    if (com != Com::kNone) {
      ASSERT_EQ(CoInitializeEx(nullptr, com == Com::kSta ? COINIT_APARTMENTTHREADED
                                                          : COINIT_MULTITHREADED),
                S_OK);
    }
    body();
    if (com != Com::kNone) CoUninitialize();
  });
  thread.join();
}

// The calling thread's apartment.
inline Com Apartment() {
  APTTYPE type;
  APTTYPEQUALIFIER qualifier;
  if (CoGetApartmentType(&type, &qualifier) != S_OK) return Com::kNone;
  return type == APTTYPE_MTA ? Com::kMta : Com::kSta;
}

}  // namespace com_thread
