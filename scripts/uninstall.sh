#!/usr/bin/env bash
# Removes Moonline installed from source with `cmake --install`:
#
#   scripts/uninstall.sh [PREFIX]      PREFIX is ~/.local unless given
#
# The install leaves a record in PREFIX/share/moonline/installed.txt of
# every file it put in place and every folder it made (written before the
# first file, so a half install has one too). This removes those files,
# then those folders that are empty, and the player's state folder
# ($XDG_STATE_HOME/moonline, ~/.local/state/moonline by default: Log.txt
# and the data link) when its link leads to this install. Run it as the
# player who played; under sudo, the state folder is SUDO_USER's.
set -euo pipefail

fail() {
    printf 'uninstall.sh: %s\n' "$*" >&2
    exit 1
}

[ $# -le 1 ] || { echo "usage: scripts/uninstall.sh [PREFIX]" >&2; exit 2; }
prefix=${1:-${HOME:?HOME is not set}/.local}
case $prefix in
    /*) ;;
    *) prefix=$PWD/$prefix ;;
esac
while [ "$prefix" != / ] && [ "${prefix%/}" != "$prefix" ]; do prefix=${prefix%/}; done
record=$prefix/share/moonline/installed.txt
[ -f "$record" ] || fail "no Moonline install in $prefix: $record is not there"

# Read all of the record before anything is removed; a line that leads out
# of the prefix is refused, and then nothing is touched.
files=()
folders=()
while IFS= read -r line || [ -n "$line" ]; do
    case $line in
        '' | '#'*) continue ;;
        'file '?*) kind=file path=${line#file } ;;
        'folder '?*) kind=folder path=${line#folder } ;;
        *) fail "$record: not a line of a record: $line" ;;
    esac
    case /$path/ in
        //* | */../* | */./*) [ "$kind/$path" = folder/. ] || fail "$record: $path leads out of $prefix" ;;
    esac
    if [ "$kind" = file ]; then files+=("$prefix/$path"); else folders+=("$prefix/$path"); fi
done < "$record"

# The state folder, and where its data link would lead if it is this
# install's: the launcher links it to the assets' real place.
if [ "$(id -u)" -eq 0 ] && [ -n "${SUDO_USER:-}" ]; then
    player_home=$(getent passwd "$SUDO_USER" | cut -d: -f6)
    state=$player_home/.local/state
else
    state=${XDG_STATE_HOME:-}
    case $state in
        /*) ;;
        *) state=${HOME:-/nonexistent}/.local/state ;;
    esac
fi
state=$state/moonline
assets=$(readlink -f -- "$prefix/share/moonline/data" || true)

for file in "${files[@]}"; do
    if [ -e "$file" ] || [ -L "$file" ]; then
        [ -d "$file" ] && [ ! -L "$file" ] && fail "$file is a folder, not the file the install put there"
        rm -f -- "$file"
    fi
done
rm -f -- "$record"

if [ -L "$state/data" ] && [ -n "$assets" ] && [ "$(readlink -- "$state/data")" = "$assets" ]; then
    rm -f -- "$state/data" "$state/Log.txt"
    rmdir --ignore-fail-on-non-empty -- "$state"
    [ -d "$state" ] && echo "Kept $state: it holds files of yours" >&2
elif [ -L "$state/data" ]; then
    echo "Kept $state: its data link leads to another install of Moonline" >&2
fi

kept=()
for folder in "${folders[@]}"; do
    folder=${folder%/.}
    [ -d "$folder" ] || continue
    rmdir --ignore-fail-on-non-empty -- "$folder"
    [ -d "$folder" ] && kept+=("$folder")
done
echo "Moonline removed from $prefix"
if [ ${#kept[@]} -gt 0 ]; then
    echo "Kept folders the install made that now hold other files:" >&2
    printf '  %s\n' "${kept[@]}" >&2
fi
