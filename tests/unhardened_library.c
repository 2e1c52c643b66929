/* A library built with none of the hardening (see tests/CMakeLists.txt), with code that
 * hardened would carry a canary and a fortified copy: the hardening check must refuse it. */
#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
__declspec(dllexport)
#endif
char* unhardened_copy(const char* text, size_t n) {
  char local[64];
  memcpy(local, text, n < sizeof local ? n : sizeof local);
  char* copy = malloc(16);
  if (copy) memcpy(copy, local, n);
  return copy;
}
