#pragma once
// The fixed byte strings the module and its boot loader are sent, byte for byte.
#include <cstdint>
#include <span>
#include <string_view>

namespace quillmate::module_message {

inline std::span<const std::uint8_t> bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Led by CR LF so a half-received sentence ahead of it is ended first.
inline constexpr std::string_view kHotRestart = "\r\n$PNMRX111,HOT*17\r\n";  // 20 bytes
// The module expects the lone "0" and the two empty lines ahead of the sentence.
inline constexpr std::string_view kFactoryReset = "0\r\n\r\n$PNMRX111,FACTORY*10\r\n";  // 27 bytes
// The module takes "00" in place of the checksum in its rate sentence, and two extra LFs.
inline constexpr std::string_view kRate38400 = "$PNMRX601,38400*00\r\n\n\n";    // 22 bytes
inline constexpr std::string_view kRate115200 = "$PNMRX601,115200*00\r\n\n\n";  // 23 bytes
inline constexpr std::string_view kBootLoaderEntry = "..........NM";           // 12 bytes
inline constexpr std::string_view kBootLoaderExit = "EX";

inline constexpr std::string_view kStatusSentence = "$PNM";
inline constexpr std::string_view kPositionSentence = "$GPGGA";
inline constexpr std::string_view kEntryReply = "RX";
inline constexpr std::string_view kExitReply = "OK";
inline constexpr std::string_view kBlockRequest = "BR";
inline constexpr std::string_view kCompletionReply = "PC";

}  // namespace quillmate::module_message
