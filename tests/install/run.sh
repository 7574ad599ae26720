#!/usr/bin/env bash
# Installs the library and runs a small program built against the installed
# tree, through pkg-config and through find_package(mgmtapi REQUIRED):
#
#  1. a build configured for a temporary prefix (with a multiarch-style libdir)
#     is installed there; the programs run with no mgmtapi variable set, so
#     the library must find its installed schemas by itself;
#  2. this build is staged as a /usr install under DESTDIR; the .pc file must
#     name /usr paths, the programs compile and link through
#     PKG_CONFIG_SYSROOT_DIR and the relocated CMake package, and run with
#     SCHEMA_LOCATION pointing into the staged tree (the built-in location,
#     /usr/share/mgmtapi, is not there).
#
#  Every installed header also compiles alone as C99 and as C++17 with
#  -pedantic -Werror under gcc/g++ and clang/clang++ (--header-compilers).
#
#  In the prefix, an appliance's platform library built here against the
#  installed <mgmtapi/platform.h> (appliance_platform.c) is put in front of
#  the stand-ins (LD_PRELOAD), then installed in their place; the consumers
#  then find secrets stored in its cipher's form and its link speed applied.
#  libmgmtapi-platform.so exports exactly the entries of that header, and
#  libmgmtapi.so only its C interface and the typed bindings, calling the
#  platform entries by name.
#
# usage: run.sh --source DIR --build DIR --build-libdir LIBDIR --cc COMPILER --cxx COMPILER
#               --generator NAME
#               [--sanitize FLAGS] [--header-compilers "gcc g++ clang clang++"]
set -euo pipefail

source_dir='' build_dir='' build_libdir=lib cc=cc cxx=c++ generator='' sanitize=''
header_compilers='gcc g++ clang clang++'
while [ $# -gt 0 ]; do
  case $1 in
    --source) source_dir=$2; shift 2 ;;
    --build) build_dir=$2; shift 2 ;;
    --build-libdir) build_libdir=$2; shift 2 ;;
    --cc) cc=$2; shift 2 ;;
    --cxx) cxx=$2; shift 2 ;;
    --generator) generator=$2; shift 2 ;;
    --sanitize) sanitize=$2; shift 2 ;;
    --header-compilers) header_compilers=$2; shift 2 ;;
    *) echo "run.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done
if [ -z "$source_dir" ] || [ -z "$build_dir" ]; then
  echo "run.sh: --source and --build are required" >&2
  exit 2
fi

# Nothing of the caller's environment may help the library find its files.
unset SCHEMA_LOCATION SKIP_VALIDATION SHOW_VALIDATION_TIMES RS_CERT_DIR \
      MGMTAPI_CATALOGUE_FILE MGMTAPI_DEFAULTS_FILE MGMTAPI_TEMP_DIR MGMTAPI_MODEL_TABLES_DIR \
      PKG_CONFIG_PATH PKG_CONFIG_LIBDIR PKG_CONFIG_SYSROOT_DIR CMAKE_PREFIX_PATH \
      LD_LIBRARY_PATH DESTDIR
if [ -n "$generator" ]; then export CMAKE_GENERATOR=$generator; fi
jobs=$(nproc 2>/dev/null || echo 4)
if [ "$jobs" -gt 8 ]; then jobs=8; fi
# A shared machine sets its own limit.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}

