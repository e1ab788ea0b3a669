// Stands in for a running launcher: copied as kestrune.exe, it only waits to be stopped.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  ::Sleep(120000);
  return 0;
}
