# KAVIN: two commands set everything up.
#   make run    build the program directory build/kavin/ and start kavin in a window
#   make test   build with g++ and run every test, then build with clang under the
#               sanitizers and run every test again
#   make bench  run the benchmarks
#   make install, make uninstall   (PREFIX, default /usr/local, and DESTDIR)
#   make deb    build the Debian package into build/deb/
#   make fuzz   build the fuzzers with clang and run each for FUZZ_SECONDS (default 60)

BUILD      ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
CLANGXX    ?= clang++-16
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PACKAGES    = cmake ninja-build g++ pkg-config libgtest-dev libbenchmark-dev \
              libsdl2-dev libx11-dev libasound2-dev libespeak-ng-dev espeak-ng-data libpng-dev \
              libspeechd-dev speech-dispatcher pulseaudio \
              console-setup-linux xvfb xauth xdotool clang-16 libclang-rt-16-dev \
              libtesseract-dev libleptonica-dev tesseract-ocr-ces \
              libpoppler-cpp-dev libsane-dev libsane1 \
              libpango1.0-dev libcairo2-dev fonts-dejavu-core fonts-urw-base35 \
              fonts-liberation2 fonts-freefont-ttf tesseract-ocr poppler-utils \
              libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base \
              gstreamer1.0-plugins-good \
              desktop-file-utils man-db appstream
# Only for make deb and make test-package.
DEB_PACKAGES = debhelper dpkg-dev lintian
PREFIX     ?= /usr/local
DESTDIR    ?=

.PHONY: all run test bench fuzz packages configure build sanitize clean install uninstall deb \
        deb-packages test-package

all: build

# Installs the Debian packages the build needs when any of them is missing.
packages:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing the packages the build needs: $$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; \
	  elif command -v sudo >/dev/null 2>&1; then SUDO=sudo; \
	  else echo "error: these Debian packages are missing and neither root nor sudo is available to install them: $$missing" >&2; exit 1; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing >/dev/null || \
	    { echo "error: apt-get could not install: $$missing" >&2; exit 1; }; \
	fi

$(BUILD)/build.ninja: | packages
	cmake -S . -B $(BUILD) -G Ninja -DKAVIN_WERROR=ON

configure: packages $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	cd $(BUILD)/kavin && ./kavin

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory sanitize

# Everything once more, built by a second compiler (clang, warnings as errors too) with
# AddressSanitizer and UndefinedBehaviorSanitizer, and every test run on that build. The
# program tests run the real executable with the window system's libraries, which keep
# some allocations until the process ends: leaks are looked for in the other tests only.
sanitize: packages
	CXX=$(CLANGXX) cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DKAVIN_WERROR=ON -DKAVIN_SANITIZE=ON \
	  -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -LE program
	cd $(SANITIZE_BUILD) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L program

# The prefix is also written into the manual page, so the build is configured with it.
install: configure
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD)

uninstall: build
	cmake -DBUILD_DIR=$(abspath $(BUILD)) -DPREFIX=$(PREFIX) -DDESTDIR="$(DESTDIR)" \
	  -P cmake/Uninstall.cmake

deb-packages:
	@$(MAKE) --no-print-directory packages PACKAGES="$(DEB_PACKAGES)"

deb: packages deb-packages
	JOBS=$(JOBS) tools/make_deb.sh . $(BUILD)/deb

# The package built, installed with dpkg on this machine, run and purged: as root only
# (without root the test says that it is skipped), and slow, so not part of make test.
test-package: configure
	@if [ "$$(id -u)" = 0 ]; then $(MAKE) --no-print-directory deb-packages; fi
	cd $(BUILD) && ctest --output-on-failure -C package -L package

bench: build
	cmake --build $(BUILD) --target kavin_bench
	$(BUILD)/kavin_bench
	bench/startup.sh $(BUILD)/kavin
	bench/camera_window.sh $(BUILD)/kavin
	bench/window.sh $(BUILD)

# The fuzzers, in a build of their own (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer), each run for FUZZ_SECONDS, FUZZ_PARALLEL at a time. Any
# crash, failed check, leak, timeout or shortage of memory fails the target; the inputs
# that found one are in $(FUZZ_BUILD)/fuzz-artifacts/.
fuzz: packages
	CXX=$(CLANGXX) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DKAVIN_WERROR=ON -DKAVIN_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kavin_fuzzers
	bash fuzz/run.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD)
