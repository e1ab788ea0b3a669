#pragma once
// Fixtures for the uninstaller's tests: a user of its own (environment folders in a temporary
// folder), an installation as the setup program leaves it, scripted message boxes, child
// processes and, under Wine, links made on the Unix side.

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fake_profile.hpp"
#include "support/test_support.hpp"
#include "uninstall/uninstall.hpp"

namespace kestrune::test {

// One message box as the flow asked for it.
struct Box {
  std::wstring text;
  std::wstring caption;
  UINT type = 0;
  bool operator==(const Box&) const = default;
};
void PrintTo(const Box& box, std::ostream* out);

// Answers the boxes from a script, in order, and records each one. A box beyond the script is
// a test failure, answered with IDCANCEL.
class ScriptedPrompter {
 public:
  explicit ScriptedPrompter(std::vector<int> answers) : answers_(std::move(answers)) {}
  // Seams with these boxes and `own_path` as the running uninstaller's file.
  uninstall::Seams seams(std::optional<std::wstring> own_path);
  const std::vector<Box>& shown() const { return shown_; }

 private:
  std::vector<int> answers_;
  std::vector<Box> shown_;
};

// The flow's boxes, spelled out here rather than taken from the code under test.
Box not_installed_box();
Box first_question(const std::wstring& folder);
Box second_question();
Box final_box();

bool key_exists(const std::wstring& path);
void delete_key(const std::wstring& path);
void set_string(const std::wstring& key, const std::wstring& name, const std::wstring& value);
void set_value(const std::wstring& key, const std::wstring& name, DWORD type, const std::vector<std::uint8_t>& data);

// What an installation into a folder it made leaves behind, under the user's layout: the two
// executables (`uninstaller`, when given, is copied as uninstall.exe), a folder the launcher
// made, both shortcuts, the data folders and the registry entries, the record that the
// installation made the folder included.
void install_product(const FakeProfile& user, const std::wstring& folder,
                     const std::optional<std::wstring>& uninstaller = std::nullopt);
// Everything but the installation folder and the data folders is gone from the user's layout.
void expect_registration_removed(const FakeProfile& user);
void expect_data(const FakeProfile& user, bool present);

// The built uninstall.exe loaded as data, for its resources.
struct Image {
  HMODULE module = ::LoadLibraryExW(built_program(product::kUninstallerExe).c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image() {
    if (module) ::FreeLibrary(module);
  }
  // The resource's bytes; empty when there is none.
  std::string resource(const wchar_t* type, const wchar_t* name) const {
    HRSRC found = ::FindResourceW(module, name, type);
    if (!found) return {};
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(module, found)));
    return std::string(data, ::SizeofResource(module, found));
  }
};

// A file of the source tree, named by its path on the build machine (Wine maps / to Z:).
std::wstring source_path(std::string_view path);

void make_folder(const std::wstring& path);  // with missing parents
void copy_file(const std::wstring& from, const std::wstring& to);
std::vector<std::wstring> folder_entries(const std::wstring& folder);  // names, sorted

// A child process, ended when the object goes if still running.
class Child {
 public:
  Child(const std::wstring& program, const std::vector<std::wstring>& arguments,
        const wchar_t* working_folder = nullptr);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  bool started() const { return process_ != nullptr; }
  bool running() const;
  // The exit code, or nothing when it has not ended within `timeout`.
  std::optional<DWORD> wait(std::chrono::milliseconds timeout = std::chrono::seconds(60));
  DWORD id() const { return id_; }

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// A stand-in launcher running as `path` (a copy of the sleeper named kestrune.exe).
Child start_launcher(const std::wstring& path);

// Polls until `condition` holds; false when it still does not after `timeout`.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout = std::chrono::seconds(20));


// A symbolic link to a folder or a file. Wine cannot make one from Win32 (it reports success and
// makes nothing), so there the link is made on the Unix side. Wine 8 then lists and describes a
// folder link as a folder with a reparse point and a file link as a plain file; every handle it
// opens follows the link, FILE_FLAG_OPEN_REPARSE_POINT or not (the handle's final path is the
// target's), so DeleteFileW deletes the target file, MoveFileExW moves the target, and
// RemoveDirectoryW or a delete disposition act on the target folder. False when no link could be
// made.
bool make_symlink(const std::wstring& link, const std::wstring& target, bool folder);

// Removes a link made by make_symlink, never its target (under Wine, on the Unix side: a
// Win32 removal there would act on the target). For links to folders that no test may touch,
// which a temporary folder's own clean-up would reach through the link under Wine.
void remove_symlink(const std::wstring& link);

// A drive letter that names `folder` for as long as the object lives, so that a drive root can
// be tried without staking a real drive: a link in the prefix's dosdevices folder under Wine
// (which ignores DefineDosDeviceW for files), a DOS device of the session on Windows.
class MappedDrive {
 public:
  explicit MappedDrive(const std::wstring& folder);
  ~MappedDrive();
  MappedDrive(const MappedDrive&) = delete;
  MappedDrive& operator=(const MappedDrive&) = delete;
  // "R:\" and so on; empty when no drive could be made.
  const std::wstring& root() const { return root_; }

 private:
  std::wstring root_;
  std::string unix_link_;
};

}  // namespace kestrune::test
