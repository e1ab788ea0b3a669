#include "win/files.hpp"

#include <algorithm>

#include "win/buffer.hpp"
#include "win/raii.hpp"

namespace kestrune::win {
namespace {

// mingw-w64's headers hide these behind a version test that is never true.
constexpr auto kFileDispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD kDispositionDelete = 0x1;
constexpr DWORD kDispositionPosixSemantics = 0x2;
constexpr DWORD kDispositionIgnoreReadonly = 0x10;

DWORD delete_by_handle(const std::wstring& path) {
  UniqueFile file(::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) return ::GetLastError();

  FILE_BASIC_INFO basic{};
  if (::GetFileInformationByHandleEx(file.get(), FileBasicInfo, &basic, sizeof(basic)) &&
      (basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return ERROR_ACCESS_DENIED;  // a folder is never a file to delete
  }

  DWORD flags = kDispositionDelete | kDispositionPosixSemantics | kDispositionIgnoreReadonly;
  if (::SetFileInformationByHandle(file.get(), kFileDispositionInfoEx, &flags, sizeof(flags))) return ERROR_SUCCESS;
  const DWORD ex_error = ::GetLastError();
  if (ex_error != ERROR_INVALID_PARAMETER && ex_error != ERROR_NOT_SUPPORTED && ex_error != ERROR_INVALID_FUNCTION) {
    return ex_error;
  }

  // Systems (and file systems) without the extended disposition: clear the read-only
  // attribute through the same handle, then mark for deletion; restore it if that fails.
  const DWORD attributes = basic.FileAttributes;
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO writable = basic;
    writable.FileAttributes = (attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) | FILE_ATTRIBUTE_NORMAL;
    if (!::SetFileInformationByHandle(file.get(), FileBasicInfo, &writable, sizeof(writable))) return ::GetLastError();
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition, sizeof(disposition))) {
    return ERROR_SUCCESS;
  }
  const DWORD error = ::GetLastError();
  if (attributes & FILE_ATTRIBUTE_READONLY)
    ::SetFileInformationByHandle(file.get(), FileBasicInfo, &basic, sizeof(basic));
  return error;
}

}  // namespace

DWORD delete_file(const std::wstring& path) {
  if (::DeleteFileW(path.c_str())) return ERROR_SUCCESS;
  const DWORD error = ::GetLastError();
  if (error != ERROR_ACCESS_DENIED) return error;
  const DWORD fallback = delete_by_handle(path);
  return fallback == ERROR_SUCCESS ? ERROR_SUCCESS : error;
}

UniqueFile create_file_for_writing(const std::wstring& path, DWORD share) {
  constexpr DWORD kInTheWay = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  const bool clear =
      attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & kInTheWay);
  // The file is about to be replaced, so none of its attributes need keeping.
  if (clear) ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  UniqueFile file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, share, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file && clear) {
    const DWORD error = ::GetLastError();
    ::SetFileAttributesW(path.c_str(), attributes);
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

}  // namespace kestrune::win
