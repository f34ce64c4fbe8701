# The two set-up commands: `make run` and `make test`.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: deps configure build build-run run test test-main test-sanitizers bench clean

# What `make run` starts: the program, with the driver bundle and the engine
# it carries. The tests and benchmarks are built by `make test` and `make bench`.
RUN_TARGETS := pelorin PelorinDriver veltrum

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

build-run: configure
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)

run: build-run
	@scripts/run

test: test-main test-sanitizers

test-main: build
	@# A fresh machine has only what scripts/deps lists: prove the build needs nothing else.
	scripts/check-deps $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --label-exclude bench
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --label-regex bench

# The libraries without Qt again: the tests of code that reads outside input
# under ASan+UBSan (label "untrusted"), the concurrency tests under TSan. Only
# those tests (and what they link) are built.
sanitized_targets = $$(ctest --test-dir $(1) -N --label-regex $(2) | awk '/Test +\#/ {print $$3}')

test-sanitizers: deps
	cmake -S . -B $(BUILD)-asan -G Ninja -DPELORIN_WITH_QT=OFF -DPELORIN_WITH_BENCH=OFF -DPELORIN_SANITIZE=address
	cmake --build $(BUILD)-asan -j $(JOBS) --target $(call sanitized_targets,$(BUILD)-asan,untrusted)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD)-asan --output-on-failure -j $(JOBS) --label-regex untrusted
	cmake -S . -B $(BUILD)-tsan -G Ninja -DPELORIN_WITH_QT=OFF -DPELORIN_WITH_BENCH=OFF -DPELORIN_SANITIZE=thread
	cmake --build $(BUILD)-tsan -j $(JOBS) --target $(call sanitized_targets,$(BUILD)-tsan,concurrency)
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --test-dir $(BUILD)-tsan --output-on-failure -j $(JOBS) --label-regex concurrency

bench: build
	@for b in $(BUILD)/bench/*Bench; do echo "== $$b"; "$$b"; done

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-tsan
