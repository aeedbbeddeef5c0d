# Korvu: `make run` starts the app, `make test` runs every test.
# Both install whatever is missing first (scripts/install-deps) and build incrementally.
# `make lint` checks the style, `make package` builds the Debian package,
# `make install` installs the program (PREFIX=/usr/local unless given).

BUILD   := build
NATIVE  := $(BUILD)/native
WASM    := $(BUILD)/wasm
ASAN    := $(BUILD)/asan
CMAKE_GEN := -G Ninja

.PHONY: all deps build wasm ui native run test test-asan bench fuzz lint package install clean

all: build

deps:
	@scripts/install-deps

wasm: deps
	@test -f $(WASM)/build.ninja || cmake -S . -B $(WASM) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/wasm32-wasi.cmake >/dev/null
	@cmake --build $(WASM)

ui: wasm
	@node ui/build.mjs

native: ui
	@test -f $(NATIVE)/build.ninja || cmake -S . -B $(NATIVE) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(NATIVE)

build: native

run: build
	$(NATIVE)/host/korvu

test: build
	@scripts/run-tests

# The C++ format check and ESLint; scripts/run-tests runs it too.
lint: deps
	@scripts/lint

# The Debian package (CPack's DEB generator over the install rules), into build/package.
package: build
	@cd $(NATIVE) && cpack -B $(CURDIR)/$(BUILD)/package
	@ls $(BUILD)/package/*.deb

# The program, the command line tool, the desktop entry, the metainfo and the icons.
# DESTDIR is honoured, as usual.
PREFIX ?= /usr/local
install: build
	cmake --install $(NATIVE) --prefix $(PREFIX) --strip

# Engine and host tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: ui
	@test -f $(ASAN)/build.ninja || cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DKORVU_SANITIZE=ON >/dev/null
	@cmake --build $(ASAN)
	ctest --test-dir $(ASAN) --output-on-failure -j2

bench: build
	@for b in $(NATIVE)/bench/*_bench; do echo "== $$b"; $$b; done

fuzz: deps
	@test -f $(BUILD)/fuzz/build.ninja || CC=clang-19 CXX=clang++-19 cmake -S . -B $(BUILD)/fuzz $(CMAKE_GEN) \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVU_FUZZ=ON -DKORVU_UI_DIR=$(CURDIR)/$(BUILD)/ui >/dev/null
	@cmake --build $(BUILD)/fuzz --target $$(cd engine/tests/fuzz && ls *_fuzz.cpp 2>/dev/null | sed 's/\.cpp//')

clean:
	rm -rf $(BUILD)
