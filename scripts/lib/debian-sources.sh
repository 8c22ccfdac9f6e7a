# Sourced by the cross builds (build-windows.sh, build-web.sh): fetches the
# sources of Debian packages with apt-get source, through a private apt tree
# (an apt folder of the build's own) whose deb-src entries are made from this
# machine's own deb entries, so nothing in /etc changes and no root is needed.
#
#   debian_sources_init <apt-folder>     makes the entries and updates the lists
#   debian_source <package>              fetches one source into the current folder

debian_sources_init() {
  apt_dir=$1
  apt_options=(-o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$apt_dir/sources.list.d"
               -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
               -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # A deb-src entry for every deb entry: deb822 stanzas in
  # /etc/apt/sources.list.d/*.sources and one-line entries in the
  # sources.list files, copied with their type changed.
  local list=$apt_dir/sources.list.d/moonline-deb-src
  : > "$list.sources"
  : > "$list.list"
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ {
           sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$f" >> "$list.sources"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -n 's/^[[:space:]]*deb\([[:space:]]\)/deb-src\1/p' "$f" >> "$list.list"
  done
  if [ ! -s "$list.sources" ] && [ ! -s "$list.list" ]; then
    echo "$0: this machine has no deb entries in /etc/apt to make a deb-src entry from" >&2
    return 1
  fi
  apt-get "${apt_options[@]}" -q update
}

# The newest version first, then older ones the archive lists (a mirror may
# list a version it does not serve yet).
debian_source() {
  local package=$1 version
  apt-get "${apt_options[@]}" -q source "$package" && return 0
  for version in $(apt-cache "${apt_options[@]}" showsrc --only-source "$package" |
                   sed -n 's/^Version: //p' | sort -r -V | uniq); do
    echo "$0: trying $package $version"
    apt-get "${apt_options[@]}" -q source "$package=$version" && return 0
  done
  echo "$0: cannot fetch the source of $package" >&2
  return 1
}
