# make       builds the shipped DLLs into dist/ and shows them at work under Wine
# make test  builds both presets and runs every test
.PHONY: all deps native win32 test demo clean

all: deps win32
	@mkdir -p dist
	cp build/win32/bin/Chronolap.dll build/win32/bin/Chronotick.dll dist/
	@$(MAKE) --no-print-directory demo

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

clean:
	rm -rf build dist
