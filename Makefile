# make run: install what is missing, build, open the window.
# make test: install what is missing, build, run every test.
# make bench: the same, plus Debian's ncat (the reference peer); an optimised
#   build of its own, then every benchmark, printed as one table.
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
bench: PACKAGES += ncat
bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BENCH_BUILD) --target lineserver lineserver_bench
	./$(BENCH_BUILD)/bench/lineserver_bench $(BENCH_ARGS)
