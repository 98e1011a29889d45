#pragma once
// The module's boot loader: takes a program header, asks for the image with block requests,
// stores the frames into its flash and reports completion; leaves on "EX".
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/device_line.h"

namespace quillmate::sim {

class BootLoaderModel {
public:
    explicit BootLoaderModel(DeviceLine& line) : line_(line) {}

    void enter(unsigned rate);
    // Takes one byte; returns true when the boot loader has been left ("EX" answered).
    bool receive(std::uint8_t byte);
    void lineNoise();
    // False once an image was begun since power-up and the set was not taken whole: the
    // module then has no working firmware to start.
    bool firmwareWhole() const { return imagesBegun_ == 0 || (imagesTaken_ == imagesBegun_ && imagesTaken_ >= 2); }

private:
    enum class State { idle, header, exitSecondByte, frameHead, frameData, waiting };
    struct Request {
        std::uint32_t first = 0;
        std::uint32_t last = 0;
        std::uint32_t nextAddress = 0;
    };

    void startImage();
    void issueRequest();
    void frameHeadComplete();
    void frameDataComplete();
    void finishImage();
    void reply(std::string_view text);
    void violation(std::string text);
    ImageResult& image() { return line_.observations().images.back(); }

    DeviceLine& line_;
    unsigned rate_ = 0;
    State state_ = State::idle;
    std::vector<std::uint8_t> collected_;
    std::vector<std::uint8_t> written_;  // per image byte: has a frame written it
    std::uint32_t cursor_ = 0;           // image bytes requested in order so far
    int requestIndex_ = 0;
    Request request_;
    Request previousRequest_;
    std::uint32_t frameAddress_ = 0;
    std::uint32_t frameLength_ = 0;
    int imagesBegun_ = 0;
    int imagesTaken_ = 0;  // complete, with the header's checksum
};

}  // namespace quillmate::sim
