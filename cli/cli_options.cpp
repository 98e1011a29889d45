/*
 * Turns the command line into a CliOptions or into one sentence saying why it is refused, and
 * builds the --help text. parseArguments reads the arguments once from left to right and returns
 * at the first one it cannot take, with the helpers above it judging repeated ports and files
 * against what was stored so far. Which options may stand together is judged only after the loop,
 * so their order on the command line makes no difference there. No port is opened here; the caller
 * acts on the finished options.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <charconv>

#include "cli/host_services.h"
#include "frontend/port_forms_help.h"
#include "link/discovery/com_port_table.h"
#include "link/discovery/echoed_value.h"

namespace quillmate::cli {

namespace {

// Why port may not join the ports given before it (spelt as given): one device, one session,
// since two sessions on one device would both drive its receiver; and Auto picks a receiver
// that another --port may name.
std::optional<std::string> clashWithEarlier(const PortTarget& port, const std::string& spelling,
                                            const std::vector<PortTarget>& earlier,
                                            const std::vector<std::string>& spellings) {
    // Looking at the front is enough: an Auto that comes later is refused by this same test, so an
    // accepted Auto can only be the first and sole entry. The first --port of all passes, since
    // earlier is still empty.
    if (!earlier.empty() && (port.isAutomatic() || earlier.front().isAutomatic()))
        return "--port Auto looks a receiver up itself: give it alone";
    // earlier and spellings run in step: entry k of one is the spelling of entry k of the other.
    for (std::size_t k = 0; k < earlier.size(); ++k) {
        const std::string both = "--port " + spellings[k] + " and --port " + spelling;
        // The pointer may be null, and two nulls must not count as a shared transport: such ports
        // go to the plain comparison below.
        const Transport* transport = port.transport();
        if (transport && transport == earlier[k].transport()) {
            // Equality comes before sameDevice, so an exact repeat gets the short message and only
            // differing names get the one that explains how they meet.
            if (port == earlier[k]) return "--port " + spelling + " is given twice";
            // One device, one receiver, however its address is written.
            if (const std::string how = transport->sameDevice(earlier[k].name(), port.name()); !how.empty())
                return both + " name the same device (" + how + ")";
        } else if (port == earlier[k]) {
            // Reached when the two ports share no transport object, where equality of the targets
            // is the only test; the message shows both spellings because they may differ for one
            // target.
            return both + " name the same device (" + port.name() + ")";
        }
    }
    return std::nullopt;
}

// Why a --trace or --report value may not be taken: none given, an empty one (which would
// write nothing), or the option given before (one of the two files would be lost).
std::optional<std::string> fileOptionProblem(std::string_view option, const std::string& missing, const std::string& path,
                                             const std::string& earlier, std::string_view what) {
    // The three tests depend on their order: with no value given, path is empty too, and the first
    // message is the one that fits. Refusing an empty path also lets a non-empty earlier stand for
    // "given before", so no separate flag is kept.
    const std::string name(option);
    if (!missing.empty()) return missing + " (a file to write the " + std::string(what) + " to)";
    if (path.empty()) return name + " is empty: give a file to write the " + std::string(what) + " to";
    if (!earlier.empty()) return name + " is given twice (" + echoed(earlier) + " and " + echoed(path) + "): give it once";
    return std::nullopt;
}

}  // namespace

ParseResult parseArguments(const std::vector<std::string>& arguments) {
    CliOptions options;
    std::vector<std::string> portSpellings;  // as given, for a message naming both
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        // A reference to the element, not to the index: it still names the option after value has
        // moved i on to the option's value.
        const std::string& arg = arguments[i];
        // --name VALUE or --name=VALUE
        const auto value = [&](std::string_view name, std::string& out) -> std::optional<std::string> {
            // Three outcomes: nullopt when arg is another option, so the chain below tries the
            // next name; an empty string when out holds the value; otherwise the complaint that
            // the value is missing. The branches therefore test the optional first and its text
            // second. The following argument is taken as it stands, even if it begins with dashes.
            if (arg == name) {
                if (i + 1 >= arguments.size()) return std::string(name) + " needs a value";
                out = arguments[++i];
                return std::string();
            }
            // The "=" is part of the match, so a longer option that merely begins with name is not
            // taken for it. For --port=COM3 the name has 6 characters and substr(7) gives COM3;
            // --port= gives an empty value, which the caller refuses.
            if (arg.starts_with(std::string(name) + "=")) {
                out = arg.substr(name.size() + 1);
                return std::string();
            }
            return std::nullopt;
        };
        // New for each argument, and written by value only on a match, so nothing is carried over
        // from an earlier option.
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.showHelp = true;
        } else if (arg == "--version") {
            options.showVersion = true;
        } else if (arg == "--simulate") {
            options.simulate = true;
        } else if (arg == "--identify") {
            options.identify = true;
        } else if (arg == "--list-ports") {
            options.listPorts = true;
        } else if (arg == "--check") {
            options.check = true;
        } else if (arg == "--udev-rule") {
            options.udevRule = true;
        } else if (arg == "--all") {
            options.all = true;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (auto countProblem = value("--watch-count", text)) {
            if (!countProblem->empty()) return {std::nullopt, *countProblem + " (a number of sessions)"};
            int count = 0;
            auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
            // from_chars stops at the first character that is no digit, so the end must be checked
            // too: "5x" parses as 5 but leaves the x and is refused. A number too large for int
            // comes back as an error, and "-1" parses but falls to count < 1.
            if (text.empty() || error != std::errc{} || end != text.data() + text.size() || count < 1)
                return {std::nullopt, "--watch-count " + echoed(text) + ": a number of sessions, 1 or more"};
            options.watchCount = count;
        } else if (auto problem = value("--port", text)) {
            if (!problem->empty()) return {std::nullopt, *problem + " (" + portForms() + ")"};
            if (text.empty()) return {std::nullopt, "--port is empty: give " + portForms()};
            std::string why;
            const std::optional<PortTarget> port = resolvePortTarget(text, why);
            if (!port) return {std::nullopt, "--port " + why};
            // Judged before the port is stored, so it is not compared with itself.
            if (auto clash = clashWithEarlier(*port, echoed(text), options.ports, portSpellings)) return {std::nullopt, *clash};
            // Both lists grow together, here and nowhere else; clashWithEarlier indexes one by the
            // other.
            options.ports.push_back(*port);
            portSpellings.push_back(echoed(text));
        } else if (auto traceProblem = value("--trace", text)) {
            if (auto refused = fileOptionProblem("--trace", *traceProblem, text, options.tracePath, "trace"))
                return {std::nullopt, *refused};
            // From here on the stored path also marks the option as given.
            options.tracePath = text;
        } else if (auto reportProblem = value("--report", text)) {
            if (auto refused = fileOptionProblem("--report", *reportProblem, text, options.reportPath, "report"))
                return {std::nullopt, *refused};
            options.reportPath = text;
        } else {
            return {std::nullopt, "unknown argument: " + echoed(arg)};
        }
    }
    if (options.simulate && (!options.ports.empty() || options.all))
        return {std::nullopt, "--simulate excludes --port and --all"};
    if (options.all && !options.ports.empty())
        return {std::nullopt, "--all excludes --port"};
    if (options.watch && (options.all || options.simulate || !options.ports.empty()))
        return {std::nullopt, "--watch excludes --port, --all and --simulate"};
    // A count that was given is at least 1, so 0 can only mean that --watch-count was absent.
    if (options.watchCount > 0 && !options.watch) return {std::nullopt, "--watch-count needs --watch"};
    // The listing runs no session: an option for one would be dropped without a word.
    if (options.listPorts && (!options.ports.empty() || options.all || options.watch || options.simulate ||
                              options.identify || !options.tracePath.empty() || !options.reportPath.empty()))
        return {std::nullopt, "--list-ports lists the ports and runs no session: give it without --port, --all, --watch, "
                              "--simulate, --identify, --trace and --report"};
    // Like the listing, the check and the rule run no session; they look at the receivers --port names.
    for (const auto& [given, name] : {std::pair{options.check, "--check"}, std::pair{options.udevRule, "--udev-rule"}})
        if (given && (options.all || options.watch || options.simulate || options.identify || options.listPorts ||
                      !options.tracePath.empty() || !options.reportPath.empty() || (options.check && options.udevRule)))
            return {std::nullopt, std::string(name) + " runs no session: give it alone or with --port"};
    // --help and --version take no part in the tests above, so "--help --simulate --all" is still
    // a usage error and shows no help.
    return {options, {}};
}

std::string usageText() {
    // The 18 passed to wrapped is the width of the --port label, the column where the other
    // descriptions start; a change to one needs the other. The platform's texts are joined between
    // literals that begin a new line, so checkHelp, stoppingHelp and standInHelp must each end
    // their own last line.
    return "usage: quillmate-cli [--port PORT]... [--all] [--watch [--watch-count N]] [--simulate]\n"
           "                     [--identify] [--trace FILE] [--report FILE] [--list-ports] [--version]\n"
           "                     [--check] [--udev-rule] [--help]\n"
           "Re-flashes the GPS module of a USB GPS receiver and prints the session's log.\n"
           + wrapped("  --port PORT     ", portFormsHelp() + " (also --port=PORT); repeat it to re-flash several "
                     "receivers at once, in the order given; without it, or as --port Auto, the receiver is looked up",
                     18) +
           "  --all           every receiver present, at once: USB ACM and USB serial devices,\n"
           "                  and the simulated receivers the watch would take too\n"
           "  --watch         wait for receivers to be plugged in and re-flash each as it appears,\n"
           "                  several at once, each once per plug-in; Ctrl-C ends the watch\n"
           "  --watch-count N end the watch after N sessions\n"
           "  --simulate      run against the built-in simulated receiver\n"
           "  --identify      identify the bridge and the module and name the image set a\n"
           "                  re-flash would write; write nothing to the module\n"
           "  --trace FILE    write every byte, rate change, open and close to FILE (with\n"
           "                  several ports, FILE.COMn or FILE.<address> for each)\n"
           "  --report FILE   write a JSON report of the run to FILE when it ends (with --watch:\n"
           "                  one JSON line per session, added as each ends)\n"
           "  --list-ports    list the serial ports, their kind and state, and Auto's pick\n"
           "  --check         say what on this computer stands in the way of a re-flash on each\n"
           "                  receiver present (or the --port ones): " +
           std::string(checkHelp()) +
           "  --udev-rule     print a udev rule that keeps ModemManager away from the receiver\n"
           "                  and lets the logged-in user open it (with --port: that one only)\n"
           "  --version       say which version and which firmware images this build carries\n"
           "  --help          show this text\n"
           "Exit status: 0 re-flash confirmed (--identify: module identified) on every port,\n"
           "1 any other end of a session, 2 usage error;\n" +
           std::string(stoppingHelp()) + std::string(standInHelp()) + "COM ports on this system:\n" +
           std::string(comPortTableText()) + "\n";
}

}  // namespace quillmate::cli
