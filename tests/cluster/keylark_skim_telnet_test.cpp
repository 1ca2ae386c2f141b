// keylark-skim --telnet as a station runs it: the band fed live through a
// pipe, and logging programs' telnet connections, made here with the telnet
// client from the Debian archive, taking the same spots it prints.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "bounded_read.h"
#include "signal/band_signal.h"

extern char** environ;

namespace keylark {
namespace {

using testing::HasSubstr;
using testing::MatchesRegex;

// A program with its standard input, output and error on pipes, and this
// process's environment with the settings given added.
class Program {
  public:
    explicit Program(std::vector<std::string> arguments, std::vector<std::string> settings = {}) {
        std::array<int, 2> in{}, out{}, err{};
        if (pipe2(in.data(), O_CLOEXEC) != 0 || pipe2(out.data(), O_CLOEXEC) != 0 ||
            pipe2(err.data(), O_CLOEXEC) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> environment;
        for (std::string& setting : settings) environment.push_back(setting.data());
        for (char** e = environ; *e != nullptr; ++e) environment.push_back(*e);
        environment.push_back(nullptr);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environment.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        close(err[1]);
        in_ = in[1];
        out_ = out[0];
        err_ = err[0];
    }
    ~Program() {
        CloseInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);  // only one that a failed test has left running
            waitpid(pid_, nullptr, 0);
        }
        for (const int fd : {out_, err_}) {
            if (fd >= 0) close(fd);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Started() const { return pid_ > 0; }
    bool Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = write(in_, bytes.data(), bytes.size());
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }
    void CloseInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    // Its output up to and with ending (all of it to the end without one),
    // or what came before the deadline.
    std::string ReadOutputUntil(std::string_view ending = {}) {
        return cluster::ReadUntil(out_, outBuffer_, ending, outEnded_);
    }
    std::string ReadErrorUntil(std::string_view ending = {}) {
        return cluster::ReadUntil(err_, errBuffer_, ending, errEnded_);
    }
    // The exit status, or -1 if it did not exit of itself by the deadline.
    int Wait() {
        const auto giveUp = std::chrono::steady_clock::now() + cluster::ReadDeadline;
        int wait = 0;
        pid_t done = 0;
        while (pid_ > 0 && (done = waitpid(pid_, &wait, WNOHANG)) == 0 && std::chrono::steady_clock::now() < giveUp) {
            usleep(10'000);
        }
        if (pid_ <= 0 || done != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    }

  private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1, err_ = -1;
    std::string outBuffer_, errBuffer_;
    bool outEnded_ = false, errEnded_ = false;
};

// The lines of text that begin with prefix, without any CR.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::erase(line, '\r');
        if (line.starts_with(prefix)) lines.push_back(line);
    }
    return lines;
}

// A receiver's audio as 16-bit samples: two stations calling CQ.
std::string Band() {
    BandOptions options;
    options.SampleRate = 8000;
    std::vector<KeyedSignal> stations(2);
    const std::array<std::pair<double, const char*>, 2> calls = {{{700.0, "CQ TEST K1ABC K1ABC"},
                                                                  {1500.0, "CQ DE DL1XYZ DL1XYZ K"}}};
    for (std::size_t i = 0; i < stations.size(); ++i) {
        stations[i].FrequencyHz = calls[i].first;
        stations[i].WordsPerMinute = 24.0;
        stations[i].SnrDb = 20.0;
        stations[i].StartSeconds = 0.5;
        stations[i].Text = calls[i].second;
    }
    BandSignal band(options, stations, {});
    std::vector<std::complex<float>> samples(12 * 8000);
    band.Render(samples);
    std::string pcm;
    for (const auto s : samples) {
        const auto v = static_cast<std::int16_t>(std::lround(s.real()));
        pcm += static_cast<char>(v & 0xff);
        pcm += static_cast<char>((v >> 8) & 0xff);
    }
    return pcm;
}

class SkimTelnetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A pipe's reader that has gone fails the write instead of ending the test.
        signal(SIGPIPE, SIG_IGN);
        std::string pattern = ::testing::TempDir() + "keylark_telnet_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }

