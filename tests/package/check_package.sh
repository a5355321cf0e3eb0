#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and runs the program
# from there as an installed one: set-up, the log check, a report, data outside the
# build folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source=$(cd "$(dirname "$0")/../.." && pwd)

# Every earlier version of a shipped template is listed, so an upgrade replaces a copy
# still as an earlier program shipped it.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    unlisted=$(comm -13 <(sort -u "$source/resources/Reports/.earlier") <("$source/tools/earlier_templates.sh" | sort -u))
    [ -z "$unlisted" ] || { echo "templates changed: run tools/earlier_templates.sh > resources/Reports/.earlier"; exit 1; }
fi

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/weighbridge_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6sql6-sqlite libqt6gui6 qt6-translations-l10n fonts-noto-ui-core; do
    [[ "$depends" == *"$needed"* ]] || { echo "the package does not depend on $needed: $depends"; exit 1; }
done
# What only a station on a server needs is suggested, never pulled in with every station.
suggests=$(dpkg-deb -f "$deb" Suggests)
recommends=$(dpkg-deb -f "$deb" Recommends)
for server in libqt6sql6-psql postgresql-client; do
    [[ "$suggests" == *"$server"* ]] || { echo "$server is not suggested: $suggests"; exit 1; }
    [[ "$depends $recommends" != *"$server"* ]] || { echo "$server comes with every station"; exit 1; }
done
[ "$(dpkg-deb -I "$deb" conffiles)" = /etc/weighbridge.conf ] || { echo "/etc/weighbridge.conf is not a conffile"; exit 1; }

# Debian's own verdict: no error and no warning; and, where the build took the
# distribution's hardening flags, none of lintian's notes on missing ones.
if ! lintian --fail-on error,warning --display-info "$deb" >"$work/lintian" 2>&1; then
    echo "lintian:"; cat "$work/lintian"; exit 1
fi
if grep -q '^WEIGHBRIDGE_HARDENING:BOOL=ON' "$build/CMakeCache.txt" && grep -q 'hardening-' "$work/lintian"; then
    echo "built without the hardening flags:"; grep 'hardening-' "$work/lintian"; exit 1
fi

dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/weighbridge usr/bin/indicator_sim usr/share/applications/weighbridge.desktop \
         usr/share/icons/hicolor/scalable/apps/weighbridge.svg usr/share/icons/hicolor/48x48/apps/weighbridge.png \
         usr/share/icons/hicolor/256x256/apps/weighbridge.png usr/share/weighbridge/Reports/RptAll.rpt \
         usr/share/weighbridge/Reports/.earlier usr/share/weighbridge/Help/NewGhabz.htm usr/share/man/man1/weighbridge.1.gz \
         usr/share/man/man1/indicator_sim.1.gz usr/share/doc/weighbridge/copyright \
         usr/share/doc/weighbridge/changelog.Debian.gz usr/share/doc/weighbridge/README.Debian \
         usr/share/metainfo/org.example.weighbridge.metainfo.xml etc/weighbridge.conf; do
    [ -e "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
grep -q '^Name\[fa\]=' "$work/root/usr/share/applications/weighbridge.desktop"
[ "$(file -b --mime-type "$work/root/usr/share/icons/hicolor/48x48/apps/weighbridge.png")" = image/png ]
if command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$work/root/usr/share/metainfo/org.example.weighbridge.metainfo.xml" >/dev/null
fi
# Installed, the administrators' file changes nothing until a setting in it is taken in.
if grep -v '^;' "$work/root/etc/weighbridge.conf" | grep -q '[^[:space:]]'; then
    echo "/etc/weighbridge.conf sets something as shipped"; exit 1
fi

program="$work/root/usr/bin/weighbridge"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM WEIGHBRIDGE_HOME
export HOME="$work/user" XDG_DATA_HOME="$work/user/data"
mkdir -p "$HOME"

# No --home: an installed program keeps its data in the user's data folder.
echo 1234 | "$program" --init --admin مدير
data="$XDG_DATA_HOME/Weighbridge"
[ -f "$data/Data/db.mdb" ] || { echo "no database in $data"; exit 1; }
[ -f "$data/Reports/RptAll.rpt" ] || { echo "reports not provided in $data"; exit 1; }
grep -q '  RptAll.rpt$' "$data/Reports/.shipped" || { echo "no record of the shipped templates"; exit 1; }
[ "$(stat -c %a "$data/Data")" = 700 ] || { echo "Data/ is open to others: $(stat -c %a "$data/Data")"; exit 1; }
[ ! -e "$work/root/usr/bin/Data" ] || { echo "data written beside the program"; exit 1; }
"$program" --verify
"$program" --report RptAll.rpt --from 1403/01/01 --to 1403/12/29 --pdf "$work/all.pdf" 2>/dev/null
[ "$(head -c 5 "$work/all.pdf")" = "%PDF-" ] || { echo "no PDF written"; exit 1; }

# A folder named on the command line.
echo 1234 | "$program" --home "$work/office" --init --admin مدير >/dev/null
"$program" --home "$work/office" --verify >/dev/null

# The demonstration runs from the package: the simulator makes its line, the
# program takes it as its port.
"$work/root/usr/bin/indicator_sim" --count 50 --linger 5 --link "$work/indicator" >/dev/null 2>&1 &
simulator=$!
for _ in $(seq 50); do [ -e "$work/indicator" ] && break; sleep 0.1; done
[ -e "$work/indicator" ] || { echo "the packaged simulator made no line"; exit 1; }
"$program" --home "$work/office" --set-port "1:$work/indicator" >/dev/null
kill "$simulator" 2>/dev/null || true
wait "$simulator" 2>/dev/null || true

# The sealing service: its program, unit and manual page, run under its own account.
for f in usr/bin/weighbridge-sealer lib/systemd/system/weighbridge-sealer.service \
         usr/share/man/man8/weighbridge-sealer.8.gz; do
    [ -e "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
unit="$work/root/lib/systemd/system/weighbridge-sealer.service"
for line in User=weighbridge-sealer StateDirectoryMode=0700 RuntimeDirectory=weighbridge-sealer NoNewPrivileges=yes \
            ProtectSystem=strict ProtectHome=yes PrivateTmp=yes; do
    grep -qx "$line" "$unit" || { echo "the unit lacks $line"; exit 1; }
done

# Installed for real where this may (as root, no weighbridge package installed): the
# account and its folder, the service run by hand as that account, an operator's
# station sealing through it. Purged after, whatever happens.
if [ "$(id -u)" = 0 ] && ! dpkg-query -W weighbridge >/dev/null 2>&1; then
    operator=wbpkg-operator
    service=
    installed() {
        [ -z "$service" ] || kill "$service" 2>/dev/null || true
        dpkg --purge weighbridge >/dev/null 2>&1 || true
        ! getent passwd "$operator" >/dev/null || deluser --quiet --system "$operator" >/dev/null 2>&1 || true
        rm -rf "$work"
    }
    trap installed EXIT
    dpkg -i "$deb" >/dev/null
    getent passwd weighbridge-sealer >/dev/null || { echo "no weighbridge-sealer account"; exit 1; }
    [ "$(stat -c '%a %U' /var/lib/weighbridge-sealer)" = "700 weighbridge-sealer" ] || {
        echo "the state folder is not the service's alone: $(stat -c '%a %U' /var/lib/weighbridge-sealer)"; exit 1; }
    # What systemd's RuntimeDirectory would make.
    install -d -m 0755 -o weighbridge-sealer -g weighbridge-sealer /run/weighbridge-sealer
    setpriv --reuid=weighbridge-sealer --regid=weighbridge-sealer --init-groups /usr/bin/weighbridge-sealer 2>/dev/null &
    service=$!
    for _ in $(seq 50); do [ -S /run/weighbridge-sealer/socket ] && break; sleep 0.1; done
    [ -S /run/weighbridge-sealer/socket ] || { echo "the installed service made no socket"; exit 1; }
    [ "$(stat -c %a /var/lib/weighbridge-sealer/key)" = 600 ] || { echo "the key is open to others"; exit 1; }

    adduser --quiet --system --group --no-create-home --home /nonexistent "$operator" >/dev/null
    station="$work/station"
    chmod 711 "$work"
    install -d -o "$operator" -g "$operator" "$station"
    as_operator() { setpriv --reuid="$operator" --regid="$operator" --init-groups env HOME="$station" "$@"; }
    # The set-up seals the log's first row and the administrator's account through the service.
    echo 1234 | as_operator /usr/bin/weighbridge --home "$station/office" --init --admin مدير >/dev/null
    as_operator /usr/bin/weighbridge --home "$station/office" --verify >/dev/null || { echo "not clean through the service"; exit 1; }
    [ ! -e "$station/office/Data/seal.key" ] || { echo "a key file was made beside the service"; exit 1; }
    ! as_operator cat /var/lib/weighbridge-sealer/key >/dev/null 2>&1 || { echo "the operator reads the key"; exit 1; }
    grep -q "$station/office/Data/db.mdb" /var/lib/weighbridge-sealer/heads.json || { echo "the service keeps no head"; exit 1; }
fi
echo "package ok: $(basename "$deb")"
