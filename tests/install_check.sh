#!/bin/sh
# Installs the build into a staging folder and checks what a desktop menu
# would use: each launcher is valid, starts its program in a terminal through
# the desktop's own launching (GIO), keeps that terminal until Enter, and
# that program is the right build.
# Usage: install_check.sh BUILD_DIR STAGING_DIR
set -eu
build=$1
stage=$2
rm -rf "$stage"
mkdir -p "$stage"
# A prefix other than the configured one, which the launchers must follow,
# with characters that a launcher's command line must quote.
prefix=$stage/'bookcull check/it'"'"'s "$HOME" `x` 100%'
cmake --install "$build" --prefix "$prefix" > "$stage/install.log"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to ten seconds for a command to succeed.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 100 ] || return 1
    sleep 0.1
  done
}

# The only terminal the launching finds (and the shell, which it looks for
# too): it records what it was asked to run and runs it with the keys typed
# into `keys`, showing its output in `shown`; `ended` gets the exit status.
# What it runs has no controlling terminal, so a question for one cannot be
# asked.
terminal=$stage/terminal
mkdir -p "$terminal"
ln -s /bin/sh "$terminal/sh"
cat > "$terminal/xterm" <<END
#!/bin/sh
[ "\$1" = -e ] && shift
printf '%s\n' "\$@" > "$stage/argv"
PATH=/usr/bin:/bin setsid -w "\$@" < "$stage/keys" > "$stage/shown" 2>&1
echo \$? > "$stage/ended"
END
chmod +x "$terminal/xterm"

icon="$prefix/share/icons/hicolor/scalable/apps/bookcull.svg"
[ -s "$icon" ] || fail "no icon in $icon"

for first in epub mobi; do
  launcher=$prefix/share/applications/bookcull-$first-first.desktop
  [ -f "$launcher" ] || fail "no launcher for the $first-first build"
  # The checker prints nothing for a file without errors, warnings or hints.
  report=$(desktop-file-validate "$launcher" 2>&1) || fail "$report"
  [ -z "$report" ] || fail "$report"
  grep -qx 'Terminal=true' "$launcher" || fail "$launcher does not run in a terminal"
  grep -qx 'Icon=bookcull' "$launcher" || fail "$launcher has no icon"
  program=$prefix/bin/bookcull-$first-first
  [ -x "$program" ] || fail "$program is not installed"

  # Launched as the menu does.
  books=$stage/books-$first
  mkdir -p "$books"
  : > "$books/x.epub"
  : > "$books/x.mobi"
  rm -f "$stage/keys" "$stage/shown" "$stage/ended" "$stage/argv"
  mkfifo "$stage/keys"
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$terminal" /usr/bin/gio launch "$launcher" ||
    fail "gio could not launch $launcher"
  exec 3<> "$stage/keys"  # read-write: opening it never waits for the terminal
  printf '%s\n' "$books" >&3
  wait_for grep -qs '按回车键关闭窗口' "$stage/shown" || fail "no Enter asked for: $(cat "$stage/shown")"
  sleep 1
  [ ! -e "$stage/ended" ] || fail "the terminal did not wait for Enter"
  printf '\n' >&3
  exec 3>&-
  wait_for test -s "$stage/ended" || fail "the terminal did not end after Enter"

  [ "$(sed -n 4p "$stage/argv")" = "$program" ] || fail "$launcher started $(cat "$stage/argv")"
  [ -e "$books/x.$first" ] || fail "$program deleted x.$first"
  [ "$(ls "$books")" = "x.$first" ] || fail "$program left $(ls "$books")"
  other=$([ "$first" = epub ] && echo mobi || echo epub)
  [ "$(head -n 1 "$stage/shown")" = "删除:$books/x.$other" ] || fail "$program printed '$(cat "$stage/shown")'"

  # The second action runs the same program with -i, in a terminal that
  # waits for Enter too. Here there is no terminal to ask on: -i says so.
  grep -qx 'Actions=preview-confirm;' "$launcher" || fail "$launcher has no preview-then-confirm action"
  rm -f "$stage/keys" "$stage/shown" "$stage/ended" "$stage/argv"
  mkfifo "$stage/keys"
  env -u DISPLAY -u WAYLAND_DISPLAY PATH="$terminal" /usr/bin/python3 -c '
import sys
import gi
gi.require_version("Gio", "2.0")
from gi.repository import Gio
Gio.DesktopAppInfo.new_from_filename(sys.argv[1]).launch_action("preview-confirm", None)
' "$launcher" || fail "could not launch the action of $launcher"
  exec 3<> "$stage/keys"
  wait_for grep -qs '按回车键关闭窗口' "$stage/shown" || fail "the action asked for no Enter: $(cat "$stage/shown")"
  grep -qs '“-i” 要在终端上询问' "$stage/shown" || fail "the action did not run -i: $(cat "$stage/shown")"
  printf '\n' >&3
  exec 3>&-
  wait_for test -s "$stage/ended" || fail "the action's terminal did not end after Enter"
  [ "$(sed -n 4p "$stage/argv")" = "$program" ] || fail "the action started $(cat "$stage/argv")"
  [ -e "$books/x.$first" ] || fail "the action deleted x.$first"

  # Its help names it as it was installed.
  usage=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help | head -n 1)
  [ "$usage" = "用法：bookcull-$first-first [选项]... [目录]..." ] || fail "$program --help begins '$usage'"

  # The installed program moves to the trash by itself: the duplicate goes
  # to a trash of this check's own.
  : > "$books/y.epub"
  : > "$books/y.txt"
  mkdir -p "$stage/home-$first"
  out=$(printf '' | env -u DISPLAY -u WAYLAND_DISPLAY HOME="$stage/home-$first" XDG_DATA_HOME="$stage/home-$first/data" \
        "$program" --trash --no-open "$books")
  [ "$out" = "移到回收站:$books/y.txt" ] || fail "$program --trash printed '$out'"
  [ -e "$stage/home-$first/data/Trash/files/y.txt" ] || fail "$program --trash did not put y.txt in the trash"
