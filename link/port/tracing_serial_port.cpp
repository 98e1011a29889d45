/*
 * Passes calls to the wrapped port first and then writes what happened to the trace, so results
 * and stamps belong to finished calls. Bytes read are gathered in reads_ across calls, while other
 * events go through line, which first ends the run of reads and so keeps the trace in order.
 * endReads also reports the bytes left out of that run and starts a new allowance. Each line is
 * flushed at once, so the trace is handed on up to the last event.
 */
#include "link/port/tracing_serial_port.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace quillmate {
namespace {

std::string hexAndText(std::span<const std::uint8_t> bytes) {
    std::string hex, text;
    char pair[4];
    for (std::uint8_t b : bytes) {
        // Two digits, a space and the terminating null fill pair exactly.
        std::snprintf(pair, sizeof pair, "%02X ", b);
        hex += pair;
        text += (b >= 0x20 && b < 0x7F) ? static_cast<char>(b) : '.';
    }
    return hex + "|" + text + "|";
}

}  // namespace

TracingSerialPort::TracingSerialPort(SerialPort& inner, Clock& clock, std::ostream& out, std::string_view header)
    : ForwardingPort(inner), clock_(clock), out_(out), start_(clock.tickCount()) {
    if (!header.empty()) annotate(header);
}

void TracingSerialPort::waitForInput(std::uint32_t ms) {
    inner().waitForInput(ms);
    markLineGone();
}

void TracingSerialPort::annotate(std::string_view remark) { line("# " + std::string(remark)); }

void TracingSerialPort::markLineGone() {
    // goneMarked_ keeps later calls from repeating the remark; open clears it.
    if (goneMarked_ || !inner().lineGone()) return;
    goneMarked_ = true;
    annotate("the line is gone: the device vanished");
}

void TracingSerialPort::line(std::string_view what) {
    endReads();
    char stamp[32];
    // Unsigned subtraction keeps the stamp right when the clock wraps during a trace.
    std::snprintf(stamp, sizeof stamp, "%10u ms  ", clock_.tickCount() - start_);
    out_ << stamp << what << '\n';
    out_.flush();
}

void TracingSerialPort::flushReads() {
    if (reads_.empty()) return;
    const std::vector<std::uint8_t> bytes = std::move(reads_);
    reads_.clear();
    char stamp[32];
    // Stamped with the arrival of the first gathered byte, not the moment of writing, so the stamp
    // can be earlier than the flush.
    std::snprintf(stamp, sizeof stamp, "%10u ms  ", readsAt_ - start_);
    out_ << stamp << describe("<", bytes) << '\n';
    out_.flush();
}

void TracingSerialPort::endReads() {
    flushReads();
    readShownInARow_ = 0;
    if (readLeftOut_ == 0) return;
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%10u ms  ", clock_.tickCount() - start_);
    out_ << stamp << "# " << readLeftOut_ << " bytes read left out here (a trace shows at most " << kMostReadShownInARow
         << " bytes read in a row, " << kMostReadShown << " in all)\n";
    out_.flush();
    readLeftOut_ = 0;
}

std::string TracingSerialPort::describe(std::string_view direction, std::span<const std::uint8_t> bytes) const {
    std::string what = std::string(direction) + " " + std::to_string(rate_) + "  " + std::to_string(bytes.size()) + " bytes  ";
    // 64 bytes are shown whole; 65 show the first 16 and the last 16, with the length telling how
    // much lies between.
    if (bytes.size() <= kShownWhole)
        what += hexAndText(bytes);
    else
        what += hexAndText(bytes.first(kShownAtEachEnd)) + " ... " + hexAndText(bytes.last(kShownAtEachEnd));
    return what;
}

int TracingSerialPort::open(int index, int receiveQueueSize, int transmitQueueSize) {
    const int result = inner().open(index, receiveQueueSize, transmitQueueSize);
    goneMarked_ = false;
    const std::string bound = inner().boundAddress();
    line("open " + (bound.empty() ? "COM" + std::to_string(index + 1) : bound) + " -> " + std::to_string(result));
    return result;
}

int TracingSerialPort::close() {
    const int result = inner().close();
    line("close -> " + std::to_string(result));
    return result;
}

int TracingSerialPort::setBaud(unsigned rate) {
    const int result = inner().setBaud(rate);
    rate_ = rate;
    line("rate " + std::to_string(rate) + " -> " + std::to_string(result));
    return result;
}

int TracingSerialPort::write(const std::uint8_t* bytes, int count) {
    const int result = inner().write(bytes, count);
    // Checked before the write is traced, so a loss noticed here stands above the bytes of that
    // write.
    markLineGone();
    if (bytes && count > 0) line(describe(">", {bytes, static_cast<std::size_t>(count)}));
    if (result <= 0) line("write -> " + std::to_string(result));
    return result;
}

int TracingSerialPort::read(std::uint8_t* buffer, int largestCount) {
    const int result = inner().read(buffer, largestCount);
    markLineGone();
    if (result > 0) {
        const std::size_t read = static_cast<std::size_t>(result);
        // The smallest of three limits, so neither allowance can go below zero. With 65530 bytes
        // already shown in this run, a read of 10 shows 6 and counts 4 as left out. The caller
        // still gets all 10.
        const std::size_t shown =
            std::min({read, kMostReadShownInARow - readShownInARow_, kMostReadShown - readShown_});
        readLeftOut_ += read - shown;
        readShownInARow_ += shown;
        readShown_ += shown;
        if (shown > 0) {
            if (reads_.empty()) readsAt_ = clock_.tickCount();
            reads_.insert(reads_.end(), buffer, buffer + shown);
            // Two reads of 40 bytes go out together as one line of 80; a shorter run waits for
            // more bytes or the next event.
            if (reads_.size() >= kShownWhole) flushReads();
        }
    }
    return result;
}

int TracingSerialPort::clearReceive() {
    const int result = inner().clearReceive();
    line("clear receive");
    return result;
}

int TracingSerialPort::discardOutput() {
    const int result = inner().discardOutput();
    line("discard output");
    return result;
}

}  // namespace quillmate