work=$(mktemp -d "${TMPDIR:-/tmp}/mgmtapi-install.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a step quietly; on failure shows its output and stops.
step() {
  local name=$1; shift
  local log
  log="$work/$(echo "$name" | tr -c 'A-Za-z0-9\n' '-').log"
  if ! "$@" >"$log" 2>&1; then
    echo "FAILED: $name" >&2
    cat "$log" >&2
    exit 1
  fi
}

# Builds the consumer twice against the pkg-config file under $1 and the
# CMake package under prefix $2, into $3/pkg-config and $3/cmake.
build_consumers() {
  local pcdir=$1 prefix=$2 out=$3
  mkdir -p "$out"
  local cflags libs libdir catalogue
  cflags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags mgmtapi)
  libs=$(PKG_CONFIG_PATH=$pcdir pkg-config --libs mgmtapi)
  libdir=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=libdir mgmtapi)
  catalogue=$(PKG_CONFIG_PATH=$pcdir pkg-config --variable=cataloguedir mgmtapi)
  # pkgconf puts the sysroot before variables too; pkg-config does not.
  if [ -n "${PKG_CONFIG_SYSROOT_DIR:-}" ]; then
    case $libdir in "$PKG_CONFIG_SYSROOT_DIR"/*) ;; *) libdir=$PKG_CONFIG_SYSROOT_DIR$libdir ;; esac
    case $catalogue in "$PKG_CONFIG_SYSROOT_DIR"/*) ;; *) catalogue=$PKG_CONFIG_SYSROOT_DIR$catalogue ;; esac
  fi
  # shellcheck disable=SC2086
  step "compile through pkg-config ($out)" \
    "$cc" -std=c99 -Wall -Wextra -Werror $sanitize $cflags \
    -DCONSUMER_CATALOGUE_DIR="\"$catalogue\"" "$source_dir/tests/install/consumer.c" \
    -o "$out/pkg-config-consumer" $libs -Wl,-rpath,"$libdir"
  step "configure through find_package ($out)" \
    cmake -S "$source_dir/tests/install/consumer" -B "$out/cmake" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize"
  step "build through find_package ($out)" cmake --build "$out/cmake"
}

# ---- 1. a temporary prefix, no environment --------------------------------
prefix=$work/prefix
multiarch=$("$cc" -print-multiarch 2>/dev/null || true)
libdir=lib${multiarch:+/$multiarch}
[ -n "$multiarch" ] || libdir=lib64
step "configure the library for $prefix" \
  cmake -S "$source_dir" -B "$work/library" -DMGMTAPI_BUILD_TESTS=OFF -DMGMTAPI_BUILD_BENCH=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$libdir"
step "build the library" cmake --build "$work/library" -j"$jobs" --target mgmtapi
step "install into $prefix" cmake --install "$work/library"

for f in "$libdir/libmgmtapi.so" "$libdir/libmgmtapi-platform.so.0" include/mgmtapi/mgmtapi.h \
         include/mgmtapi/platform.h include/mgmtapi/bindings/runtime.h \
         include/mgmtapi/bindings/alias_list.h share/mgmtapi/error-message-en.def share/mgmtapi/model-tables/model-tables.txt \
         share/mgmtapi/schema/policy/alias-list.xsd "$libdir/pkgconfig/mgmtapi.pc" \
         "$libdir/cmake/mgmtapi/mgmtapiConfig.cmake" share/doc/mgmtapi/conversion.md \
         share/doc/mgmtapi/abstract-objects.md; do
  [ -e "$prefix/$f" ] || { echo "FAILED: $f is not installed" >&2; exit 1; }
done

# Each installed header on its own: a C caller, a C++ caller, either compiler.
compile_headers() {
  local include=$1 compiler mode
  for compiler in $header_compilers; do
    command -v "$compiler" >/dev/null || { echo "FAILED: $compiler is not installed" >&2; exit 1; }
    case $compiler in
      *++) mode="-x c++ -std=c++17" ;;
      *) mode="-x c -std=c99" ;;
    esac
    # shellcheck disable=SC2086
    step "installed headers compile alone ($compiler $mode -pedantic -Werror)" \
      sh -c 'cd "$1" && shift && find mgmtapi -name "*.h" -print0 | xargs -0 -n 1 -P "$@"' _ "$include" \
      "$jobs" "$compiler" -fsyntax-only -pedantic -Werror -Wall -Wextra $mode -I.
  done
}
compile_headers "$prefix/include"
[ "$(find "$prefix/include/mgmtapi/bindings" -name '*.h' | wc -l)" -gt 100 ] ||
  { echo "FAILED: the generated binding headers are not installed" >&2; exit 1; }

build_consumers "$prefix/$libdir/pkgconfig" "$prefix" "$work/consumer-prefix"
for c in pkg-config cmake; do
  exe=$work/consumer-prefix/$c-consumer
  [ "$c" = cmake ] && exe=$work/consumer-prefix/cmake/consumer
  step "run the $c consumer with no environment" "$exe" "$work/saved-prefix-$c.xml"
done

# ---- the platform entries ---------------------------------------------------
# The names libmgmtapi.so leaves out of its own interface: the entries of the
# installed platform header.
check_symbols() {
  local header=$1 dir=$2 entries exported defined
  entries=$(sed -n 's/^MGMTAPI_PLATFORM_ENTRY [^(]*[ *]\([a-z_0-9]*\)(.*/\1/p' "$header" | sort)
  [ "$(echo "$entries" | wc -l)" -ge 16 ] || { echo "FAILED: no entries read from $header" >&2; exit 1; }
  exported=$(nm -D --defined-only "$dir/libmgmtapi-platform.so.0" | awk '{sub(/@.*/, "", $NF); print $NF}' | sort)
  if [ "$entries" != "$exported" ]; then
    echo "FAILED: libmgmtapi-platform.so does not export exactly the entries of $header:" >&2
    diff <(echo "$entries") <(echo "$exported") >&2 || true
    exit 1
  fi
  defined=$(nm -D --defined-only "$dir/libmgmtapi.so" | awk '{sub(/@.*/, "", $NF); print $NF}' | sort)
  local foreign
  foreign=$(grep -vE '^(_?mgmtapi_[A-Za-z0-9_]*|_get_policy_position|get_wireless_channel_set|[A-Za-z0-9_]+_(init|free|decode|encode|append|to_text|from_text|check))$' <<<"$defined" || true)
  foreign+=$(comm -12 <(cat <<<"$entries") <(cat <<<"$defined"))
  if [ -n "$foreign" ]; then
    echo "FAILED: libmgmtapi.so exports more than its C interface and the typed bindings:" >&2
    echo "$foreign" >&2
    exit 1
  fi
  # Here-strings, not pipes: grep -q stops reading, and a writer cut off
  # fails the pipeline.
  [ "$(grep -c '^mgmtapi_' <<<"$defined")" -gt 20 ] && grep -qx 'alias_list_init' <<<"$defined" ||
    { echo "FAILED: libmgmtapi.so lacks its C interface or the typed bindings" >&2; exit 1; }
  local called
  called=$(nm -D --undefined-only "$dir/libmgmtapi.so" | awk '{sub(/@.*/, "", $NF); print $NF}')
  grep -qx config_password_crypt <<<"$called" ||
    { echo "FAILED: libmgmtapi.so does not call the platform's cipher by name" >&2; exit 1; }
  local dynamic
  dynamic=$(readelf -d "$dir/libmgmtapi.so")
  grep -q 'NEEDED.*\[libmgmtapi-platform\.so\.0\]' <<<"$dynamic" ||
    { echo "FAILED: libmgmtapi.so does not need libmgmtapi-platform.so.0" >&2; exit 1; }
  if grep -q SYMBOLIC <<<"$dynamic"; then
    echo "FAILED: libmgmtapi.so binds its symbols to itself" >&2; exit 1
  fi
}
check_symbols "$prefix/include/mgmtapi/platform.h" "$prefix/$libdir"
platform_library=$(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --variable=platformlibrary mgmtapi)
[ "$platform_library" = "$prefix/$libdir/libmgmtapi-platform.so.0" ] ||
  { echo "FAILED: the pkg-config file names the platform library $platform_library" >&2; exit 1; }

