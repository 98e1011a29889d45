// What the programs cost as a person runs them: the command line's processor share during a
// real-time legacy re-flash, peak memory of quillmate-cli --simulate and of the window, and
// the window's time from start to first paint. Each figure names its command.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Wall = std::chrono::steady_clock;

struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string pending;
};

Child spawn(std::vector<std::string> argv, bool offscreen = false) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::exit(1);
    Child child;
    child.pid = fork();
    if (child.pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDERR_FILENO);
        if (offscreen) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::vector<char*> args;
        for (auto& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(pipeFds[1]);
    child.out = pipeFds[0];
    return child;
}

std::string readLine(Child& child) {
    while (true) {
        if (auto lf = child.pending.find('\n'); lf != std::string::npos) {
            std::string line = child.pending.substr(0, lf);
            child.pending.erase(0, lf + 1);
            return line;
        }
        char chunk[512];
        const ssize_t n = read(child.out, chunk, sizeof chunk);
        if (n <= 0) return {};
        child.pending.append(chunk, static_cast<std::size_t>(n));
    }
}

rusage finish(Child& child, int& status) {
    rusage usage{};
    int raw = 0;
    wait4(child.pid, &raw, 0, &usage);
    status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    close(child.out);
    return usage;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

}  // namespace

int main() {
    {
        Child sim = spawn({QUILLMATE_SIM_PATH, "--scenario", "legacy"});
        const std::string first = readLine(sim);
        const std::string path = first.substr(first.rfind(' ') + 1);
        const auto start = Wall::now();
        Child cli = spawn({QUILLMATE_CLI_PATH, "--port", path});
        while (!readLine(cli).empty()) {
        }
        int status = 0;
        const rusage usage = finish(cli, status);
        const double wall = std::chrono::duration<double>(Wall::now() - start).count();
        const double cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
        std::printf("quillmate-cli --port <pty> against quillmate-sim --scenario legacy (paced): exit %d, "
                    "CPU %.3f s / wall %.1f s = %.2f%% (target < 1%%)\n",
                    status, cpu, wall, 100.0 * cpu / wall);
        kill(sim.pid, SIGINT);
        finish(sim, status);
    }
    {
        const auto start = Wall::now();
        Child window = spawn({QUILLMATE_WINDOW_CHILD_PATH}, true);
        const bool painted = readLine(window) == "painted";
        const double toPaint = std::chrono::duration<double, std::milli>(Wall::now() - start).count();
        int status = 0;
        const rusage usage = finish(window, status);
        std::printf("window offscreen (TForm1, one whole simulated session): first paint after %.0f ms "
                    "(target < 300 ms)%s, peak resident %.1f MB (target < 80 MB), exit %d\n",
                    toPaint, painted ? "" : " [no paint seen]", static_cast<double>(usage.ru_maxrss) / 1024.0, status);
    }
    {
        Child sim = spawn({QUILLMATE_SIM_PATH, "--scenario", "legacy"});
        const std::string first = readLine(sim);
        const std::string path = first.substr(first.rfind(' ') + 1);
        Child window = spawn({QUILLMATE_WINDOW_CHILD_PATH, "--port", path}, true);
        const std::string gap = readLine(window);
        const std::string outcome = readLine(window);
        int status = 0;
        finish(window, status);
        std::printf("window on quillmate-sim --scenario legacy (paced), offscreen: %s (target < 50 ms), session %s\n",
                    gap.c_str(), outcome.c_str());
        kill(sim.pid, SIGINT);
        finish(sim, status);
    }
    {
        Child cli = spawn({QUILLMATE_CLI_PATH, "--simulate"});
        while (!readLine(cli).empty()) {
        }
        int status = 0;
        const rusage usage = finish(cli, status);
        std::printf("quillmate-cli --simulate (paced, about two minutes): exit %d, peak resident %.1f MB (target < 10 MB)\n",
                    status, static_cast<double>(usage.ru_maxrss) / 1024.0);
    }
    return 0;
}
