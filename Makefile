# Zelvane: the two commands of the README, and the steps behind them.
#   make demo   build the native program and run the main job on sample data
#   make test   install what is missing, check the sources, build native and windows, run every test
#   make stress the long forms of the stress programs and the bridge benchmark

SHELL := /bin/bash
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 20


NATIVE_PACKAGES := cmake ninja-build g++ make python3 libgtest-dev libgmock-dev googletest \
  libbenchmark-dev libssl-dev pkg-config clang clang-format libclang-rt-14-dev socat strace
WINDOWS_PACKAGES := g++-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 xvfb xauth imagemagick xdotool

.PHONY: demo test source-checks stress bench-bridge bench-scale idle-cost deps deps-native native native-test asan asan-test fuzz fuzz-test windows windows-test clean

define step
	@echo "== [$$(date +%H:%M:%S)] $(1)"
endef

deps-native:
	$(call step,checking Debian packages for the native build)
	@tools/install-packages.sh $(NATIVE_PACKAGES)

deps: deps-native
	$(call step,checking Debian packages for the Windows build)
	@tools/install-packages.sh $(WINDOWS_PACKAGES)

# Outside the platform layer and the Win32 glue only the C++ standard
# library's headers and the tree's own; the README's module table as the CMake
# DEPS say; no include of a module that the DEPS do not reach; no circle of
# includes inside a module; the whole tree formatted as .clang-format says.
# No file opened, listed, moved or removed outside the platform layer.
source-checks: deps-native
	$(call step,checking the sources: header includes; the module table; the layers; include circles; the format)
	@python3 tools/check-os-headers.py --self-test
	@python3 tools/check-os-headers.py
	@python3 tools/check-file-calls.py --self-test
	@python3 tools/check-file-calls.py
	@python3 tools/check-module-table.py --self-test
	@python3 tools/check-module-table.py
	@python3 tools/check-layers.py --self-test
	@python3 tools/check-layers.py
	@python3 tools/check-unit-loops.py --self-test
	@python3 tools/check-unit-loops.py
	@tools/check-format.sh --self-test
	@tools/check-format.sh

native: deps-native
	$(call step,building native)
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS)

native-test: native
	$(call step,running native tests)
	ctest --preset native -j $(JOBS) --timeout 300
	$(call step,running each native test executable once with its tests shuffled)
	@tools/run-shuffled.sh build/native $(JOBS)

asan: deps-native
	$(call step,building native with AddressSanitizer and UndefinedBehaviorSanitizer)
	cmake --preset native-asan >/dev/null
	cmake --build --preset native-asan -j $(JOBS)

asan-test: asan
	$(call step,running native tests under the sanitizers)
	ctest --preset native-asan -j $(JOBS) --timeout 600

fuzz: deps-native
	$(call step,building fuzzers with clang and libFuzzer)
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers

fuzz-test: fuzz
	$(call step,running each fuzzer for $(FUZZ_SECONDS) s)
	@tools/run-fuzzers.sh build/fuzz/fuzz $(FUZZ_SECONDS)

windows: deps
	$(call step,building windows (mingw-w64))
	cmake --preset windows >/dev/null
	cmake --build --preset windows -j $(JOBS)

windows-test: windows
	$(call step,preparing the Wine prefix)
	@cmake/wine-prefix.sh
	$(call step,running Windows tests under Wine)
	xvfb-run -a cmake/wine-session.sh ctest --preset windows -j $(JOBS) --timeout 900

test: deps source-checks native-test asan-test fuzz-test windows-test
	$(call step,all tests passed)

STRESS_KILLS ?= 1000
STRESS_JOBS ?= 10000
STRESS_FAULT_RATE ?= 0.005
STRESS_WORK := build/native/stress

# Long forms: the kill harness, the soak and the bridge benchmark, natively.
# The idle tray application under Wine: CPU time over 60 s after its start-up
# settled (and what the start-up cost) and resident memory, hidden in the tray
# from the start and after the window was shown, and with processing started
# with no job and with 1,000 and 3,000 jobs waiting in recovery; beside the
# last three, the headless bridge under Wine on the same folders (over 30 s: it
# ends after an idle minute).
IDLE_COST := xvfb-run -a -s "-screen 0 1280x1024x24" python3 tests/gui/idle_cost.py \
  --exe build/windows/app/Zelvane.exe --sim build/native/tools/sim/zelvane-sim --prefix build/windows/wineprefix
idle-cost: windows native
	@cmake/wine-prefix.sh
	$(IDLE_COST) --work build/windows/idle_cost
	$(IDLE_COST) --work build/windows/idle_cost_shown --shown-first --driver build/windows/tests/zelvane-gui-driver.exe
	@set -e; for jobs in 0 1000 3000; do \
	  $(IDLE_COST) --work build/windows/idle_cost_jobs --jobs $$jobs --processing; \
	  $(IDLE_COST) --work build/windows/idle_cost_headless --jobs $$jobs --headless --seconds 30; done

