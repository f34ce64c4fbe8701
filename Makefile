# The two set-up commands: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build run test test-main test-sanitizers bench clean

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run

test: test-main test-sanitizers

test-main: build
	@# A fresh machine has only what scripts/deps lists: prove the build needs nothing else.
	scripts/check-deps $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --label-exclude bench
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --label-regex bench

# The libraries without Qt again, under ASan+UBSan (every test) and TSan
# (the tests labelled "concurrency").
test-sanitizers: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DPELORIN_WITH_QT=OFF -DPELORIN_WITH_BENCH=OFF -DPELORIN_SANITIZE=address
	cmake --build $(BUILD)-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS)
	cmake -S . -B $(BUILD)-tsan -G Ninja -DPELORIN_WITH_QT=OFF -DPELORIN_WITH_BENCH=OFF -DPELORIN_SANITIZE=thread
	@# Only the concurrency tests run here, so only they (and what they depend on) are built.
	cmake --build $(BUILD)-tsan -j $(JOBS) --target \
	  $$(ctest --test-dir $(BUILD)-tsan -N --label-regex concurrency | awk '/Test +#/ {print $$3}')
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) --label-regex concurrency

bench: build
	@for b in $(BUILD)/bench/*Bench; do echo "== $$b"; "$$b"; done

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
