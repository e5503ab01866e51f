# The two commands of a fresh machine: `make run` (the link lab) and `make test` (every test).
SHELL := /bin/bash
JOBS ?= $(shell nproc)

.PHONY: run test deps native win32 sanitize test-native test-win32 test-sanitize test-fuzz bench bench-check bench-build fuzz dist install clean

# The build's own lines go to a log, shown only when the build fails; the lab's output is the point.
RUN_LOG := build/make-run.log
run: deps
	@mkdir -p build
	@echo "Building the modules and kisslab (log: $(RUN_LOG)) ..."
	@if ! $(MAKE) --no-print-directory native win32 JOBS=$(JOBS) >$(RUN_LOG) 2>&1; then \
	    tail -n 40 $(RUN_LOG); echo "make run: the build failed; the whole log is $(RUN_LOG)" >&2; exit 1; fi
	@./tools/demo.sh

test: deps test-native test-sanitize test-fuzz test-win32
	@echo "All test suites passed."

deps:
	@./tools/install-deps.sh all

native:
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

win32:
	cmake --preset win32 >/dev/null
	cmake --build --preset win32 -j $(JOBS)

sanitize:
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)

test-native: native
	ctest --preset native

test-sanitize: sanitize
	ctest --preset sanitize

# The seed corpora replayed, then a short run of every fuzz target.
test-fuzz:
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	ctest --preset fuzz

# Every fuzz target for FUZZ_SECONDS, FUZZ_JOBS at a time; corpora grow in build/fuzz/fuzz-work.
FUZZ_SECONDS ?= 600
FUZZ_JOBS ?= $(JOBS)
fuzz: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(FUZZ_JOBS) ./tests/fuzz/run-fuzzers.sh all build/fuzz

test-win32: win32
	tests/wine/with-display ctest --preset win32

# The benchmarks with PASS/FAIL per target; a missed target still exits 0. bench-check (not for
# CI: timings depend on the machine's load) exits 1 when one is missed.
bench: bench-build
	./tools/run-benchmarks.sh

# Release archives of both platforms in dist/: kissfec-<version>-win32.zip,
# kissfec-<version>-linux-<machine>.tar.gz and the Debian package kissfec_<version>_<arch>.deb
# (stripped; debug files in build/<preset>/debug).
dist: deps native win32
	rm -rf build/win32/package build/native/package
	cd build/win32 && cpack >/dev/null
	cd build/native && cpack >/dev/null
	cp build/win32/package/kissfec-*.zip build/native/package/kissfec-*.tar.gz \
	   build/native/package/kissfec_*.deb dist/
	@cd dist && ls -l kissfec-*.zip kissfec-*.tar.gz kissfec_*.deb

# The native build installed under PREFIX (bin/kisslab, lib/kissfec, share/doc/kissfec, the
# manual page and the bash completion), staged below DESTDIR when given.
PREFIX ?= /usr/local
install: native
	DESTDIR="$(DESTDIR)" cmake --install build/native --prefix "$(PREFIX)"

bench-check: bench-build
	./tools/run-benchmarks.sh --check

bench-build: deps native win32
	cmake --build --preset native --target kf_bench kf_module_bench -j $(JOBS)

clean:
	rm -rf build dist
