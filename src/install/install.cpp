#include "install/install.hpp"

#include <windows.h>

#include "core/path.hpp"
#include "core/product.hpp"
#include "install/folders.hpp"
#include "install/launcher_processes.hpp"
#include "install/ownership.hpp"
#include "install/payload_files.hpp"
#include "install/registration.hpp"
#include "install/shortcuts.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

void announce(EventSink& events, PhaseId id) { emit_progress(events, phase(id).text, phase(id).pct); }

// Deletes an earlier file in the way, if there is one; returns the error of a failed delete.
DWORD clear_way(const std::wstring& path) {
  if (!has_metadata(path)) return ERROR_SUCCESS;
  return win::delete_file(path);
}

}  // namespace

void stop_running_launcher() {
  end_launcher_processes();
  // A terminated process lets go of its executable a moment after it is reported gone.
  ::Sleep(300);
}

Result<InstallResult> run_install(EventSink& events, const InstallOptions& options, const Payloads& payloads) {
  return run_install(events, options, payloads, product_layout());
}

Result<InstallResult> run_install(EventSink& events, const InstallOptions& options, const Payloads& payloads,
                                  const Layout& layout) {
  const std::wstring install_dir = win::to_wide(options.targetDir);
  const std::wstring launcher_path = join_path(install_dir, product::kLauncherExe);
  const std::wstring uninstaller_path = join_path(install_dir, product::kUninstallerExe);

  announce(events, PhaseId::Preparing);
  stop_running_launcher();
  const auto folder_failure = [&install_dir](DWORD error) {
    return fail("не удалось создать папку установки " + win::to_utf8(install_dir) + ": " + win::os_error_text(error));
  };
  // The system would read the text only up to a NUL and create another folder than the one
  // named.
  if (install_dir.find(L'\0') != std::wstring::npos) return folder_failure(ERROR_INVALID_NAME);
  const FolderFound found = inspect_folder(install_dir);
  if (const DWORD error = create_folder_tree(install_dir); error != ERROR_SUCCESS) return folder_failure(error);
  // Recorded before anything is written into the folder: a run that fails later leaves the
  // record, and the retry (which finds the folder no longer empty) keeps it.
  (void)record_folder_ownership(layout, install_dir, found != FolderFound::occupied);

  announce(events, PhaseId::CopyingLauncher);
  // No retry and no rename: a launcher that still holds its file is for the user to close.
  if (const DWORD error = clear_way(launcher_path); error != ERROR_SUCCESS) {
    return fail("не удалось заменить " + win::to_utf8(launcher_path) +
                ". Лаунчер мог не закрыться полностью — подождите пару секунд и повторите.\n" +
                win::os_error_text(error));
  }
  if (Status written = write_launcher_payload(launcher_path, payloads.launcher_payload); !written) {
    return fail(std::move(written).error());
  }

  announce(events, PhaseId::InstallingUninstaller);
  // An uninstaller that cannot be deleted may still be overwritable; the write tells.
  (void)clear_way(uninstaller_path);
  if (Status written = write_uninstaller(uninstaller_path, payloads.uninstaller); !written) {
    return fail(std::move(written).error());
  }

  announce(events, PhaseId::Shortcuts);
  if (options.startMenuShortcut) {
    if (Status made = create_link(layout, kStartMenuLink, launcher_path); !made) {
      return fail(std::move(made).error());
    }
  }
  if (options.desktopShortcut) {
    if (Status made = create_link(layout, kDesktopLink, launcher_path); !made) return fail(std::move(made).error());
  }

  announce(events, PhaseId::Registering);
  if (Status registered = register_product(layout, install_dir, launcher_path, uninstaller_path); !registered) {
    return fail(std::move(registered).error());
  }

  announce(events, PhaseId::Finishing);
  return InstallResult{win::to_utf8(install_dir), win::to_utf8(launcher_path), options.launchAfter};
}

}  // namespace kestrune::install