# An appliance's platform, built against the installed header only: its
# cipher and link speed alone to go in front of the stand-ins, and a whole
# library to take their place.
appliance=$work/appliance
mkdir -p "$appliance/whole"
step "build the appliance's cipher and link speed" \
  "$cc" -std=c99 -Wall -Wextra -Werror -shared -fPIC -I"$prefix/include" \
  "$source_dir/tests/install/appliance_platform.c" -o "$appliance/libappliance-platform.so"
step "build the appliance's whole platform library" \
  "$cc" -std=c99 -Wall -Wextra -Werror -shared -fPIC -I"$prefix/include" -DAPPLIANCE_WHOLE \
  -Wl,-soname,libmgmtapi-platform.so.0 "$source_dir/tests/install/appliance_platform.c" \
  -o "$appliance/whole/libmgmtapi-platform.so.0"
# The sanitizer runtime of a sanitized program need not come first when a
# library is preloaded.
asan_options=${ASAN_OPTIONS:-}
if [ -n "$sanitize" ]; then asan_options=${asan_options:+$asan_options:}verify_asan_link_order=0; fi
for c in pkg-config cmake; do
  exe=$work/consumer-prefix/$c-consumer
  [ "$c" = cmake ] && exe=$work/consumer-prefix/cmake/consumer
  step "run the $c consumer with the appliance's entries in front" \
    env ASAN_OPTIONS="$asan_options" LD_PRELOAD="$appliance/libappliance-platform.so" \
    "$exe" "$work/saved-preload-$c.xml" appliance
