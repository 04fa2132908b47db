#!/usr/bin/env bash
# Installs Tessaloom (static and shared) into temporary prefixes and builds
# the consumer programs against each install twice: with find_package and
# with pkg-config; then once more with the source tree added to a parent
# project.  Fails if any build or run fails.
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

  echo "== $kind: consumers through find_package"
  cmake -S "$src/tests/consumer" -B "$work/consumer-$kind" -G Ninja \
        -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_RPATH="$prefix/lib;$prefix/lib64" >/dev/null
  cmake --build "$work/consumer-$kind" >/dev/null
  "$work/consumer-$kind/consumer_c"
  "$work/consumer-$kind/consumer_cpp"

  echo "== $kind: consumers through pkg-config"
  pc=$(find "$prefix" -name tessaloom.pc | head -n 1)
  export PKG_CONFIG_PATH=$(dirname "$pc")
  libdir=$(pkg-config --variable=libdir tessaloom)
  static_flag=""; [ $kind = static ] && static_flag=--static
  cflags=$(pkg-config --cflags tessaloom)
  libs=$(pkg-config $static_flag --libs tessaloom)
  # shellcheck disable=SC2086
  cc $cflags "$src/tests/consumer/consumer.c" -o "$work/pc-c-$kind" $libs -Wl,-rpath,"$libdir"
  # shellcheck disable=SC2086
  c++ -std=c++20 $cflags "$src/tests/consumer/consumer.cpp" -o "$work/pc-cpp-$kind" $libs \
      -Wl,-rpath,"$libdir"
  "$work/pc-c-$kind"
  "$work/pc-cpp-$kind"
done
echo "== add_subdirectory: the source tree inside a parent project"
cmake -S "$src/tests/consumer/subproject" -B "$work/subproject" -G Ninja \
      -DTESSALOOM_SOURCE_DIR="$src" >/dev/null
cmake --build "$work/subproject" >/dev/null
"$work/subproject/consumer_c"
"$work/subproject/consumer_cpp"
echo "consumer tests passed"
