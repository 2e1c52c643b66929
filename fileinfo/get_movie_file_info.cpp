// nxl_GetMovieFileInfo: the camera's file listing, read on the long pair and decoded into
// the caller's file and movie records.
#include <algorithm>

#include "camsdk.h"
#include "core/exchange.h"
#include "core/export.h"
#include "fileinfo/file_info_block.h"

using namespace camsdk;

CAMSDK_EXPORT HRESULT nxl_GetMovieFileInfo(CamSession* session, uint32_t request,
                                           FileInfoRecord* files, int32_t capacity,
                                           int32_t* countOut, MovieInfoRecord* movies,
                                           uint8_t** dataOut, uint32_t* lengthOut) {
  return RunOperation([&] {
    CamSession& s = CheckArguments(session, files, countOut, dataOut, lengthOut);
    *lengthOut = 0;  // what every failure from here on leaves
    Require(ExchangeVendorCommand(s, kGetMovieFileInfo, request));

    const ByteReader block = ReadData(s, Pair::kLong, ReadBound::kBufferAndCount);
    *countOut = DecodeFileInfoBlock(block, files, capacity, movies);
    // The raw answer stays in the host's buffer until the next exchange on the long pair.
    // An escape may report more than the buffer holds; the host is never told of bytes
    // that are not there, so *lengthOut - 30 bytes at most follow *dataOut.
    *dataOut = s.longResponse + kResponseHeaderSize;
    *lengthOut = std::min(s.lastResponseLength, s.longResponseSize);
    return S_OK;
  });
}
