#include "install/registration.hpp"

#include <windows.h>

#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "core/path.hpp"
#include "core/product.hpp"
#include "install/folders.hpp"
#include "win/error.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

// One value to write, and what its failure is called.
struct Value {
  const wchar_t* name;
  std::variant<std::wstring, DWORD> data;
  std::string label;
};

Result<win::UniqueKey> create_key(const Layout& layout, const wchar_t* path, std::string_view label) {
  win::UniqueKey key;
  const LSTATUS status = ::RegCreateKeyExW(layout.hive, layout.key(path).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
  if (status != ERROR_SUCCESS) {
    key.release();  // nothing was opened
    return fail("create " + std::string(label) + ": " + win::os_error_text(static_cast<DWORD>(status)));
  }
  return key;
}

Status set_values(HKEY key, std::span<const Value> values) {
  for (const Value& value : values) {
    LSTATUS status;
    if (const auto* text = std::get_if<std::wstring>(&value.data)) {
      // The terminating NUL is part of the data, so the empty text is stored as 2 bytes.
      status = ::RegSetValueExW(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text->c_str()),
                                static_cast<DWORD>((text->size() + 1) * sizeof(wchar_t)));
    } else {
      const DWORD number = std::get<DWORD>(value.data);
      status = ::RegSetValueExW(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(number));
    }
    if (status != ERROR_SUCCESS) {
      return fail("set " + value.label + ": " + win::os_error_text(static_cast<DWORD>(status)));
    }
  }
  return {};
}

// Creates (or opens) a key and writes its values; the key is closed before returning.
Status write_key(const Layout& layout, const wchar_t* path, std::string_view label, std::span<const Value> values) {
  Result<win::UniqueKey> key = create_key(layout, path, label);
  if (!key) return fail(std::move(key).error());
  return set_values(key->get(), values);
}

std::wstring quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

std::uint32_t size_in_kib(std::uint64_t bytes) {
  // Done in 64 bits first: a size near the top of the range must not wrap to a small one.
  return static_cast<std::uint32_t>(bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0));
}

std::uint64_t folder_size(const std::wstring& folder) {
  std::uint64_t total = 0;
  std::vector<std::wstring> pending{folder};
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
  // The failure texts name the keys as the product's, whatever the layout's root.
  const std::string app_label = win::to_utf8(product::kAppKey);

  {
    Result<win::UniqueKey> app = create_key(layout, product::kAppKey, app_label);
    if (!app) return fail(std::move(app).error());
    const Value folder[] = {{L"", install_dir, "ProductKey default"}};
    if (Status set = set_values(app->get(), folder); !set) return set;

    const Value entry[] = {
        {L"", std::wstring(product::kName), ""},
        {L"DisplayName", std::wstring(product::kName), "DisplayName"},
        {L"DisplayVersion", win::to_wide(KESTRUNE_LAUNCHER_VERSION), "DisplayVersion"},
        {L"DisplayIcon", icon, "DisplayIcon"},
        {L"Publisher", std::wstring(product::kName), "Publisher"},
        {L"InstallLocation", quoted(install_dir), "InstallLocation"},
        {L"UninstallString", quoted(uninstaller_path), "UninstallString"},
        {L"MainBinaryName", std::wstring(product::kLauncherExe), "MainBinaryName"},
        {L"NoModify", DWORD{1}, "NoModify"},
        {L"NoRepair", DWORD{1}, "NoRepair"},
        {L"EstimatedSize", kib, "EstimatedSize"},
    };
    if (Status written = write_key(layout, product::kUninstallKey, win::to_utf8(product::kUninstallKey), entry);
        !written) {
      return written;
    }
  }

  // The launcher receives the whole link as its one argument.
  const Value scheme[] = {
      {L"", std::wstring(product::kProtocolName), "scheme friendly name"},
      {L"URL Protocol", std::wstring(), "URL Protocol"},
  };
  const Value default_icon[] = {{L"", icon, "DefaultIcon"}};
  const Value command[] = {{L"", quoted(launcher_path) + L" \"%1\"", "shell open command"}};
  if (Status written = write_key(layout, product::kProtocolKey, win::to_utf8(product::kProtocolKey), scheme);
      !written) {
    return written;
  }
  if (Status written = write_key(layout, product::kProtocolIconKey, "DefaultIcon", default_icon); !written) {
    return written;
  }
  return write_key(layout, product::kProtocolCommandKey, win::to_utf8(product::kProtocolCommandKey), command);
}

}  // namespace kestrune::install
