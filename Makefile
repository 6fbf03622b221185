# Two entry points: `make run` and `make test`. Both install what is missing first.
BUILD ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= 2

.PHONY: setup configure build run test test-plain test-sanitized test-package package bench clean

setup:
	@scripts/install-deps.sh

configure: setup
	@if [ ! -f $(BUILD)/build.ninja ]; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); fi

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

# The whole suite, then once more under AddressSanitizer and UndefinedBehaviorSanitizer
# (second build tree build-asan/; a sanitizer finding fails the test that made it), then the
# Debian package: built, checked, installed, started and removed again (scripts/test-package.sh).
test: test-plain test-sanitized test-package

test-plain: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitized: setup
	@scripts/test-sanitized.sh $(BUILD) $(JOBS)

# The Debian package framewright_VERSION_ARCH.deb in $(BUILD)/.
package: build
	@cmake --build $(BUILD) --target package

test-package: build
	@scripts/test-package.sh $(BUILD)

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) build-asan build-fuzz
