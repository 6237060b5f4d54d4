# The two commands for developers: `make test` and `make demo`. For a sysop:
# `make install` (PREFIX=/usr/local, DESTDIR= as usual) and `make package`.
BUILD ?= build
RELEASE ?= build-release
PREFIX ?= /usr/local
DESTDIR ?=
JOBS ?= $(shell nproc)

.PHONY: all build test demo clean sanitize-test release install package package-test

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

demo: $(BUILD)/CMakeCache.txt
	@cmake --build $(BUILD) -j $(JOBS) >/dev/null
	@sh samples/run-demo.sh $(BUILD)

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

clean:
	rm -rf $(BUILD) build-sanitize $(RELEASE)
