// The entry point Windows calls as a library loads and unloads. The SDK keeps no state
// and starts no thread, so there is nothing to set up or tear down beyond what the
// runtime's own start-up does before this is called.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
