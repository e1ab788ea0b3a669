// uninstall.exe: removes Kestrune for the current user. "/S" (and its kin) runs without a
// single message box, "/purge-data" then removes the launcher's data as well.
#include <windows.h>

#include "uninstall/uninstall.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // First of all: any library loaded from now on (by the message boxes, for one) comes from
  // the system folder, never from the folder the uninstaller was started in.
  ::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

  namespace uninstall = kestrune::uninstall;
  try {
    (void)uninstall::run(uninstall::command_line_arguments(), uninstall::system_seams());
  } catch (...) {
    // Out of memory, at worst; the exit code is 0 on every path all the same.
  }
  return 0;
}
