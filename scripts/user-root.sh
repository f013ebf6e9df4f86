# Sourced by the scripts that run the real program: makes a temporary root ($root, removed
# at exit) with every folder of the user's in it (home, configuration, data, cache, a private
# runtime folder, documents), points the environment at them and unsets an offscreen
# platform, so that the program runs on the display as a user's would, touching nothing of
# the user's.
root="$(mktemp -d)"
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/run" "$root/documents"
chmod 700 "$root/run"
export HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
       XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/run" XDG_DOCUMENTS_DIR="$root/documents"
unset QT_QPA_PLATFORM
