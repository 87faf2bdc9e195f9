#!/bin/sh
# Installs the build into a throwaway prefix, as a packager would, and checks what lands
# there: exactly the files a desktop needs, a valid desktop entry, AppStream metainfo and
# manual pages, and programs that run from the prefix alone. As root the source tree is
# hidden from them while they run, in a mount namespace of their own.
#   check_install.sh CMAKE BUILD_DIR SOURCE_DIR PNG_ICONS(ON|OFF)
set -eu
cmake=$1 build=$2 source=$3 pngs=$4
app_id=com.orvantis.KelvraVPN

work=$(mktemp -d)
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix
fail() {
    echo "FAIL: $*"
    exit 1
}

"$cmake" --install "$build" --prefix "$prefix" >"$work/install.log" ||
    { cat "$work/install.log"; fail "cmake --install failed"; }

# Exactly these files: nothing missing, and no library, header or test tool besides.
{
    echo bin/kelvra-check
    echo bin/kelvra-vpn
    echo etc/strongswan.d/kelvra-vpn-charon-nm.conf
    echo share/applications/$app_id.desktop
    echo share/icons/hicolor/scalable/apps/$app_id.svg
    if [ "$pngs" = ON ]; then
        for size in 16 22 24 32 48 64 128 256; do
            echo "share/icons/hicolor/${size}x$size/apps/$app_id.png"
        done
    fi
    echo share/man/man1/kelvra-check.1
    echo share/man/man1/kelvra-vpn.1
    echo share/metainfo/$app_id.metainfo.xml
} | sort >"$work/expected"
(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) >"$work/installed"
diff -u "$work/expected" "$work/installed" || fail "the install holds other files than expected"

desktop=$prefix/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate-tree --no-net --strict "$prefix" || fail "appstreamcli validate-tree"
# What a software centre makes of it: the languages it offers, German among them.
appstreamcli compose --no-net --prefix=/ --result-root="$work/compose" --origin=kelvra-vpn \
    "$prefix" >"$work/compose.log" 2>&1 || { cat "$work/compose.log"; fail "appstreamcli compose"; }
gzip -dc "$work/compose/share/swcatalog/xml/kelvra-vpn.xml.gz" |
    grep -q '<lang percentage="100">de</lang>' ||
    fail "the composed catalogue does not list German among the app's languages"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] ||
    fail "the desktop entry's icon $icon is not installed"

for page in "$prefix"/share/man/man1/*.1; do
    mandoc -T lint -W warning "$page" || fail "mandoc: $page"
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 \
        >/dev/null)
    [ -z "$warnings" ] || fail "man: $page: $warnings"
    # The footer names the system the page belongs to, not mandoc's stand-in.
    footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l -Tutf8 "$page" 2>/dev/null | tail -n 1)
    case "$footer" in
        *"Kelvra VPN "[0-9]*) ;;
        *) fail "$page: the footer is \"$footer\"" ;;
    esac
done
# Every exit status kelvra-check has is in its manual page.
codes=$(sed -n 's/^constexpr int [A-Za-z]* = \([0-9]*\);$/\1/p' "$source/tools/kelvra_check/main.cpp")
[ -n "$codes" ] || fail "no exit status found in kelvra-check's source"
for code in $codes; do
    sed -n '/^\.Sh EXIT STATUS/,/^\.Sh /p' "$prefix/share/man/man1/kelvra-check.1" |
        grep -qx "\.It $code" || fail "kelvra-check.1 does not list exit status $code"
done

# The programs, run from the prefix.
hide=
if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null; then
    hide="unshare --mount --propagation private"
fi
hidden='mount -t tmpfs none "$0" && cd / && exec "$@"'
run() {
    if [ -n "$hide" ]; then
        $hide sh -c "$hidden" "$source" "$@"
    else
        (cd / && exec "$@")
    fi
}

version=$(run "$prefix/bin/kelvra-check" --version)
[ "$version" = "kelvra-check 1.0.0" ] || fail "kelvra-check --version printed: $version"
echo '{"owner_name":"A","headline":"B","metrics":[],"items":[]}' >"$work/snapshot.json"
run "$prefix/bin/kelvra-check" snapshot "$work/snapshot.json" >/dev/null ||
    fail "kelvra-check cannot read a snapshot"

# The app's window on an X server: its WM_CLASS matches the desktop entry's StartupWMClass,
# and it carries an icon.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" QT_QPA_PLATFORM=xcb QT_QUICK_BACKEND=software
mkdir -p "$HOME"
# Started as one process, so that $! is the app itself.
if [ -n "$hide" ]; then
    $hide sh -c "$hidden" "$source" "$prefix/bin/kelvra-vpn" >"$work/app.log" 2>&1 &
else
    "$prefix/bin/kelvra-vpn" >"$work/app.log" 2>&1 &
fi
app_pid=$!
window=
for _ in $(seq 100); do
    # The window with a class, not Qt's client leader of the same name.
    window=$(xwininfo -root -tree 2>/dev/null |
        sed -n 's/^ *\(0x[0-9a-f]*\) "[^"]*Kelvra VPN": ("[^)]*).*/\1/p' | head -n 1)
    [ -n "$window" ] && break
    kill -0 "$app_pid" 2>/dev/null || { cat "$work/app.log"; fail "kelvra-vpn exited"; }
    sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log"; fail "no window of kelvra-vpn showed"; }

class=$(xprop -id "$window" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
wanted=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$class" ] && [ "$class" = "$wanted" ] ||
    fail "WM_CLASS class \"$class\" does not match StartupWMClass \"$wanted\""
xprop -id "$window" _NET_WM_ICON | grep -q 'Icon (' || fail "the window has no icon"

echo "install, desktop entry, metainfo, manual pages and the installed programs are fine"
