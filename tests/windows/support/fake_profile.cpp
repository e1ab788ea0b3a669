#include "support/fake_profile.hpp"

#include <gtest/gtest.h>

namespace kestrune::test {

// profile_, roaming_ and local_ are built from root_, so root_ must stay declared before them.
FakeProfile::FakeProfile(Keys keys)
    : profile_(L"USERPROFILE", root_ / L"profile"),
      roaming_(L"APPDATA", root_ / L"roaming"),
      local_(L"LOCALAPPDATA", root_ / L"local") {
  for (const std::wstring& folder : {home(), roaming(), local()}) {
    // A failure here is only recorded; construction continues.
    if (!::CreateDirectoryW(folder.c_str(), nullptr)) ADD_FAILURE() << "cannot create " << narrow(folder);
  }
  // Stays empty for real keys, so the layout's keys sit directly under HKEY_CURRENT_USER.
  std::wstring prefix;
  if (keys == Keys::throwaway) {
    throwaway_.emplace();
    prefix = throwaway_->path() + L"\\";
  } else {
    // The backups are taken before the owned keys are deleted below, so what they hold is the
    // user's state before the test.
    vendor_.emplace(product::kVendorKey);
    uninstall_.emplace(product::kUninstallKey);
    protocol_.emplace(product::kProtocolKey);
    // Each test starts from a user without the product.
    for (const wchar_t* key : install::kOwnedKeys) ::RegDeleteTreeW(HKEY_CURRENT_USER, key);
  }
  layout_ = {HKEY_CURRENT_USER, prefix, roaming(), local(), home()};
}

FakeProfile::~FakeProfile() = default;

std::wstring known_folder(REFKNOWNFOLDERID id) {
  wchar_t* path = nullptr;
  std::wstring out;
  // The result stays empty when the folder cannot be resolved; CoTaskMemFree accepts the null left
  // behind in that case.
  if (SUCCEEDED(::SHGetKnownFolderPath(id, 0, nullptr, &path))) out = path;
  ::CoTaskMemFree(path);
  return out;
}

}  // namespace kestrune::test
