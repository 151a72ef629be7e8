// The DLL entry point. The C runtime runs the library's static
// initialisation before calling it and its termination after the last
// call, which is where the component's load and unload steps live.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/,
                               LPVOID /*reserved*/) {
  return TRUE;
}
