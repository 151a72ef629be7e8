# make demo  - build the Linux component and weigh on a simulated scale
# make test  - build every tree and run every test: natively, under 32-bit
#              and 64-bit Wine, and natively again under the sanitizers
# make dist  - the release packages and their checksums, in dist/
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

LINUX := $(BUILD)/linux
WINDOWS := $(BUILD)/windows
WINDOWS_X64 := $(BUILD)/windows-x64
ASAN := $(BUILD)/linux-asan
TSAN := $(BUILD)/linux-tsan
# Each test binary runs whole; its cases, also registered one by one (label
# "case"), are for running one alone.
CTEST := ctest --output-on-failure --no-tests=error -j $(JOBS) -LE case
# Warnings are errors in the trees make test builds (and so in CI); other
# builds leave the tree's setting as it is (off unless asked for).
WERROR_FLAGS :=
test: WERROR_FLAGS := -DCORVANE_WERROR=ON

.PHONY: demo test dist bench fuzz deps-linux deps-all deps-bench deps-fuzz \
        linux windows windows-x64 asan tsan clean

demo: linux
	@tools/demo.sh $(LINUX)/bin

# The packages' own test runs in the Linux and both Windows trees; dist/ is
# gathered first so its checksums are checked too.
test: dist asan tsan
	$(CTEST) --test-dir $(LINUX)
	$(CTEST) --test-dir $(WINDOWS)
	$(CTEST) --test-dir $(WINDOWS_X64)
	$(CTEST) --test-dir $(ASAN)
	$(CTEST) --test-dir $(TSAN)

# The Linux and Windows builds pack their release packages as they build
# (in release/ of each tree), each with its checksum in NAME.sha256 beside
# it; dist/ gathers them and adds SHA256SUMS, the checksums of all three.
dist: linux windows windows-x64
	rm -rf dist
	mkdir dist
	cp $(LINUX)/release/corvane-*.tar.gz* $(WINDOWS)/release/corvane-*.zip* \
	  $(WINDOWS_X64)/release/corvane-*.zip* dist/
	cd dist && sha256sum corvane-*.tar.gz corvane-*.zip > SHA256SUMS && \
	  sha256sum -c SHA256SUMS && sha256sum -c corvane-*.sha256
	@echo "newest glibc symbol version libCorvane.so needs:" \
	  "$$(packaging/glibc-needed.sh $(LINUX)/release/corvane-*/libCorvane.so)"

# The confirmed weighing through the loaded component, dialect by dialect,
# on simulated scales that keep streaming across opens, as real ones do
# (not a test: it prints figures; bench/confirm-time.sh says how): natively
# beside a raw termios reader doing the same confirmation in the same run,
# with the CPU time and system calls (strace) of a weighing of each; under
# 32-bit and 64-bit Wine the dialects of BENCH_WINE_DIALECTS ("all" for
# every one; "-" for a space in a name). The same over TCP, on scale-sim
# --tcp weighed by its Address, beside a raw socket reader, natively and
# under both Wines, for the dialects of BENCH_TCP_DIALECTS. Then how long
# scale-probe --identify takes to name a 9600 8N1 scale, and at worst,
# natively and under 32-bit Wine; and against its targets, at four speeds,
# with a scan of eight silent ports. Then Protocol "Auto": its first
# weighing against --identify's own time on the same scale, and later
# weighings against weighings with the settings given, natively and under
# 32-bit Wine.
BENCH_WINE_DIALECTS ?= Corvane ST,GS SICS Massa-K CAS Shtrih-POS2
BENCH_WINE := $(filter-out all,$(BENCH_WINE_DIALECTS))
BENCH_TCP_DIALECTS ?= Corvane ST,GS SICS Massa-K CAS Shtrih-POS2
BENCH_TCP := $(filter-out all,$(BENCH_TCP_DIALECTS))
bench: deps-bench linux windows windows-x64
	bench/confirm-time.sh $(LINUX)/bin
	bench/confirm-time.sh --tcp $(LINUX)/bin $(BENCH_TCP)
	bench/identify-time.sh $(LINUX)/bin
	bench/probe-time.sh $(LINUX)/bin
	bench/auto-time.sh $(LINUX)/bin
	test -d $(WINDOWS)/wineprefix || $(WINDOWS)/wine-run --boot
	bench/confirm-time.sh $(LINUX)/bin $(WINDOWS) $(BENCH_WINE)
	bench/confirm-time.sh --tcp $(LINUX)/bin $(WINDOWS) $(BENCH_TCP)
	bench/identify-time.sh $(LINUX)/bin 5 $(WINDOWS)
	bench/probe-time.sh $(LINUX)/bin 5 $(WINDOWS)
	bench/auto-time.sh $(LINUX)/bin 5 $(WINDOWS)
	test -d $(WINDOWS_X64)/wineprefix || $(WINDOWS_X64)/wine-run --boot
	bench/confirm-time.sh $(LINUX)/bin $(WINDOWS_X64) $(BENCH_WINE)
	bench/confirm-time.sh --tcp $(LINUX)/bin $(WINDOWS_X64) $(BENCH_TCP)

# Coverage-guided fuzzing with libFuzzer (needs clang); FUZZ_SECONDS per
# target.
FUZZ_SECONDS ?= 30
fuzz: deps-fuzz
	JOBS=$(JOBS) fuzz/run.sh $(FUZZ_SECONDS)

deps-linux:
	@tools/install-deps.sh linux

deps-fuzz:
	@tools/install-deps.sh fuzz

deps-all:
	@tools/install-deps.sh all

deps-bench:
	@tools/install-deps.sh bench

linux: deps-linux
	cmake -S . -B $(LINUX) $(CMAKE_FLAGS) $(WERROR_FLAGS)
	cmake --build $(LINUX) -j $(JOBS)

# The Windows tests use the Linux build's simulated scale on the Linux side
# of Wine, so the Linux tree comes first. The 32-bit tree runs its tests
# under 32-bit Wine, the 64-bit one under 64-bit Wine; each checks that its
# host refuses the other's DLL.
windows: deps-all linux
	cmake -S . -B $(WINDOWS) $(CMAKE_FLAGS) $(WERROR_FLAGS) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake \
	  -DCORVANE_HOST_SCALE_SIM=$(abspath $(LINUX))/bin/scale-sim \
	  -DCORVANE_OTHER_WIDTH_COMPONENT=$(abspath $(WINDOWS_X64))/bin/Corvane.dll
	cmake --build $(WINDOWS) -j $(JOBS)

windows-x64: deps-all linux
	cmake -S . -B $(WINDOWS_X64) $(CMAKE_FLAGS) $(WERROR_FLAGS) \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-x86_64.cmake \
	  -DCORVANE_HOST_SCALE_SIM=$(abspath $(LINUX))/bin/scale-sim \
	  -DCORVANE_OTHER_WIDTH_COMPONENT=$(abspath $(WINDOWS))/bin/Corvane.dll
	cmake --build $(WINDOWS_X64) -j $(JOBS)

asan: deps-linux
	cmake -S . -B $(ASAN) $(CMAKE_FLAGS) $(WERROR_FLAGS) -DCORVANE_SANITIZE=address,undefined
	cmake --build $(ASAN) -j $(JOBS)

tsan: deps-linux
	cmake -S . -B $(TSAN) $(CMAKE_FLAGS) $(WERROR_FLAGS) -DCORVANE_SANITIZE=thread
	cmake --build $(TSAN) -j $(JOBS)

clean:
	rm -rf $(BUILD)
