/*
 * Keeps the shared case list and finds library functions by name, throwing when one is missing.
 */
#include <map>
#include <stdexcept>

#include "bench_support.h"
#include "examples/host_library.h"

namespace camsdk_bench {

// Adding a case can move the others, so add them all before keeping references.
std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

void* LoadSymbol(const char* library, const char* symbol) {
  static std::map<std::string, std::unique_ptr<camsdk_host::HostLibrary>> loaded;
  // A new name inserts null, so the library is constructed on first use only.
  auto& held = loaded[library];
  if (!held) held = std::make_unique<camsdk_host::HostLibrary>(library);
  void* f = held->Find<void*>(symbol);
  if (!f)
    throw std::runtime_error(std::string("cannot load ") + symbol + " from " + library + ": " +
                             held->error());
  return f;
}

}  // namespace camsdk_bench
