/*
 * Plays the module's boot loader on a simulated line, byte by byte: a program header begins an
 * image, then the model requests address ranges and takes frames until its cursor reaches the
 * image's end. enter() comes first, as it sets the rate replies are sent at and the idle state
 * receive() starts from. Requests and answers are scheduled through line_.after; while a request
 * is pending the state is waiting, where an incoming byte is a violation. Results and violations
 * are gathered in the line's observations.
 */
#include "sim/boot_loader_model.h"

#include <algorithm>

#include "os/byte_order.h"
#include "images/crc32.h"

namespace quillmate::sim {
namespace {

constexpr std::size_t kFrameHeadSize = 8;  // ".BT", address, length byte
constexpr std::uint32_t kFullFrame = 256;
constexpr std::uint32_t kLargestImage = 1u << 20;  // the module's flash holds no more

}  // namespace

void BootLoaderModel::enter(unsigned rate) {
    rate_ = rate;
    state_ = State::idle;
    if (line_.config().answerBootEntry) reply("RX");
}

void BootLoaderModel::reply(std::string_view text) {
    const std::string bytes = line_.withLeadIn(text);
    // Captured by value: text is only a view and may be gone when the delayed callback runs.
    line_.after(line_.config().bootAnswerDelay, [this, bytes] { line_.sendText(bytes, rate_); });
}

void BootLoaderModel::violation(std::string text) {
    line_.observations().violations.push_back(std::move(text));
    state_ = State::waiting;  // a confused boot loader stops answering
}

void BootLoaderModel::lineNoise() {
    // Noise counts only inside a header, a frame or a half-received exit command; between them it
    // is ignored.
    if (state_ != State::idle && state_ != State::waiting) violation("noise on the line while programming");
}

bool BootLoaderModel::receive(std::uint8_t byte) {
    switch (state_) {
    case State::idle:
        if (byte == '.') {
            collected_.assign(1, byte);
            state_ = State::header;
        } else if (byte == 'E') {
            state_ = State::exitSecondByte;
        } else {
            violation("unexpected byte in the boot loader");
        }
        return false;
    case State::exitSecondByte:
        if (byte != 'X') {
            violation("unexpected byte in the boot loader");
            return false;
        }
        line_.observations().events.push_back("EX");
        state_ = State::waiting;
        // The caller gets true only for an answered exit; without an answer the model stays silent
        // in waiting.
        if (!line_.config().answerExit) return false;
        reply("OK");
        return true;
    case State::header:
        collected_.push_back(byte);
        if (collected_.size() == ProgramHeader::kSize) startImage();
        return false;
    case State::frameHead:
        collected_.push_back(byte);
        if (collected_.size() == kFrameHeadSize) frameHeadComplete();
        return false;
    case State::frameData: {
        // Taken before the byte is appended, so the first data byte has index 0: in a frame 256
        // bytes into the image, the third byte lands at 256 + 2 = 258.
        const std::uint32_t offset = frameAddress_ - image().header.flashStart() +
                                     static_cast<std::uint32_t>(collected_.size());
        collected_.push_back(byte);
        if (offset < image().flash.size()) {
            image().flash[offset] = byte;
            // Counts each flash position once, so a repeated frame cannot push bytesReceived past
            // the header's length, which finishImage() compares for equality.
            if (!written_[offset]) {
                written_[offset] = 1;
                ++image().bytesReceived;
            }
        }
        if (collected_.size() == frameLength_) frameDataComplete();
        return false;
    }
    case State::waiting:
        // Between a request and its first frame nothing else may come.
        violation("byte while no frame was expected");
        return false;
    }
    return false;
}

void BootLoaderModel::startImage() {
    ImageResult result;
    std::copy(collected_.begin(), collected_.end(), result.header.bytes.begin());
    const ProgramHeader& header = result.header;
    line_.observations().events.push_back("header " + std::to_string(header.flashStart()) + " " +
                                          std::to_string(header.length()));
    // The length is checked before it sizes any buffer. A refused header is still recorded as an
    // image, but imagesBegun_ does not count it.
    if (!header.hasMagic() || header.length() == 0 || header.length() > kLargestImage) {
        line_.observations().images.push_back(std::move(result));
        return violation("malformed program header");
    }
    ++imagesBegun_;
    result.flash.assign(header.length(), 0xFF);
    written_.assign(header.length(), 0);
    // header refers into result, so it must not be read after this move.
    line_.observations().images.push_back(std::move(result));
    cursor_ = 0;
    requestIndex_ = 0;
    state_ = State::waiting;
    line_.after(line_.config().bootAnswerDelay, [this] { issueRequest(); });
}

void BootLoaderModel::issueRequest() {
    const ReceiverConfig& config = line_.config();
    Observations& seen = line_.observations();
    // Returning here leaves the state at waiting with no request sent. A limit of 3 lets three
    // requests out, 0 none, and a negative one turns the stall off.
    if (config.stallAfterRequests >= 0 && seen.blockRequests >= config.stallAfterRequests) return;
    const ProgramHeader& header = image().header;
    const std::uint32_t size = config.requestSizes.empty()
                                   ? kFullFrame
                                   : config.requestSizes[static_cast<std::size_t>(requestIndex_) % config.requestSizes.size()];
    const std::uint32_t remaining = header.length() - cursor_;
    Request next;
    next.first = header.flashStart() + cursor_;
    // last is inclusive. With 600 bytes in the image, the cursor at 512 and a size of 256, 88
    // remain and the request covers offsets 512 to 599. The minimum of 1 keeps a configured size
    // of 0 from putting last below first.
    next.last = next.first + std::max<std::uint32_t>(1, std::min(size, remaining)) - 1;
    // An image's first request is never altered, as it has no earlier request of its own to
    // repeat.
    if (requestIndex_ == config.faultAtRequest && requestIndex_ > 0) {
        switch (config.requestPattern) {
        case RequestPattern::ascending: break;
        case RequestPattern::repeatOnce: next = previousRequest_; break;
        case RequestPattern::beyondImage: next.last = header.flashStart() + header.length() + 99; break;
        case RequestPattern::lastBelowFirst: next.last = next.first - 2; break;
        }
    }
    next.nextAddress = next.first;
    request_ = next;
    previousRequest_ = next;
    ++requestIndex_;
    ++seen.blockRequests;
    std::string bytes = "BR";
    std::uint8_t field[4];
    putU32BE(field, next.first);
    bytes.append(reinterpret_cast<const char*>(field), 4);
    putU32BE(field, next.last);
    bytes.append(reinterpret_cast<const char*>(field), 4);
    line_.sendText(line_.withLeadIn(bytes), rate_);
    collected_.clear();
    state_ = State::frameHead;
}

void BootLoaderModel::frameHeadComplete() {
    if (collected_[0] != '.' || collected_[1] != 'B' || collected_[2] != 'T')
        return violation("malformed frame");
    frameAddress_ = getU32BE(std::span<const std::uint8_t>(collected_).subspan(3).first<4>());
    // A length byte of 0 stands for 256, which one byte cannot hold.
    frameLength_ = collected_[7] == 0 ? kFullFrame : collected_[7];
    // A request is served in full frames plus a remainder: 600 bytes arrive as 256, 256 and 88.
    const std::uint32_t expectedLength = std::min(kFullFrame, request_.last - request_.nextAddress + 1);
    if (frameAddress_ != request_.nextAddress) return violation("frame at an unexpected address");
    if (frameLength_ != expectedLength) return violation("frame of an unexpected length");
    const ProgramHeader& header = image().header;
    // The lower bound is tested first because the unsigned subtraction would wrap for an address
    // below the start.
    if (frameAddress_ < header.flashStart() || frameAddress_ - header.flashStart() + frameLength_ > header.length())
        return violation("frame outside the image");
    collected_.clear();
    state_ = State::frameData;
}

void BootLoaderModel::frameDataComplete() {
    request_.nextAddress += frameLength_;
    collected_.clear();
    if (request_.nextAddress <= request_.last) {
        state_ = State::frameHead;
        return;
    }
    // max keeps the cursor from moving back: at cursor 256, a request whose last lies two below
    // its first gives 255 here.
    cursor_ = std::max(cursor_, request_.last + 1 - image().header.flashStart());
    state_ = State::waiting;
    if (cursor_ >= image().header.length()) return finishImage();
    line_.after(line_.config().flashWritePerBlock, [this] { issueRequest(); });
}

void BootLoaderModel::finishImage() {
    ImageResult& result = image();
    const ImageKind kind = result.header.flashStart() < kApplicationFlashStart ? ImageKind::almanac : ImageKind::application;
    result.complete = result.bytesReceived == result.header.length();
    // The checksum is computed only for an image without gaps; unreceived bytes still hold the
    // 0xFF fill.
    result.checksumMatches = result.complete && jamcrc(checksumRange(kind, result.flash)) == result.header.checksum();
    if (!result.checksumMatches) line_.observations().violations.push_back("image does not match its header's checksum");
    if (result.checksumMatches) ++imagesTaken_;
    line_.observations().events.push_back("image complete");
    // Idle again, so the next image's header or the exit command can follow.
    state_ = State::idle;
    if (!line_.config().answerCompletion) {
        state_ = State::waiting;
        return;
    }
    // Nine bytes follow "PC"; the host does not look into them.
    std::string bytes = "PC";
    std::uint8_t crc[4];
    putU32BE(crc, result.header.checksum());
    bytes.append(reinterpret_cast<const char*>(crc), 4);
    // The explicit length of 5 includes the trailing NUL, where appending a plain C string would
    // stop.
    bytes.append(result.checksumMatches ? "OK\r\n\0" : "ER\r\n\0", 5);
    line_.after(line_.config().flashWritePerBlock, [this, bytes] {
        line_.sendText(line_.withLeadIn(bytes), rate_);
    });
}

}  // namespace quillmate::sim
