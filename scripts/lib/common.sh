# Shared by the scripts: the build and the Wine prefix the programs run in.
# shellcheck shell=bash

BRIVO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# brivo_build <build dir> [ninja targets...]
brivo_build() {
  local dir="$1"; shift
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$BRIVO_ROOT" -B "$dir" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$BRIVO_ROOT/cmake/toolchain-i686-mingw.cmake" >/dev/null
  fi
  ninja -C "$dir" "$@"
}

# brivo_wine_env <prefix dir>: the environment every Wine process of a run shares.
# winemenubuilder is off: Wine starts it after every saved shell link, and it holds
# the new .lnk open while tests and uninstalls delete it and its folder.
brivo_wine_env() {
  export WINEPREFIX="$1" WINEARCH=win32 WINEDEBUG=-all
  export WINEDLLOVERRIDES="winemenubuilder.exe=d${WINEDLLOVERRIDES:+;$WINEDLLOVERRIDES}"
  unset http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY
}

# brivo_wine_up: creates the prefix when needed, starts a persistent wineserver detached
# from our output, and warms the prefix so that no Wine helper service inherits a pipe
# of a later process (CTest would wait for it for ever).
brivo_wine_up() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.brivo-ready" ]; then
      rm -rf "$WINEPREFIX"
      wineboot -i </dev/null >/dev/null 2>&1
      # A crashing process ends at once: no debugger, and (Auto=1) no crash dialog,
      # which would wait for ever on a display.
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Debugger /t REG_SZ /d '' /f </dev/null >/dev/null 2>&1
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
        /v Auto /t REG_SZ /d 1 /f </dev/null >/dev/null 2>&1
      # Nothing leaves the machine: WinINet sends every request for another
      # host than this one to a proxy on a closed local port, so a test that
      # reaches for a server the branding names fails at once (12029).
      settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
      wine reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f \
        </dev/null >/dev/null 2>&1
      wine reg add "$settings" /v ProxyServer /t REG_SZ /d 127.0.0.1:9 /f \
        </dev/null >/dev/null 2>&1
      wine reg add "$settings" /v ProxyOverride /t REG_SZ \
        /d '127.0.0.1;127.1;localhost' /f </dev/null >/dev/null 2>&1
      wineserver -w
      touch "$WINEPREFIX/.brivo-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
  # Outside the lock: Wine's long-lived processes must not inherit the lock's descriptor.
  setsid wineserver -p </dev/null >/dev/null 2>&1 &
  wine cmd /c exit </dev/null >/dev/null 2>&1
}

brivo_wine_down() {
  wineserver -k >/dev/null 2>&1 || true
}

# Runs the rest of the calling script under a virtual X display when none is set.
brivo_need_display() {
  if [ -z "${DISPLAY:-}" ] && [ -z "${BRIVO_IN_XVFB:-}" ]; then
    export BRIVO_IN_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
  fi
}

# Installs and builds what the project needs (once per process tree).
brivo_setup() {
  if [ -z "${BRIVO_SETUP_DONE:-}" ]; then
    "$BRIVO_ROOT/scripts/setup.sh"
    export BRIVO_SETUP_DONE=1
  fi
}
