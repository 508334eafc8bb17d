# Two commands for a newcomer: `make demo` and `make test`.
BUILD    ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: all deps configure build test demo bench clean

all: build

# Install what a fresh machine lacks: the HP-GL interpreter the plot tests render with,
# and the build and test libraries.
deps:
	@missing=""; \
	command -v cmake   >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++     >/dev/null 2>&1 || missing="$$missing g++"; \
	command -v hp2xx   >/dev/null 2>&1 || missing="$$missing hp2xx"; \
	[ -f /usr/include/gtest/gtest.h ]         || missing="$$missing libgtest-dev"; \
	[ -f /usr/include/benchmark/benchmark.h ] || missing="$$missing libbenchmark-dev"; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi

configure: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

demo: build
	@examples/run_demo.sh $(BUILD)

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

clean:
	rm -rf $(BUILD)
