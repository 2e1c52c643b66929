# Native builds are hardened: stack protector, fortified libc calls, full RELRO with
# immediate binding. What the compiler saw is kept in a note in each library
# (core/build_note.cpp), so a check can read it back from the built file.
# Sanitizer builds take their own instrumentation instead.
option(CAMSDK_HARDEN "Hardened native build" ON)
set(CAMSDK_SANITIZE "" CACHE STRING "Sanitizers to build with (e.g. address,undefined)")

# A library must resolve every symbol it uses, except in sanitizer builds, whose runtime
# lives in the executable.
set(CAMSDK_NO_UNDEFINED -Wl,--no-undefined)
if(CAMSDK_SANITIZE)
  set(CAMSDK_HARDEN OFF)
  set(CAMSDK_NO_UNDEFINED "")
  add_compile_options(-fsanitize=${CAMSDK_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${CAMSDK_SANITIZE})
endif()

if(CAMSDK_HARDEN AND NOT WIN32)
  add_compile_options(-fstack-protector-strong
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()
