// The sample WebView2 bootstrapper, carried by development builds in place of Microsoft's:
// it installs nothing and reports success, like a bootstrapper on a machine that needs
// nothing.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
