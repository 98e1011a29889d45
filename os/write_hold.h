#pragma once
// What keeps the computer itself from cutting the firmware's write short: sleep (the lid, the
// power and suspend keys, an idle timer), a shutdown or restart, the end of the user's
// session. The system lets go of it by itself if the program dies.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillmate {

// How the hold names itself and its reason to the system (the login manager's list of
// inhibitors, Windows' power requests and shutdown screen).
inline constexpr std::string_view kWriteHoldWho = "Quillmate";
inline constexpr std::string_view kWriteHoldWhy = "Writing the GPS module's firmware";

class WriteHold {
public:
    virtual ~WriteHold() = default;
    // Holds them off until release(). Where it cannot, nothing is held and the result says
    // why, in a few words ("no login manager answers: ...").
    virtual std::optional<std::string> take() = 0;
    // Lets go; nothing to do after a take that held nothing.
    virtual void release() = 0;
};

// The system's hold: the login manager's inhibitor on Linux; on Windows the thread's
// execution state and a power request.
std::unique_ptr<WriteHold> makeSystemWriteHold();

}  // namespace quillmate
