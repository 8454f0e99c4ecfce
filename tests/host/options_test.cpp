/*
 * Checks how command-line arguments become a filled HostOptions, a parse outcome or an error text.
 * Accepted command lines mostly go through parsed(), which puts the program name in front and
 * hands back the options for a check to look at. Refused ones are matched against a fragment of
 * the message. parseOptions answers in two ways, through the options object it fills and through a
 * result that holds either an outcome (Run, Help or Version) or the error. The last test starts
 * the built executable and compares its output and exit status with what the library's text
 * functions return.
 */
#include "host/options.h"

#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

using host::HostOptions;
using host::ParseOutcome;

// One accepted command line, without the program name. The check is a plain function pointer, so a
// lambda used here must capture nothing and sees just the options it is given.
struct GoodCase {
    std::vector<std::string> arguments;
    void (*check)(const HostOptions&);
};

// The parser expects the program name as the first element, so it is put in front here. A failed
// expectation does not stop the function: the options come back anyway and the caller's own checks
// still run.
HostOptions parsed(const std::vector<std::string>& arguments) {
    HostOptions options;
    std::vector<std::string> withProgram{"kavin"};
    withProgram.insert(withProgram.end(), arguments.begin(), arguments.end());
    const auto outcome = host::parseOptions(withProgram, options);
    // Testing the result first guards the dereference. Help and Version count as failures here
    // too. It cannot be an ASSERT, because GoogleTest allows those only in functions that return
    // void.
    EXPECT_TRUE(outcome && *outcome == ParseOutcome::Run) << outcome.error();
    return options;
}

TEST(HostOptions, DefaultsWithoutOptions) {
    const HostOptions options = parsed({});
    EXPECT_EQ(options.video, host::VideoChoice::Window);
    // 0 means that no scale was given. It cannot come from the command line, because --scale
    // accepts 1 to 16.
    EXPECT_EQ(options.scale, 0);
    EXPECT_TRUE(options.keysPath.empty());
    EXPECT_EQ(options.speech, host::SpeechChoice::Auto);
    EXPECT_TRUE(options.scannerImagePath.empty());
    EXPECT_EQ(options.memoryMiB, 256u);
    // The program name stays in the list, so the program's own arguments start at index 1.
    EXPECT_EQ(options.programArguments, std::vector<std::string>{"kavin"});
    EXPECT_EQ(host::effectiveSpeech(options), host::SpeechChoice::Auto);
}