    std::string home_;
};

// Clients log in before the band's first sample; each has every spot as
// the tool prints it, then the node's farewell and its close, once the
// input has ended. A word that is no callsign is turned away.
TEST_F(SkimTelnetTest, TelnetClientsTakeTheSpotsAsPrinted) {
    Program skim({KEYLARK_SKIM, "--telnet", "0", "--format", "spots", "--dial-khz", "14020", "--raw", "--rate", "8000",
                  "-"});
    ASSERT_TRUE(skim.Started());
    const std::string serving = skim.ReadErrorUntil(" (telnet)\n");
    std::smatch port;
    ASSERT_TRUE(std::regex_match(serving, port, std::regex("keylark-skim: serving spots on 127\\.0\\.0\\.1:([0-9]+) \\(telnet\\)\n")))
        << serving;

    // A client told by its start-up file to ask for character mode, as some
    // logging programs do: the node's refusal leaves it in line mode.
    std::ofstream(home_ + "/.telnetrc") << "127.0.0.1\n mode character\n";
    struct Client {
        const char* Login;
        const char* Answer;  // what login is answered with, to its end
        std::string Home;
        std::unique_ptr<Program> Telnet;
    };
    std::array<Client, 4> clients = {{
        {"k1xyz\n", "K1XYZ de KEYLARK-1 >", "/nonexistent", nullptr},
        {"DL2ABC-3\n", "DL2ABC-3 de KEYLARK-1 >", "/nonexistent", nullptr},
        {"K3ABC\n", "K3ABC de KEYLARK-1 >", home_, nullptr},
        {"not a call\n", "Sorry, NOT A CALL is not a callsign. 73", "/nonexistent", nullptr},
    }};
    for (Client& c : clients) {
        c.Telnet = std::make_unique<Program>(std::vector<std::string>{KEYLARK_TELNET, "127.0.0.1", port[1]},
                                             std::vector<std::string>{"HOME=" + c.Home});
        ASSERT_TRUE(c.Telnet->Started());
        ASSERT_THAT(c.Telnet->ReadOutputUntil("Please enter your callsign: "), HasSubstr("Please enter your callsign: "));
        c.Telnet->Write(c.Login);
        ASSERT_THAT(c.Telnet->ReadOutputUntil(c.Answer), HasSubstr(c.Answer)) << c.Login;
    }
    clients[3].Telnet->ReadOutputUntil();
    EXPECT_THAT(clients[3].Telnet->ReadErrorUntil(), HasSubstr("Connection closed by foreign host."));
    EXPECT_NE(clients[3].Telnet->Wait(), -1);

    ASSERT_TRUE(skim.Write(Band()));
    skim.CloseInput();
    const std::string printed = skim.ReadOutputUntil();
    EXPECT_EQ(skim.ReadErrorUntil(), "");
    EXPECT_EQ(skim.Wait(), 0);
    const std::vector<std::string> spots = LinesStartingWith(printed, "DX de ");
    ASSERT_EQ(spots.size(), 2u) << printed;
    EXPECT_THAT(spots[0], HasSubstr("K1ABC"));
    for (std::size_t i = 0; i < 3; ++i) {
        const std::string served = clients[i].Telnet->ReadOutputUntil();
        EXPECT_EQ(LinesStartingWith(served, "DX de "), spots) << served;
        EXPECT_THAT(served, HasSubstr("The skimmer's input has ended and KEYLARK-1 closes. 73"));
        EXPECT_THAT(clients[i].Telnet->ReadErrorUntil(), HasSubstr("Connection closed by foreign host."));
        EXPECT_NE(clients[i].Telnet->Wait(), -1);
    }
}

// A port in use or an address this machine does not have: one line, and
// status 2 before anything is read; a malformed address is a usage mistake.
TEST_F(SkimTelnetTest, ANodeThatCannotListenStopsAtStart) {
    const int taken = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in loopback{};
    loopback.sin_family = AF_INET;
    loopback.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(taken, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback), 0);
    ASSERT_EQ(listen(taken, 1), 0);
    socklen_t length = sizeof loopback;
    getsockname(taken, reinterpret_cast<sockaddr*>(&loopback), &length);
    const std::string port = std::to_string(ntohs(loopback.sin_port));

    struct Case {
        std::string Address;
        std::string Error;
    };
    const std::vector<Case> cases = {
        {port, "keylark-skim: --telnet: cannot listen on 127.0.0.1:" + port + ": Address already in use\n"},
        {"192.0.2.1:7300", "keylark-skim: --telnet: cannot listen on 192.0.2.1:7300: Cannot assign requested address\n"},
        {"70000", "keylark-skim: --telnet: '70000' is not [ADDRESS:]PORT with a port from 0 to 65535 (see --help)\n"},
        {"host:", "keylark-skim: --telnet: 'host:' is not [ADDRESS:]PORT with a port from 0 to 65535 (see --help)\n"},
    };
    for (const Case& c : cases) {
        Program skim({KEYLARK_SKIM, "--telnet", c.Address, "--raw", "-"});
        ASSERT_TRUE(skim.Started());
        // Nothing is written to it: the node is refused before the input is read.
        EXPECT_EQ(skim.ReadErrorUntil(), c.Error) << c.Address;
        EXPECT_EQ(skim.ReadOutputUntil(), "") << c.Address;
        EXPECT_EQ(skim.Wait(), 2) << c.Address;
    }
    close(taken);
}

}  // namespace
}  // namespace keylark