stress: native bench-bridge
	$(call step,kill harness: $(STRESS_KILLS) kills)
	python3 tests/stress/kill_harness.py build/native/app/zelvane build/native/tools/sim/zelvane-sim \
	  $(STRESS_WORK)/kill --kills $(STRESS_KILLS)
	$(call step,soak: $(STRESS_JOBS) jobs)
	python3 tests/stress/soak.py build/native/tests/zelvane-soak build/native/tools/sim/zelvane-sim $(STRESS_WORK)/soak \
	  --jobs $(STRESS_JOBS) --fault-rate $(STRESS_FAULT_RATE)

# The kill harness on Zelvane.exe under Wine, with the archive and error
# folders on another drive (a tmpfs mapped as R:): every move out of the
# store is a copy between volumes, and big refused jobs make kills land in
# those copies.
STRESS_WINDOWS_KILLS ?= 400
.PHONY: stress-windows
stress-windows: windows native
	@cmake/wine-prefix.sh
	$(call step,kill harness on Zelvane.exe under Wine: $(STRESS_WINDOWS_KILLS) kills)
	python3 tests/stress/kill_harness.py build/windows/app/Zelvane.exe build/native/tools/sim/zelvane-sim \
	  build/windows/stress/kill --kills $(STRESS_WINDOWS_KILLS) --wine-prefix build/windows/wineprefix \
	  --other-drive /dev/shm/zlv-stress-kill-windows --min-delay 0.5 --max-delay 3 \
	  --refused-share 0.25 --refused-bytes 8000000

# The memory folder of the benchmarks' flush-free figures: a folder on a
# memory file system.
BENCH_MEMORY ?= /dev/shm

bench-bridge: native
	$(call step,bridge benchmark at 115200 baud)
	python3 tests/stress/bridge_bench.py build/native/app/zelvane build/native/tools/sim/zelvane-sim \
	  $(STRESS_WORK)/bench --jobs 20 --memory $(BENCH_MEMORY)

# How the bridge scales with its folders: backlogs of 1 to 10,000 files with
# the default stability settings, the idle cost with thousands of other files
# in the input folder and of jobs in recovery, the CPU time per job line, and
# what the store keeps costs a job (kept jobs, the tray's scan of one shared
# name, a polled folder on a FUSE mount), before and after: "before" is the
# program built from BENCH_BEFORE (by default where HEAD left main) in
# build/native-before; none when that is HEAD itself.
BENCH_BEFORE ?= $(shell git merge-base HEAD main 2>/dev/null)
BEFORE_DIR := build/native-before

.PHONY: native-before
native-before:
	$(call step,building the program to compare with ($(BENCH_BEFORE)))
	@set -e; commit=$$(git rev-parse --verify -q "$(BENCH_BEFORE)^{commit}" || true); \
	if [ -z "$$commit" ] || [ "$$commit" = "$$(git rev-parse HEAD)" ]; then \
	  echo "no other commit to compare with"; rm -f $(BEFORE_DIR)/.commit; exit 0; fi; \
	if [ "$$(cat $(BEFORE_DIR)/.commit 2>/dev/null)" != "$$commit" ]; then \
	  rm -rf build/before-src $(BEFORE_DIR); mkdir -p build/before-src; git archive $$commit | tar -x -C build/before-src; fi; \
	cmp -s bench/store_scan_bench.cpp build/before-src/bench/store_scan_bench.cpp || \
	  cp bench/store_scan_bench.cpp build/before-src/bench/; \
	cmake -S build/before-src -B $(BEFORE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_COMPILER=g++ -DCMAKE_C_COMPILER=gcc >/dev/null; \
	cmake --build $(BEFORE_DIR) -j $(JOBS) --target zelvane zlv_bench; echo $$commit > $(BEFORE_DIR)/.commit

bench-scale: native native-before
	@tools/install-packages.sh bindfs fuse3
	$(call step,scaling benchmark)
	python3 tests/stress/bench_scale.py build/native/app/zelvane build/native/tools/sim/zelvane-sim \
	  $(STRESS_WORK)/scale --bench build/native/bench/zlv_bench --memory $(BENCH_MEMORY) \
	  $$([ -f $(BEFORE_DIR)/.commit ] && echo --before $(BEFORE_DIR)/app/zelvane --bench-before $(BEFORE_DIR)/bench/zlv_bench)

# Only the two programs the demo runs: a newcomer's first command builds no
# test; make native (and make test) build the whole tree.
demo: deps-native
	$(call step,building zelvane and zelvane-sim)
	cmake --preset native >/dev/null
	cmake --build --preset native -j $(JOBS) --target zelvane zelvane-sim
	$(call step,running the demo)
	@tools/demo.sh build/native/app/zelvane build/native/tools/sim/zelvane-sim

clean:
	rm -rf build
