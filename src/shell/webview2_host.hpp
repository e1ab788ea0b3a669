#pragma once
// The product's shell: the one window with a WebView2 web view showing the wizard, the
// assets served under a local http origin, and the bridge over window.chrome.webview. The
// session sets it up (webview2_session.hpp); its handlers carry the traffic
// (webview2_handlers.hpp).

#include "core/commands.hpp"
#include "core/result.hpp"
#include "shell/config.hpp"
#include "shell/webview2_runtime.hpp"

namespace kestrune {

// Builds the shell and runs it on the calling thread until the window is closed (success).
// An error means the shell could not be built or failed while running.
Status run_webview2_shell(const ShellConfig& config, CommandBodies& commands, const RuntimeSearch& runtime = {});

}  // namespace kestrune
