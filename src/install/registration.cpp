#include "install/registration.hpp"

#include <windows.h>

#include <span>
#include <string_view>
#include <vector>

#include "core/path.hpp"
#include "core/product.hpp"
#include "install/folders.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/raii.hpp"
#include "win/registry.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

// One value that registration writes, in its key (relative to the layout's root).
struct Row {
  const wchar_t* key;
  const wchar_t* name;  // empty for the key's default value
  win::RegistryValue value;
};

// Writes the rows in order, each key created (or opened) once for the rows that follow it.
// The failure texts name the keys as the product's, whatever the layout's root.
Status write_rows(const Layout& layout, std::span<const Row> rows) {
  win::UniqueKey key;
  const wchar_t* current = nullptr;
  for (const Row& row : rows) {
    if (current == nullptr || std::wstring_view(current) != row.key) {
      win::CreatedKey created = win::create_key(layout.hive, layout.key(row.key).c_str());
      if (!created.key) return fail("create " + win::to_utf8(row.key) + ": " + win::os_error_text(created.error));
      key = std::move(created.key);
      current = row.key;
    }
    if (const DWORD error = win::write_registry_value(key.get(), row.name, row.value); error != ERROR_SUCCESS) {
      const std::string name = *row.name ? win::to_utf8(row.name) : win::to_utf8(row.key) + " default";
      return fail("set " + name + ": " + win::os_error_text(error));
    }
  }
  return {};
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

std::uint32_t size_in_kib(std::uint64_t bytes) {
  // Done in 64 bits first: a size near the top of the range must not wrap to a small one.
  return static_cast<std::uint32_t>(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
}

std::uint64_t folder_size(const std::wstring& folder) {
  std::uint64_t total = 0;
  // Walked in the extended form, which every path below it keeps.
  std::vector<std::wstring> pending{win::extended_path(folder)};
  while (!pending.empty()) {
    const std::wstring current = std::move(pending.back());
    pending.pop_back();
    WIN32_FIND_DATAW entry;
    win::UniqueFind find(::FindFirstFileExW(join_path(current, L"*").c_str(), FindExInfoBasic, &entry,
                                            FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
    if (!find) continue;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      std::wstring path = join_path(std::wstring_view(current), name);
      if (walk_enters(path, entry.dwFileAttributes, entry.dwReserved0)) {
        pending.push_back(std::move(path));
      } else {
        total += (std::uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
      }
    } while (::FindNextFileW(find.get(), &entry));
  }
  return total;
}

Status register_product(const Layout& layout, const std::wstring& install_dir, const std::wstring& launcher_path,
                        const std::wstring& uninstaller_path) {
  // Measured before any key is written: the folder holds both executables by now (the
  // shortcuts lie outside it).
  const DWORD kib = size_in_kib(folder_size(install_dir));
  const std::wstring icon = launcher_path + L",0";
  const std::wstring name(product::kName);

  const Row rows[] = {
      {product::kAppKey, L"", {REG_SZ, install_dir}},

      {product::kUninstallKey, L"", {REG_SZ, name}},
      {product::kUninstallKey, L"DisplayName", {REG_SZ, name}},
      {product::kUninstallKey, L"DisplayVersion", {REG_SZ, win::to_wide(KESTRUNE_LAUNCHER_VERSION)}},
      {product::kUninstallKey, L"DisplayIcon", {REG_SZ, icon}},
      {product::kUninstallKey, L"Publisher", {REG_SZ, name}},
      {product::kUninstallKey, L"InstallLocation", {REG_SZ, quoted(install_dir)}},
      {product::kUninstallKey, L"UninstallString", {REG_SZ, quoted(uninstaller_path)}},
      {product::kUninstallKey, L"MainBinaryName", {REG_SZ, product::kLauncherExe}},
      {product::kUninstallKey, L"NoModify", {REG_DWORD, {}, 1}},
      {product::kUninstallKey, L"NoRepair", {REG_DWORD, {}, 1}},
      {product::kUninstallKey, L"EstimatedSize", {REG_DWORD, {}, kib}},

      {product::kProtocolKey, L"", {REG_SZ, product::kProtocolName}},
      {product::kProtocolKey, L"URL Protocol", {REG_SZ, L""}},
      {product::kProtocolIconKey, L"", {REG_SZ, icon}},
      // The launcher receives the whole link as its one argument.
      {product::kProtocolCommandKey, L"", {REG_SZ, quoted(launcher_path) + L" \"%1\""}},
  };
  return write_rows(layout, rows);
}

}  // namespace kestrune::install
