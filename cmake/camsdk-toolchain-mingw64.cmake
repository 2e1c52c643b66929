# Windows x86-64 with Debian's MinGW-w64 cross compilers (posix threads model): the
# toolchain the SDK's Windows build uses, shipped in the package (lib/cmake/camsdk/) so
# that a host cross-builds against the Windows zip the same way:
#   cmake -S <host> -B build -DCMAKE_TOOLCHAIN_FILE=<zip>/lib/cmake/camsdk/camsdk-toolchain-mingw64.cmake \
#         -Dcamsdk_DIR=<zip>/lib/cmake/camsdk
# (Debian: apt-get install g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64.)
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
# The package itself is outside the MinGW root: camsdk_DIR or CMAKE_PREFIX_PATH finds it.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
