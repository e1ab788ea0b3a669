#pragma once
// The development and test shell: the wizard's assets and the bridge served over loopback
// HTTP, so that an ordinary browser drives the real native side.
//
//   GET  /index.html, /assets/...  the asset table (the query is ignored), else 404
//   GET  /events?key=K             text/event-stream: each native-to-page message, in order
//   POST /ipc?key=K                one page-to-native message; 204 once accepted
//
// Every request must name the host's own address in Host, and its own origin in Origin when
// it sends one; /events and /ipc must carry the key of this run. Anything else is 403, so no
// other web page or local process can drive an installation. A request with no or two Host
// headers, or two Origin headers, is 400. The transport (http_transport.hpp) holds every
// request to its bounds: its head, its body (1 MiB, however it is framed) and its time.

#include <cstdio>
#include <string>
#include <string_view>

#include "core/commands.hpp"
#include "core/result.hpp"
#include "shell/config.hpp"

namespace kestrune {

// Serves on 127.0.0.1 on a free port, writes the page's address (with a fresh key) as the
// first line of `out`, and runs until the page closes the window. Window operations are
// logged to `log`.
Status run_browser_host(const ShellConfig& config, CommandBodies& commands, std::FILE* out, std::FILE* log);

// index.html with the script that provides window.chrome.webview over /events and /ipc,
// placed first in the head so that it runs before the page's own scripts.
std::string inject_bridge_script(std::string_view html);

// A fresh, unguessable key: 64 hexadecimal digits from the system's random generator.
Result<std::string> make_page_key();

}  // namespace kestrune
