/*
 * Shows the system's open dialog through COM and hands back the chosen path as UTF-8. It reads the
 * dialog's current options, adjusts them, shows the dialog and takes its one result. A cancel
 * gives an empty optional; any failed COM call becomes an error naming that call and its HRESULT.
 */
#include "shell/folder_dialog.hpp"

#include <shobjidl.h>

#include "win/error.hpp"
#include "win/raii.hpp"
#include "win/text.hpp"

namespace kestrune {

Result<std::optional<std::string>> show_open_dialog(HWND owner, bool directory) {
  win::ComPtr<IFileOpenDialog> dialog;
  HRESULT hr =
      ::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog, dialog.put_void());
  if (FAILED(hr)) return fail(win::hresult_text("CoCreateInstance(FileOpenDialog)", hr));
  FILEOPENDIALOGOPTIONS options = 0;
  hr = dialog->GetOptions(&options);
  if (FAILED(hr)) return fail(win::hresult_text("IFileOpenDialog::GetOptions", hr));
  options |= FOS_FORCEFILESYSTEM | FOS_PATHMUSTEXIST;
  // Multi-select is cleared, so GetResult yields a single item.
  options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_ALLOWMULTISELECT);
  if (directory) options |= FOS_PICKFOLDERS;
  hr = dialog->SetOptions(options);
  if (FAILED(hr)) return fail(win::hresult_text("IFileOpenDialog::SetOptions", hr));

  hr = dialog->Show(owner);
  // A cancel is not an error, so the caller can tell it from a failure.
  if (hr == HRESULT_FROM_WIN32(ERROR_CANCELLED)) return std::optional<std::string>();
  if (FAILED(hr)) return fail(win::hresult_text("IFileOpenDialog::Show", hr));

  win::ComPtr<IShellItem> item;
  hr = dialog->GetResult(item.put());
  if (FAILED(hr)) return fail(win::hresult_text("IFileOpenDialog::GetResult", hr));
  win::UniqueCoTaskString path;
  // FOS_FORCEFILESYSTEM set above ensures the item has a file system path to give.
  hr = item->GetDisplayName(SIGDN_FILESYSPATH, path.put());
  if (FAILED(hr)) return fail(win::hresult_text("IShellItem::GetDisplayName", hr));
  return std::optional<std::string>(win::to_utf8(path.get()));
}

}  // namespace kestrune
