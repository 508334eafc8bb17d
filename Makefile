# Two commands for a newcomer: `make demo` and `make test`.
BUILD    ?= build
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo Ninja || echo "Unix Makefiles")
JOBS     ?= $(shell nproc 2>/dev/null || echo 2)
SUDO     := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME  ?= 60

# The programs the demonstration runs; `make demo` builds these alone.
DEMO_TARGETS := veskan mkarray arrayscan hpgl2svg pattern2svg runreport
# Every program and tool that lands in the build folder; `make tools` builds these.
PROGRAMS := veskan vorkan arraydump arrayscan arraystudy hpgl2svg mkarray pattern2svg runreport

.PHONY: pictures all deps deps-demo deps-python deps-tools configure configure-tools build python tools test test-fast test-python test-sanitized demo bench bench-lu fuzz clean

all: build

# Runs the checks $(1), each adding its Debian package to `missing` when it fails, and
# installs what is missing.
define install_missing
	@missing=""; \
	$(1) \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update && $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	fi
endef

# What every build needs: the compiler, CMake, toml++ for the study files of arraystudy,
# LAPACK for the eigenvalues behind the passivity of an array's network, FFTW for the
# products of arrays on a lattice, GSL for the surface waves of a substrate and zlib for
# the checksums of the factors file (the configure step asks for them).
BUILD_CHECKS := \
	command -v cmake        >/dev/null 2>&1 || missing="$$missing cmake"; \
	command -v g++          >/dev/null 2>&1 || missing="$$missing g++"; \
	[ -f /usr/include/toml++/toml.h ]         || missing="$$missing libtomlplusplus-dev"; \
	ls /usr/lib/*/liblapack.so >/dev/null 2>&1 || missing="$$missing liblapack-dev"; \
	[ -f /usr/include/fftw3.h ]               || missing="$$missing libfftw3-dev"; \
	[ -f /usr/include/gsl/gsl_roots.h ]       || missing="$$missing libgsl-dev"; \
	[ -f /usr/include/zlib.h ]                || missing="$$missing zlib1g-dev";

# What the demonstration and the tools need besides: rsvg-convert for the PNG pictures.
DEMO_CHECKS := $(BUILD_CHECKS) \
	command -v rsvg-convert >/dev/null 2>&1 || missing="$$missing librsvg2-bin";

# The Python package: Python's headers and pybind11 to build it, NumPy to use it, and
# setuptools, wheel, pip and venv to install it with pip (pyproject.toml), all for Debian's
# python3.
PYTHON ?= /usr/bin/python3
PYTHON_CHECKS := \
	[ -f /usr/include/pybind11/pybind11.h ] || missing="$$missing pybind11-dev"; \
	ls /usr/include/python3*/Python.h >/dev/null 2>&1 || missing="$$missing python3-dev"; \
	$(PYTHON) -c "import numpy" >/dev/null 2>&1 || missing="$$missing python3-numpy"; \
	$(PYTHON) -c "import setuptools" >/dev/null 2>&1 || missing="$$missing python3-setuptools"; \
	$(PYTHON) -c "import wheel" >/dev/null 2>&1 || missing="$$missing python3-wheel"; \
	$(PYTHON) -c "import pip" >/dev/null 2>&1 || missing="$$missing python3-pip"; \
	$(PYTHON) -c "import ensurepip" >/dev/null 2>&1 || missing="$$missing python3-venv";

# The Python package's tests: pytest, scikit-rf (reads the Touchstone export back) and
# matplotlib (the example's pictures).
PYTHON_TEST_CHECKS := \
	$(PYTHON) -c "import pytest" >/dev/null 2>&1 || missing="$$missing python3-pytest"; \
	$(PYTHON) -c "import skrf" >/dev/null 2>&1 || missing="$$missing python3-scikit-rf"; \
	$(PYTHON) -c "import matplotlib" >/dev/null 2>&1 || missing="$$missing python3-matplotlib";

