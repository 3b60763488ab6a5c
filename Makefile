# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_SECONDS ?= 60
# The fuzzers need only the engine layers and the runtime, whose readers of outside text they fuzz too.
ENGINE_DIRS := platform;xbase;schema;runtime;testkit;tools
FILE_FUZZERS := table index
TEXT_FUZZERS := expression json ini csv settings dates
WERROR := $(if $(CI),ON,OFF)

.PHONY: all deps build build-asan test test-fast demo bench fuzz clean

all: build

deps:
	scripts/install-deps

# Both builds take every folder of QX_DIRS in CMakeLists.txt (-U drops a list an older run left in the cache).
build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQX_WERROR=$(WERROR) -UQX_DIRS
	cmake --build $(BUILD) -j $(JOBS)

# The whole tree once more, built by clang, under ASan and UBSan. A folder that another
# compiler configured is started afresh.
build-asan: deps
	@if [ -f $(ASAN_BUILD)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang++$$' $(ASAN_BUILD)/CMakeCache.txt; \
	  then rm -rf $(ASAN_BUILD); fi
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQX_WERROR=$(WERROR) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQX_SANITIZE=ON -DQX_BENCH=ON -UQX_DIRS
	cmake --build $(ASAN_BUILD) -j $(JOBS)

# The sanitizers' options are set on each test by CMake (QX_TEST_ENVIRONMENT). Run as root, the tests of the gcc
# build run as an unprivileged user (scripts/test-user makes it), so that one run covers each kind of user; that user
# must be able to read the checkout, and gets ctest's own records in the build folder.
test: build build-asan
	@if [ "$$(id -u)" = 0 ]; then \
	  user=$$(scripts/test-user) && \
	  if ! runuser -u "$$user" -- test -r $(BUILD)/CTestTestfile.cmake; then \
	    echo "make test: $$user cannot read $(BUILD); the checkout must be readable by other users" >&2; exit 1; fi && \
	  mkdir -p $(BUILD)/Testing && chown -R "$$user:" $(BUILD)/Testing && \
	  echo "The tests of $(BUILD) run as $$user" && \
	  runuser -u "$$user" -- ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure; \
	else ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure; fi
	ctest --test-dir $(ASAN_BUILD) -j $(JOBS) --output-on-failure

# Only the normal build's tests (quicker while working).
test-fast: build
	ctest --test-dir $(BUILD) -j $(JOBS) --output-on-failure

demo: build
	scripts/demo $(BUILD)

# Every benchmark, then each ratio beside its target and the ones missed (exit 0 all the same).
bench: build
	scripts/bench $(BUILD)

# Coverage-guided fuzzing with clang's libFuzzer: the table and index readers, and the readers of outside text.
fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DQX_FUZZ=ON -DQX_SANITIZE=ON -DQX_BENCH=OFF "-DQX_DIRS=$(ENGINE_DIRS)"
	cmake --build build-fuzz -j $(JOBS) --target $(addsuffix _fuzzer,$(FILE_FUZZERS) $(TEXT_FUZZERS))
	cd build-fuzz && for fuzzer in $(FILE_FUZZERS); do mkdir -p $$fuzzer-inputs && \
	  xbase/fuzz/$${fuzzer}_fuzzer $$fuzzer-inputs -max_total_time=$(FUZZ_SECONDS) -timeout=20 || exit 1; done
	cd build-fuzz && for fuzzer in $(TEXT_FUZZERS); do mkdir -p $$fuzzer-inputs && \
	  runtime/fuzz/$${fuzzer}_fuzzer $$fuzzer-inputs -max_total_time=$(FUZZ_SECONDS) -timeout=20 || exit 1; done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) build-fuzz
