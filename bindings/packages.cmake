# The bindings shipped as their ecosystems ship native code (included by Package.cmake):
#
#   camsdk_layout.json     every record's size and member offsets, from this build's C
#                          compiler (on Windows the MinGW program run under Wine); each
#                          binding checks its declarations against the one beside the
#                          libraries it loads
#   Python                 camsdk-<version>-py3-none-<platform>.whl: the package with the
#                          libraries it loads (the ten, camsim, camptpip, on Linux camusb)
#                          and the layout file inside it (linux_x86_64 here,
#                          win_amd64 in the Windows build), built offline with Debian's
#                          python3-build; installed into share/camsdk/python (Linux) and
#                          python/ (the zip), with the examples beside it (examples/) and
#                          inside it (camsdk/examples/)
#   C#                     Camsdk.<version>.nupkg (Windows build, in the zip's nuget/):
#                          lib/net45/Camsdk.dll and Camsdk.xml, runtimes/win-x64/native
#                          (this build's DLLs) and runtimes/linux-x64/native (the native
#                          build's libraries, CAMSDK_NATIVE_LIBRARY_DIR), made with
#                          Debian's nuget (Mono)
#
# Sanitizer builds make none of these (their libraries need the sanitizer's runtime in
# the host), nor do the benchmarks' builds (nothing is shipped from them).
if(CAMSDK_SANITIZE OR CAMSDK_BUILD_BENCH)
  return()
endif()

set(CAMSDK_PYTHON /usr/bin/python3 CACHE FILEPATH
    "Debian's Python (not another python3 on PATH), for the Python binding")
find_program(CAMSDK_MCS mcs DOC "Mono's C# compiler, for the C# binding")
find_program(CAMSDK_MONO mono DOC "Mono's runtime, for the C# binding's suite")
find_program(CAMSDK_NUGET nuget DOC "Debian's nuget (Mono), for the C# binding's package")

set(bindings_dir ${PROJECT_SOURCE_DIR}/bindings)
set(packages_out ${CMAKE_BINARY_DIR}/bindings-packages)
get_property(camsdk_package_libraries GLOBAL PROPERTY CAMSDK_DELIVERABLES)
list(APPEND camsdk_package_libraries camsim camptpip camptp)
if(TARGET camusb)  # the USB transport (Linux): the Python binding wraps it
  list(APPEND camsdk_package_libraries camusb)
endif()

