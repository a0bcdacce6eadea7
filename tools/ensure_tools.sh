#!/usr/bin/env bash
# Makes sure the tools of the named tasks are installed. Missing ones come
# from Debian's packages: installed with apt-get when run as root, otherwise
# the script stops and prints the one command that installs them.
#
# usage: tools/ensure_tools.sh TASK...
#   build     C++ compiler, CMake, make, zlib
#   test      build, GoogleTest, and python3 (the strict JSON reader)
#   package   build, and dpkg-shlibdeps and file (for the .deb)
#   man-lint  mandoc (lints the manual page)
#   package-lint  lintian (checks the built .deb)
#   format    clang-format (checks the style of the sources)
#   nginx     nginx and curl (the test against a real nginx)
#   bench     build, and Google Benchmark
#   memcheck  test, and valgrind
set -euo pipefail

missing=()

# Records PACKAGE as missing unless the check CHECK... succeeds.
need() {
    local package=$1
    shift
    if ! "$@" >/dev/null 2>&1; then
        case " ${missing[*]} " in
            *" $package "*) ;;
            *) missing+=("$package") ;;
        esac
    fi
}

has_command() {
    command -v "$1"
}

has_any_file() {
    local path
    for path in "$@"; do
        [ -e "$path" ] && return 0
    done
    return 1
}

# The compiler CMake will take: $CXX when set, else c++ or g++.
need_compiler() {
    if [ -n "${CXX:-}" ]; then
        local package=g++
        case $CXX in *clang*) package=clang ;; esac
        need "$package" has_command "${CXX%% *}"
    else
        need g++ has_any_file "$(command -v c++ || true)" "$(command -v g++ || true)"
    fi
}

need_build_tools() {
    need_compiler
    need cmake has_command cmake
    need make has_command make
    need zlib1g-dev has_any_file /usr/include/zlib.h
}

need_gtest() {
    need libgtest-dev has_any_file /usr/include/gtest/gtest.h /usr/local/include/gtest/gtest.h
}

if [ $# -eq 0 ]; then
    sed -n '/^# usage/,/^set /{/^set /d;s/^# \{0,1\}//;p}' "$0" >&2
    exit 2
fi

for task in "$@"; do
    case $task in
        build) need_build_tools ;;
        test) need_build_tools; need_gtest; need python3 has_command python3 ;;
        package)
            need_build_tools
            need dpkg-dev has_command dpkg-shlibdeps
            need file has_command file
            ;;
        man-lint) need mandoc has_command mandoc ;;
        package-lint) need lintian has_command lintian ;;
        format) need clang-format has_command clang-format ;;
        nginx)
            need nginx has_any_file "$(command -v nginx || true)" /usr/sbin/nginx
            need curl has_command curl
            ;;
        bench)
            need_build_tools
            need libbenchmark-dev has_any_file /usr/include/benchmark/benchmark.h
            ;;
        memcheck) need_build_tools; need_gtest; need valgrind has_command valgrind ;;
        *)
            echo "ensure_tools: unknown task '$task'" >&2
            exit 2
            ;;
    esac
done

[ ${#missing[@]} -eq 0 ] && exit 0

packages="${missing[*]}"
if ! command -v apt-get >/dev/null; then
    echo "Missing tools (Debian package names): $packages"
    echo "Install them with this system's package manager, then run make again."
    exit 1
fi
if [ "$(id -u)" -ne 0 ]; then
    echo "Missing tools: $packages"
    echo "Install them once with this command, then run make again:"
    if command -v sudo >/dev/null; then
        echo "    sudo apt-get update && sudo apt-get install -y $packages"
    else
        echo "    su -c 'apt-get update && apt-get install -y $packages'"
    fi
    exit 1
fi

echo "Installing missing tools: $packages"
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y "${missing[@]}"
