# The SDK's Windows build: the package's MinGW-w64 toolchain, and programs run under
# Debian's wine64.
include(${CMAKE_CURRENT_LIST_DIR}/camsdk-toolchain-mingw64.cmake)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest (and test discovery) run every Windows program through Wine, in a prefix of the
# build's own that nothing else shares.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
