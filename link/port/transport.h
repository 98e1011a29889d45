#pragma once
// A transport: a kind of port a person names by an address of a scheme of its own
// (rfc2217://HOST:PORT, usb:SERIAL), opened on a port bound to that address rather than on
// the system's serial port, or looked up at each open (findIn). Each is one row, kept in its own folder and listed in transports.cpp; the
// table reads and opens every address and gives help and messages their words.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/discovery/port_list.h"
#include "link/port/system_port.h"

namespace quillmate {

struct Transport {
    // How every address of it starts ("rfc2217://"), matched without regard to case.
    std::string_view scheme;
    // How help and messages name its addresses ("rfc2217://HOST:PORT").
    std::string_view form;
    // What follows the form in the command line's help ("for a port another machine serves
    // with RFC 2217 (ser2net)").
    std::string_view helpLine;
    // The address text names, said the one way the log, the trace and the report say it;
    // nothing when it names none, problem then says why (starting with the text as given).
    std::optional<std::string> (*read)(std::string_view text, std::string& problem);
    // The port bound to an address read by read; quitAsked, when given, ends an open that is
    // still reaching it.
    std::unique_ptr<SystemPort> (*makePort)(const std::string& address, std::function<bool()> quitAsked);
    // How two addresses said differently reach one device ("127.0.0.01 port 3391"), for the
    // message refusing the second; empty when they do not.
    std::string (*sameDevice)(const std::string& first, const std::string& second);
    // How long the address at the start of text is, so that a list separated by a character
    // the address holds (':') reads it whole.
    std::size_t (*length)(std::string_view text);

    // How a receiver this program plays on such a port is declared in
    // QUILLMATE_SIMULATED_PORTS; a transport without one may not be declared simulated.
    struct Simulated {
        // The help's words for a port that may be declared ("a loopback rfc2217:// address
        // (127.0.0.0/8, [::1])").
        std::string_view help;
        // Why entry may not be declared; empty when it may.
        std::string (*problem)(std::string_view entry);
        // Whether entry declares the port at address.
        bool (*declares)(std::string_view entry, const std::string& address);
    };
    const Simulated* simulated = nullptr;

    // For an address that names a receiver of this system looked up afresh at each open
    // (usb:SERIAL): the port it is among listed now; nothing when none is, problem then
    // says why. Such a port opens as Auto's does, on the system's port by its COM number,
    // and makePort makes that port. Null for a transport bound to its address.
    std::optional<ListedPort> (*findIn)(const std::string& address, const std::vector<ListedPort>& listed,
                                        std::string& problem) = nullptr;
};

}  // namespace quillmate