// Each row is parsed into fresh options, so rows cannot influence one another. Rows with two
// arguments show what a later option does to an earlier one.
TEST(HostOptions, ValuesAreTaken) {
    const GoodCase cases[] = {
        {{"--video=headless"}, [](const HostOptions& o) { EXPECT_EQ(o.video, host::VideoChoice::Headless); }},
        {{"--video=fullscreen"}, [](const HostOptions& o) { EXPECT_EQ(o.video, host::VideoChoice::Fullscreen); }},
        {{"--scale=3"}, [](const HostOptions& o) { EXPECT_EQ(o.scale, 3); }},
        {{"--keys=a b.txt"}, [](const HostOptions& o) { EXPECT_EQ(o.keysPath, "a b.txt"); }},
        {{"--speech=none"}, [](const HostOptions& o) { EXPECT_EQ(o.speech, host::SpeechChoice::None); }},
        {{"--speech=espeak"}, [](const HostOptions& o) {
             EXPECT_EQ(o.speech, host::SpeechChoice::Espeak);
             EXPECT_EQ(o.speechWavPath, "");
         }},
        {{"--speech=speechd"}, [](const HostOptions& o) {
             EXPECT_EQ(o.speech, host::SpeechChoice::Speechd);
         }},
        {{"--speech=espeak:wav:out/a:b.wav"}, [](const HostOptions& o) {
             // Everything after "espeak:wav:" is the path, so a further colon belongs to the file
             // name.
             EXPECT_EQ(o.speech, host::SpeechChoice::Espeak);
             EXPECT_EQ(o.speechWavPath, "out/a:b.wav");
         }},
        {{"--speech=file:/tmp/s:1"}, [](const HostOptions& o) {
             EXPECT_EQ(o.speech, host::SpeechChoice::File);
             EXPECT_EQ(o.speechPath, "/tmp/s:1");
         }},
        {{"--scanner=image:page.pbm"}, [](const HostOptions& o) {
             // With no settings after the path, 78 dots per cm and 200 lines per second apply.
             EXPECT_EQ(o.scannerImagePath, "page.pbm");
             EXPECT_EQ(o.scannerDotsPerCm, 78);
             EXPECT_EQ(o.scannerLinesPerSecond, 200);
         }},
        {{"--scanner=image:a,b.bmp,dpcm=156,speed=40.5"}, [](const HostOptions& o) {
             // Settings are taken off the end of the value. "speed=40.5" and "dpcm=156" are
             // recognised, "b.bmp" is not a setting, so the path is all that remains: "a,b.bmp".
             EXPECT_EQ(o.scannerImagePath, "a,b.bmp");
             EXPECT_EQ(o.scannerDotsPerCm, 156);
             EXPECT_EQ(o.scannerLinesPerSecond, 40.5);
         }},
        {{"--scanner=image:scans/p=1,v2.pbm,dpcm=39"}, [](const HostOptions& o) {
             // "p=1" looks like a setting, but "v2.pbm" to its right already ended the search for
             // settings, so it stays in the path.
             EXPECT_EQ(o.scannerImagePath, "scans/p=1,v2.pbm");
             EXPECT_EQ(o.scannerDotsPerCm, 39);
         }},
        {{"--scanner=image:p.pbm,speed=10,dpcm=39"}, [](const HostOptions& o) {
             EXPECT_EQ(o.scannerImagePath, "p.pbm");
             EXPECT_EQ(o.scannerDotsPerCm, 39);
             // The settings may come in either order.
             EXPECT_EQ(o.scannerLinesPerSecond, 10);
             EXPECT_FALSE(o.scannerGrey);
         }},
        {{"--scanner=image:photo.pgm,grey,dpcm=117"}, [](const HostOptions& o) {
             EXPECT_EQ(o.scannerImagePath, "photo.pgm");
             // grey is a bare word without a value and can be mixed with the settings that have
             // one.
             EXPECT_TRUE(o.scannerGrey);
             EXPECT_EQ(o.scannerDotsPerCm, 117);
         }},
        {{"--scanner=image:p.pbm", "--scanner=none"}, [](const HostOptions& o) {
             // The later --scanner wins, and none clears the image path that the earlier one had
             // set.
             EXPECT_TRUE(o.scannerImagePath.empty());
         }},
        {{"--scanner=sane"}, [](const HostOptions& o) {
             EXPECT_TRUE(o.scannerSane);
             EXPECT_TRUE(o.scannerDevice.empty());
             EXPECT_TRUE(o.scannerImagePath.empty());
         }},
        {{"--scanner=image:p.pbm", "--scanner=sane:net:host:test:0,grey,dpcm=39"}, [](const HostOptions& o) {
             // Choosing sane drops the image given before it. The device name keeps its colons,
             // since the settings are split off at commas.
             EXPECT_TRUE(o.scannerSane);
             EXPECT_EQ(o.scannerDevice, "net:host:test:0");
             EXPECT_TRUE(o.scannerGrey);
             EXPECT_EQ(o.scannerDotsPerCm, 39);
             EXPECT_TRUE(o.scannerImagePath.empty());
         }},
        {{"--scanner=sane:test:0", "--scanner=image:p.png"}, [](const HostOptions& o) {
             // In the opposite order the image wins and the sane choice is taken back.
             EXPECT_FALSE(o.scannerSane);
             EXPECT_EQ(o.scannerImagePath, "p.png");
         }},
        {{"--camera=v4l2"}, [](const HostOptions& o) {
             // The camera is optional and is dereferenced below, so this must be an ASSERT. It
             // leaves just this lambda; the loop goes on with the next row.
             ASSERT_TRUE(o.camera);
             EXPECT_EQ(o.camera->kind, host::CameraRequest::Kind::V4l2);
             EXPECT_TRUE(o.camera->device.empty());
             // 0 means that the setting was not given. The parser refuses width=0 and fps=0, so
             // the two cannot be confused.
             EXPECT_EQ(o.camera->width, 0);
             EXPECT_EQ(o.camera->framesPerSecond, 0);
         }},
        {{"--camera=v4l2:/dev/video2,width=1280,height=720,fps=15"}, [](const HostOptions& o) {
             ASSERT_TRUE(o.camera);
             EXPECT_EQ(o.camera->device, "/dev/video2");
             EXPECT_EQ(o.camera->width, 1280);
             EXPECT_EQ(o.camera->height, 720);
             EXPECT_EQ(o.camera->framesPerSecond, 15);
         }},
        // A pipeline keeps its own commas; only the camera's settings come off its end.
        {{"--camera=gst:v4l2src ! image/jpeg,width=1920,framerate=30/1 ! jpegdec,fps=29.97"},
         [](const HostOptions& o) {
             // From the end, "fps=29.97" is taken. The next piece, "framerate=30/1 ! jpegdec", is
             // no camera setting, so the search stops there and "width=1920" stays in the
             // pipeline.
             ASSERT_TRUE(o.camera);
             EXPECT_EQ(o.camera->kind, host::CameraRequest::Kind::Pipeline);
             EXPECT_EQ(o.camera->pipeline, "v4l2src ! image/jpeg,width=1920,framerate=30/1 ! jpegdec");
             EXPECT_EQ(o.camera->framesPerSecond, 29.97);
             EXPECT_EQ(o.camera->width, 0);
         }},
        {{"--camera=gst:v4l2src ! image/jpeg,width=1920,height=1080 ! jpegdec"}, [](const HostOptions& o) {
             // The last piece starts like a camera setting, but "1080 ! jpegdec" is not a number.
             // It is kept as pipeline text instead of being refused, and the height stays unset.
             ASSERT_TRUE(o.camera);
             EXPECT_EQ(o.camera->pipeline, "v4l2src ! image/jpeg,width=1920,height=1080 ! jpegdec");
             EXPECT_EQ(o.camera->height, 0);
         }},
        {{"--camera=gst:videotestsrc", "--camera=none"}, [](const HostOptions& o) { EXPECT_FALSE(o.camera); }},
        {{"--memory=4"}, [](const HostOptions& o) { EXPECT_EQ(o.memoryMiB, 4u); }},
        {{"--frame-log=out/frames.txt"}, [](const HostOptions& o) { EXPECT_EQ(o.frameLogPath, "out/frames.txt"); }},
        {{"--monitor=1920x1080"}, [](const HostOptions& o) {
             EXPECT_EQ(o.monitorWidth, 1920);
             EXPECT_EQ(o.monitorHeight, 1080);
         }},
        {{"--trace=dma,scanner"}, [](const HostOptions& o) {
             // Each name in the list adds its device's bit to the mask.
             EXPECT_EQ(o.tracedDevices, pc::deviceBit(pc::Device::Dma) | pc::deviceBit(pc::Device::Scanner));
         }},
        {{"--trace=all"}, [](const HostOptions& o) { EXPECT_EQ(o.tracedDevices, pc::AllDevices); }},
        {{"--trace=ports"}, [](const HostOptions& o) {
             EXPECT_EQ(o.tracedDevices, pc::deviceBit(pc::Device::Ports));
         }},
        {{"--video=headless", "--speech=auto"}, [](const HostOptions& o) {
             // Without a window, auto resolves to None; the defaults test shows it staying Auto
             // with one.
             EXPECT_EQ(host::effectiveSpeech(o), host::SpeechChoice::None);
         }},
    };
    for (const GoodCase& testCase : cases) {
        // Some rows share their first argument, such as --video=headless, so use the failing line
        // as well to tell them apart.
        SCOPED_TRACE(testCase.arguments.front());
        testCase.check(parsed(testCase.arguments));
    }
}

