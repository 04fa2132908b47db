#!/usr/bin/env bash
# Installs Tessaloom (static and shared) into temporary prefixes and builds
# the consumer programs against each install: with find_package from a C and
# C++ project and from a C-only one, and with the plain compiler commands and
# pkg-config (C, C++17, C++20); then once more with the source tree added to
# a parent project.  Fails if any build or run fails.
#
#   tests/consumer/run.sh [WORK_DIR]
# TESSALOOM_STATIC_BUILD / TESSALOOM_SHARED_BUILD may name existing build
# trees of the library (e.g. build/release, build/shared) to install from
# instead of building it again.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=${1:-$(mktemp -d)}
mkdir -p "$work"
for kind in static shared; do
  shared=OFF; [ $kind = shared ] && shared=ON
  prefix=$work/prefix-$kind
  existing=TESSALOOM_STATIC_BUILD; [ $kind = shared ] && existing=TESSALOOM_SHARED_BUILD
  build=${!existing:-}
  if [ -n "$build" ]; then
    echo "== $kind library: install from $build"
  else
    echo "== $kind library: build and install"
    build=$work/build-$kind
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DTESSALOOM_BUILD_SHARED=$shared -DTESSALOOM_BUILD_TESTS=OFF \
          -DTESSALOOM_BUILD_BENCH=OFF -DTESSALOOM_BUILD_TOOLS=OFF >/dev/null
    cmake --build "$build" --target tessaloom >/dev/null
  fi
  cmake --install "$build" --prefix "$prefix" >/dev/null

  echo "== $kind: consumers through find_package (C and C++ project)"
  cmake -S "$src/tests/consumer" -B "$work/consumer-$kind" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$prefix/lib;$prefix/lib64" >/dev/null
  cmake --build "$work/consumer-$kind" >/dev/null
  "$work/consumer-$kind/consumer_c"
  "$work/consumer-$kind/consumer_cpp"
  "$work/consumer-$kind/consumer_cpp17"

  echo "== $kind: consumer through find_package (C-only project)"
  cmake -S "$src/tests/consumer/c_only" -B "$work/consumer-c-only-$kind" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$prefix/lib;$prefix/lib64" >/dev/null
  cmake --build "$work/consumer-c-only-$kind" >/dev/null
  "$work/consumer-c-only-$kind/consumer_c"

  echo "== $kind: consumers through pkg-config"
  pc=$(find "$prefix" -name tessaloom.pc | head -n 1)
  export PKG_CONFIG_PATH=$(dirname "$pc")
  libdir=$(pkg-config --variable=libdir tessaloom)
  # As a user types it: the C compiler and what pkg-config gives, nothing else.
  # shellcheck disable=SC2046
  cc "$src/tests/consumer/consumer.c" -o "$work/pc-c-$kind" $(pkg-config --cflags --libs tessaloom) \
     -Wl,-rpath,"$libdir"
  "$work/pc-c-$kind"
  if [ $kind = static ]; then
    # shellcheck disable=SC2046
    cc "$src/tests/consumer/consumer.c" -o "$work/pc-c-static-flag" \
       $(pkg-config --static --cflags --libs tessaloom)
    "$work/pc-c-static-flag"
  fi
  for std in c++17 c++20; do
    # shellcheck disable=SC2046
    c++ -std=$std "$src/tests/consumer/consumer.cpp" -o "$work/pc-cpp-$std-$kind" \
        $(pkg-config --cflags --libs tessaloom) -Wl,-rpath,"$libdir"
    "$work/pc-cpp-$std-$kind"
  done
done
echo "== add_subdirectory: the source tree inside a parent project"
cmake -S "$src/tests/consumer/subproject" -B "$work/subproject" -G Ninja \
      -DTESSALOOM_SOURCE_DIR="$src" >/dev/null
cmake --build "$work/subproject" >/dev/null
"$work/subproject/consumer_c"
"$work/subproject/consumer_cpp"
echo "consumer tests passed"
