// A peer for the Windows serial port's tests under Wine: a pseudo-terminal whose master side
// sends back every byte it receives. It prints the slave's path, then echoes until it reads
// the line "UNPLUG" (it then closes the master, as an unplugged receiver vanishes) or is
// stopped.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main() {
    int master = -1, slave = -1;
    char name[128] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return 1;
    std::printf("%s\n", name);
    std::fflush(stdout);
    std::string recent;
    while (true) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) continue;
        unsigned char chunk[4096];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) continue;  // the other side is closed for now
        recent.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(n));
        if (recent.find("UNPLUG\n") != std::string::npos) break;
        if (recent.size() > 64) recent.erase(0, recent.size() - 64);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(master, chunk + done, static_cast<std::size_t>(n - done));
            if (w > 0) done += w;
        }
    }
    close(master);
    close(slave);
    return 0;
}
