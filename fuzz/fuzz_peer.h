#pragma once
// A peer for the fuzz targets: fuzzer-chosen bytes arriving at fuzzer-chosen moments, in
// virtual time, behind the serial port seam.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>

#include "support/virtual_link.h"

namespace quillmate::fuzz {

struct FuzzPeer : testing::VirtualLink {

    // Chunks of up to 64 bytes, each after a pause of up to 3 s.
    void scriptFrom(FuzzedDataProvider& data) {
        std::uint32_t at = 0;
        while (data.remaining_bytes() > 0) {
            at += data.ConsumeIntegralInRange<std::uint32_t>(0, 3000);
            port.deliverAt(at, data.ConsumeBytes<std::uint8_t>(data.ConsumeIntegralInRange<std::size_t>(0, 64)));
        }
    }
};

#define QUILLMATE_FUZZ_CHECK(condition) \
    do {                                \
        if (!(condition)) __builtin_trap(); \
    } while (false)

}  // namespace quillmate::fuzz