done
installed_platform=$prefix/$libdir/libmgmtapi-platform.so.0
mv "$installed_platform" "$work/stand-in-platform"
cp "$appliance/whole/libmgmtapi-platform.so.0" "$installed_platform"
for c in pkg-config cmake; do
  exe=$work/consumer-prefix/$c-consumer
  [ "$c" = cmake ] && exe=$work/consumer-prefix/cmake/consumer
  step "run the $c consumer with the appliance's library in place" "$exe" "$work/saved-in-place-$c.xml" appliance
done
rm "$installed_platform"
mv "$work/stand-in-platform" "$installed_platform"

# The installed example, built as the README shows and run on the installed
# sample with the installed catalogue.
examples=$prefix/share/mgmtapi/examples
for f in quickstart.c convert.c sample-config.xml; do
  [ -e "$examples/$f" ] || { echo "FAILED: $examples/$f is not installed" >&2; exit 1; }
done
# shellcheck disable=SC2046,SC2086
step "compile the installed quickstart through pkg-config" \
  "$cc" -Wall -Wextra -Werror $sanitize "$examples/quickstart.c" -o "$work/quickstart" \
  $(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs mgmtapi) -Wl,-rpath,"$prefix/$libdir"
step "run the installed quickstart on the installed sample" \
  "$work/quickstart" "$examples/sample-config.xml" "$prefix/share/mgmtapi" "$work/quickstart-saved.xml"
# The installed sample validates whole at /profile, converts to the latest
# release with the installed model tables, and the converted file validates.
# shellcheck disable=SC2046,SC2086
step "compile the installed conversion example through pkg-config" \
  "$cc" -std=c99 -Wall -Wextra -Werror $sanitize "$examples/convert.c" -o "$work/convert" \
  $(PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig pkg-config --cflags --libs mgmtapi) -Wl,-rpath,"$prefix/$libdir"
step "validate, convert and validate again the installed sample" \
  "$work/convert" "$examples/sample-config.xml" "$work/sample-2026.5.0.xml" 2026.5.0
grep -q '<for-version>2026.5.0</for-version>' "$work/sample-2026.5.0.xml" ||
  { echo "FAILED: the converted sample is not stamped 2026.5.0" >&2; exit 1; }

# ---- 2. a /usr install staged under DESTDIR ---------------------------------
stage=$work/stage
step "stage a /usr install of $build_dir" \
  env DESTDIR="$stage" cmake --install "$build_dir" --prefix /usr
case $build_libdir in /*) usr_libdir=$build_libdir ;; *) usr_libdir=/usr/$build_libdir ;; esac
staged_libdir=$stage$usr_libdir
pc=$staged_libdir/pkgconfig/mgmtapi.pc
[ -f "$pc" ] || { echo "FAILED: $pc is not installed" >&2; exit 1; }
for line in "prefix=/usr" "libdir=$usr_libdir" "includedir=/usr/include" \
            "schemadir=/usr/share/mgmtapi/schema" "cataloguedir=/usr/share/mgmtapi"; do
  grep -qxF "$line" "$pc" || { echo "FAILED: $pc lacks '$line':" >&2; cat "$pc" >&2; exit 1; }
done
if grep -qF "$stage" "$pc"; then
  echo "FAILED: $pc names the staging directory" >&2; exit 1
fi

check_symbols "$stage/usr/include/mgmtapi/platform.h" "$staged_libdir"

export PKG_CONFIG_SYSROOT_DIR=$stage
build_consumers "$staged_libdir/pkgconfig" "$stage/usr" "$work/consumer-stage"
unset PKG_CONFIG_SYSROOT_DIR
for c in pkg-config cmake; do
  exe=$work/consumer-stage/$c-consumer
  [ "$c" = cmake ] && exe=$work/consumer-stage/cmake/consumer
  step "run the staged $c consumer" \
    env SCHEMA_LOCATION="$stage/usr/share/mgmtapi/schema" LD_LIBRARY_PATH="$staged_libdir" \
    "$exe" "$work/saved-stage-$c.xml"
done
echo "install test: prefix and staged /usr installs work through pkg-config and find_package"
