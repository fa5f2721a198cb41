# make run: install what is missing, build the program, open the window.
# make test: install what is missing, build the program and the tests, run
#   every test.
# make install: build the program and install it with its desktop entry,
#   icon and metainfo under PREFIX (/usr/local; DESTDIR is honoured).
# make package: build the program and its Debian package,
#   lineserver_<version>_<arch>.deb, here.
# make bench: the same, plus Debian's ncat (the reference peer) and Xvfb (a
#   real X server for the window scenarios; xauth for xvfb-run, to look at
#   the window the same way); an optimised build of its own, then every
#   benchmark, printed as one table.
# make translations: bring translations/*.ts up to date with the sources
#   (lupdate): a new text comes in marked unfinished, to be translated in
#   the .ts; the translations test fails until it is.
# make sanitize: the same, plus clang; every test under AddressSanitizer with
#   UndefinedBehaviorSanitizer, the "threads" tests under ThreadSanitizer,
#   then a minute of each line-format fuzzer. Any report is a failure.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
# qt6-l10n-tools: lrelease builds the translations into the program, lupdate
# checks them against the sources; qt6-translations-l10n: Qt's own buttons
# and dialogs in the same language.
PACKAGES := cmake ninja-build g++ make qt6-base-dev libssl-dev qt6-l10n-tools qt6-translations-l10n \
	fonts-ipafont-gothic fonts-symbola
# Building the Debian package: dpkg-shlibdeps (dpkg-dev), which needs file.
PACKAGE_PACKAGES := dpkg-dev file
# The tests also build the package and validate the desktop entry, the
# metainfo and the manual page (man-db's man and lexgrog), and talk TLS to
# the server with the openssl tool and ncat.
TEST_PACKAGES := $(PACKAGE_PACKAGES) desktop-file-utils appstream man-db openssl ncat
PREFIX ?= /usr/local
DESTDIR ?=
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build run test install package bench translations

all: build

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

# Everything but the benchmark: the program and the tests.
build: configure
	cmake --build $(BUILD)

run: configure
	cmake --build $(BUILD) --target lineserver
	./$(BUILD)/app/lineserver

test: PACKAGES += $(TEST_PACKAGES)
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

# Through sudo only when the destination is not ours to write.
install: configure
	cmake --build $(BUILD) --target lineserver
	@dest="$(DESTDIR)$(PREFIX)"; while [ ! -e "$$dest" ]; do dest=$$(dirname "$$dest"); done; \
	  if [ -w "$$dest" ]; then sudo=; else sudo="$(SUDO)"; fi; \
	  echo "Installing under $(DESTDIR)$(PREFIX)"; \
	  $$sudo env DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: PACKAGES += $(PACKAGE_PACKAGES)
package: configure
	cmake --build $(BUILD) --target lineserver
	cd $(BUILD) && cpack
	mv $(BUILD)/lineserver_*.deb .

translations: configure
	cmake --build $(BUILD) --target lineserver_lupdate

BENCH_BUILD ?= build-bench
BENCH_ARGS ?=
bench: PACKAGES += ncat xvfb xauth
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BENCH_BUILD) --target lineserver lineserver_bench
	./$(BENCH_BUILD)/bench/lineserver_bench $(BENCH_ARGS)

# Sanitizer and fuzzer builds, each in a folder of its own. ThreadSanitizer
# comes from g++: clang 14's runtime fails on the clone() that QProcess makes.
SANITIZE_PACKAGES := clang libclang-rt-14-dev llvm
SANITIZE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
FUZZ_SECONDS ?= 60

.PHONY: sanitize sanitize-deps sanitize-address sanitize-thread fuzz

sanitize: sanitize-address sanitize-thread fuzz

sanitize-deps: PACKAGES += $(SANITIZE_PACKAGES) $(TEST_PACKAGES)
sanitize-deps: deps

sanitize-address: sanitize-deps
	cmake -S . -B build-asan -G Ninja $(SANITIZE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DLINESERVER_SANITIZE=address
	cmake --build build-asan
	cd build-asan && ctest --output-on-failure

sanitize-thread: sanitize-deps
	cmake -S . -B build-tsan -G Ninja $(SANITIZE_FLAGS) -DCMAKE_CXX_COMPILER=g++ -DLINESERVER_SANITIZE=thread
	cmake --build build-tsan
	cd build-tsan && ctest --output-on-failure -L threads

# New inputs go to build-fuzz/corpus; tests/fuzz/corpus is only read.
fuzz: sanitize-deps
	cmake -S . -B build-fuzz -G Ninja $(SANITIZE_FLAGS) -DCMAKE_CXX_COMPILER=clang++ -DLINESERVER_SANITIZE=address \
	  -DLINESERVER_FUZZ=ON
	cmake --build build-fuzz --target fuzz_receive_line fuzz_line_cutter
	mkdir -p build-fuzz/corpus build-fuzz/corpus-cutter
	./build-fuzz/tests/fuzz/fuzz_receive_line -max_total_time=$(FUZZ_SECONDS) -timeout=30 -max_len=4096 \
	  -dict=tests/fuzz/line.dict -artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus tests/fuzz/corpus
	./build-fuzz/tests/fuzz/fuzz_line_cutter -max_total_time=$(FUZZ_SECONDS) -timeout=30 -max_len=140000 \
	  -dict=tests/fuzz/line.dict -artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus-cutter
