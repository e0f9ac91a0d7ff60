#!/usr/bin/env bash
# Tries the Debian package as a new user would, in a fresh Debian 12 root:
# debootstrap makes one (bookworm, minbase) from the Debian mirror this
# machine's apt uses, apt installs the package into it with its dependencies
# and recommendations, and an ordinary user there then runs
#   velloquin-cli --version; --dry-run on a generated paper; a run against the
#   fake service (velloquin-fake-service on 127.0.0.1, started here); a dry
#   run under an /etc/velloquin/config.ini of defaults; man
#   velloquin-cli; Tab completion of "velloquin-cli --st"; the window under
#   Xvfb, started by the desktop entry's command, with a screenshot, and
#   again by a second user with no configuration at all (a first start);
# and apt-get remove velloquin must leave none of its files in /usr.
#
# As root (debootstrap, chroot, mounts); not part of CI. Downloads about
# 250 MB from the mirror (kept in build/package-test/cache for the next run)
# and takes a few minutes.
#   scripts/package-test.sh [PACKAGE.deb]     default: scripts/package.sh builds one
# Prints "== step" lines, what each command printed, and "ok: ..." or
# "FAILED: ..." per check; exits 1 when any check failed. The screenshot is
# build/package-test/window.png.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work="$root/build/package-test"
rootfs="$work/root"
cache="$work/cache"
user=reader
home=/home/$user
display=:77

step() { echo "== $*"; }
die() {
  echo "package-test.sh: error: $*" >&2
  exit 1
}
[[ $(id -u) -eq 0 ]] || die "run it as root: it makes a Debian root with debootstrap and enters it with chroot"

failures=0
check() {
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else
    echo "FAILED: $what"
    failures=$((failures + 1))
  fi
}