// Host options are taken out wherever they stand before "--", even after text.txt. The "--" itself
// is dropped, and what follows goes to the program unread, so --video=window does not undo
// headless.
TEST(HostOptions, ProgramKeepsItsOwnArgumentsInOrder) {
    const HostOptions options =
        parsed({"--video=headless", "text.txt", "--memory=8", "--", "--video=window", "x"});
    EXPECT_EQ(options.programArguments,
              (std::vector<std::string>{"kavin", "text.txt", "--video=window", "x"}));
    EXPECT_EQ(options.video, host::VideoChoice::Headless);
    EXPECT_EQ(options.memoryMiB, 8u);
}

TEST(HostOptions, MistakesAreErrorsThatNameTheProblem) {
    // errorPart is a fragment of the expected message, so the rest of the wording can change
    // without breaking the row.
    struct BadCase {
        std::string argument;
        std::string errorPart;
    };
    // The rows cover missing values, values just outside a range, trailing characters as in 2x,
    // and a memory size too large for 64 bits. A trailing comma in --trace counts as an empty
    // device name, and a pipeline of blanks counts as missing.
    const BadCase cases[] = {
        {"--vidoe=window", "unknown option --vidoe"},
        {"--fast", "unknown option --fast"},
        {"--video", "--video needs a value"},
        {"--video=tv", "--video must be window, fullscreen or headless"},
        {"--scale=0", "--scale must be a whole number from 1 to 16"},
        {"--scale=17", "--scale"},
        {"--scale=2x", "--scale"},
        {"--scale=", "--scale"},
        {"--keys=", "--keys needs the path"},
        {"--speech=festival", "--speech must be"},
        {"--speech=file:", "--speech must be"},
        {"--speech=espeak:wav:", "--speech must be"},
        {"--speech=espeak:mp3:a", "--speech must be"},
        {"--scanner=page.pbm", "--scanner must be"},
        {"--scanner=image:", "the image path is missing"},
        {"--scanner=image:p.pbm,dpcm=100", "dpcm must be 39, 78, 117 or 156"},
        {"--scanner=image:p.pbm,speed=0", "speed must be"},
        {"--scanner=image:p.pbm,speed=-3", "speed must be"},
        {"--scanner=image:p.pbm,speed=fast", "speed must be"},
        {"--scanner=image:PAGE,foo=1", "--scanner: unknown setting \"foo=1\""},
        {"--trace=", "--trace needs the devices"},
        {"--trace", "--trace needs a value"},
        {"--trace=dma,cdrom", "--trace: unknown device \"cdrom\" (the devices are ports, vga, dma"},
        {"--trace=dma,", "--trace: unknown device \"\""},
        {"--scanner=image:p.pbm,Dpcm=78,speed=10", "--scanner: unknown setting \"Dpcm=78\""},
        {"--scanner=sane:", "the device name is missing"},
        {"--scanner=saneX", "--scanner must be"},
        {"--scanner=sane,speed=0", "speed must be"},
        {"--camera", "--camera needs a value"},
        {"--camera=webcam", "--camera must be v4l2"},
        {"--camera=v4l2:", "the device is missing"},
        {"--camera=gst:", "the pipeline is missing"},
        {"--camera=gst:  ,width=640", "the pipeline is missing"},
        {"--camera=gst:videotestsrc,width=0", "width must be a whole number of pixels from 1 to 4096"},
        {"--camera=v4l2,height=5000", "height must be"},
        {"--camera=v4l2,fps=0", "fps must be"},
        {"--memory=0", "--memory must be"},
        {"--memory=-1", "--memory must be"},
        {"--memory=99999999999999999999", "--memory must be"},
        {"--frame-log=", "--frame-log needs the path"},
        {"--frame-log", "--frame-log needs a value"},
        {"--monitor=1920", "--monitor must be WIDTHxHEIGHT"},
        {"--monitor=0x480", "--monitor must be WIDTHxHEIGHT"},
        {"--monitor=1920x1080x2", "--monitor must be WIDTHxHEIGHT"},
        {"--monitor", "--monitor needs a value"},
    };
    for (const BadCase& testCase : cases) {
        HostOptions options;
        const auto outcome = host::parseOptions({"kavin", testCase.argument}, options);
        EXPECT_FALSE(outcome) << testCase.argument;
        EXPECT_NE(outcome.error().find(testCase.errorPart), std::string::npos)
            << testCase.argument << " gave: " << outcome.error();
    }
    // Headless no frame is shown, so there is nothing to log.
    HostOptions options;
    // The conflicting option comes second, so the refusal cannot depend on --video being read
    // before --frame-log.
    const auto headless = host::parseOptions({"kavin", "--frame-log=f.txt", "--video=headless"}, options);
    EXPECT_FALSE(headless);
    EXPECT_NE(headless.error().find("--frame-log needs a window"), std::string::npos) << headless.error();
}

