/*
 * Speaks the device side of the USB/IP protocol over a byte stream, without touching a socket
 * itself. Received bytes gather in in_ and are taken off one whole message at a time, first as
 * management requests (list or import), then, once a device is attached, as URBs. Replies gather
 * in out_ until takeOutput collects them. Bulk IN requests wait in waitingIns_ until deviceBytes
 * brings data into toHost_, so their replies may come long after the request. Once closed_ is set,
 * the session takes no more input.
 */
#include "sim/usbip/usbip_session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "os/byte_order.h"

namespace quillmate::sim::usbip {
namespace {

constexpr std::uint16_t kVersion = 0x0111;
constexpr std::uint16_t kRequestDeviceList = 0x8005, kReplyDeviceList = 0x0005, kRequestImport = 0x8003,
                        kReplyImport = 0x0003;
constexpr std::uint32_t kCmdSubmit = 1, kCmdUnlink = 2, kRetSubmit = 3, kRetUnlink = 4;
constexpr std::size_t kManagementHeader = 8, kBusIdSize = 32, kPathSize = 256, kUrbHeader = 48;
constexpr std::uint32_t kFullSpeed = 2;
// Statuses travel as negative Linux errno values, whatever system this runs on.
constexpr std::int32_t kStall = -32, kUnlinked = -104;  // -EPIPE, -ECONNRESET
constexpr std::uint32_t kNoIsoPackets = 0xFFFFFFFF;

// Protocol fields are big-endian, unlike the USB descriptors and setup packets carried inside
// them. Callers check the size first.
std::uint32_t u32At(std::span<const std::uint8_t> bytes, std::size_t at) { return getU32BE(bytes.subspan(at).first<4>()); }
std::uint16_t u16At(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

void appendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.resize(out.size() + 4);
    putU32BE(std::span(out).last<4>(), value);
}
void appendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.resize(out.size() + 2);
    putU16BE(std::span(out).last<2>(), value);
}
// Fills a fixed-size field exactly, since the fields after it are found by offset. A 40-character
// text in a 32-byte field keeps 31 characters and one NUL.
void appendText(std::vector<std::uint8_t>& out, const std::string& text, std::size_t size) {
    const std::size_t n = std::min(text.size(), size - 1);  // always NUL-terminated
    out.insert(out.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    out.insert(out.end(), size - n, 0);
}

// The interface descriptors' class, subclass and protocol, in the configuration's order.
std::vector<std::uint8_t> interfaceTriples(const std::vector<std::uint8_t>& configuration) {
    std::vector<std::uint8_t> triples;
    // Each descriptor begins with its own length and type, so adding the length steps to the next
    // one. Lengths below 2 end the walk, as a zero would loop forever. For the ACM function this
    // gives 02 02 01 and 0A 00 00.
    for (std::size_t at = 0; at + 1 < configuration.size() && configuration[at] >= 2; at += configuration[at])
        if (configuration[at + 1] == 4 && at + 8 <= configuration.size())
            triples.insert(triples.end(), {configuration[at + 5], configuration[at + 6], configuration[at + 7]});
    return triples;
}

}  // namespace

// The index passed to attach is a position in devices_, so the list's order must agree with what
// the callback expects.
UsbipSession::UsbipSession(std::vector<ExportedDevice> devices, std::function<AttachedDevice*(std::size_t)> attach)
    : devices_(std::move(devices)), attach_(std::move(attach)) {}

// Input may be split or joined anywhere: a partial message stays in in_ for the next call, and
// several at once are handled in turn. A false result means the connection should end, but replies
// already queued, such as a device list, can still be taken with takeOutput.
bool UsbipSession::receive(std::span<const std::uint8_t> bytes) {
    if (closed_) return false;
    in_.insert(in_.end(), bytes.begin(), bytes.end());
    while (!closed_) {
        const std::size_t before = in_.size();
        // Before attachment the first four bytes tell the two formats apart: a submit starts with
        // 00 00 00 01, while a management request starts with version 01 11. With fewer than four
        // bytes handleManagement just waits.
        const bool ok = device_ || (in_.size() >= 4 && u32At(in_, 0) == kCmdSubmit) ? handleUrb() : handleManagement();
        if (!ok) closed_ = true;
        // A handler either consumes a whole message or leaves in_ untouched, so an unchanged size
        // is the sign of an incomplete one.
        if (in_.size() == before) break;  // waiting for more bytes
    }
    return !closed_;
}

std::vector<std::uint8_t> UsbipSession::takeOutput() { return std::exchange(out_, {}); }

// Writes the 312-byte device record used by both replies, followed by four bytes per interface in
// the device list only. An import reply must end at the record, or the host would read the extra
// bytes as the start of a URB reply.
void UsbipSession::appendDevice(const ExportedDevice& device, bool withInterfaces) {
    const std::vector<std::uint8_t> d = device.function->deviceDescriptor();
    const std::vector<std::uint8_t> interfaces = interfaceTriples(device.function->configurationDescriptor());
    appendText(out_, "/sys/devices/platform/quillmate-sim/usb1/" + device.busId(), kPathSize);
    appendText(out_, device.busId(), kBusIdSize);
    appendU32(out_, 1);
    appendU32(out_, device.devnum);
    appendU32(out_, kFullSpeed);
    // The ids are little-endian in the descriptor and big-endian in the record, so they are
    // decoded and written anew.
    appendU16(out_, getU16LE(std::span(d).subspan<8, 2>()));
    appendU16(out_, getU16LE(std::span(d).subspan<10, 2>()));
    appendU16(out_, getU16LE(std::span(d).subspan<12, 2>()));
    out_.insert(out_.end(), {d[4], d[5], d[6], 1, 1, static_cast<std::uint8_t>(interfaces.size() / 3)});
    if (!withInterfaces) return;
    for (std::size_t i = 0; i + 3 <= interfaces.size(); i += 3)
        out_.insert(out_.end(), {interfaces[i], interfaces[i + 1], interfaces[i + 2], 0});
}

bool UsbipSession::handleManagement() {
    if (in_.size() < kManagementHeader) return true;
    if (u16At(in_, 0) != kVersion) return false;
    const std::uint16_t code = u16At(in_, 2);
    if (code == kRequestDeviceList) {
        in_.erase(in_.begin(), in_.begin() + kManagementHeader);
        appendU16(out_, kVersion);
        appendU16(out_, kReplyDeviceList);
        appendU32(out_, 0);
        appendU32(out_, static_cast<std::uint32_t>(devices_.size()));
        for (const ExportedDevice& device : devices_) appendDevice(device, true);
        return false;  // the exchange is over: the tool closes and comes back to import
    }
    if (code != kRequestImport) return false;
    // Nothing is consumed until all 40 bytes are there, so the next call parses the request again
    // from its start.
    if (in_.size() < kManagementHeader + kBusIdSize) return true;
    const auto* name = reinterpret_cast<const char*>(in_.data() + kManagementHeader);
    // The name may fill all 32 bytes without a NUL, so the search for its end is bounded.
    const std::string busId(name, strnlen(name, kBusIdSize));
    in_.erase(in_.begin(), in_.begin() + kManagementHeader + kBusIdSize);
    const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const ExportedDevice& d) { return d.busId() == busId; });
    // An unknown bus id never reaches attach_. That case and a null from attach_ end alike: status
    // 1, no device record, session closed.
    AttachedDevice* device = found == devices_.end() ? nullptr : attach_(static_cast<std::size_t>(found - devices_.begin()));
    appendU16(out_, kVersion);
    appendU16(out_, kReplyImport);
    appendU32(out_, device ? 0 : 1);
    if (!device) return false;
    appendDevice(*found, false);
    // From here on receive sends all input to handleUrb.
    device_ = device;
    attachedIndex_ = static_cast<std::size_t>(found - devices_.begin());
    return true;
}

