#pragma once
// The product's names: what the installation writes and the uninstaller looks for. Registry
// paths are relative to the layout's registry root (HKEY_CURRENT_USER for the product), folder
// names relative to the profile location the layout says. Changing one changes where both
// programs look, so an installation by an older setup program would no longer be found.
//
// Portable (no Windows header): the core's own tests and the Windows tests read it alike.

namespace kestrune::product {

// The product's name as the user sees it: the list of installed programs, the link's
// description, the publisher.
inline constexpr wchar_t kName[] = L"Kestrune";

// The two executables in the installation folder, and the Start-menu and desktop link.
inline constexpr wchar_t kLauncherExe[] = L"kestrune.exe";
inline constexpr wchar_t kUninstallerExe[] = L"uninstall.exe";
inline constexpr wchar_t kLinkName[] = L"Kestrune.lnk";

// The launcher's application user model identifier, carried by both links; also the name of
// the launcher's data folders under the roaming and the local application data.
inline constexpr wchar_t kAppUserModelId[] = L"com.kestrune.app";
inline constexpr wchar_t kDataFolder[] = L"com.kestrune.app";

// The start of the name under which an ending uninstaller moves its own file into the temporary
// folder, there to be deleted once it has ended ("{this}{process id}.removing").
inline constexpr wchar_t kUninstallerAsidePrefix[] = L"kestrune-uninstall-";

// The proposed installation folder's name, under the local application data.
inline constexpr wchar_t kInstallFolder[] = L"Kestrune";

// The product's own folder in the Start menu's Programs.
inline constexpr wchar_t kStartMenuFolder[] = L"Kestrune";

// The vendor's key, and the application key below it: its default value is the installation
// folder, its OwnedFolder value the folder that the installation made (or found empty), and
// its OwnedFolderFinalPath value that folder's final path (links resolved) as it was then.
inline constexpr wchar_t kVendorKey[] = L"Software\\Kestrune";
inline constexpr wchar_t kAppKey[] = L"Software\\Kestrune\\Kestrune";
inline constexpr wchar_t kOwnedFolderValue[] = L"OwnedFolder";
inline constexpr wchar_t kOwnedFolderFinalPathValue[] = L"OwnedFolderFinalPath";

// The entry in the list of installed programs.
inline constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrune";

// The kestrune:// URL protocol and its two sub-keys.
inline constexpr wchar_t kProtocolKey[] = L"Software\\Classes\\kestrune";
inline constexpr wchar_t kProtocolIconKey[] = L"Software\\Classes\\kestrune\\DefaultIcon";
inline constexpr wchar_t kProtocolCommandKey[] = L"Software\\Classes\\kestrune\\shell\\open\\command";
inline constexpr wchar_t kProtocolName[] = L"URL:Kestrune Protocol";

}  // namespace kestrune::product
