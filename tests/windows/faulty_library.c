/* A library with one fault of those the PE check looks for, chosen at build time, so
 * the check is seen to catch each: a second export, an import from a DLL outside the
 * system set (USER32), or a missing DllCharacteristics flag (set by the link). */
#include <windows.h>

__declspec(dllexport) int nxl_SnapCommand(void) {
#if defined(FAULTY_IMPORT)
  return MessageBeep(MB_OK);
#else
  return 0;
#endif
}

#if defined(FAULTY_EXPORT)
__declspec(dllexport) int nxl_Extra(void) { return 1; }
#endif
