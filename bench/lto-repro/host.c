/* The host: loads answer.dll, finds `answer` and calls it. */
#include <stdio.h>
#include <windows.h>

int main(void) {
  HMODULE library = LoadLibraryA("answer.dll");
  if (!library) {
    puts("answer.dll does not load");
    return 2;
  }
  int (*answer)(int) = (int (*)(int))(void (*)(void))GetProcAddress(library, "answer");
  printf("answer at %p (image at %p)\n", (void*)answer, (void*)library);
  fflush(stdout);
  printf("answer(1) = %d\n", answer(1));
  return 0;
}