done
[ ! -e "$prefix/lib/bookcull/bookcull-trash.so" ] || fail "a trash module is installed, which nothing loads"

# The folder entry: valid, and only in a folder's "open with" list. In a
# data folder of this check's own, as a desktop has it: a file manager that
# the desktop's list names as the default for folders, and the installed
# launchers with their MIME index made as a package install makes it.
folder_launcher=$prefix/share/applications/bookcull-folder.desktop
[ -f "$folder_launcher" ] || fail "no launcher for folders"
report=$(desktop-file-validate "$folder_launcher" 2>&1) || fail "$report"
[ -z "$report" ] || fail "$report"
grep -qx 'MimeType=inode/directory;' "$folder_launcher" || fail "$folder_launcher does not take folders"
grep -qx 'Name=用 bookcull 整理（先预览）' "$folder_launcher" || fail "$folder_launcher is not called 用 bookcull 整理（先预览）"
desktop=$stage/desktop
mkdir -p "$desktop/data/applications" "$desktop/config" "$desktop/share"
cat > "$desktop/data/applications/files.desktop" <<END
[Desktop Entry]
Type=Application
Name=Files
Exec=/bin/true %U
MimeType=inode/directory;
END
printf '[Default Applications]\ninode/directory=files.desktop\n' > "$desktop/data/applications/test-mimeapps.list"
update-desktop-database "$desktop/data/applications"
update-desktop-database "$prefix/share/applications"
ln -s /usr/share/mime "$desktop/share/mime"
mime=$(env XDG_CURRENT_DESKTOP=test XDG_DATA_HOME="$desktop/home" XDG_CONFIG_HOME="$desktop/config" \
  XDG_CONFIG_DIRS="$desktop/config" XDG_DATA_DIRS="$prefix/share:$desktop/data:$desktop/share" \
  gio mime inode/directory) || fail "gio mime failed: $mime"
printf '%s\n' "$mime" | head -n 1 | grep -q '“inode/directory”: files.desktop$' ||
  fail "the file manager is no longer the default for folders: $mime"
printf '%s\n' "$mime" | sed -n '/^Recommended applications:/,$p' | grep -qx '	bookcull-folder.desktop' ||
  fail "a folder's open-with list lacks bookcull-folder.desktop: $mime"
printf '%s\n' "$mime" | grep -q 'bookcull-[a-z]*-first' && fail "a build's own launcher takes folders: $mime"

# Opened with on a folder: the preview of that folder in a terminal (here
# one made by script(1)), one question, the deletion only after a yes, and
# the terminal kept until Enter.
cat > "$terminal/xterm" <<END
#!/bin/sh
[ "\$1" = -e ] && shift
printf '%s\n' "\$@" > "$stage/argv"
PATH=/usr/bin:/bin script -q -e -c 'set --; while IFS= read -r word; do set -- "\$@" "\$word"; done < "$stage/argv"; exec "\$@"' \
  /dev/null < "$stage/keys" > "$stage/shown" 2>&1
echo \$? > "$stage/ended"
END
books="$stage/folder books/-my books"
mkdir -p "$books"
: > "$books/x.epub"
: > "$books/x.pdf"
rm -f "$stage/keys" "$stage/shown" "$stage/ended" "$stage/argv"
mkfifo "$stage/keys"
env -u DISPLAY -u WAYLAND_DISPLAY PATH="$terminal" /usr/bin/gio launch "$folder_launcher" "$books" ||
  fail "gio could not launch $folder_launcher"
exec 3<> "$stage/keys"
wait_for grep -qs '确认删除以上 1 个文件' "$stage/shown" || fail "no question: $(cat "$stage/shown")"
grep -qs "将删除:$books/x.pdf" "$stage/shown" || fail "the preview did not list x.pdf: $(cat "$stage/shown")"
[ -e "$books/x.pdf" ] || fail "x.pdf went before the answer"
printf 'y\n' >&3
wait_for grep -qs '按回车键关闭窗口' "$stage/shown" || fail "no Enter asked for: $(cat "$stage/shown")"
[ ! -e "$books/x.pdf" ] || fail "x.pdf stayed after a yes: $(cat "$stage/shown")"
[ -e "$books/x.epub" ] || fail "x.epub went"
[ ! -e "$stage/ended" ] || fail "the terminal did not wait for Enter"
printf '\n' >&3
exec 3>&-
wait_for test -s "$stage/ended" || fail "the terminal did not end after Enter"
[ "$(sed -n 4p "$stage/argv")" = "$prefix/bin/bookcull-epub-first" ] || fail "it started $(cat "$stage/argv")"
