#include "install/shortcuts.hpp"

#include <objbase.h>
#include <oleauto.h>
#include <propsys.h>
#include <shobjidl.h>

#include <cstdio>

#include "core/path.hpp"
#include "core/product.hpp"
#include "core/text.hpp"
#include "install/folders.hpp"
#include "win/error.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

// PKEY_AppUserModel_ID, spelled out so that no property-key library is needed.
constexpr PROPERTYKEY kAppUserModelIdKey{{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}},
                                         5};

// QueryInterface, where a success without an interface counts as E_POINTER.
template <class I>
HRESULT query(IUnknown* object, const IID& iid, win::ComPtr<I>& out) {
  HRESULT hr = object->QueryInterface(iid, out.put_void());
  if (SUCCEEDED(hr) && !out) hr = E_POINTER;
  return hr;
}

}  // namespace

Status create_shortcut(const std::wstring& target, const std::wstring& link) {
  // Whatever the thread's apartment already is, it serves; COM stays initialised for the
  // thread's owner to end.
  (void)::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Error information left over from an earlier call on this thread must not describe ours.
  ::SetErrorInfo(0, nullptr);

  win::ComPtr<IShellLinkW> shell_link;
  HRESULT hr =
      ::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, shell_link.put_void());
  if (SUCCEEDED(hr) && !shell_link) hr = E_POINTER;
  if (FAILED(hr)) return fail(win::hresult_text("CoCreateInstance(CLSID_ShellLink)", hr));

  if (hr = shell_link->SetPath(target.c_str()); FAILED(hr)) return fail(win::hresult_text("IShellLinkW::SetPath", hr));
  const std::wstring folder = parent_folder(target);
  if (hr = shell_link->SetWorkingDirectory(folder.c_str()); FAILED(hr)) {
    return fail(win::hresult_text("IShellLinkW::SetWorkingDirectory", hr));
  }
  if (hr = shell_link->SetDescription(product::kName); FAILED(hr))
    return fail(win::hresult_text("IShellLinkW::SetDescription", hr));
  if (hr = shell_link->SetIconLocation(target.c_str(), 0); FAILED(hr)) {
    return fail(win::hresult_text("IShellLinkW::SetIconLocation", hr));
  }

  win::ComPtr<IPersistFile> file;
  if (hr = query(shell_link.get(), IID_IPersistFile, file); FAILED(hr))
    return fail(win::hresult_text("QI IPersistFile", hr));
  if (hr = file->Save(link.c_str(), TRUE); FAILED(hr)) return fail(win::hresult_text("IPersistFile::Save", hr));

  win::ComPtr<IPropertyStore> properties;
  if (hr = query(shell_link.get(), IID_IPropertyStore, properties); FAILED(hr)) {
    return fail(win::hresult_text("QI IPropertyStore", hr));
  }
  win::UniquePropVariant id;
  id.get()->vt = VT_BSTR;
  id.get()->bstrVal = ::SysAllocString(product::kAppUserModelId);
  hr = id.get()->bstrVal != nullptr ? properties->SetValue(kAppUserModelIdKey, *id) : E_OUTOFMEMORY;
  if (FAILED(hr)) return fail(win::hresult_text("IPropertyStore::SetValue(AppUserModelID)", hr));
  if (hr = properties->Commit(); FAILED(hr)) return fail(win::hresult_text("IPropertyStore::Commit", hr));
  if (hr = file->Save(link.c_str(), TRUE); FAILED(hr))
    return fail(win::hresult_text("IPersistFile::Save (after propstore)", hr));
  return {};
}

Status create_link(const Layout& layout, const OwnedLink& link, const std::wstring& launcher_path) {
  const std::optional<std::wstring> folder = (layout.*link.folder)();
  if (!folder) return {};
  if (const DWORD error = create_folder_tree(*folder); error != ERROR_SUCCESS && link.folder_is_owned) {
    return fail("create " + win::to_utf8(*folder) + ": " + win::os_error_text(error));
  }
  // A folder of the user's that cannot be made shows up as the link's own failure just below.
  return create_shortcut(launcher_path, *link_path(layout, link));
}

}  // namespace kestrune::install
