# make           builds every shipped library, stages dist/ (what an HSP user unpacks:
#                the DLLs, the Linux libraries, headers, help, samples, readmes) and shows
#                them at work: the DLLs under Wine, the Linux library natively
# make dist      also puts the release archive dist/chronolap-VERSION.zip there
# make test      builds every preset and runs every test, real HSP runtimes included
# make coverage  prints line and branch coverage of the native suites
# make bench     writes docs/benchmarks.md and docs/pacing.png
RELEASE_TREE := $(shell bash tools/release-tree.sh)
ifeq ($(RELEASE_TREE),)
$(error tools/release-tree.sh gave no release tree)
endif
SHIPPED = win32 win64 linux linux-arm64 linux-armhf
PRESETS = native $(SHIPPED) release runtimes
.PHONY: all dist deps shipped test demo coverage bench clean $(PRESETS)
WINE = tools/wine-run.sh

all: shipped
	@rm -rf dist && mkdir -p dist
	cp -R $(RELEASE_TREE)/. dist/
	@$(MAKE) --no-print-directory demo

# The release archive an HSP user unpacks into the HSP folder.
dist: all
	cp $(RELEASE_TREE).zip dist/
	@echo "dist/$(notdir $(RELEASE_TREE)).zip"

deps:
	@bash tools/install-deps.sh

# Each preset configures and builds in its own tree; the release stages from the others.
$(PRESETS): deps
	cmake --preset $@ >/dev/null
	cmake --build --preset $@ -j

release: $(SHIPPED)
shipped: release
# The runtimes run their scripts on the staged release.
runtimes: release

demo:
	$(WINE) build/win32/bin/demo.exe "Z:$(CURDIR)/dist"
	@echo
	$(WINE) build/win64/bin/demo.exe "Z:$(CURDIR)/dist"
	@echo
	@echo "Chronolap.dll registered in the stand-in HSP 3 host (tools/demo.script)"
	$(WINE) build/win32/bin/hsp3_host.exe --dll "Z:$(CURDIR)/dist/Chronolap.dll" "Z:$(CURDIR)/tools/demo.script"
	@echo
	@echo "Chronolap64.dll registered in the 64-bit stand-in host"
	$(WINE) build/win64/bin/hsp3_host.exe --dll "Z:$(CURDIR)/dist/Chronolap64.dll" "Z:$(CURDIR)/tools/demo.script"
	@echo
	@echo "libchronolap.so (x86-64) registered in the stand-in host, natively"
	build/linux/bin/hsp3_host --dll "$(CURDIR)/dist/linux/x86_64/libchronolap.so" tools/demo.script

test: native shipped runtimes
	@for p in $(PRESETS); do echo "== ctest --preset $$p"; ctest --preset $$p || exit 1; done

# Line and branch coverage of the plug-ins' own code from the native suites, to read.
coverage:
	@WITH_COVERAGE=1 bash tools/install-deps.sh
	cmake -S . -B build/coverage -DCHRONO_COVERAGE=ON -DCMAKE_BUILD_TYPE=Debug
	cmake --build build/coverage -j
	find build/coverage -name '*.gcda' -delete
	ctest --test-dir build/coverage -j8 --output-on-failure
	gcovr -r . --filter 'chronolap/' --filter 'chronotick/' --filter 'platform/' build/coverage
	gcovr -r . --filter 'chronolap/' --filter 'chronotick/' --filter 'platform/' --branches build/coverage

# Timings under Wine against the raw OS calls, instructions counted on the shipped DLLs,
# and clawait's pacing on the real runtimes.
bench: win32 win64 runtimes
	bash tools/bench.sh

clean:
	rm -rf build dist
