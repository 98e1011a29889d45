/*
 * Plays the GPS module's running firmware: incoming bytes are watched for the boot-loader entry
 * and gathered into lines, and handleSentence acts on each whole line. Once the entry is seen,
 * bytes go to bootLoader_ instead, until it reports that it has been left. Replies, rate changes
 * and the restart happen in timers on line_ that capture this object, so it must stay in place
 * while one is pending.
 */
#include "sim/module_model.h"

#include <cstdio>

namespace quillmate::sim {
namespace {

constexpr std::size_t kLongestSentence = 128;  // NMEA allows 82; longer input is garbage
constexpr unsigned kRateAfterRestart = 9600;
constexpr int kEntryDots = 10;

}  // namespace

// XORs the characters of the body: "PNMRX111,HOT" gives 0x17 and so "$PNMRX111,HOT*17" with a line
// end.
std::string nmeaSentence(const std::string& body) {
    unsigned char sum = 0;
    for (char c : body) sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(c));
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return "$" + body + tail;
}

ModuleModel::ModuleModel(DeviceLine& line, unsigned rate, bool firmwareWorks)
    : line_(line), bootLoader_(line), rate_(rate), firmwareWorks_(firmwareWorks) {
    if (firmwareWorks_ && line_.config().positionSentences && !line_.config().moduleSilent) startPositionSentences(ms(700));
}

// Noise breaks up a half-received line or entry sequence, so both must be sent again from the
// start.
void ModuleModel::lineNoise() {
    lineBuffer_.clear();
    dots_ = 0;
    entryN_ = false;
    if (inBootLoader_) bootLoader_.lineNoise();
}

void ModuleModel::receive(std::uint8_t byte) {
    if (line_.config().moduleSilent || !firmwareWorks_) return;
    if (inBootLoader_) {
        if (bootLoader_.receive(byte)) {
            // Left the boot loader: the new firmware starts at 9600.
            inBootLoader_ = false;
            // The old rate stays in force until this timer fires.
            line_.after(line_.config().restartAfterExit, [this] {
                rate_ = kRateAfterRestart;
                restartedAfterFlash_ = true;
                line_.observations().events.push_back("restart at 9600");
                if (line_.config().positionAfterFlash) startPositionSentences(0);
            });
        }
        return;
    }
    // The boot-loader entry is ten dots and "NM", with no line end.
    if (byte == '.') {
        ++dots_;
        entryN_ = false;
    } else if (byte == 'N' && dots_ >= kEntryDots) {
        entryN_ = true;
        dots_ = 0;
    } else if (byte == 'M' && entryN_) {
        return enterBootLoader();
    } else {
        dots_ = 0;
        entryN_ = false;
    }
    if (byte == '\n') {
        std::string sentence = lineBuffer_;
        lineBuffer_.clear();
        if (!sentence.empty() && sentence.back() == '\r') sentence.pop_back();
        if (!sentence.empty()) handleSentence(sentence);
        return;
    }
    if (byte == '\r' && lineBuffer_.empty()) return;
    // Characters past the limit are dropped, and the shortened line is still handled at its line
    // feed.
    if (lineBuffer_.size() < kLongestSentence) lineBuffer_ += static_cast<char>(byte);
}

void ModuleModel::handleSentence(const std::string& sentence) {
    auto& events = line_.observations().events;
    const ReceiverConfig& config = line_.config();
    // Commands are compared as whole text, checksum digits included; a line that matches none is
    // only recorded.
    if (sentence == "$PNMRX111,HOT*17") {
        events.push_back("hot restart");
        stopPositionSentences();
        // Position sentences stop at once and resume a second after the status, so none comes
        // between the command and its answer.
        line_.after(config.statusDelay, [this] {
            sendStatus(line_.config().versionText);
            if (line_.config().positionSentences) startPositionSentences(ms(1000));
        });
    } else if (sentence == "0" || sentence.empty()) {
        // The factory reset is sent behind a lone "0" line, which the module ignores.
    } else if (sentence == "$PNMRX111,FACTORY*10") {
        events.push_back("factory reset");
        if (config.statusAfterReset) {
            const std::string text = config.versionTextAfterReset.empty() ? config.versionText : config.versionTextAfterReset;
            line_.after(config.statusDelay, [this, text] { sendStatus(text); });
        }
    } else if (sentence == "$PNMRX601,38400*00" || sentence == "$PNMRX601,115200*00") {
        // The module checks no checksum on this sentence: "00" is what it is sent with.
        const unsigned rate = sentence.find("115200") != std::string::npos ? 115200 : 38400;
        // listening() is false from here until the timer sets the new rate.
        switching_ = true;
        line_.after(config.moduleRateLatency, [this, rate] {
            rate_ = rate;
            switching_ = false;
            line_.observations().events.push_back("rate " + std::to_string(rate));
        });
    } else {
        events.push_back("sentence " + sentence);
    }
}

void ModuleModel::sendStatus(const std::string& versionText) {
    line_.sendText(line_.withLeadIn(nmeaSentence("PNMVER," + versionText)), rate_);
}

void ModuleModel::startPositionSentences(Nanos firstAfter) {
    // A pending timer is not cancelled but outdated: if chain 3 is waiting when the number becomes
    // 4, its callback sees the mismatch and ends without scheduling another. Starting also raises
    // the number, so two chains never send side by side.
    const unsigned generation = ++positionGeneration_;
    line_.after(firstAfter, [this, generation] { sendPositionSentence(generation); });
}

void ModuleModel::sendPositionSentence(unsigned generation) {
    if (generation != positionGeneration_ || inBootLoader_) return;
    char body[96];
    // The fix number serves as a clock in seconds: 75 gives the time 120115.00, and 3600 wraps to
    // 120000.00.
    const unsigned seconds = fixNumber_++;
    std::snprintf(body, sizeof body, "GPGGA,12%02u%02u.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,",
                  (seconds / 60) % 60, seconds % 60);
    line_.sendText(nmeaSentence(body), rate_);
    line_.after(line_.config().positionInterval, [this, generation] { sendPositionSentence(generation); });
}

void ModuleModel::enterBootLoader() {
    line_.observations().events.push_back("boot loader entry");
    stopPositionSentences();
    // The dots and the "N" were also gathered as line text; left there, they would spoil the first
    // sentence after the restart.
    lineBuffer_.clear();
    dots_ = 0;
    entryN_ = false;
    inBootLoader_ = true;
    bootLoader_.enter(rate_);
}

}  // namespace quillmate::sim
