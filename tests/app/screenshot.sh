#!/usr/bin/env bash
# Takes the picture of the main window for the documentation: praktikon.exe from a mingw64 build
# in a copy of the demo installation, on Xvfb through Wine's X11 driver, in a prefix of its own.
# Usage: tests/app/screenshot.sh <mingw64-build-dir> <output.png> [dpi]
set -euo pipefail
build=$(realpath "$1")
out=$(realpath -m "$2")
dpi=${3:-96}
work=$(mktemp -d)
export WINEPREFIX="$build/wineprefix-x11" WINEDEBUG=-all LC_ALL=ru_RU.UTF-8 DISPLAY=:77
wine=/usr/lib/wine/wine64

Xvfb :77 -screen 0 1024x768x24 >/dev/null 2>&1 &
xvfb=$!
cleanup() {
  /usr/lib/wine/wineserver -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
sleep 1

mkdir -p "$WINEPREFIX"
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  $wine wineboot -i >"$work/wineboot.log" 2>&1 || true
fi
/usr/lib/wine/wineserver -p 2>/dev/null || true
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
cp -n /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
# No window manager on Xvfb: let Wine draw the frames itself.
$wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >>"$work/wineboot.log" 2>&1
$wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >>"$work/wineboot.log" 2>&1
$wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels /t REG_DWORD \
  /d "$dpi" /f >>"$work/wineboot.log" 2>&1
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -p 2>/dev/null || true

cp -r "$build/demo" "$work/demo"
cp "$build/bin/praktikon.exe" "$build/bin/UnzDll.dll" "$work/demo/praktikon/bin/"
# The demo station uses system 1 (АВК - Телеграмма, high resolution): the window opens with it chosen.
(cd "$work/demo/praktikon/bin" && $wine praktikon.exe >"$work/app.log" 2>&1 &)
sleep 6
import -window root "$work/shot.png"
# Exactly the window's frame as Wine drew it (no margin of the empty screen around it): its X
# window, found by the caption's start, gives size and place.
geometry=$(xwininfo -root -tree | grep '"BUFR:' | grep -o '[0-9]\+x[0-9]\++[0-9]\++[0-9]\+' | head -1)
if [ -z "$geometry" ]; then
  echo "the window did not show (see $work/app.log)" >&2
  exit 1
fi
convert "$work/shot.png" -crop "$geometry" +repage "$out"
echo "saved $out ($geometry)"
