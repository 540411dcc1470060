# Two commands set everything up: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
CMAKE_FLAGS ?=
# Seconds per fuzz target: `make fuzz FUZZ_SECONDS=600`; `make test` gives each about 30.
FUZZ_SECONDS ?= 30

.PHONY: all deps configure build run test sanitize fuzz soak bench clean

all: build

deps:
	@scripts/install-deps

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j$(JOBS)

run: build
	@scripts/run-app $(BUILD)

# The plain suite, then the same suite under ASan+UBSan+LSan, then each fuzz target briefly.
test: build
	@cd $(BUILD) && ctest --output-on-failure -j$(JOBS)
	@JOBS=$(JOBS) scripts/sanitize-test
	@JOBS=$(JOBS) scripts/fuzz 30

sanitize: deps
	@JOBS=$(JOBS) scripts/sanitize-test

fuzz: deps
	@JOBS=$(JOBS) scripts/fuzz $(FUZZ_SECONDS)

soak: build
	@scripts/soak $(BUILD)

bench: build
	@scripts/run-bench $(BUILD)

clean:
	rm -rf $(BUILD)
