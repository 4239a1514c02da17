# Entry points: `make test` (install, build, run every test), `make run`
# (the desktop client against the loopback IM server; the console demo when
# there is no display), `make demo` (the console demo), `make bench` (Release benchmarks), `make sanitize` and
# `make tsan` (every test under ASan+UBSan, under TSan), `make fuzz` (every
# libFuzzer target for FUZZ_SECONDS on its seeds), `make format` (lays out
# every tracked C++ file with the repository's .clang-format).
BUILD ?= build
BENCH_BUILD ?= build-bench
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60
FUZZ_TARGETS ?=
FUZZ_JOBS ?= 1

.PHONY: all deps configure build test run demo bench fuzz sanitize tsan format size-report clean

all: build

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The size report only warns: its exit status never stops the tests.
test: deps
	$(MAKE) build
	bash scripts/size-report.sh || true
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

format: deps
	bash scripts/check-format.sh --fix

size-report:
	bash scripts/size-report.sh || true

run: deps
	$(MAKE) build
	bash scripts/run-demo.sh $(BUILD)

demo: deps
	$(MAKE) build
	bash scripts/run-demo.sh --console $(BUILD)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKO_BUILD_TESTS=OFF -DKO_BUILD_BENCH=ON
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target ko_bench
	$(BENCH_BUILD)/bench/ko_bench

# The libFuzzer targets (clang), in build-fuzz: every library they link is
# built with coverage, ASan and UBSan too. scripts/run-fuzz.sh runs each target
# for FUZZ_SECONDS on its seed corpus fuzz/corpus/<Name>/ (new inputs and
# reproducers go to build-fuzz/fuzz-runs/, never into the seeds) and reports
# runs, coverage, exec/s and any crash per target; it fails when one crashed.
# A subset: FUZZ_TARGETS="IMPacket Xml2Pb"; targets side by side: FUZZ_JOBS=2.
# Rerun one input: build-fuzz/fuzz/<Name>Fuzz <file>.
fuzz:
	KO_FUZZ_DEPS=1 bash scripts/install-deps.sh
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKO_BUILD_TESTS=OFF -DKO_BUILD_FUZZ=ON
	cmake --build build-fuzz -j $(JOBS) --target ko_fuzzers
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_TARGETS="$(FUZZ_TARGETS)" FUZZ_JOBS=$(FUZZ_JOBS) bash scripts/run-fuzz.sh build-fuzz

# Every test under AddressSanitizer + UndefinedBehaviorSanitizer, and under
# ThreadSanitizer, each in a build folder of its own.
sanitize: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKO_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build build-asan -j $(JOBS)
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS)

tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKO_TSAN=ON $(CMAKE_FLAGS)
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) build-fuzz build-asan build-tsan
