#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root and runs the program
# from there as an installed one: set-up, the log check, a report, data outside the
# build folder.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/out" >/dev/null)
deb=$(ls "$work"/out/weighbridge_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6sql6-sqlite libqt6gui6 qt6-translations-l10n fonts-noto-ui-core; do
    [[ "$depends" == *"$needed"* ]] || { echo "the package does not depend on $needed: $depends"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
for f in usr/bin/weighbridge usr/share/applications/weighbridge.desktop \
         usr/share/icons/hicolor/scalable/apps/weighbridge.svg usr/share/weighbridge/Reports/RptAll.rpt \
         usr/share/weighbridge/Help/NewGhabz.htm; do
    [ -e "$work/root/$f" ] || { echo "missing from the package: $f"; exit 1; }
done
grep -q '^Name\[fa\]=' "$work/root/usr/share/applications/weighbridge.desktop"

program="$work/root/usr/bin/weighbridge"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM WEIGHBRIDGE_HOME
export HOME="$work/user" XDG_DATA_HOME="$work/user/data"
mkdir -p "$HOME"

# No --home: an installed program keeps its data in the user's data folder.
echo 1234 | "$program" --init --admin مدير
data="$XDG_DATA_HOME/Weighbridge"
[ -f "$data/Data/db.mdb" ] || { echo "no database in $data"; exit 1; }
[ -f "$data/Reports/RptAll.rpt" ] || { echo "reports not provided in $data"; exit 1; }
[ ! -e "$work/root/usr/bin/Data" ] || { echo "data written beside the program"; exit 1; }
"$program" --verify
"$program" --report RptAll.rpt --from 1403/01/01 --to 1403/12/29 --pdf "$work/all.pdf" 2>/dev/null
[ "$(head -c 5 "$work/all.pdf")" = "%PDF-" ] || { echo "no PDF written"; exit 1; }

# A folder named on the command line.
echo 1234 | "$program" --home "$work/office" --init --admin مدير >/dev/null
"$program" --home "$work/office" --verify >/dev/null
echo "package ok: $(basename "$deb")"
