# Windows x86-64 with Debian's MinGW-w64 cross compilers (posix threads model), the
# programs run under Debian's wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CAMSDK_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CAMSDK_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CAMSDK_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${CAMSDK_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${CAMSDK_MINGW_PREFIX}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${CAMSDK_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and test discovery) run every Windows program through Wine, in a prefix of the
# build's own that nothing else shares.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