# The layout file, from this build's compiler.
add_executable(camsdk_layout ${bindings_dir}/facts/layout.c)
target_link_libraries(camsdk_layout PRIVATE camsdk_headers)
# (camptp.h, camptpip.h and camusb.h, root-relative; only their records are read.)
target_include_directories(camsdk_layout PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(camsdk_layout PRIVATE -Wall -Wextra -Werror)
set(CAMSDK_LAYOUT_FILE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/camsdk_layout.json)
add_custom_command(OUTPUT ${CAMSDK_LAYOUT_FILE}
                   COMMAND camsdk_layout ${CAMSDK_LAYOUT_FILE}  # under Wine on Windows
                   DEPENDS camsdk_layout VERBATIM)
add_custom_target(camsdk_layout_file ALL DEPENDS ${CAMSDK_LAYOUT_FILE})

# ---- the Python wheel ---------------------------------------------------------------
if(WIN32)
  set(wheel_platform win_amd64)
  set(wheel_destination python)
else()
  set(wheel_platform linux_x86_64)
  set(wheel_destination ${CMAKE_INSTALL_DATADIR}/camsdk/python)
endif()
set(CAMSDK_WHEEL ${packages_out}/camsdk-${PROJECT_VERSION}-py3-none-${wheel_platform}.whl)
set(wheel_files ${CAMSDK_LAYOUT_FILE})
foreach(library IN LISTS camsdk_package_libraries)
  if(WIN32)
    list(APPEND wheel_files $<TARGET_FILE:${library}>)
  else()
    list(APPEND wheel_files $<TARGET_SONAME_FILE:${library}>)
  endif()
endforeach()
file(GLOB python_sources CONFIGURE_DEPENDS ${bindings_dir}/python/camsdk/*.py
                                           ${bindings_dir}/python/examples/*.py)
add_custom_command(OUTPUT ${CAMSDK_WHEEL}
  COMMAND ${bindings_dir}/python/make_wheel.sh ${wheel_platform} ${CAMSDK_PYTHON}
          ${packages_out}/wheel-stage ${packages_out} ${bindings_dir}/python ${wheel_files}
  DEPENDS ${python_sources} ${bindings_dir}/python/pyproject.toml
          ${bindings_dir}/python/setup.py ${bindings_dir}/python/make_wheel.sh
          ${CAMSDK_LAYOUT_FILE} ${camsdk_package_libraries}
  COMMENT "Python wheel camsdk-${PROJECT_VERSION}-py3-none-${wheel_platform}.whl" VERBATIM)
add_custom_target(camsdk_python_wheel ALL DEPENDS ${CAMSDK_WHEEL})
install(FILES ${CAMSDK_WHEEL} DESTINATION ${wheel_destination})
install(DIRECTORY ${bindings_dir}/python/examples/ DESTINATION ${wheel_destination}/examples
        FILES_MATCHING PATTERN "*.py")

# ---- the NuGet package (the Windows build: it has the DLLs, and the native build's
# libraries are given to it) ------------------------------------------------------------
set(CAMSDK_CSHARP_SOURCES Native.cs Device.cs Records.cs Errors.cs CameraSession.cs StandardOperations.cs
                          SimCamera.cs Transport.cs PtpIpTransport.cs UsbTransport.cs CameraTether.cs
                          WiaCamera.cs)
list(TRANSFORM CAMSDK_CSHARP_SOURCES PREPEND ${bindings_dir}/dotnet/)
# The assembly's version and file version: the SDK's, from camsdk.h through PROJECT_VERSION.
configure_file(${bindings_dir}/dotnet/AssemblyInfo.cs.in ${packages_out}/AssemblyInfo.cs @ONLY)
list(APPEND CAMSDK_CSHARP_SOURCES ${packages_out}/AssemblyInfo.cs)
if(NOT WIN32)
  return()
endif()
set(native_dir ${CAMSDK_NATIVE_LIBRARY_DIR})  # (the top CMakeLists.txt declares it)
if(NOT native_dir AND CAMSDK_NATIVE_SERVER)  # the native server's folder holds them too
  get_filename_component(native_dir ${CAMSDK_NATIVE_SERVER} DIRECTORY)
endif()
if(NOT CAMSDK_MCS OR NOT CAMSDK_NUGET OR NOT EXISTS "${native_dir}/libcamsim.so.${CAMSDK_SOVERSION}")
  message(WARNING "\n*** The NuGet package is NOT BUILT: it needs mcs, nuget and the native "
                  "build's libraries (CAMSDK_NATIVE_LIBRARY_DIR, now '${native_dir}'; the "
                  "windows preset takes build/native/bin: build the native preset first, "
                  "then configure this one again). ***\n")
  return()
endif()
set(stage ${packages_out}/nuget-stage)
set(CAMSDK_NUPKG ${packages_out}/Camsdk.${PROJECT_VERSION}.nupkg)
configure_file(${bindings_dir}/dotnet/Camsdk.nuspec.in ${packages_out}/Camsdk.nuspec @ONLY)
set(copies)
foreach(library IN LISTS camsdk_package_libraries)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${library}>
                             ${stage}/runtimes/win-x64/native/)
  list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${native_dir}/lib${library}.so.0.0
                             ${stage}/runtimes/linux-x64/native/)
endforeach()
# The USB transport builds on Linux only: its library in the linux-x64 runtime, since the
# binding's UsbTransport loads it there.
list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy ${native_dir}/libcamusb.so.0.0
                           ${stage}/runtimes/linux-x64/native/)
add_custom_command(OUTPUT ${CAMSDK_NUPKG}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}/lib/net45
          ${stage}/runtimes/win-x64/native ${stage}/runtimes/linux-x64/native
  COMMAND ${CAMSDK_MCS} -nologo -langversion:7.2 -warnaserror+ -target:library
          -out:${stage}/lib/net45/Camsdk.dll
          -doc:${stage}/lib/net45/Camsdk.xml ${CAMSDK_CSHARP_SOURCES}
  ${copies}
  COMMAND ${CMAKE_COMMAND} -E copy ${CAMSDK_LAYOUT_FILE} ${stage}/runtimes/win-x64/native/
  COMMAND ${CMAKE_COMMAND} -E copy ${native_dir}/camsdk_layout.json
          ${stage}/runtimes/linux-x64/native/
  COMMAND ${CMAKE_COMMAND} -E copy ${packages_out}/Camsdk.nuspec ${stage}/
  # (HOME: nuget keeps its settings there; the build's own, not the user's.)
  COMMAND ${CMAKE_COMMAND} -E env HOME=${packages_out}/nuget-home
          ${CAMSDK_NUGET} pack ${stage}/Camsdk.nuspec -BasePath ${stage}
          -OutputDirectory ${packages_out} -NoPackageAnalysis -NonInteractive
  DEPENDS ${CAMSDK_CSHARP_SOURCES} ${packages_out}/Camsdk.nuspec ${CAMSDK_LAYOUT_FILE}
          ${camsdk_package_libraries}
  COMMENT "NuGet package Camsdk.${PROJECT_VERSION}.nupkg" VERBATIM)
add_custom_target(camsdk_nupkg ALL DEPENDS ${CAMSDK_NUPKG})
install(FILES ${CAMSDK_NUPKG} DESTINATION nuget)