# What the tests need besides: the test and benchmark libraries, the HP-GL interpreter the
# plot tests render with, column (bsdextrautils) that the README's study example runs, the headless browser that opens the run page, libpng to read
# its screenshot, OpenBLAS, which only the solver benchmark links (its cgetrf is timed
# beside the factorisation), and Open MPI with ScaLAPACK for arraystudy on a cluster and
# its tests under mpirun.
TEST_CHECKS := \
	command -v hp2xx    >/dev/null 2>&1 || missing="$$missing hp2xx"; \
	command -v column   >/dev/null 2>&1 || missing="$$missing bsdextrautils"; \
	command -v chromium >/dev/null 2>&1 || missing="$$missing chromium"; \
	[ -f /usr/include/gtest/gtest.h ]         || missing="$$missing libgtest-dev"; \
	[ -f /usr/include/benchmark/benchmark.h ] || missing="$$missing libbenchmark-dev"; \
	[ -f /usr/include/png.h ]                 || missing="$$missing libpng-dev"; \
	ls /usr/lib/*/libopenblas.so >/dev/null 2>&1 || missing="$$missing libopenblas-dev"; \
	command -v mpirun   >/dev/null 2>&1 || missing="$$missing openmpi-bin"; \
	ls /usr/lib/*/openmpi/include/mpi.h >/dev/null 2>&1 || missing="$$missing libopenmpi-dev"; \
	ls /usr/lib/*/libscalapack-openmpi.so >/dev/null 2>&1 || missing="$$missing libscalapack-openmpi-dev"; \
	$(PYTHON_CHECKS) $(PYTHON_TEST_CHECKS)

deps-demo:
	$(call install_missing,$(DEMO_CHECKS))

deps-python:
	$(call install_missing,$(BUILD_CHECKS) $(PYTHON_CHECKS))

deps-tools:
	$(call install_missing,$(DEMO_CHECKS) $(PYTHON_CHECKS))

deps:
	$(call install_missing,$(DEMO_CHECKS) $(TEST_CHECKS))

configure: deps
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DPA_BUILD_TESTS=ON -DPA_BUILD_BENCH=ON \
	  -DPA_BUILD_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# The programs, the tools and the Python package without the tests and benchmarks, for
# the interpreter $(PYTHON): each installs only what it needs to build and run.
configure-tools:
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DPA_BUILD_TESTS=OFF -DPA_BUILD_BENCH=OFF \
	  -DPA_BUILD_PYTHON=ON -DPython_EXECUTABLE=$(PYTHON) >/dev/null

# The Python package alone, in $(BUILD)/python/patcharray.
python: deps-python
	@$(MAKE) --no-print-directory configure-tools
	@cmake --build $(BUILD) -j $(JOBS) --target python

# Every program and tool in $(BUILD)/ and the Python package in $(BUILD)/python.
tools: deps-tools
	@$(MAKE) --no-print-directory configure-tools
	@cmake --build $(BUILD) -j $(JOBS) --target $(PROGRAMS) python
	@echo "Built in $(BUILD)/: $(PROGRAMS); the Python package in $(BUILD)/python/patcharray"

# Every test, the Python package's tests, then the whole suite once more under
# AddressSanitizer and UndefinedBehaviorSanitizer in a second build folder (without the
# Python package, and without the MPI build, whose library's own allocations the
# sanitizers would report).
test: test-fast test-python test-sanitized

test-fast: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-python: build
	@PYTHONPATH=$(CURDIR)/$(BUILD)/python PA_BUILD_DIR=$(CURDIR)/$(BUILD) MPLBACKEND=Agg \
	  $(PYTHON) -m pytest -q -p no:cacheprovider python/tests

test-sanitized: deps
	@cmake -S . -B $(ASAN_BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DPA_SANITIZE=ON -DPA_BUILD_BENCH=OFF -DPA_BUILD_PYTHON=OFF -DPA_BUILD_MPI=OFF >/dev/null
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

# The fuzz targets in tests/fuzz (clang, libFuzzer, AddressSanitizer, UndefinedBehavior-
# Sanitizer), each run for FUZZ_TIME seconds from its seed corpus in tests/fuzz/corpus;
# new inputs are kept in $(FUZZ_BUILD)/corpus, anything found in $(FUZZ_BUILD)/findings.
# Not part of `make test`.
FUZZ_TARGETS := answers array_file matrix_file current_file edit_format plot factors_file study_file
fuzz:
	@command -v clang++ >/dev/null 2>&1 || { echo "make fuzz needs clang++"; exit 1; }
	@cmake -S tests/fuzz -B $(FUZZ_BUILD) -G "$(GENERATOR)" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@mkdir -p $(FUZZ_BUILD)/findings
	@for t in $(FUZZ_TARGETS); do \
	  echo "== fuzz_$$t for $(FUZZ_TIME) s"; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$t; \
	  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  $(FUZZ_BUILD)/fuzz_$$t -max_total_time=$(FUZZ_TIME) -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
	    -artifact_prefix=$(FUZZ_BUILD)/findings/$$t- $(FUZZ_BUILD)/corpus/$$t tests/fuzz/corpus/$$t || exit 1; \
	done

# The demonstration builds only the programs it runs (no test or benchmark), then writes
# demo-output/ with the pictures and demo-output/index.html.
demo: deps-demo
	@cmake -S . -B $(BUILD) -G "$(GENERATOR)" -DCMAKE_BUILD_TYPE=Release -DPA_BUILD_TESTS=OFF -DPA_BUILD_BENCH=OFF \
	  -DPA_BUILD_PYTHON=AUTO >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	@examples/run_demo.sh $(BUILD)

# The pictures of README.md and docs/, drawn afresh by the tools (a test checks that they
# are what the tools draw now).
pictures: build
	@docs/images/make_pictures.sh $(BUILD) docs/images

bench: build
	@for b in $(BUILD)/bench/*; do [ -x "$$b" ] && "$$b"; done

# The factorisation beside OpenBLAS's cgetrf, with OpenBLAS choosing its own kernel.
bench-lu: build
	@bench/run_lu_solver.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
