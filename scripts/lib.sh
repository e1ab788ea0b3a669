# Shared by the scripts: paths and the Wine session helpers.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEDEBUG=-all
# One UTF-8 locale whatever the caller's: Wine turns Windows names into Linux names (and
# command-line arguments into UTF-16) through the locale's code set, and the POSIX locale has
# no Cyrillic, so a folder like "Игры & (моды)" could not even be made. C.UTF-8 is always there
# on Debian; its messages are English, as the tests expect.
export LC_ALL=C.UTF-8
unset LANGUAGE
# No Mono or Gecko prompts: the program needs neither. No menu builder either: it would write
# menu entries, file associations and desktop files for the prefix's programs into the real
# home folder (~/.local/share/applications, ~/.config/menus, ~/Desktop).
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

log() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; }

# Runs scripts/setup once for a whole run: a script that sets up and then calls another that
# would set up too (scripts/test, then scripts/build) leaves a mark in the environment.
setup_once() {
  [ "${KESTRUNE_SET_UP:-}" = 1 ] && return 0
  "$root/scripts/setup" || return
  export KESTRUNE_SET_UP=1
}

# Keeps the prefix in $WINEPREFIX out of the home folder of whoever runs it. A new prefix links
# the user's shell folders (Desktop, Documents, Downloads, Music, Pictures, Videos, Templates)
# to $HOME or folders in it, so a desktop link made by a test, or a sweep of Documents by the
# uninstaller, would land in the real home folder. Every link in the prefix's user folders that
# leads into $HOME becomes a real, empty folder of the prefix. Drive letters into $HOME go too;
# Z: (the whole file system) stays, since the tests reach the build tree through it. Cheap and
# idempotent, so it runs at every session start: a prefix made by an older run, or linked
# again by Wine's own prefix update, is put right as well.
wine_prefix_sandbox() {
  local home prefix link
  home=$(realpath -m "${HOME:?}")
  prefix=$(realpath -m "$WINEPREFIX")
  [ "$home" != / ] || { log "HOME is /: a Wine prefix cannot be kept out of it"; return 1; }
  if [ -d "$prefix/drive_c/users" ]; then
    while IFS= read -r -d '' link; do
      # rm on a link removes the link only; what it leads to is never touched.
      if leads_into "$link" "$home" "$prefix"; then rm -f -- "$link" && mkdir -p -- "$link"; fi
    done < <(find "$prefix/drive_c/users" -type l -print0)
  fi
  for link in "$prefix"/dosdevices/*; do
    if [ -L "$link" ] && leads_into "$link" "$home" "$prefix"; then rm -f -- "$link"; fi
  done
}

# leads_into LINK FOLDER EXCEPT: whether LINK resolves to FOLDER or into it, but not into EXCEPT
# (a prefix may itself lie in the home folder).
leads_into() {
  local target
  target=$(realpath -m -- "$1")
  case "$target/" in "$2"/*) ;; *) return 1 ;; esac
  case "$target/" in "$3"/*) return 1 ;; *) return 0 ;; esac
}

# Starts a Wine session for the prefix in $WINEPREFIX: the server first, off our pipes (an
# auto-started one inherits them and lingers), then the prefix, created once and kept inside
# itself (wine_prefix_sandbox).
wine_session_start() {
  mkdir -p "$WINEPREFIX"
  wineserver -p </dev/null >/dev/null 2>&1 || true
  if [ ! -f "$WINEPREFIX/system.reg" ] || [ ! -f "$WINEPREFIX/.kestrune-ready" ]; then
    log "creating the Wine prefix $WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wine_prefix_sandbox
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
  # After the first program: a prefix made by another Wine version is updated by it.
  wine_prefix_sandbox
}

wine_session_stop() { wineserver -k </dev/null >/dev/null 2>&1 || true; }

# Runs "$@" with a display: the current one, or a private Xvfb.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then "$@"; else
    xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"
  fi
}

# Whether this script already runs under the display that rerun_with_display gave it.
in_display() { [ "${KESTRUNE_IN_DISPLAY:-}" = 1 ]; }

# For scripts that need a display: runs the calling script again with one and the given
# arguments, and exits with its status; in that second run it returns at once.
rerun_with_display() {
  if ! in_display; then
    KESTRUNE_IN_DISPLAY=1 with_display "$0" "$@"
    exit $?
  fi
}
