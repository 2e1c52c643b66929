// The names of the temporary files downloads into a directory make where a file cannot be
// nameless: ".camptp-<pid>-<n>.part", the process's ID in it for the cleaning of the
// files of processes that no longer run.
#include <string>

#include "ptp/target_file.h"

namespace camptp {

std::string TemporaryName(uint32_t pid, uint32_t n) {
  return ".camptp-" + std::to_string(pid) + "-" + std::to_string(n) + ".part";
}

uint32_t TemporaryOwner(const std::string& name) {
  // ".camptp-" digits "-" digits ".part", with a pid from 1 to 2^31 - 1 (kill() reads a
  // larger one as a process group).
  constexpr const char kPrefix[] = ".camptp-", kSuffix[] = ".part";
  if (name.rfind(kPrefix, 0) != 0 || name.size() < sizeof kPrefix + sizeof kSuffix + 1) return 0;
  if (name.compare(name.size() - (sizeof kSuffix - 1), std::string::npos, kSuffix) != 0) return 0;
  const std::string middle = name.substr(sizeof kPrefix - 1, name.size() - (sizeof kPrefix - 1) - (sizeof kSuffix - 1));
  const size_t dash = middle.find('-');
  if (dash == 0 || dash == std::string::npos || dash + 1 == middle.size() || dash > 10) return 0;
  uint64_t pid = 0;
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i == dash) continue;
    if (middle[i] < '0' || middle[i] > '9') return 0;
    if (i < dash) pid = pid * 10 + static_cast<uint64_t>(middle[i] - '0');
  }
  return pid <= INT32_MAX ? static_cast<uint32_t>(pid) : 0;
}

}  // namespace camptp
