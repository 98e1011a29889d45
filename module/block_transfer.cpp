#include <algorithm>
#include <string>

#include "os/byte_order.h"
#include "runtime/link_operations.h"
#include "module/frame_batch.h"
#include "module/module.h"
#include "module/module_messages.h"

namespace quillmate {
namespace {

using module_message::bytes;

constexpr std::uint32_t kBlockRequestMs = 4000;
constexpr std::uint32_t kCompletionMs = 5000;
constexpr int kBlockRequestSize = 10;  // "BR", first address, last address
constexpr int kCompletionSize = 11;    // "PC" and nine bytes nobody looks into

int progressPercent(std::uint32_t cursor, std::uint32_t length) {
    return static_cast<int>((static_cast<double>(cursor) + 1.0) / static_cast<double>(length) * 100.0);
}

}  // namespace

bool transferImage(SessionContext& context, std::span<const std::uint8_t> image, std::uint32_t flashStart) {
    const auto length = static_cast<std::uint32_t>(image.size());
    context.log.append("Bytes to program: " + std::to_string(length));
    FrameBatch batch;
    std::uint32_t cursor = 0;
    while (cursor < length) {
        context.progress.setPosition(progressPercent(cursor, length));
        if (!waitForPattern(context, bytes(module_message::kBlockRequest), kBlockRequestSize, kBlockRequestMs)) {
            logFailure(context, "ERROR: No response from GPS module");
            return false;
        }
        const auto rx = std::span<const std::uint8_t>(context.rxBuffer);
        const std::uint32_t first = getU32BE(rx.subspan(2).first<4>());
        const std::uint32_t last = getU32BE(rx.subspan(6).first<4>());
        const std::uint32_t count = last - first + 1;  // 0 when last is one below first
        if (count == 0) continue;
        // The boot loader normally walks the image in order; a request anywhere else is
        // answered from the image at the address it names, and one that leaves the image
        // (or wraps below its first address) is refused before anything is sent.
        const std::uint32_t offset = first - flashStart;
        if (first < flashStart || offset >= length || count > length - offset) {
            context.log.append("ERROR: Block request outside the image");
            return false;
        }
        std::uint32_t address = first;
        for (std::uint32_t sent = 0; sent < count;) {
            const std::uint32_t n = std::min(count - sent, FrameBatch::kLargestFrameData);
            if (!batch.hasRoomForFrame()) {
                sendRaw(context, batch.bytes());
                batch.clear();
            }
            batch.append(address, image.subspan(offset + sent, n));
            address += n;
            sent += n;
        }
        sendRaw(context, batch.bytes());
        batch.clear();
        cursor = offset + count;
        context.quit.wrote(count);
    }
    if (waitForPattern(context, bytes(module_message::kCompletionReply), kCompletionSize, kCompletionMs)) return true;
    logFailure(context, "ERROR: Programming final block error");
    return false;
}

}  // namespace quillmate
