/*
 * Checks the calls that probe, open, write to and close the speech synthesizer, against an
 * emulated machine that records each write as a separate string. The tests switch the device on
 * through speechAvailable, and compare the recorded writes to see both the bytes sent and the ". "
 * that ends a piece.
 */
#include "ui/speech_device.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "pc/dos.h"
#include "support/fake_host.h"

namespace {

using Writes = std::vector<std::string>;

TEST(SpeechDevice, TheProbeFindsTheSynthesizerAndLeavesNothingOpenOrSpoken) {
    test::TestMachine machine;
    EXPECT_FALSE(kavin::speechDevicePresent());

    machine.peripherals.speechAvailable = true;
    EXPECT_TRUE(kavin::speechDevicePresent());
    EXPECT_TRUE(machine.peripherals.speechWrites.empty());
    // The probe's handle was given back: the next open gets the first handle again.
    const int handle = kavin::openSpeechDevice();
    // DOS keeps handles 0 to 4 for the standard devices, so 5 is the first free one; a handle
    // leaked by the probe would make this 6.
    EXPECT_EQ(handle, 5);
    kavin::closeSpeechDevice(handle);
}

TEST(SpeechDevice, TextGoesOutByteForByteAndEachPieceEndsWithAPause) {
    test::TestMachine machine;
    // The machine starts without a synthesizer, and a failed open gives -1.
    EXPECT_EQ(kavin::openSpeechDevice(), -1);

    machine.peripherals.speechAvailable = true;
    const int handle = kavin::openSpeechDevice();
    ASSERT_GE(handle, 0);
    // Opened in binary mode: a line break stays a single byte.
    const std::string text = "Dobrý den\nsvěte"_kam;
    EXPECT_EQ(kavin::writeSpeech(handle, text.data(), text.size()), text.size());
    kavin::endSpokenPiece(handle);
    EXPECT_EQ(machine.peripherals.speechWrites, (Writes{text, ". "}));
    kavin::closeSpeechDevice(handle);
    EXPECT_EQ(kavin::writeSpeech(handle, "a", 1), 0u);  // a closed handle takes nothing
}

TEST(SpeechDevice, AWholeFileIsOneWriteAndThePauseComesEvenWhenTheDeviceTookLess) {
    test::TestMachine machine;
    machine.peripherals.speechAvailable = true;
    const int handle = kavin::openSpeechDevice();
    const std::string file = "První řádek.\nDruhý řádek.\n"_kam;
    EXPECT_TRUE(kavin::speakWholeText(handle, file.data(), file.size()));
    EXPECT_EQ(machine.peripherals.speechWrites, (Writes{file, ". "}));

    // Cleared so that the next comparison sees the second call's writes alone.
    machine.peripherals.speechWrites.clear();
    machine.peripherals.speechWriteLimit = 5;
    // Five bytes, "První", are taken: the result is false and the rest is not sent again, yet the
    // pause follows.
    EXPECT_FALSE(kavin::speakWholeText(handle, file.data(), file.size()));
    EXPECT_EQ(machine.peripherals.speechWrites, (Writes{file.substr(0, 5), ". "}));
    kavin::closeSpeechDevice(handle);
}

}  // namespace
