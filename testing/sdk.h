// The SDK's functions as a host reaches them: each loaded at run time from its own
// library, next to the test executable. <Name>Seam() gives the same function from the
// library's test build, whose task allocations go through the test allocator.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "camsdk.h"
#include "examples/host_library.h"

namespace camsdk_test {

template <class Function>
Function LoadFunction(const std::string& library, const char* symbol) {
  static std::map<std::string, std::unique_ptr<camsdk_host::HostLibrary>> loaded;
  auto& slot = loaded[library];
  if (!slot) slot.reset(new camsdk_host::HostLibrary(library));
  Function f = slot->Find<Function>(symbol);
  if (!f) throw std::runtime_error("cannot find " + std::string(symbol) + " in " + library +
                                   ": " + slot->error());
  return f;
}

#define CAMSDK_TEST_FUNCTION(Op)                                                  \
  inline PFN_nxl_##Op Op() { return LoadFunction<PFN_nxl_##Op>("NEXAL_" #Op, "nxl_" #Op); } \
  inline PFN_nxl_##Op Op##Seam() {                                                \
    return LoadFunction<PFN_nxl_##Op>("NEXAL_" #Op "_seam", "nxl_" #Op);          \
  }

// Every operation of operations.txt.
#define CAMSDK_OPERATION(Op, code) CAMSDK_TEST_FUNCTION(Op)
#include "camsdk_operations.inc"
#undef CAMSDK_OPERATION
#undef CAMSDK_TEST_FUNCTION

}  // namespace camsdk_test
