#include "win/files.hpp"

#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/path.hpp"

#include "win/buffer.hpp"
#include "win/path.hpp"
#include "win/raii.hpp"

namespace kestrune::win {
namespace {

// mingw-w64's headers hide these behind a version test that is never true.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadonly = 0x10;

bool is_folder(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
bool is_link(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

bool accepts(Accept accept, DWORD attributes) {
  switch (accept) {
    case Accept::any:
      return true;
    case Accept::file:
      return !is_folder(attributes);
    case Accept::folder:
      return is_folder(attributes);
    case Accept::regular_file:
      return !is_folder(attributes) && !is_link(attributes);
  }
  return false;
}

// Whether the system or the file system does not have the deletion that ignores the
// read-only attribute: Windows before 10 version 1809, FAT, and Wine (ERROR_INVALID_PARAMETER).
bool lacks_extended_deletion(DWORD error) {
  return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

struct Entry {
  std::wstring name;
  DWORD attributes = 0;  // of the entry itself, as the listing shows it
};

// The folder's entries but "." and ".."; nothing when the listing cannot be started. A listing
// that fails part-way gives the entries seen so far.
std::optional<std::vector<Entry>> list_folder(const std::wstring& folder) {
  if (folder.empty()) return std::nullopt;  // "*" alone would list the current folder
  WIN32_FIND_DATAW data;
  // A folder's listing takes the extended form with the pattern joined to it.
  UniqueFind find(::FindFirstFileExW(join_path(extended_path(folder), L"*").c_str(), FindExInfoBasic, &data,
                                     FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH));
  if (!find) return std::nullopt;
  std::vector<Entry> entries;
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") entries.push_back({std::wstring(name), data.dwFileAttributes});
  } while (::FindNextFileW(find.get(), &data));
  return entries;
}

// The entry's name as the object manager gives it, as a DOS path, when that name is one:
// "\??\C:\..." or "\??\UNC\server\share\...". Wine's GetFinalPathNameByHandleW reads this
// name into a buffer of MAX_PATH characters and fails past it (ERROR_MORE_DATA, whatever buffer
// it is given); the name itself has no such limit. Windows names the entry by its volume device
// ("\Device\HarddiskVolume3\...") instead, which only the system maps to a drive: nothing then.
std::optional<std::wstring> dos_object_name(HANDLE entry) {
  using QueryObject = LONG(NTAPI*)(HANDLE, OBJECT_INFORMATION_CLASS, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<QueryObject>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
  if (!query) return std::nullopt;
  constexpr LONG kBufferOverflow = static_cast<LONG>(0x80000005), kInfoLengthMismatch = static_cast<LONG>(0xC0000004),
                 kBufferTooSmall = static_cast<LONG>(0xC0000023);
  // In 8-byte units, for the structure's alignment; a name holds at most 32767 characters.
  std::vector<std::uint64_t> buffer(512);
  for (;;) {
    const ULONG bytes = static_cast<ULONG>(buffer.size() * sizeof(buffer[0]));
    ULONG needed = 0;
    const LONG status = query(entry, ObjectNameInformation, buffer.data(), bytes, &needed);
    if (status >= 0) break;
    if ((status != kBufferOverflow && status != kInfoLengthMismatch && status != kBufferTooSmall) || bytes > 0x20000)
      return std::nullopt;
    buffer.resize(std::max<std::size_t>(buffer.size() * 2, needed / sizeof(buffer[0]) + 1));
  }
  const auto* info = reinterpret_cast<const OBJECT_NAME_INFORMATION*>(buffer.data());
  if (!info->Name.Buffer) return std::nullopt;
  const std::wstring_view name(info->Name.Buffer, info->Name.Length / sizeof(wchar_t));
  constexpr std::wstring_view kDosDevices = L"\\??\\";
  if (!name.starts_with(kDosDevices)) return std::nullopt;
  const std::wstring path = without_verbatim_prefix(L"\\\\?\\" + std::wstring(name.substr(kDosDevices.size())));
  return is_absolute_path(path) && !is_device_path(path) ? std::optional<std::wstring>(path) : std::nullopt;
}

void remember(DWORD& first_error, DWORD error) {
  if (first_error == ERROR_SUCCESS) first_error = error;
}

}  // namespace

UniqueFile open_entry_itself(const std::wstring& path, DWORD access) {
  return UniqueFile(::CreateFileW(extended_path(path).c_str(), access,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

DWORD delete_entry(const std::wstring& path, const std::wstring& expected, Accept accept) {
  UniqueFile entry = open_entry_itself(path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES);
  // The right to write attributes only serves the way without the extended deletion. Wine
  // opens the Unix file for writing to grant it, which a user who is not root cannot do on a
  // read-only file (access denied); opened without it, Wine still lets the attribute be cleared
  // through the handle, and Windows never needs it for the extended deletion.
  if (!entry && ::GetLastError() == ERROR_ACCESS_DENIED) entry = open_entry_itself(path, DELETE | FILE_READ_ATTRIBUTES);
  if (!entry) return ::GetLastError();
  const std::optional<std::wstring> actual = final_path_of(entry.get());
  if (!actual || !same_folder(*actual, expected)) return ERROR_CANT_ACCESS_FILE;  // reached through a link

  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof(basic))) return ::GetLastError();
  if (!accepts(accept, basic.FileAttributes)) return ERROR_ACCESS_DENIED;

  DWORD flags = kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadonly;
  if (::SetFileInformationByHandle(entry.get(), kFileDispositionInfoEx, &flags, sizeof(flags))) return ERROR_SUCCESS;
  const DWORD ex_error = ::GetLastError();
  if (!lacks_extended_deletion(ex_error)) return ex_error;

  // Through the same handle, so still the entry checked above: clear the read-only attribute,
  // mark for deletion, and put the attribute back when that fails.
  const bool read_only = (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  if (read_only) {
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    // FILE_ATTRIBUTE_NORMAL stands alone; 0 would mean "unchanged".
    if (writable.FileAttributes == 0) writable.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(entry.get(), FileBasicInfo, &writable, sizeof(writable))) return ::GetLastError();
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (::SetFileInformationByHandle(entry.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
    return ERROR_SUCCESS;
  }
  const DWORD error = ::GetLastError();
  if (read_only) ::SetFileInformationByHandle(entry.get(), FileBasicInfo, &basic, sizeof(basic));
  return error;
}

std::optional<std::wstring> expected_final_path(const std::wstring& path) {
  const std::optional<std::wstring> full = full_path(path);
  if (!full) return std::nullopt;
  const std::wstring_view text = without_trailing_separators(*full);
  const std::size_t separator = text.find_last_of(L"\\/");
  if (separator == std::wstring_view::npos || separator + 1 >= text.size()) return std::nullopt;
  const std::optional<std::wstring> parent = final_path(std::wstring(text.substr(0, separator + 1)));
  if (!parent) return std::nullopt;
  return join_path<wchar_t>(*parent, text.substr(separator + 1));
}

bool is_real_folder(const std::wstring& path) {
  const std::size_t root = root_length(path);
  std::wstring_view text = without_trailing_separators(path);
  if (text.size() < root) text = std::wstring_view(path).substr(0, root);
  const std::wstring folder(text);
  const UniqueFile entry = open_entry_itself(folder, FILE_READ_ATTRIBUTES);
  if (!entry) return false;
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandleEx(entry.get(), FileBasicInfo, &basic, sizeof(basic))) return false;
  if (!is_folder(basic.FileAttributes) || is_link(basic.FileAttributes)) return false;
  if (folder.size() == root) return true;  // a drive or a share is no link
  const std::optional<std::wstring> expected = expected_final_path(folder);
  const std::optional<std::wstring> actual = final_path_of(entry.get());
  return expected && actual && same_folder(*actual, *expected);
}

DWORD delete_named_entry(const std::wstring& path, Accept accept) {
  const std::optional<std::wstring> expected = expected_final_path(path);
  if (!expected) return ERROR_PATH_NOT_FOUND;
  return delete_entry(path, *expected, accept);
}

DWORD delete_file(const std::wstring& path) {
  if (::DeleteFileW(extended_path(path).c_str())) return ERROR_SUCCESS;
  const DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED) return error;
  return delete_named_entry(path, Accept::file) == ERROR_SUCCESS ? ERROR_SUCCESS : error;
}

DWORD remove_contents(const FolderPaths& root, const std::function<bool(const std::wstring&)>& keep) {
  DWORD first_error = ERROR_SUCCESS;
  std::vector<FolderPaths> folders{root};
  for (std::size_t i = 0; i < folders.size(); ++i) {
    const std::optional<std::vector<Entry>> entries = list_folder(folders[i].path);
    if (!entries) {
      remember(first_error, ::GetLastError());
      continue;
    }
    for (const Entry& entry : *entries) {
      std::wstring child = join_path<wchar_t>(folders[i].path, entry.name);
      if (i == 0 && keep && keep(child)) continue;
      std::wstring child_final = join_path<wchar_t>(folders[i].final, entry.name);
      if (is_folder(entry.attributes) && !is_link(entry.attributes)) {
        folders.push_back({std::move(child), std::move(child_final)});
      } else {
        remember(first_error, delete_entry(child, child_final));
      }
    }
  }
  for (std::size_t i = folders.size(); i-- > 1;) remember(first_error, delete_entry(folders[i].path, folders[i].final));
  return first_error;
}

DWORD remove_tree(const std::wstring& path) {
  // The entry itself, never a link's target.
  const DWORD attributes = ::GetFileAttributesW(extended_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return ::GetLastError();
  if (!is_folder(attributes)) return ERROR_DIRECTORY;
  const std::optional<std::wstring> expected = expected_final_path(path);
  if (!expected) return ERROR_DIRECTORY;
  if (is_link(attributes)) return delete_entry(path, *expected);  // the link alone

  // The folder must be reached as itself, or its contents would be another folder's.
  const std::optional<std::wstring> final = final_path(path);
  if (!final || !same_folder(*final, *expected)) return ERROR_CANT_ACCESS_FILE;
  DWORD first_error = remove_contents({path, *expected});
  remember(first_error, delete_entry(path, *expected));
  return first_error;
}

UniqueFile create_file_for_writing(const std::wstring& path, DWORD share) {
  constexpr DWORD kInTheWay = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  const std::wstring file_path = extended_path(path);
  const DWORD attributes = ::GetFileAttributesW(file_path.c_str());
  const bool clear =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & kInTheWay);
  // The file is about to be replaced, so none of its attributes need keeping.
  if (clear) ::SetFileAttributesW(file_path.c_str(), FILE_ATTRIBUTE_NORMAL);
  UniqueFile file(
      ::CreateFileW(file_path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file && clear) {
    const DWORD error = ::GetLastError();
    ::SetFileAttributesW(file_path.c_str(), attributes);
    ::SetLastError(error);
  }
  return file;
}

Written write_all(HANDLE file, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!::WriteFile(file, bytes.data(), chunk, &written, nullptr)) return {::GetLastError(), false};
    if (written == 0) return {ERROR_SUCCESS, true};
    bytes = bytes.subspan(written);
  }
  return {};
}

Written write_file(const std::wstring& path, std::span<const std::uint8_t> bytes, DWORD share) {
  UniqueFile file = create_file_for_writing(path, share);
  if (!file) return {::GetLastError(), false};
  if (const Written written = write_all(file.get(), bytes); !written.ok()) return written;
  if (!::CloseHandle(file.release())) return {::GetLastError(), false};
  return {};
}

std::optional<std::wstring> full_path(const std::wstring& path) {
  if (path.empty()) return std::nullopt;
  return ask_text(
      [&path](wchar_t* buffer, DWORD size) { return ::GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
}

std::optional<std::wstring> temp_folder() {
  return ask_text([](wchar_t* buffer, DWORD size) { return ::GetTempPathW(size, buffer); });
}

std::wstring extended_path(const std::wstring& path) {
  const std::optional<std::wstring> full = full_path(path);
  return full ? extended_length_path(*full) : path;
}

std::optional<std::wstring> final_path(const std::wstring& path) {
  UniqueFile entry(::CreateFileW(extended_path(path).c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!entry) return std::nullopt;
  return final_path_of(entry.get());
}

std::optional<std::wstring> final_path_of(HANDLE entry) {
  const std::optional<std::wstring> path = ask_text([entry](wchar_t* buffer, DWORD size) {
    return ::GetFinalPathNameByHandleW(entry, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  });
  if (path) return without_verbatim_prefix(*path);
  return ::GetLastError() == ERROR_MORE_DATA ? dos_object_name(entry) : std::nullopt;
}

std::optional<std::wstring> executable_path() {
  // The name is cut to the buffer rather than the size needed reported; past the longest path
  // the system takes, the answer is no path at all.
  return ask_text([](wchar_t* buffer, DWORD size) { return ::GetModuleFileNameW(nullptr, buffer, size); }, 32768);
}

}  // namespace kestrune::win
