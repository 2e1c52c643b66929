// --fault: what each kind makes the simulated camera do, and what the header says every
// operation returns then.
#include "demo_host.h"
#include "demo_text.h"

namespace camsdk_demo {
namespace {

constexpr uint16_t kDeviceBusy = 0x2019;
constexpr uint32_t kGenFailure = 0x8007001F;  // HRESULT_FROM_WIN32(ERROR_GEN_FAILURE)

constexpr struct {
  const char* name;
  Fault::Kind kind;
  uint32_t defaultValue;  // 0: the kind takes no value
} kKinds[] = {
    {"refuse", Fault::kRefuse, kDeviceBusy},
    {"fail", Fault::kFail, kGenFailure},
    {"malformed", Fault::kMalformed, 0},
    {"checksum", Fault::kChecksum, 0},
};

}  // namespace

bool ParseFault(const std::string& text, Fault& fault) {
  const size_t equals = text.find('=');
  const std::string name = text.substr(0, equals);
  for (const auto& k : kKinds) {
    if (name != k.name) continue;
    fault = {k.kind, k.defaultValue};
    if (equals == std::string::npos) return true;
    if (k.defaultValue == 0) return false;  // takes no value
    const uint32_t max = k.kind == Fault::kRefuse ? 0xFFFF : 0xFFFFFFFF;
    if (!ParseNumber(text.substr(equals + 1), max, fault.value)) return false;
    // A refusal is any code but OK; a failure is a negative HRESULT.
    return k.kind == Fault::kRefuse ? fault.value != CAM_RESPONSE_OK
                                    : static_cast<HRESULT>(fault.value) < 0;
  }
  return false;
}

void ApplyFault(const Fault& fault, CamSim* camera) {
  switch (fault.kind) {
    case Fault::kNone: break;
    case Fault::kRefuse: camsim_fault_response_code(camera, static_cast<uint16_t>(fault.value)); break;
    case Fault::kFail: camsim_fault_escape_result(camera, static_cast<HRESULT>(fault.value)); break;
    case Fault::kMalformed: camsim_fault_answer(camera, CAMSIM_ANSWER_CUT); break;
    case Fault::kChecksum: camsim_fault_answer(camera, CAMSIM_ANSWER_BAD_CHECKSUM); break;
  }
}

HRESULT ExpectedResult(const Fault& fault, Answer answer) {
  switch (fault.kind) {
    case Fault::kNone: return S_OK;
    case Fault::kRefuse: return CAM_DEVICE_RESULT(fault.value);
    case Fault::kFail: return static_cast<HRESULT>(fault.value);
    case Fault::kMalformed:
      // The group 1 read does not consult the byte count: the bytes that did not come are
      // zero in its buffer, and the checksum byte, among them, does not match.
      return answer == Answer::kNone ? S_OK
             : answer == Answer::kGroup1 ? E_CAM_CHECKSUM
                                          : E_CAM_MALFORMED;
    case Fault::kChecksum:
      return answer == Answer::kGroup1 || answer == Answer::kTagList ? E_CAM_CHECKSUM : S_OK;
  }
  return S_OK;
}

const char* Unaffected(const Fault& fault, Answer answer) {
  if ((fault.kind == Fault::kMalformed || fault.kind == Fault::kChecksum) && answer == Answer::kNone)
    return "a write's answer carries no read data: nothing to spoil";
  if (fault.kind == Fault::kChecksum && answer == Answer::kFileTable)
    return "the file listing carries no checksum: nothing to spoil";
  return nullptr;
}

}  // namespace camsdk_demo
