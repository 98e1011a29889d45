#pragma once
// One re-programming session, from contact with the bridge to its release.
#include <cstdint>
#include <string>
#include <string_view>

#include "images/image_set.h"
#include "runtime/session_context.h"
#include "session/session_record.h"

namespace quillmate {

// What a session is for: the whole re-flash, or identification only (up to the module's
// version and the image set a re-flash would write; nothing is written to the module but
// the hot restart).
enum class SessionGoal { reflash, identify };

// Runs the whole job and tells how it ended. Does nothing when a session is already running
// on this context (the record then says running).
SessionRecord runSession(SessionContext& context, SessionGoal goal = SessionGoal::reflash);

// Whether the session did what it was for: confirmed for a re-flash, identified for an
// identification. What exit statuses, summaries and the station count as a success.
bool reachedGoal(const SessionRecord& record, SessionGoal goal);

// The ending's name in reports and summaries ("flash-failed").
std::string_view endingName(Ending ending);
// The session's ending in a word for summaries and reports: "stopped" when the user stopped
// it short of its goal (a stop is no fault of the receiver's), otherwise endingName.
std::string_view endingWord(const SessionRecord& record);

// Whether the user's quit is what ended the session short of its goal (not a fault of the
// receiver's, nor a write that failed by itself after the quit): the exit status is then the
// quit's, and the ending's word "stopped".
bool stoppedByTheUser(const SessionRecord& record);

// Where the user takes the next steps a closing sentence gives, and for which receiver: on the
// command line a command names it as quillmate-cli takes it ("--port /dev/pts/4",
// "--port rfc2217://10.0.0.5:3377", "--simulate"); in the window the port is selected before
// Start ("COM99"); at a station re-plugging is all it takes, the station does the rest.
struct NextSteps {
    enum class Where { commandLine, window, station };
    Where where = Where::commandLine;
    std::string receiver;  // the command line's options naming it, or the window's port

    static NextSteps commandLine(std::string options) { return {Where::commandLine, std::move(options)}; }
    static NextSteps window(std::string port) { return {Where::window, std::move(port)}; }
    static NextSteps station() { return {Where::station, {}}; }
};

// One plain sentence for how a session ended: what happened and what to do next, in the
// steps of the front end that ran it. lastOnThisPort is the record of the session before on
// the same port, where the front end keeps it: a module that run left half-written is not
// told to run again.
std::string endingSentence(const SessionRecord& record, const NextSteps& steps,
                           const SessionRecord* lastOnThisPort = nullptr);

// The firmware recognised in a module's version text (the first row of the table it
// contains), or nothing.
const ModuleFirmware* chooseImageSet(std::string_view versionText);
// The line that reports it: "Nemerix GPS module with firmware <version> detected".
std::string detectedLine(const ModuleFirmware& firmware);

}  // namespace quillmate
