# Hardened builds. Native: stack protector, _FORTIFY_SOURCE=3, full RELRO with immediate
# binding. Level 3 sizes destinations the compiler can follow at run time too (the value
# blocks the tag-list reads allocate), where level 2 saw none; every other copy writes
# into memory the host hands in by pointer, which no compiler can size, and is bounded by
# the byte reader and writer instead. Windows: the stack protector. tests/check_hardening.sh
# reads all of it back from the built files. Sanitizer builds take their own
# instrumentation instead.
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
                      $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=3>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
elseif(CAMSDK_HARDEN AND MINGW)
  # The support code (libssp) is linked in statically like the rest of the GCC runtime
  # (-static), so the DLLs gain only an ADVAPI32 import: libssp seeds the canary with
  # CryptGenRandom. MinGW's fortified headers size only what __builtin_object_size sees
  # at compile time, which no copy of these libraries has, so _FORTIFY_SOURCE would check
  # nothing here and is not used.
  add_compile_options(-fstack-protector-strong)
  add_link_options(-fstack-protector-strong)
endif()
