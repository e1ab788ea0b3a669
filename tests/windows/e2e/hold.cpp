// e2e_hold FILE: opens FILE without sharing (as a running launcher that has not exited
// would hold it), prints "held" and keeps it open until its standard input ends.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  HANDLE file = ::CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::printf("error %lu\n", ::GetLastError());
    return 1;
  }
  std::printf("held\n");
  std::fflush(stdout);
  char buffer[64];
  while (std::fgets(buffer, sizeof(buffer), stdin) != nullptr) {
  }
  ::CloseHandle(file);
  return 0;
}
