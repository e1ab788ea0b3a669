#include "install/install.hpp"

#include <windows.h>

#include "core/path.hpp"
#include "install/folders.hpp"
#include "install/ownership.hpp"
#include "install/payload_files.hpp"
#include "install/registration.hpp"
#include "install/shortcuts.hpp"
#include "win/error.hpp"
#include "win/files.hpp"
#include "win/process.hpp"
#include "win/text.hpp"

namespace kestrune::install {
namespace {

void announce(EventSink& app, PhaseId id) { emit_progress(app, phase(id).text, phase(id).pct); }

// Deletes an earlier file in the way, if there is one; returns the error of a failed delete.
DWORD clear_way(const std::wstring& path) {
  if (!has_metadata(path)) return ERROR_SUCCESS;
  return win::delete_file(path);
}

}  // namespace

void stop_running_launcher() {
  win::kill_launcher_processes();
  // A terminated process lets go of its executable a moment after it is reported gone.
  ::Sleep(300);
}

Result<InstallResult> run_install(EventSink& app, const InstallOptions& options, const Carried& carried) {
  const std::wstring D = win::to_wide(options.targetDir);
  const std::wstring E = join_path(D, L"kestrune.exe");
  const std::wstring U = join_path(D, L"uninstall.exe");

  announce(app, PhaseId::Preparing);
  stop_running_launcher();
  const auto folder_failure = [&D](DWORD error) {
    return fail("не удалось создать папку установки " + win::to_utf8(D) + ": " + win::os_error_text(error));
  };
  // The system would read the text only up to a NUL and create another folder than the one
  // named.
  if (D.find(L'\0') != std::wstring::npos) return folder_failure(ERROR_INVALID_NAME);
  const FolderFound found = inspect_folder(D);
  if (const DWORD error = create_folder_tree(D); error != ERROR_SUCCESS) return folder_failure(error);
  // Recorded before anything is written into the folder: a run that fails later leaves the
  // record, and the retry (which finds the folder no longer empty) keeps it.
  (void)record_folder_ownership(D, found != FolderFound::occupied);

  announce(app, PhaseId::CopyingLauncher);
  // No retry and no rename: a launcher that still holds its file is for the user to close.
  if (const DWORD error = clear_way(E); error != ERROR_SUCCESS) {
    return fail("не удалось заменить " + win::to_utf8(E) +
                ". Лаунчер мог не закрыться полностью — подождите пару секунд и повторите.\n" +
                win::os_error_text(error));
  }
  if (Status written = write_launcher_payload(E, carried.launcher_payload); !written) {
    return fail(std::move(written).error());
  }

  announce(app, PhaseId::InstallingUninstaller);
  // An uninstaller that cannot be deleted may still be overwritable; the write tells.
  (void)clear_way(U);
  if (Status written = write_uninstaller(U, carried.uninstaller); !written) return fail(std::move(written).error());

  announce(app, PhaseId::Shortcuts);
  if (options.startMenuShortcut) {
    if (Status made = create_start_menu_shortcut(E); !made) return fail(std::move(made).error());
  }
  if (options.desktopShortcut) {
    if (Status made = create_desktop_shortcut(E); !made) return fail(std::move(made).error());
  }

  announce(app, PhaseId::Registering);
  if (Status registered = register_product(D, E, U); !registered) return fail(std::move(registered).error());

  announce(app, PhaseId::Finishing);
  return InstallResult{win::to_utf8(D), win::to_utf8(E), options.launchAfter};
}

}  // namespace kestrune::install
