#!/usr/bin/env bash
# Prints, as sha256sum does, every earlier version of the report templates in git's
# history: resources/Reports/.earlier, which lets an upgrade tell a copy still as an
# earlier program shipped it from one the office changed. Run after changing a
# template: tools/earlier_templates.sh > resources/Reports/.earlier
set -euo pipefail
cd "$(dirname "$0")/.."
empty=$(printf '' | sha256sum | cut -d' ' -f1)
for file in resources/Reports/*; do
    [ -f "$file" ] || continue
    name=$(basename "$file")
    current=$(sha256sum <"$file" | cut -d' ' -f1)
    git log --format=%H -- "$file" | while read -r commit; do
        git show "$commit:$file" 2>/dev/null | sha256sum | cut -d' ' -f1
    done | sort -u | grep -v -e "^$current\$" -e "^$empty\$" | sed "s|\$|  $name|" || true
done