bool UsbipSession::handleUrb() {
    if (in_.size() < kUrbHeader) return true;
    const std::span<const std::uint8_t> header(in_.data(), kUrbHeader);
    const std::uint32_t command = u32At(header, 0), seqnum = u32At(header, 4), devId = u32At(header, 8);
    if (!device_) {
        // Attached through vhci's sysfs file: the devid picks the device.
        const auto found = std::find_if(devices_.begin(), devices_.end(), [&](const ExportedDevice& d) { return d.devId() == devId; });
        if (found == devices_.end()) return false;
        device_ = attach_(static_cast<std::size_t>(found - devices_.begin()));
        if (!device_) return false;
        attachedIndex_ = static_cast<std::size_t>(found - devices_.begin());
    }
    if (command == kCmdUnlink) {
        // Offset 20 holds the sequence number of the request to cancel. If it still waits, it is
        // dropped without a submit reply and the status is -104; if it was already answered, the
        // status is 0. Either way the reply is 48 bytes: six fields and 24 zeros.
        const std::uint32_t victim = u32At(header, 20);
        in_.erase(in_.begin(), in_.begin() + kUrbHeader);
        const auto pending = std::find_if(waitingIns_.begin(), waitingIns_.end(), [&](const PendingIn& p) { return p.seqnum == victim; });
        const bool found = pending != waitingIns_.end();
        if (found) waitingIns_.erase(pending);
        for (const std::uint32_t field : {kRetUnlink, seqnum, 0u, 0u, 0u}) appendU32(out_, field);
        appendU32(out_, static_cast<std::uint32_t>(found ? kUnlinked : 0));
        out_.insert(out_.end(), 24, 0);
        return true;
    }
    if (command != kCmdSubmit) return false;
    const bool in = u32At(header, 12) == 1;
    const std::uint32_t endpoint = u32At(header, 16), length = u32At(header, 24), packets = u32At(header, 32);
    if (packets != 0 && packets != kNoIsoPackets) return false;  // isochronous: none here
    // Checked before waiting for the payload, so a huge length cannot make in_ grow to match.
    if (length > kMostTransfer) return false;
    // For an IN request the length is the room the host offers, and no payload follows the header.
    const std::size_t dataLength = in ? 0 : length;
    if (in_.size() < kUrbHeader + dataLength) return true;
    const std::vector<std::uint8_t> data(in_.begin() + kUrbHeader, in_.begin() + static_cast<std::ptrdiff_t>(kUrbHeader + dataLength));
    const SetupPacket setup = SetupPacket::from(header.subspan<40, 8>());
    // The header span points into in_, so the payload and setup packet must be copied out before
    // this erase.
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(kUrbHeader + dataLength));

    UsbSerialFunction& function = device_->function();
    if (endpoint == 0) {
        // A counter rather than a comparison of line states, so that setting the same values again
        // still reaches lineSet.
        const unsigned requestsBefore = function.lineRequests();
        const ControlReply reply = function.control(setup, data);
        // A stall refuses this one request; the session carries on.
        if (!reply) {
            submitReply(seqnum, kStall, {}, in);
            return true;
        }
        if (in) {
            const std::size_t n = std::min<std::size_t>(reply->size(), length);
            submitReply(seqnum, 0, std::span(*reply).first(n), true);
        } else {
            // An OUT reply reports how many bytes were taken, but submitReply does not send them
            // back.
            submitReply(seqnum, 0, data, false);
        }
        if (function.lineRequests() != requestsBefore) device_->lineSet(function.line());
        return true;
    }
    // The protocol gives the endpoint number without the direction bit, so 0x81 is compared as 1
    // and 0x83 below as 3. kBulkOut has no such bit and needs no mask.
    if (in && endpoint == (UsbSerialFunction::kBulkIn & 0x0F)) {
        // Queued even when data is ready, so that older requests are filled first and the byte
        // order holds.
        waitingIns_.push_back(PendingIn{seqnum, length, false});
        completeWaitingIns();
        return true;
    }
    if (in && endpoint == (UsbSerialFunction::kInterruptIn & 0x0F) && function.family() == UsbFamily::acm) {
        waitingIns_.push_back(PendingIn{seqnum, length, true});  // no notification is ever sent
        return true;
    }
    if (!in && endpoint == UsbSerialFunction::kBulkOut) {
        device_->hostBytes(data);
        submitReply(seqnum, 0, data, false);
        return true;
    }
    submitReply(seqnum, kStall, {}, in);
    return true;
}

