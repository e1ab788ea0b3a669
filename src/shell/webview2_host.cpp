/*
 * Prepares and runs the shell in order, returning the first failure: a COM apartment on this
 * thread, the runtime's library found and loaded, the data folder named, then a session run on
 * this thread.
 */
#include "shell/webview2_host.hpp"

#include "shell/webview2_session.hpp"
#include "win/error.hpp"
#include "win/raii.hpp"

namespace kestrune {

Status run_webview2_shell(const ShellConfig& config, CommandBodies& commands, const RuntimeSearch& runtime) {
  // The apartment lives until return, so the whole session runs inside it.
  win::ComApartment apartment;
  if (FAILED(apartment.result())) return fail(win::hresult_text("CoInitializeEx", apartment.result()));
  auto library = find_webview2_runtime(runtime);
  if (!library) return fail(std::move(library).error());
  auto entry = load_webview2_runtime(*library);
  if (!entry) return fail(std::move(entry).error());
  auto user_data = webview2_user_data_folder(config.identifier);
  if (!user_data) return fail(std::move(user_data).error());
  WebView2Session session(config, commands);
  return session.run(entry->create_environment, *user_data);
}

}  // namespace kestrune
