# Front door for the usual tasks; CMake does the building. Each task first
# has the tools it needs checked and, where missing, installed.
LOG ?= examples/access.log
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug
SANITIZE := build/sanitize
TSAN := build/tsan
PACKAGE := build/package
ENSURE_TOOLS := tools/ensure_tools.sh

.PHONY: all build run test sanitize tsan package man-lint bench fuzz memcheck install clean

all: build

# The program and its compressed manual page.
build:
	@$(ENSURE_TOOLS) build
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DVELDRASK_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

run: build
	./$(RELEASE)/veldrask $(LOG)

test:
	@$(ENSURE_TOOLS) test
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(DEBUG) -j $(JOBS)
	ctest --test-dir $(DEBUG) --output-on-failure -j $(JOBS)
	@tools/report_skipped.sh $(DEBUG)

sanitize:
	@$(ENSURE_TOOLS) test
	cmake -S . -B $(SANITIZE) -DCMAKE_BUILD_TYPE=Debug -DVELDRASK_SANITIZE=ON
	cmake --build $(SANITIZE) -j $(JOBS)
	ctest --test-dir $(SANITIZE) --output-on-failure -j $(JOBS)
	@tools/report_skipped.sh $(SANITIZE)

# The parallel load under ThreadSanitizer: its unit tests and the
# differential test of one thread against eight.
tsan:
	@$(ENSURE_TOOLS) test
	cmake -S . -B $(TSAN) -DCMAKE_BUILD_TYPE=Debug -DVELDRASK_TSAN=ON
	cmake --build $(TSAN) -j $(JOBS)
	TSAN_OPTIONS=halt_on_error=1 ctest --test-dir $(TSAN) --output-on-failure -j $(JOBS) \
	    -R 'parallel_differential|chunk_reader|file_chunks|chunk_lines|worker_pool'

install: build
	cmake --install $(RELEASE) --prefix $(or $(PREFIX),/usr/local)

# The Debian package veldrask_<version>_<arch>.deb in build/package.
package: build
	@$(ENSURE_TOOLS) package
	rm -f $(PACKAGE)/veldrask_*.deb
	cpack --config $(RELEASE)/CPackConfig.cmake -B $(PACKAGE)

man-lint:
	@$(ENSURE_TOOLS) man-lint
	mandoc -T lint -W warning doc/veldrask.1

clean:
	rm -rf build

# Fuzzing: clang, ASan and UBSan; each target runs FUZZ_SECONDS on its
# committed seeds plus the corpus it grew in earlier runs.
FUZZ_SECONDS ?= 60
FUZZ := build/fuzz
FUZZ_TARGETS := parser loader dialogue filter tally

fuzz:
	cmake -S . -B $(FUZZ) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
		-DVELDRASK_FUZZ=ON -DVELDRASK_TESTS=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
	set -e; for target in $(FUZZ_TARGETS); do \
		mkdir -p $(FUZZ)/corpus/$$target $(FUZZ)/artifacts/$$target; \
		$(FUZZ)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
			-max_len=16384 -dict=fuzz/$$target.dict \
			-artifact_prefix=$(CURDIR)/$(FUZZ)/artifacts/$$target/ \
			$(CURDIR)/$(FUZZ)/corpus/$$target $(CURDIR)/fuzz/corpus/$$target; \
	done

# The end-to-end suite with every run of the program under valgrind's
# memcheck: any leak, invalid access or uninitialised byte written out
# fails its case.
MEMCHECK_WRAPPER := valgrind -q --error-exitcode=99 --leak-check=full \
	--errors-for-leak-kinds=definite,indirect --show-leak-kinds=definite,indirect

memcheck:
	@$(ENSURE_TOOLS) memcheck
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(DEBUG) -j $(JOBS) --target veldrask e2e_tests
	VELDRASK_E2E_WRAPPER="$(MEMCHECK_WRAPPER)" \
		ctest --test-dir $(DEBUG) -R 'e2e\.run/' --output-on-failure -j $(JOBS)

# Benchmarks: a Release build of its own, generated logs in build/bench
# (never committed), then one table of every figure beside its floor,
# printed and written to bench/REPORT.md. Not part of `make test` or CI.
BENCH := build/bench

bench:
	@$(ENSURE_TOOLS) bench
	cmake -S . -B $(BENCH) -DCMAKE_BUILD_TYPE=Release -DVELDRASK_BENCH=ON -DVELDRASK_TESTS=OFF
	cmake --build $(BENCH) -j $(JOBS)
	bench/run_bench.sh $(BENCH)