// Ten fields and eight zero bytes make the fixed 48-byte header, with IN data after it. A status
// of -32 goes out as FF FF FF E0.
void UsbipSession::submitReply(std::uint32_t seqnum, std::int32_t status, std::span<const std::uint8_t> data, bool in) {
    for (const std::uint32_t field : {kRetSubmit, seqnum, 0u, 0u, 0u, static_cast<std::uint32_t>(status),
                                      static_cast<std::uint32_t>(data.size()), 0u, 0u, 0u})
        appendU32(out_, field);
    out_.insert(out_.end(), 8, 0);
    if (in) out_.insert(out_.end(), data.begin(), data.end());
}

// Bytes that find no waiting request stay in toHost_ for the next bulk IN.
void UsbipSession::deviceBytes(std::span<const std::uint8_t> bytes) {
    toHost_.insert(toHost_.end(), bytes.begin(), bytes.end());
    completeWaitingIns();
}

// Fills bulk requests oldest first, passing over notification requests, which stay until unlinked.
// With 100 bytes from an ACM device and two requests of 64, the first gets 64 and the second 36; a
// third would keep waiting.
void UsbipSession::completeWaitingIns() {
    for (auto it = waitingIns_.begin(); it != waitingIns_.end() && !toHost_.empty();) {
        if (it->notification) {
            ++it;
            continue;
        }
        const std::vector<std::uint8_t> data = device_->function().bulkIn(toHost_, it->length);
        // Data is pending here, so an empty result means the request is too small for the family's
        // framing: an FTDI packet needs at least 3 bytes. It stays at its place in the queue.
        if (data.empty()) return;
        submitReply(it->seqnum, 0, data, true);
        it = waitingIns_.erase(it);
    }
}

}  // namespace quillmate::sim::usbip
