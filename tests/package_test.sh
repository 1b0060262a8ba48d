#!/usr/bin/env bash
# Tests of the install rules and the release packages: makes the packages
# with scripts/package, runs lintian on the .deb, checks every archive's file
# list, installs the .deb for real when run as root (dpkg -x otherwise) and
# runs the programs from PATH, checks `cmake --install` with a prefix and with
# DESTDIR, and builds the programs with the test dependencies hidden.
# Prints one line per check and a closing "package: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
version=$(sed -n 's/^project(kexo-tools VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0

check() { # name, command...
  local name="$1"
  shift
  if "$@" >"$work/check.log" 2>&1; then
    echo "ok: $name"
    passed=$((passed + 1))
  else
    echo "FAILED: $name"
    sed 's/^/    /' "$work/check.log" | tail -n 30
    failed=$((failed + 1))
  fi
}

# Two file lists, each sorted, must be the same.
same_files() { # expected-file, actual-file
  diff -u <(sort "$1") <(sort "$2")
}

installed_tree() { # root folder, expected file names relative to it...
  local root="$1"
  shift
  printf '%s\n' "$@" >"$work/expected"
  (cd "$root" && find . -type f -o -type l | sed 's|^\./||') >"$work/actual"
  same_files "$work/expected" "$work/actual"
}

deb="dist/kexo-tools_${version}_amd64.deb"
tarball="dist/kexo-tools-${version}-linux-x86_64.tar.gz"
zip="dist/kexo-tools-${version}-windows-x86_64.zip"
page="dist/kexo-tools-${version}.html"

check "scripts/package makes the three packages and the web page" bash -c "
  bash scripts/package && test -f '$deb' && test -f '$tarball' && test -f '$zip' &&
  cmp '$page' build-web/kexo-tools.html"

check "lintian: no error and no warning" lintian --fail-on error,warning "$deb"

deb_files=(
  usr/bin/KEXO2NSF usr/bin/DCM2KEXO usr/bin/WAV2DMC usr/bin/NSF2WAV
  usr/share/man/man1/KEXO2NSF.1.gz usr/share/man/man1/DCM2KEXO.1.gz
  usr/share/man/man1/WAV2DMC.1.gz usr/share/man/man1/NSF2WAV.1.gz
  usr/share/doc/kexo-tools/README.md usr/share/doc/kexo-tools/copyright
  usr/share/doc/kexo-tools/changelog.gz usr/share/lintian/overrides/kexo-tools)
deb_contents() {
  printf '%s\n' "${deb_files[@]}" >"$work/expected"
  dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' >"$work/actual"
  same_files "$work/expected" "$work/actual" &&
    dpkg-deb -f "$deb" Package Section Maintainer Version | tee "$work/fields" &&
    grep -qx "Package: kexo-tools" "$work/fields" &&
    grep -qx "Section: sound" "$work/fields" &&
    grep -qx "Version: $version" "$work/fields" &&
    # Computed by shlibdeps: the static programs (NSF2WAV among them) need nothing, WAV2DMC its
    # two libraries (and the C and C++ runtime).
    dpkg-deb -f "$deb" Depends | tee "$work/depends" &&
    grep -q "libsndfile1 (>=" "$work/depends" && grep -q "libsamplerate0 (>=" "$work/depends"
}
check "the .deb holds exactly the programs, man pages and Debian's documentation" deb_contents

tarball_contents() {
  local top="kexo-tools-${version}-linux-x86_64"
  printf '%s\n' "$top/bin/KEXO2NSF" "$top/bin/DCM2KEXO" "$top/bin/WAV2DMC" "$top/bin/NSF2WAV" \
    "$top/share/man/man1/KEXO2NSF.1" "$top/share/man/man1/DCM2KEXO.1" \
    "$top/share/man/man1/WAV2DMC.1" "$top/share/man/man1/NSF2WAV.1" \
    "$top/share/doc/kexo-tools/README.md" \
    "$top/share/doc/kexo-tools/LICENSE" >"$work/expected"
  tar -tzf "$tarball" | grep -v '/$' >"$work/actual"
  same_files "$work/expected" "$work/actual"
}
check "the Linux archive holds exactly the programs, man pages, README and LICENSE" tarball_contents

zip_contents() {
  local top="kexo-tools-${version}-windows-x86_64"
  printf '%s\n' "$top/KEXO2NSF.exe" "$top/DCM2KEXO.exe" "$top/WAV2DMC.exe" "$top/NSF2WAV.exe" \
    "$top/libsndfile.dll" \
    "$top/README.txt" "$top/LICENSE.txt" "$top/libsndfile-LICENSE.txt" "$top/libFLAC-LICENSE.txt" \
    "$top/libogg-LICENSE.txt" "$top/libvorbis-LICENSE.txt" "$top/libopus-LICENSE.txt" \
    "$top/libmpg123-LICENSE.txt" "$top/libmp3lame-LICENSE.txt" >"$work/expected"
  cmake -E tar tf "$zip" | grep -v '/$' >"$work/actual"
  same_files "$work/expected" "$work/actual" || return 1
  mkdir "$work/zip" && (cd "$work/zip" && cmake -E tar xf "$source_dir/$zip") || return 1
  for text in README.txt LICENSE.txt libsndfile-LICENSE.txt libFLAC-LICENSE.txt libogg-LICENSE.txt \
    libvorbis-LICENSE.txt libopus-LICENSE.txt libmpg123-LICENSE.txt libmp3lame-LICENSE.txt; do
    local file="$work/zip/$top/$text" lines crlf
    lines=$(wc -l <"$file")
    crlf=$(grep -c $'\r$' "$file")
    echo "$text: $lines lines, $crlf ending in CRLF"
    [ "$lines" -gt 10 ] && [ "$lines" -eq "$crlf" ] || return 1
  done
  readme_txt "$work/zip/$top/README.txt"
}

# The zip's README.txt is for Notepad: CRLF throughout, plain ASCII (so that
# no code page garbles it), and no Markdown (fences, tables, links, emphasis,
# headings), with the steps a Windows user needs.
readme_txt() { # file
  local file="$1"
  cmp <(tr -d '\r' <"$file") packaging/windows/README.txt || return 1
  if LC_ALL=C grep -n '[^[:print:][:space:]]' "$file"; then echo "not ASCII"; return 1; fi
  if tr -d '\r' <"$file" | grep -nE '^```|^#|^\|.*\|$|\]\(|\*\*|^ *[-*] |^(===|---)'; then
    echo "Markdown"
    return 1
  fi
  for topic in 'OPEN A CONSOLE' 'PATH' 'ROZEZUZ.BIN' 'KEXO2NSF mysongs' 'DCM2KEXO samples' \
    'WAV2DMC kick.wav' 'NSF2WAV mysongs' 'FORMATS' 'MP3' 'FULL MANUAL' 'SmartScreen' 'Unblock' \
    'DROP A SOUND'; do
    grep -q "$topic" "$file" || { echo "README.txt says nothing of $topic"; return 1; }
  done
}
check "the Windows archive holds exactly the .exe files, libsndfile's DLL, CRLF texts and a plain README.txt" zip_contents

# What a user downloads stays small: the zip and the page, by the sizes the
# project promises.
sizes() {
  local zip_bytes page_bytes
  zip_bytes=$(stat -c %s "$zip")
  page_bytes=$(stat -c %s "dist/kexo-tools-${version}.html")
  echo "zip: $zip_bytes bytes, page: $page_bytes bytes"
  [ "$zip_bytes" -le 1700000 ] && [ "$page_bytes" -le 3500000 ]
}
check "the Windows zip is at most 1.7 MB and the page at most 3.5 MB" sizes

# The example inputs, made by the project itself.
examples="$work/examples"
mkdir -p "$examples"
cmake --preset release >/dev/null && cmake --build --preset release --target make-examples >/dev/null &&
  build/make-examples "$examples"

# Runs the programs from PATH in a fresh folder, with ROZEZUZ.BIN only in
# the per-user place of a fresh home folder.
run_from_path() { # expected folder of the programs
  local home="$work/home" run="$work/run"
  rm -rf "$home" "$run"
  mkdir -p "$home/.local/share/kexo-tools" "$run"
  cp "$examples/ROZEZUZ.BIN" "$home/.local/share/kexo-tools/"
  cp "$examples/example.sav" "$examples/kexo.nes" "$examples/tone.dmc" "$examples/quiet.dmc" \
    "$examples/samples.txt" "$examples/tone.wav" "$run/"
  [ "$(command -v KEXO2NSF)" = "$1/KEXO2NSF" ] || { echo "KEXO2NSF is not $1/KEXO2NSF"; return 1; }
  (cd "$run" && env -u XDG_DATA_HOME HOME="$home" KEXO2NSF example.sav out.nsf "Song" "Me" "2026") &&
    [ "$(wc -c <"$run/out.nsf")" -eq 32896 ] &&
    (cd "$run" && DCM2KEXO samples.txt patched.nes) &&
    cmp -n 51472 "$run/kexo.nes" "$run/patched.nes" && [ ! -e "$run/ROZEZUZ.BIN" ] &&
    (cd "$run" && WAV2DMC tone.wav tone-new.dmc) && [ $(($(wc -c <"$run/tone-new.dmc") % 64)) -eq 0 ] &&
    (cd "$run" && NSF2WAV out.nsf out.wav --seconds 1) && [ "$(wc -c <"$run/out.wav")" -eq $((44 + 2 * 44100)) ]
}

if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W kexo-tools >/dev/null 2>&1; then
  installed_for_real() {
    dpkg -i "$deb" && dpkg-query -L kexo-tools >"$work/package-files" &&
      run_from_path /usr/bin && man -w KEXO2NSF && man -w DCM2KEXO && man -w WAV2DMC && man -w NSF2WAV
  }
  check "dpkg -i, then the programs run from PATH with the per-user template; man -w finds the pages" \
    installed_for_real
  removed() {
    dpkg -r kexo-tools || return 1
    local left=0
    while read -r path; do
      if [ -f "$path" ] || [ -L "$path" ]; then
        echo "left behind: $path"
        left=1
      fi
    done <"$work/package-files"
    [ "$left" -eq 0 ] && ! dpkg-query -W kexo-tools 2>/dev/null | grep -q .
  }
  check "dpkg -r removes every file the package installed" removed
else
  extracted() {
    dpkg -x "$deb" "$work/deb" && installed_tree "$work/deb" "${deb_files[@]}" &&
      PATH="$work/deb/usr/bin:$PATH" run_from_path "$work/deb/usr/bin"
  }
  check "dpkg -x (not root, or already installed): the package's programs run with the per-user template" \
    extracted
fi

install_rules() {
  local build="$work/build-install"
  cmake -S . -B "$build" -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null &&
    cmake --build "$build" $(bash scripts/build-jobs) >/dev/null &&
    cmake --install "$build" --prefix "$work/prefix" >/dev/null &&
    installed_tree "$work/prefix" bin/KEXO2NSF bin/DCM2KEXO bin/WAV2DMC bin/NSF2WAV \
      share/man/man1/KEXO2NSF.1 share/man/man1/DCM2KEXO.1 share/man/man1/WAV2DMC.1 \
      share/man/man1/NSF2WAV.1 share/doc/kexo-tools/README.md \
      share/doc/kexo-tools/LICENSE &&
    DESTDIR="$work/destdir" cmake --install "$build" --prefix /opt/kexo >/dev/null &&
    installed_tree "$work/destdir" opt/kexo/bin/KEXO2NSF opt/kexo/bin/DCM2KEXO opt/kexo/bin/WAV2DMC \
      opt/kexo/bin/NSF2WAV opt/kexo/share/man/man1/KEXO2NSF.1 opt/kexo/share/man/man1/DCM2KEXO.1 \
      opt/kexo/share/man/man1/WAV2DMC.1 opt/kexo/share/man/man1/NSF2WAV.1 \
      opt/kexo/share/doc/kexo-tools/README.md opt/kexo/share/doc/kexo-tools/LICENSE
}
check "cmake --install with --prefix and with DESTDIR installs exactly the programs and their docs" \
  install_rules

man_pages() {
  for page in man/*.1; do
    groff -man -ww -z "$page" 2>&1 | tee "$work/groff.log"
    [ ! -s "$work/groff.log" ] || return 1
    mandoc -T lint -W warning "$page" || return 1
  done
}
check "the man pages render without a warning (groff -ww, mandoc -T lint)" man_pages

without_test_dependencies() {
  local build="$work/build-plain" empty="$work/no-pkg-config"
  mkdir -p "$empty"
  PKG_CONFIG_LIBDIR="$empty" cmake -S . -B "$build" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    >"$work/configure.log" &&
    cat "$work/configure.log" &&
    grep -q "Left out: the tests and nsf-render, which need GoogleTest" "$work/configure.log" &&
    cmake --build "$build" $(bash scripts/build-jobs) >/dev/null &&
    [ -x "$build/KEXO2NSF" ] && [ -x "$build/DCM2KEXO" ] && [ -x "$build/NSF2WAV" ] &&
    [ ! -e "$build/nsf-render" ] &&
    grep -q "Left out: WAV2DMC, which needs libsndfile and libsamplerate" "$work/configure.log" &&
    # Asking for the tests is then an error that names what is missing.
    ! PKG_CONFIG_LIBDIR="$empty" cmake -S . -B "$work/build-asked" -DBUILD_TESTING=ON \
      -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$work/asked.log" 2>&1 &&
    grep -q "libgtest-dev" "$work/asked.log" && grep -q "libgme-dev" "$work/asked.log"
}
check "a plain configure without GoogleTest and Game_Music_Emu builds the programs" \
  without_test_dependencies

echo "package: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
