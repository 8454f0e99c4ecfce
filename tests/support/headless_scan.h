// One scan as a user makes it, for the host's tests: a fresh machine on the headless
// runner whose scanner card reads a feed of the host (a page image, a SANE scanner), a
// key script that lets the machine's time pass and then ends the scan, and the hand
// scanner's acquisition with a template, under the settings of a given kavin.cfg.
//
// Only test programs that link the host include this, so it is all in this header.
#pragma once

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "acquisition/hand_scanner.h"
#include "codepage/kamenicky.h"
#include "config/settings.h"
#include "display/vga_display.h"
#include "document/page_view.h"
#include "host/headless_host.h"
#include "host/key_script.h"
#include "pc/machine.h"
#include "support/recording_interface.h"
#include "support/temporary_directory.h"
#include "ui/key_input.h"

namespace test {

class HeadlessScan {
public:
    // The settings are read from a copy of `settingsFile`, so that nothing is written
    // back beside it.
    explicit HeadlessScan(const std::string& settingsFile) {
        std::ifstream in(settingsFile, std::ios::binary);
        const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        configPath_ = directory_.write("kavin.cfg", text);
    }

    // Scans with `scanner` under the template of the settings named `templateName`.
    std::unique_ptr<kavin::PageView> scan(std::unique_ptr<pc::ScannerFeed> feed,
                                          kavin::HandScanner& scanner,
                                          const std::string& templateName,
                                          const std::string& scriptText) {
        if (!start(std::move(feed), scriptText)) return nullptr;
        for (int i = 0; i < settings_->templateCount; ++i) {
            if (codepage::kamenickyToUtf8(settings_->templates[i].name) == templateName) {
                return std::unique_ptr<kavin::PageView>(scanner.acquire(settings_->templates[i]));
            }
        }
        ADD_FAILURE() << "no template " << templateName;
        return nullptr;
    }

    // Scans with `scanner` under the template `shape`.
    std::unique_ptr<kavin::PageView> scan(std::unique_ptr<pc::ScannerFeed> feed,
                                          kavin::HandScanner& scanner,
                                          const kavin::DocumentTemplate& shape,
                                          const std::string& scriptText) {
        if (!start(std::move(feed), scriptText)) return nullptr;
        return std::unique_ptr<kavin::PageView>(scanner.acquire(shape));
    }

    // The machine's time, which the scan's lines are timed by.
    double now() { return headless_->now(); }
    // Everything the program showed or said while it scanned.
    const RecordingOutput& output() const { return output_; }

private:
    // False when the settings cannot be read.
    bool start(std::unique_ptr<pc::ScannerFeed> feed, const std::string& scriptText) {
        feed_ = std::move(feed);
        auto script = host::parseKeyScript(scriptText, "scan.keys");
        EXPECT_TRUE(script) << script.error();
        headless_ = std::make_unique<host::HeadlessHost>(script ? std::move(*script) : host::KeyScript{});
        pc::Peripherals devices;
        devices.scannerFeed = feed_.get();
        machine_ = std::make_unique<pc::Machine>(*headless_, pc::MachineOptions{}, devices);
        scope_ = std::make_unique<pc::MachineScope>(*machine_);
        settings_.reset(kavin::loadSettings(configPath_.c_str()));
        EXPECT_TRUE(settings_ && settings_->valid);
        if (!settings_ || !settings_->valid) return false;
        kavin::AppGlobals.settings = settings_.get();
        display_ = std::make_unique<kavin::VgaDisplay>();
        kavin::AppGlobals.display = display_.get();
        mouse_ = std::make_unique<kavin::MouseDevice>();
        return true;
    }

    TemporaryDirectory directory_;
    std::string configPath_;
    RecordingOutput output_;
    // The feed outlives the machine whose card reads it.
    std::unique_ptr<pc::ScannerFeed> feed_;
    std::unique_ptr<host::HeadlessHost> headless_;
    std::unique_ptr<pc::Machine> machine_;
    std::unique_ptr<pc::MachineScope> scope_;
    std::unique_ptr<kavin::Settings> settings_;
    std::unique_ptr<kavin::VgaDisplay> display_;
    std::unique_ptr<kavin::MouseDevice> mouse_;
};

}  // namespace test
