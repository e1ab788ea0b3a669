# Shared by the scripts: paths and the Wine session helpers.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEDEBUG=-all
# No Mono or Gecko prompts: the program needs neither.
export WINEDLLOVERRIDES="mscoree,mshtml="

log() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; }

# Starts a Wine session for the prefix in $WINEPREFIX: the server first, off our pipes (an
# auto-started one inherits them and lingers), then the prefix, created once.
wine_session_start() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/.kestrune-ready" ]; then
    log "creating the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    # A new prefix reports Windows 7; the product targets Windows 10. Unmanaged windows close
    # at once without a window manager.
    wine reg add 'HKCU\Software\Wine' /v Version /t REG_SZ /d win10 /f </dev/null >/dev/null 2>&1
    wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f </dev/null >/dev/null 2>&1
    touch "$WINEPREFIX/.kestrune-ready"
  fi
  # The session's first program starts Wine's services, which keep the standard handles they
  # inherit: start them here, off our pipes, or a caller reading a test's output (CTest)
  # waits for them until it times out.
  wine cmd /c exit </dev/null >/dev/null 2>&1 || true
}

wine_session_stop() { wineserver -k </dev/null >/dev/null 2>&1 || true; }

# Runs "$@" with a display: the current one, or a private Xvfb.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
  fi
}