TEST(HostOptions, HelpListsEveryOption) {
    HostOptions options;
    const auto outcome = host::parseOptions({"kavin", "--help"}, options);
    EXPECT_TRUE(outcome && *outcome == ParseOutcome::Help);
    const std::string help = host::optionsHelp();
    for (const char* option : {"--video=", "--scale=", "--keys=", "--speech=", "--scanner=", "--camera=",
                               "--memory=", "--monitor=", "--trace=", "--frame-log=", "--help, -h", "--version"}) {
        EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // -h is --help, wherever it stands among the host's options; after "--" it is the
    // program's argument.
    const auto late = host::parseOptions({"kavin", "--video=headless", "-h"}, options);
    EXPECT_TRUE(late && *late == ParseOutcome::Help);
    // The same options object has been through two parses already, yet its argument list must hold
    // just the words of this command line.
    const auto after = host::parseOptions({"kavin", "--", "-h"}, options);
    EXPECT_TRUE(after && *after == ParseOutcome::Run);
    EXPECT_EQ(options.programArguments, (std::vector<std::string>{"kavin", "-h"}));
}

// The real executable, as a user types the command: what it writes and its status.
std::pair<std::string, int> runKavin(const std::string& arguments) {
    // The quotes keep a path with spaces in one piece, while the arguments are left for the shell
    // to split. Standard error is dropped, so the result holds standard output alone.
    const std::string command = std::string("'") + KAVIN_EXECUTABLE + "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    std::string output;
    // -1 cannot be mistaken for an exit status, which lies between 0 and 255.
    if (pipe == nullptr) return {output, -1};
    char buffer[4096];
    // Reading goes on to the end of the output before pclose, so the child is not cut off while
    // still writing. Appending by count keeps the last, shorter piece exact.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
    // pclose waits for the child and returns a wait status that has to be decoded. An end by
    // signal is given as -1.
    const int status = pclose(pipe);
    return {output, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(HostOptions, VersionAndHelpAreWrittenAndEndWithStatusZero) {
    HostOptions options;
    const auto outcome = host::parseOptions({"kavin", "--version"}, options);
    EXPECT_TRUE(outcome && *outcome == ParseOutcome::Version);
    const std::string version = host::versionText();
    EXPECT_TRUE(version.starts_with("kavin 1.")) << version;
    // One newline in all, and the text ends with it: the version is a single complete line.
    EXPECT_EQ(std::count(version.begin(), version.end(), '\n'), 1);
    EXPECT_TRUE(version.ends_with("\n"));

    // Comparing the pair checks text and status together, so an extra line on standard output
    // fails as well as a nonzero status.
    EXPECT_EQ(runKavin("--version"), std::make_pair(version, 0));
    EXPECT_EQ(runKavin("-h"), std::make_pair(host::optionsHelp(), 0));
}

}  // namespace
