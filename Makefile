# make run: install what is missing, build, open the window.
# make test: install what is missing, build, run every test.
# make bench: the same, plus Debian's ncat (the reference peer) and Xvfb (a
#   real X server for the window scenarios; xauth for xvfb-run, to look at
#   the window the same way); an optimised build of its own, then every
#   benchmark, printed as one table.
# make sanitize: the same, plus clang; every test under AddressSanitizer with
#   UndefinedBehaviorSanitizer, the "threads" tests under ThreadSanitizer,
#   then a minute of the line-format fuzzer. Any report is a failure.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
PACKAGES := cmake ninja-build g++ make qt6-base-dev fonts-ipafont-gothic fonts-symbola
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps build run test bench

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

build: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)
	cmake --build $(BUILD)

run: build
	./$(BUILD)/app/lineserver

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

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

sanitize-deps: PACKAGES += $(SANITIZE_PACKAGES)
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
	cmake --build build-fuzz --target fuzz_receive_line
	mkdir -p build-fuzz/corpus
	./build-fuzz/tests/fuzz/fuzz_receive_line -max_total_time=$(FUZZ_SECONDS) -timeout=30 -max_len=4096 \
	  -dict=tests/fuzz/line.dict -artifact_prefix=build-fuzz/ -print_final_stats=1 build-fuzz/corpus tests/fuzz/corpus
