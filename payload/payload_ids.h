/* Resource ids of the carried build inputs (shared by C++ and the resource compiler). */
#pragma once
#define KESTRUNE_RES_LAUNCHER 101     /* the launcher executable, zstd-compressed */
#define KESTRUNE_RES_UNINSTALLER 102  /* uninstall.exe, as built */
#define KESTRUNE_RES_BOOTSTRAPPER 103 /* the WebView2 bootstrapper, unchanged */
