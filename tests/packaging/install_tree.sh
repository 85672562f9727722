#!/bin/sh
# Installs the build into a scratch DESTDIR and checks the tree holds exactly the expected
# files, and that the installed command line runs on the installed sample.
# Usage: install_tree.sh BUILD_DIR UI(ON|OFF)
set -eu
build=$1
ui=$2
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null

expected="usr/bin/shoupin-cli
usr/lib/shoupin/shoupin-server-support.so
usr/share/shoupin/Data.mdb
usr/share/man/man1/shoupin-cli.1
usr/share/bash-completion/completions/shoupin-cli
usr/share/doc/shoupin/LICENSE
usr/share/doc/shoupin/NOTICE"
if [ "$ui" = ON ]; then
  expected="$expected
usr/bin/shoupin
usr/share/man/man1/shoupin.1
usr/share/applications/shoupin.desktop
usr/share/icons/hicolor/scalable/apps/shoupin.svg"
fi
installed=$(cd "$dest" && find . -type f | sed 's|^\./||' | sort)
wanted=$(printf '%s\n' "$expected" | sort)
if [ "$installed" != "$wanted" ]; then
  echo "installed:"; echo "$installed"; echo "expected:"; echo "$wanted"
  exit 1
fi

# Only the server support module knows SQLite: its own message shows that the program found it.
"$dest/usr/bin/shoupin-cli" tables sqlite:///nonexistent.db 2>&1 | grep -q "there is no SQLite file" ||
  { echo "the installed shoupin-cli does not find its server support"; exit 1; }
"$dest/usr/bin/shoupin-cli" --version
"$dest/usr/bin/shoupin-cli" tables "$dest/usr/share/shoupin/Data.mdb"
# Every subcommand has its section in the manual page.
for subcommand in $("$dest/usr/bin/shoupin-cli" --help | sed -n '/^Subcommands:/,/^$/p' | awk 'NR > 1 && NF { print $1 }'); do
  grep -q "^\.B $subcommand\$" "$dest/usr/share/man/man1/shoupin-cli.1" ||
    { echo "the manual page has no section for $subcommand"; exit 1; }
done
if [ "$ui" = ON ]; then
  "$dest/usr/bin/shoupin" --version
fi
