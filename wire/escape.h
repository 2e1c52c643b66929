// The escape's command and answer (PTP_VENDOR_DATA_IN and PTP_VENDOR_DATA_OUT), encoded
// and decoded in one place for the whole host side, at the offsets camsdk.h names
// (CAM_COMMAND_*_AT, CAM_RESPONSE_*_AT):
//
//   command  0 OpCode(2)  2 SessionId(4)=0  6 TransactionId(4)=0  10 Params(5 x 4)
//            30 NumParams(4)  34 NextPhase(4): 3 read, 4 write, 5 none  38 a write's data
//   answer   0 ResponseCode(2)  2 SessionId(4)  6 TransactionId(4)  10 Params(5 x 4)
//            30 the read data
//
// The libraries encode commands and read answers; a transport's device decodes commands
// and encodes answers.
#pragma once

#include <cstdint>

#include "camsdk.h"
#include "wire/cursor.h"
#include "wire/ptp.h"

namespace wire {

inline constexpr uint32_t kEscapePtpVendorCommand = CAM_ESCAPE_PTP_VENDOR_COMMAND;
inline constexpr uint32_t kCommandHeaderSize = CAM_COMMAND_HEADER_SIZE;    // 38
inline constexpr uint32_t kResponseHeaderSize = CAM_RESPONSE_HEADER_SIZE;  // 30
static_assert(CAM_COMMAND_NUM_PARAMS_AT - CAM_COMMAND_PARAMS_AT == 4 * kMaxParams);
static_assert(CAM_RESPONSE_HEADER_SIZE - CAM_RESPONSE_PARAMS_AT == 4 * kMaxParams);

// What follows the command: data from the camera, data to it, or none.
enum class NextPhase : uint32_t {
  kRead = CAM_NEXT_PHASE_READ,
  kWrite = CAM_NEXT_PHASE_WRITE,
  kNone = CAM_NEXT_PHASE_NONE,
};

// The command's header. Its session and transaction IDs are written 0: they are the
// device's own.
struct EscapeCommand {
  uint16_t code = 0;
  uint32_t params[kMaxParams] = {};
  uint32_t numParams = 0;                                        // 0 to kMaxParams
  uint32_t nextPhase = static_cast<uint32_t>(NextPhase::kRead);  // as a host sent it
};

// The answer's header.
struct EscapeAnswer {
  uint16_t code = 0;  // the response code
  uint32_t sessionId = 0;
  uint32_t transactionId = 0;
  uint32_t params[kMaxParams] = {};
};

// Writes the command's header into `command`, whose bytes are zero (the IDs, and the
// parameters past numParams, stay so). numParams above kMaxParams is the caller's to
// refuse; no more than kMaxParams are written.
template <class P>
void EncodeCommand(Writer<P>& command, const EscapeCommand& c) {
  command.U16(CAM_COMMAND_OPCODE_AT, c.code);
  for (uint32_t i = 0; i < c.numParams && i < kMaxParams; ++i)
    command.U32(CAM_COMMAND_PARAMS_AT + 4 * i, c.params[i]);
  command.U32(CAM_COMMAND_NUM_PARAMS_AT, c.numParams);
  command.U32(CAM_COMMAND_NEXT_PHASE_AT, c.nextPhase);
}

// Reads the command's header into `c`: false, with nothing read, when `command` is shorter
// than the header. Every parameter slot is read, whatever numParams says.
template <class P>
[[nodiscard]] bool DecodeCommand(const View<P>& command, EscapeCommand& c) {
  if (!command.Has(0, kCommandHeaderSize)) return false;
  c.code = command.U16(CAM_COMMAND_OPCODE_AT);
  for (uint32_t i = 0; i < kMaxParams; ++i) c.params[i] = command.U32(CAM_COMMAND_PARAMS_AT + 4 * i);
  c.numParams = command.U32(CAM_COMMAND_NUM_PARAMS_AT);
  c.nextPhase = command.U32(CAM_COMMAND_NEXT_PHASE_AT);
  return true;
}

// The data of a write: the command's bytes after the header (empty for a shorter one).
template <class P>
View<P> CommandData(const View<P>& command) {
  if (command.size() < kCommandHeaderSize) return View<P>();
  return command.Sub(kCommandHeaderSize, command.size() - kCommandHeaderSize);
}

// Writes the answer's header into the first kResponseHeaderSize bytes of `response`.
template <class P>
void EncodeAnswer(Writer<P>& response, const EscapeAnswer& a) {
  response.U16(CAM_RESPONSE_CODE_AT, a.code);
  response.U32(CAM_RESPONSE_SESSION_ID_AT, a.sessionId);
  response.U32(CAM_RESPONSE_TRANSACTION_ID_AT, a.transactionId);
  for (uint32_t i = 0; i < kMaxParams; ++i) response.U32(CAM_RESPONSE_PARAMS_AT + 4 * i, a.params[i]);
}

// The answer's response code, and its parameter i (0 to kMaxParams - 1).
template <class P>
uint16_t AnswerCode(const View<P>& response) {
  return response.U16(CAM_RESPONSE_CODE_AT);
}
template <class P>
uint32_t AnswerParam(const View<P>& response, uint32_t i) {
  return response.U32(CAM_RESPONSE_PARAMS_AT + 4 * i);
}

// The read data of an answer of which the first `end` bytes count: from the header's end
// up to `end` (no further than the response itself); empty when `end` does not reach
// past the header.
template <class P>
View<P> AnswerData(const View<P>& response, uint64_t end) {
  if (end > response.size()) end = response.size();
  if (end <= kResponseHeaderSize) return View<P>();
  return response.Sub(kResponseHeaderSize, end - kResponseHeaderSize);
}

// An exchange's result: the escape's failure; else the camera's refusal, a response code
// other than OK, as CAM_DEVICE_RESULT(code); else the escape's own success code (S_OK,
// or S_FALSE when the escape said so).
constexpr HRESULT Classify(HRESULT escapeResult, uint16_t responseCode) {
  if (FAILED(escapeResult)) return escapeResult;
  if (responseCode != kResponseOk) return CAM_DEVICE_RESULT(responseCode);
  return escapeResult;
}

}  // namespace wire
