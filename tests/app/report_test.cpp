/*
 * Checks how the program words, prefixes, cuts and delivers its messages, and how a failed
 * construction is noticed and cleaned up. The report functions are given no destination: a
 * RecordingSink catches a message with its kind and origin, a RecordingOutput catches the finished
 * text with its prefix and mode, and with neither in place the text goes to standard error and a
 * key is awaited. A test that records therefore declares its recorder before the first call.
 */
#include "app/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codepage/kamenicky.h"
#include "support/fake_host.h"
#include "support/recording_interface.h"

namespace {

using test::RecordingOutput;
using test::RecordingSink;

// An object that says whether it was destroyed.
class Probe : public kavin::CheckedObject {
public:
    // Sets the inherited valid flag directly, so a test can have an object that counts as failed
    // without making a real construction fail.
    Probe(bool constructed, bool& destroyed) : destroyed_(destroyed) { valid = constructed; }
    ~Probe() override { destroyed_ = true; }

private:
    // Refers to a variable of the test, which outlives the probe and can still be read once the
    // probe is gone.
    bool& destroyed_;
};

TEST(Report, TheProgramsSinkIsInPlaceBeforeAnyCodeRuns) {
    // Nothing in this test sets the sink, so the pointer must already hold this function from its
    // initialisation.
    EXPECT_EQ(kavin::messageSink, &kavin::showMessage);
}

TEST(Report, ConstructionFailedReportsAMissingObjectAsOutOfMemory) {
    RecordingOutput output;
    EXPECT_TRUE(kavin::constructionFailed(nullptr));
    ASSERT_EQ(output.ui.presented.size(), 1u);
    EXPECT_EQ(output.ui.presented[0].mode, 2);
    EXPECT_EQ(output.ui.presented[0].text,
              RecordingOutput::error("Operaci nelze uskutečnit, neboť není dostatek paměti."_kam));
}

TEST(Report, ConstructionFailedKeepsAGoodObjectAndQuietlyDestroysAFailedOne) {
    RecordingOutput output;
    bool destroyed = false;
    // This one lives on the stack, so constructionFailed must leave it alone; deleting it would be
    // undefined behaviour.
    Probe good(true, destroyed);
    EXPECT_FALSE(kavin::constructionFailed(&good));
    EXPECT_FALSE(destroyed);

    // The failed probe comes from new because constructionFailed deletes it; the test keeps no
    // pointer and must not delete it again.
    EXPECT_TRUE(kavin::constructionFailed(new Probe(false, destroyed)));
    EXPECT_TRUE(destroyed);
    EXPECT_TRUE(output.ui.presented.empty());
}

TEST(Report, ErrorTextsByCode) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {51, "Chyba formátu čísla %s v sekci %s!"_kam},
        {52, "V sekci %s musí být buď ano nebo ne, nikoli %s!"_kam},
        {53, "%s není platná hodnota návěští %s."_kam},
        {54, "V sekci %s musí být buď ano nebo ne, nikoli %s!"_kam},
        {55, "%s není platná hodnota návěští %s."_kam},
        {61, "Chyba při otevírání souboru %s."_kam},
        {62, "Chyba formátu souboru %s."_kam},
        {63, "Chyba při čtení ze souboru %s."_kam},
        {64, "Chyba při psaní do souboru %s."_kam},
        {65, "Chyba při zavírání souboru %s."_kam},
        {56, "Chyba 56"},
        {0, "Chyba 0"},
        {-7, "Chyba -7"},
        {12345, "Chyba 12345"},
    };
    // The last four codes have no text of their own and get "Chyba" with their number, negative
    // ones included.
    for (const Case& each : cases) EXPECT_STREQ(kavin::errorText(each.code), each.text) << each.code;
}

TEST(Report, CodedErrorFormatsTheCodesTextAndPassesItsOrigin) {
    RecordingSink sink;
    kavin::reportCodedError(10320, 61, "C:\\KAVIN\\kavin.cfg");
    kavin::reportCodedError(10064, 56, "x", "nastavení"_kam);
    ASSERT_EQ(sink.messages().size(), 2u);
    EXPECT_EQ(sink.messages()[0].text, "Chyba při otevírání souboru C:\\KAVIN\\kavin.cfg."_kam);
    EXPECT_EQ(sink.messages()[0].kind, kavin::MessageKind::Error);
    EXPECT_EQ(sink.messages()[0].origin, 10320);
    // A code without a text of its own ignores its arguments.
    EXPECT_EQ(sink.messages()[1].text, "Chyba 56");
    EXPECT_EQ(sink.messages()[1].origin, 10064);
}

TEST(Report, ErrorsAndInformationReachTheOutputWithTheirPrefixes) {
    RecordingOutput output;
    // Text that was already in the output must not turn up in the messages compared below.
    output.ui.append("text of before");
    kavin::reportInfo("Výstup byl změněn na %s."_kam, "Obojí"_kam);
    kavin::reportError("Soubor %s nelze číst."_kam, "a.bmp");
    kavin::reportCodedError(10323, 64, "kavin.cfg");
    const std::vector<std::string> expected = {
        RecordingOutput::information("Výstup byl změněn na Obojí."_kam),
        RecordingOutput::error("Soubor a.bmp nelze číst."_kam),
        RecordingOutput::error("Chyba při psaní do souboru kavin.cfg."_kam),
    };
    EXPECT_EQ(output.ui.texts(), expected);
    for (const auto& each : output.ui.presented) EXPECT_EQ(each.mode, 2);
}

TEST(Report, AMessageLongerThanTheBufferIsCutAtIt) {
    RecordingSink sink;
    const std::string longValue(500, 'v');
    kavin::reportError("Hodnota %s je příliš dlouhá."_kam, longValue.c_str());
    ASSERT_EQ(sink.messages().size(), 1u);
    // "Hodnota " takes 8 characters, which leaves 191 of the 500 for the value: 8 + 191 = 199, one
    // less than the buffer because of the closing zero.
    const std::string expected = std::string("Hodnota "_kam) + std::string(191, 'v');
    EXPECT_EQ(sink.messages()[0].text, expected);
    EXPECT_EQ(sink.messages()[0].text.size(), kavin::MessageBufferSize - 1u);
}

TEST(Report, WithoutAnOutputTheConsoleShowsTheMessageAsksForAKeyAndWaitsForOne) {
    test::TestMachine m;
    m.host.scriptKeys({0x1C0D, 0x3920});
    testing::internal::CaptureStderr();
    kavin::reportError("Soubor %s chybí.\nZkuste jiný."_kam, "logo.bmp");
    const std::string written = testing::internal::GetCapturedStderr();
    // The message goes in as code page text but is expected here as plain UTF-8, so the console
    // path has to convert it. The line break inside the message stays.
    EXPECT_EQ(written, "\nCHYBA : Soubor logo.bmp chybí.\nZkuste jiný.\nStiskněte cokoliv.\n");
    // One key ended the message; the next one is still to come.
    EXPECT_EQ(m.host.scriptedKeys.size(), 1u);

    m.host.scriptKeys({0x011B});
    testing::internal::CaptureStderr();
    kavin::reportInfo("Hotovo.");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "\nINFORMACE : Hotovo.\nStiskněte cokoliv.\n");
}

}  // namespace
