/*
 * Programs are started in the background with posix_spawn, and on top of that a sound server and a
 * speech service are set up with an environment of their own. The order matters: directories and
 * configuration first, then the sound server, then the speech service. A program counts as started
 * when its socket appears in the file system, and the wait also watches the process, so that an
 * early end is noticed before the deadline. When a program fails to start, its log becomes part of
 * the reason given to the caller.
 */
#include "support/private_speech_service.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace test {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Waits for `path` to appear while `daemon` runs; a loaded machine may take its time.
bool appears(const std::string& path, Daemon& daemon, std::chrono::milliseconds patience = 60s) {
    const auto giveUp = Clock::now() + patience;
    // The path is tested first, so one that is already there succeeds without a look at the
    // process. A daemon found ended here is reaped by running(), and its later stop() then does
    // nothing.
    while (!std::filesystem::exists(path)) {
        if (Clock::now() > giveUp || !daemon.running()) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

}  // namespace

bool Daemon::start(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                   const std::string& log) {
    log_ = log;
    std::vector<char*> argv;
    // The pointers lead into the caller's strings, which outlive the call; posix_spawn takes them
    // as non-const but does not write through them. Both lists must end with a null pointer.
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& setting : environment) envp.push_back(const_cast<char*>(setting.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t output;
    posix_spawn_file_actions_init(&output);
    // The actions run in this order in the child: the log becomes descriptor 1 and is then
    // duplicated as 2, so both streams share one file position and do not overwrite each other.
    posix_spawn_file_actions_addopen(&output, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&output, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&output, 1, 2);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child the leader of a new group whose id is its own pid; stop() relies on
    // this when it signals -pid_.
    posix_spawnattr_setpgroup(&attributes, 0);
    // posix_spawn does not search PATH, so the command must not be empty and its first word must
    // be a full path.
    const int result = posix_spawn(&pid_, argv[0], &output, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&output);
    // Failure comes back as an error number and leaves pid_ unspecified, so it is set to the value
    // that means no program.
    if (result != 0) pid_ = -1;
    return pid_ > 0;
}

bool Daemon::running() {
    if (pid_ <= 0) return false;
    // 0 means that the child has not ended. After any other answer the id is forgotten, since the
    // system may give it to another process.
    if (::waitpid(pid_, nullptr, WNOHANG) == 0) return true;
    pid_ = -1;
    return false;
}

std::string Daemon::output() const {
    std::ifstream in(log_);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Daemon::stop() {
    // Without this check a pid_ of -1 would turn -pid_ into 1, the id of a process that is not
    // ours.
    if (pid_ <= 0) return;
    ::kill(-pid_, SIGTERM);
    const auto giveUp = Clock::now() + 5s;
    // This reaps only the leader; others of its group may outlive it, hence the SIGKILL to the
    // group after the loop.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
        if (Clock::now() > giveUp) {
            ::kill(-pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(10ms);
    }
    ::kill(-pid_, SIGKILL);
    pid_ = -1;
}

bool PrivateSpeechService::start(std::string& failure, const std::string& settings) {
    for (const char* program : {PulseAudio, SpeechDispatcher}) {
        if (::access(program, X_OK) != 0) {
            failure = std::string(program) + " is not installed (make packages)";
            return false;
        }
    }
    const std::string runtime = directory_.hostPath("run");
    const std::string home = directory_.hostPath("home");
    std::filesystem::create_directories(runtime);
    std::filesystem::create_directories(home);
    ::chmod(runtime.c_str(), 0700);
    if (!settings.empty()) {
        // The user's own configuration takes the place of the shipped one, whole.
        const std::filesystem::path own = home + "/.config/speech-dispatcher";
        const std::filesystem::path shipped = "/etc/speech-dispatcher";
        std::filesystem::create_directories(own);
        for (const char* part : {"modules", "clients"}) {
            std::filesystem::copy(shipped / part, own / part, std::filesystem::copy_options::recursive);
        }
        std::ifstream in(shipped / "speechd.conf");
        // The added lines come after the shipped ones, and the line break before them keeps the
        // first from joining a last line that has none.
        std::ofstream config(own / "speechd.conf");
        config << in.rdbuf() << '\n' << settings << '\n';
    }
    // Nothing of the user's session: its own runtime and home directories, and no address
    // of a session bus or a sound server to find another's by.
    const std::vector<std::string> environment = {"HOME=" + home, "XDG_RUNTIME_DIR=" + runtime,
                                                  "PATH=/usr/bin:/bin"};
    // Staying in the foreground keeps the server under the id that Daemon holds. No idle time ends
    // it, and -n skips the default start-up script, so that only the two modules named here are
    // loaded.
    if (!sound_.start({PulseAudio, "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "-n",
                       "--load=module-null-sink sink_name=nul", "--load=module-native-protocol-unix"},
                      environment, directory_.hostPath("pulseaudio.log")) ||
        !appears(runtime + "/pulse/native", sound_)) {
        failure = "PulseAudio did not start: " + sound_.output();
        return false;
    }
    socket_ = directory_.hostPath("speechd.sock");
    // Here too the service stays in the foreground, and a timeout of 0 keeps it from ending while
    // no client is connected.
    if (!service_.start({SpeechDispatcher, "--run-single", "--timeout", "0", "--communication-method",
                         "unix_socket", "--socket-path", socket_, "--pid-file",
                         directory_.hostPath("speechd.pid"), "--log-dir", directory_.hostPath("log")},
                        environment, directory_.hostPath("speech-dispatcher.log")) ||
        !appears(socket_, service_)) {
        failure = "speech-dispatcher did not start: " + service_.output();
        return false;
    }
    return true;
}

}  // namespace test