# The Debian mirror of this machine's apt sources for bookworm.
debian_mirror() {
  local sources=()
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.sources /etc/apt/sources.list.d/*.list; do
    [[ -f "$file" ]] && sources+=("$file")
  done
  [[ ${#sources[@]} -gt 0 ]] || return 0
  awk '
    /^deb / && $3 == "bookworm" { print $2; exit }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == "bookworm") { print uri; exit } }' "${sources[@]}"
}

"$root/scripts/install-deps.sh" --all >&2
mkdir -p "$work"
deb=${1:-}
if [[ -z "$deb" ]]; then
  step "Building the package (scripts/package.sh)"
  deb=$("$root/scripts/package.sh" 2>"$work/package.log") || {
    tail -n 30 "$work/package.log" >&2
    die "scripts/package.sh failed"
  }
fi
[[ -f "$deb" ]] || die "no package at $deb"
deb=$(realpath "$deb")

step "Building the fake service and the paper maker (build/test)"
{
  cmake -S "$root" -B "$root/build/test" -DBUILD_TESTING=ON &&
    cmake --build "$root/build/test" -j2 --target velloquin-fake-service velloquin-write-fixture-pdfs
} >"$work/helpers.log" 2>&1 || {
  tail -n 30 "$work/helpers.log" >&2
  die "building the helpers failed; the log is $work/helpers.log"
}

service=
xvfb=
cleanup() {
  [[ -n "$service" ]] && kill "$service" 2>/dev/null
  [[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null || true
  for mount in dev proc; do
    mountpoint -q "$rootfs/$mount" && umount -R -l "$rootfs/$mount"
  done
  return 0
}
trap cleanup EXIT

mirror=$(debian_mirror)
[[ -n "$mirror" ]] || die "no bookworm source in /etc/apt/sources.list*"
step "A fresh Debian 12 root from $mirror (debootstrap --variant=minbase bookworm)"
started=$SECONDS
rm -rf "$rootfs"
mkdir -p "$rootfs" "$cache"
debootstrap --variant=minbase --cache-dir="$cache" bookworm "$rootfs" "$mirror" >"$work/debootstrap.log" 2>&1 || {
  tail -n 30 "$work/debootstrap.log" >&2
  die "debootstrap failed; its log is $work/debootstrap.log"
}
echo "made in $((SECONDS - started)) s"
cp /etc/resolv.conf "$rootfs/etc/resolv.conf"
mount -t proc proc "$rootfs/proc"
mount --rbind /dev "$rootfs/dev"
mount --make-rslave "$rootfs/dev"

in_root() { chroot "$rootfs" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }
as_user() {
  chroot --userspec="$user:$user" "$rootfs" env -i HOME="$home" USER="$user" LOGNAME="$user" SHELL=/bin/bash \
    PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 "$@"
}

step "Tools to look with: man-db, bash-completion, xvfb (apt-get install --no-install-recommends)"
in_root apt-get update -qq
in_root apt-get install -y -qq --no-install-recommends man-db bash-completion xvfb xauth >"$work/tools.log" 2>&1 || {
  tail -n 30 "$work/tools.log" >&2
  die "installing the tools failed"
}

step "apt-get install ./$(basename "$deb")"
cp "$deb" "$rootfs/tmp/"
started=$SECONDS
in_root apt-get install -y "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 || {
  tail -n 30 "$work/install.log" >&2
  die "installing the package failed"
}
grep -E '^(The following NEW packages|[0-9]+ upgraded|Need to get|After this operation)' "$work/install.log" |
  sed 's/^The following NEW packages will be installed:$/(the new packages are listed in build\/package-test\/install.log)/'
echo "installed in $((SECONDS - started)) s"
in_root dpkg -L velloquin >"$work/files.txt"
in_root dpkg-query -W -f='${Package} ${Version}\n' velloquin

in_root useradd --create-home --shell /bin/bash "$user"
paper="$home/papers/sample-paper.pdf"
mkdir -p "$rootfs$home/papers"
"$root/build/test/bin/velloquin-write-fixture-pdfs" "$root/tests/fixtures/sample-paper.txt" "$rootfs$home/papers" >/dev/null
chroot "$rootfs" chown -R "$user:$user" "$home"

step "velloquin-cli --version"
check "the version" as_user velloquin-cli --version

# The fake service answers on 127.0.0.1, which the root shares with this machine.
"$root/build/test/bin/velloquin-fake-service" >"$work/service.log" 2>&1 &
service=$!
source "$root/scripts/fake-service-url.sh"
base_url=$(fake_service_url "$work/service.log") || die "the fake service did not start: $(cat "$work/service.log")"

step "The user's config.ini from the example: ~/.config/VelloQuin/config.ini (key and base_url filled in)"
user_config="$home/.config/VelloQuin/config.ini"
as_user mkdir -p "$home/.config/VelloQuin"
as_user cp /usr/share/doc/velloquin/config.ini.example "$user_config"
as_user sed -i -e 's|^api_key =.*|api_key = test-key-0123|' -e "s|^# base_url = .*|base_url = $base_url|" "$user_config"
grep -E '^(api_key|base_url)' "$rootfs$user_config" | sed 's/^api_key = .*/api_key = (set)/'
read_from=$(as_user velloquin-cli --show-prompts 2>&1 >/dev/null | sed -n 's/^config_path: //p' || true)
config_option=()
if [[ "$read_from" != "$user_config" ]]; then
  echo "note: this build reads $read_from, not the per-user file yet: the steps pass -c $user_config"
  config_option=(-c "$user_config")
fi

step "velloquin-cli --dry-run ~/papers/sample-paper.pdf"
check "a dry run" as_user velloquin-cli "${config_option[@]}" --dry-run "$paper"

step "velloquin-cli -o ~/essay.txt ~/papers/sample-paper.pdf (against the fake service at $base_url)"
run_paper() { as_user velloquin-cli "${config_option[@]}" -o "$home/essay.txt" "$paper" >"$work/essay-stdout.txt"; }
check "a run" run_paper
words=$(wc -w <"$rootfs$home/essay.txt" 2>/dev/null || echo 0)
echo "the essay: $words words, beginning: $(head -c 100 "$rootfs$home/essay.txt" 2>/dev/null)..."
same_essay() { [[ "$(cat "$rootfs$home/essay.txt")" == "$(cat "$work/essay-stdout.txt")" ]]; }
check "the essay written to the file and to standard output alike" same_essay
check "an essay of more than 300 words" test "$words" -gt 300

step "/etc/velloquin/config.ini: the administrator's defaults under the user's file"
mkdir -p "$rootfs/etc/velloquin"
printf '[openai]\nchunk_model = lab-small\napi_key = sk-never-used\n' >"$rootfs/etc/velloquin/config.ini"
as_user velloquin-cli "${config_option[@]}" --dry-run "$paper" >"$work/defaults-dry-run.txt" 2>&1 || true
grep -E '^(config_path|config_defaults|lab-small|gpt-4o):' "$work/defaults-dry-run.txt"
check "the defaults named on the second line" grep -qx 'config_defaults: /etc/velloquin/config.ini' "$work/defaults-dry-run.txt"
check "their chunk_model used where the user's file has none" grep -q '^lab-small: ' "$work/defaults-dry-run.txt"
rm -r "$rootfs/etc/velloquin"

step "man velloquin-cli (the first lines) and man -w VelloQuin"
as_user env MANWIDTH=80 man velloquin-cli 2>&1 | head -n 12
check "both pages found by man" as_user man -w velloquin-cli VelloQuin

step "Tab after \"velloquin-cli --st\" (bash-completion loads the script as on a first Tab)"
# shellcheck disable=SC2016 # expanded by the user's bash
completion=$(as_user bash --noprofile --norc -c '
  source /usr/share/bash-completion/bash_completion
  __load_completion velloquin-cli
  complete -p velloquin-cli
  function=$(complete -p velloquin-cli | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
  COMP_WORDS=(velloquin-cli --st) COMP_CWORD=1 COMP_LINE="velloquin-cli --st" COMP_POINT=18
  "$function" velloquin-cli --st velloquin-cli
  echo "offered: $(printf "%s\n" "${COMPREPLY[@]}" | sort | paste -sd " ")"' 2>&1 || true)
echo "$completion"
check "--st completes to --stream and --style" grep -qx 'offered: --stream --style' <<<"$completion"

step "The window under Xvfb, started by the desktop entry's command"
command=$(sed -n 's/^Exec=//p' "$rootfs/usr/share/applications/velloquin.desktop")
echo "Exec=$command"
mkdir -p "$rootfs/tmp/framebuffer"
chroot "$rootfs" Xvfb "$display" -screen 0 1024x640x24 -fbdir /tmp/framebuffer -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do
  [[ -S "$rootfs/tmp/.X11-unix/X${display#:}" ]] && break
  sleep 0.1
done
window_dir=
if [[ -n "${config_option[*]}" ]]; then
  # Until the per-user file is read, the config.ini beside the program as
  # started: the packaged program started through a link in a folder of the user's.
  window_dir="$home/VelloQuin"
  as_user mkdir -p "$window_dir"
  as_user ln -sf "/usr/bin/$command" "$window_dir/$command"
  as_user cp "$user_config" "$window_dir/config.ini"
  echo "note: started as $window_dir/$command, a link to /usr/bin/$command beside a copy of the user's config.ini"
  command="$window_dir/$command"
fi
as_user env DISPLAY="$display" "$command" >"$work/window.log" 2>&1 &
window=$!
sleep 5
check "the window still open after 5 s" kill -0 "$window"
cat "$work/window.log"
convert "xwd:$rootfs/tmp/framebuffer/Xvfb_screen0" "$work/window.png"
echo "screenshot: $work/window.png"
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null || true
[[ -n "$window_dir" ]] && rm -rf "${rootfs:?}$window_dir"

step "A first start from the menu with no configuration at all (a second user)"
in_root useradd --create-home --shell /bin/bash newcomer
chroot --userspec=newcomer:newcomer "$rootfs" env -i HOME=/home/newcomer USER=newcomer LOGNAME=newcomer \
  SHELL=/bin/bash PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 DISPLAY="$display" "$command" \
  >"$work/first-start.log" 2>&1 &
window=$!
sleep 5
check "the window still open after 5 s" kill -0 "$window"
cat "$work/first-start.log"
check "the user's own config.ini named as the place" \
  grep -qx 'config_path: /home/newcomer/.config/VelloQuin/config.ini' "$work/first-start.log"
convert "xwd:$rootfs/tmp/framebuffer/Xvfb_screen0" "$work/first-start.png"
echo "screenshot: $work/first-start.png"
kill "$window" 2>/dev/null
wait "$window" 2>/dev/null || true

step "apt-get remove velloquin"
in_root apt-get remove -y velloquin >"$work/remove.log" 2>&1
tail -n 3 "$work/remove.log"
left=()
while read -r file; do
  [[ -e "$rootfs$file" && ! -d "$rootfs$file" ]] && left+=("$file")
done <"$work/files.txt"
while read -r found; do left+=("${found#"$rootfs"}"); done < <(find "$rootfs/usr" -iname '*velloquin*')
[[ ${#left[@]} -eq 0 ]] || printf 'left behind: %s\n' "${left[@]}"
check "no file of the package left in /usr" test "${#left[@]}" -eq 0

echo "$failures checks failed"
[[ $failures -eq 0 ]]
