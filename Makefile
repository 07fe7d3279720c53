# Convenience front end over CMake. `make demo` runs the shipped example from
# log to report; `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO ?= out/demo

.PHONY: all build demo test sanitize bench clean

all: build

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@rm -rf $(DEMO) && mkdir -p $(DEMO)
	@cp examples/water.log $(DEMO)/water.log
	@cd $(DEMO) && $(abspath $(BUILD))/logsift water < $(CURDIR)/examples/water.logsift.answers
	@cd $(DEMO) && $(abspath $(BUILD))/vibmol water < $(CURDIR)/examples/water.answers
	@echo
	@echo "Report:     $(DEMO)/water.out"
	@echo "Mode files: $(DEMO)/water.nomos.xyz and $(DEMO)/water.nomo.<n>.xyz"

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

sanitize:
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=Debug -DVIBMOL_SANITIZE=ON
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ctest --output-on-failure -j $(JOBS)

bench:
	cmake -S . -B $(BUILD)-bench -DCMAKE_BUILD_TYPE=Release -DVIBMOL_BENCH=ON
	cmake --build $(BUILD)-bench -j $(JOBS)
	@for b in $(BUILD)-bench/bench/bench_*; do echo "== $$b"; $$b; done

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-bench out
