# make       builds the shipped DLLs, headers, help and samples into dist/ and shows
#            the DLLs at work under Wine
# make dist  also puts the release archive dist/chronolap-VERSION.zip there
# make test  builds both presets and runs every test
# make coverage  prints line and branch coverage of the native suites
# make bench     writes docs/benchmarks.md
.PHONY: all dist deps native win32 test demo coverage bench clean

VERSION = $(shell awk '/^project/ {for (i = 1; i < NF; i++) if ($$i == "VERSION") print $$(i + 1)}' CMakeLists.txt)

all: deps win32
	@mkdir -p dist
	cp -R build/win32/release/chronolap-$(VERSION)/. dist/
	@$(MAKE) --no-print-directory demo

# The release archive an HSP user unpacks into the HSP folder.
dist: all
	cp build/win32/release/chronolap-$(VERSION).zip dist/
	@echo "dist/chronolap-$(VERSION).zip"

deps:
	@bash tools/install-deps.sh

native: deps
	cmake --preset native
	cmake --build --preset native -j

win32: deps
	cmake --preset win32
	cmake --build --preset win32 -j

demo:
	tools/wine-run.sh build/win32/wineprefix build/win32/bin/demo.exe "Z:$(CURDIR)/dist"
	@echo
	@echo "Chronolap.dll registered in the stand-in HSP 3 host (tools/demo.script)"
	tools/wine-run.sh build/win32/wineprefix build/win32/bin/hsp3_host.exe --dll "Z:$(CURDIR)/dist/Chronolap.dll" "Z:$(CURDIR)/tools/demo.script"

test: native win32
	ctest --preset native
	ctest --preset win32

# Line and branch coverage of the plug-ins' own code from the native suites, to read.
coverage:
	@WITH_COVERAGE=1 bash tools/install-deps.sh
	cmake -S . -B build/coverage -DCHRONO_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/coverage -j
	find build/coverage -name '*.gcda' -delete
	ctest --test-dir build/coverage -j8 --output-on-failure
	gcovr -r . --filter 'chronolap/' --filter 'chronotick/' --filter 'platform/' build/coverage
	gcovr -r . --filter 'chronolap/' --filter 'chronotick/' --filter 'platform/' --branches build/coverage

# Timings under Wine against the raw OS calls, and instruction counts under callgrind.
bench: win32
	@WITH_BENCH=1 bash tools/install-deps.sh
	cmake -S . -B build/bench-native -DCHRONO_BENCH=ON -DCMAKE_BUILD_TYPE=Release
	cmake --build build/bench-native -j --target bench_native
	bash tools/bench.sh

clean:
	rm -rf build dist
