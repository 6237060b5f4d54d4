# The two commands for developers: `make test` and `make demo` (and `make
# demo-dos`, the sample board as a DOS board keeps it). For a sysop:
# `make install` (PREFIX=/usr/local, DESTDIR= as usual) and `make package`.
BUILD ?= build
RELEASE ?= build-release
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)

.PHONY: all build test demo demo-dos clean sanitize-test clang-build release install package package-test fuzz-build fuzz fuzz-check

all: build

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize-test:
	cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DTELWARD_SANITIZE=ON
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(JOBS)

# The whole tree (programs, tests, benchmarks) built with clang as well, a
# warning counting as an error; the suite itself runs in the gcc build.
CLANG_BUILD ?= build-clang

$(CLANG_BUILD)/CMakeCache.txt:
	cmake -S . -B $(CLANG_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	      -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	      -DTELWARD_BENCH=ON -DCMAKE_COMPILE_WARNING_AS_ERROR=ON

clang-build: $(CLANG_BUILD)/CMakeCache.txt
	cmake --build $(CLANG_BUILD) -j $(JOBS)

demo: $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) >/dev/null
	@sh samples/run-demo.sh $(BUILD)

demo-dos: $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) >/dev/null
	@sh samples/run-dos-demo.sh $(BUILD)

# The programs as installed: optimised, without the tests, stripped.
$(RELEASE)/CMakeCache.txt:
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DTELWARD_TESTS=OFF

release: $(RELEASE)/CMakeCache.txt
	cmake --build $(RELEASE) -j $(JOBS)

install: release
	DESTDIR="$(DESTDIR)" cmake --install $(RELEASE) --prefix "$(PREFIX)" --strip

# telward_VERSION_ARCH.deb in $(RELEASE).
package: release
	cd $(RELEASE) && cpack -G DEB

# Builds the package and checks it, and `make install DESTDIR=`.
package-test:
	python3 tests/install/install_check.py package
	python3 tests/install/install_check.py destdir

# The libFuzzer targets (clang, with the sanitizers). `make fuzz` runs each
# for FUZZ_SECONDS, JOBS at a time, from its kept inputs or seeds; the inputs
# it finds stay in $(FUZZ_BUILD)/fuzz/corpus unless FUZZ_KEEP=1 merges them
# into tests/run/fuzz/corpus. `make fuzz-check` (CI) runs FUZZ_RUNS inputs
# each, a target stopping early after FUZZ_CHECK_SECONDS (its large inputs
# are slow on a small machine). run_fuzzers.py gives the line parsers a
# tenth of FUZZ_SECONDS.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 180
FUZZ_RUNS ?= 20000
FUZZ_CHECK_SECONDS ?= 150
FUZZ_KEEP ?=

$(FUZZ_BUILD)/CMakeCache.txt:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
	      -DTELWARD_SANITIZE=ON -DTELWARD_FUZZ=ON

fuzz-build: $(FUZZ_BUILD)/CMakeCache.txt
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets

fuzz: fuzz-build
	python3 tests/run/fuzz/run_fuzzers.py $(FUZZ_BUILD) --seconds $(FUZZ_SECONDS) --jobs $(JOBS) \
	        $(if $(filter 1,$(FUZZ_KEEP)),--keep)

fuzz-check: fuzz-build
	python3 tests/run/fuzz/run_fuzzers.py $(FUZZ_BUILD) --runs $(FUZZ_RUNS) --most-seconds $(FUZZ_CHECK_SECONDS) \
	        --jobs $(JOBS)

clean:
	rm -rf $(BUILD) build-sanitize $(CLANG_BUILD) $(RELEASE) $(FUZZ_BUILD)
