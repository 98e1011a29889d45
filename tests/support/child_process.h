#pragma once
// Starts a program with its stdout on a pipe, reads its lines and collects its exit status.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace quillmate::testing {

struct ChildOptions {
    std::vector<std::string> environment = {};  // NAME=VALUE added to the inherited environment
    bool stdoutClosed = false;             // start it with descriptor 1 closed, as `>&-` does
    bool stderrToo = false;                // its stderr on the same pipe as its stdout (`2>&1`)
    std::string stderrFile = {};           // else, when given, its stderr into this file (`2>FILE`)
};

class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> arguments, ChildOptions options = {}) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            const int devNull = options.stderrFile.empty() ? open("/dev/null", O_WRONLY)
                                                           : open(options.stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(options.stderrToo ? out[1] : devNull, STDERR_FILENO);
            if (options.stdoutClosed)
                close(STDOUT_FILENO);
            else
                dup2(out[1], STDOUT_FILENO);
            for (auto& variable : options.environment) putenv(variable.data());
            std::vector<char*> argv;
            for (auto& a : arguments) argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        stdout_ = out[0];
    }
    ~ChildProcess() {
        if (pid_ > 0 && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }

    // The next line of stdout without its LF, or nothing after timeoutMs or at its end.
    std::optional<std::string> readLine(int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        if (stdout_ < 0) return std::nullopt;
        while (true) {
            if (auto lf = pending_.find('\n'); lf != std::string::npos) {
                std::string line = pending_.substr(0, lf);
                pending_.erase(0, lf + 1);
                return line;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return std::nullopt;
            pollfd p{stdout_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[4096];
            const ssize_t n = read(stdout_, chunk, sizeof chunk);
            if (n <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<std::size_t>(n));
        }
    }
    std::vector<std::string> readAllLines(int timeoutMs) {
        std::vector<std::string> lines;
        while (auto line = readLine(timeoutMs)) lines.push_back(*line);
        return lines;
    }
    void signal(int number) { kill(pid_, number); }
    pid_t pid() const { return pid_; }
    // Stops reading its stdout: its next write there meets a broken pipe.
    void closeStdout() {
        if (stdout_ >= 0) close(stdout_);
        stdout_ = -1;
    }
    // The exit status (128 + signal number when killed), or -1 if it did not end in time.
    int wait(int timeoutMs) {
        for (int waited = 0; !status_ && waited <= timeoutMs; waited += 10) {
            int raw = 0;
            if (wait4(pid_, &raw, WNOHANG, &usage_) == pid_) {
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
                break;
            }
            usleep(10000);
        }
        return status_.value_or(-1);
    }

    // What the process used (processor time, peak memory), once wait has seen it end.
    const rusage& usage() const { return usage_; }

private:
    pid_t pid_ = -1;
    rusage usage_{};
    int stdout_ = -1;
    std::string pending_;
    std::optional<int> status_;
};

}  // namespace quillmate::testing
