// Checksum of all three built-in images (781220 bytes), as the start-up check computes it.
#include <benchmark/benchmark.h>

#include "images/crc32.h"
#include "images/image_set.h"
#include "support/built_in_images.h"

namespace {

// Both benchmarks run this one loop and differ only in the crc function passed, so their
// throughputs compare over the same bytes.
void allImages(benchmark::State& state, std::uint32_t (*crc)(std::span<const std::uint8_t>)) {
    const std::span<const std::uint8_t> images[] = {quillmate::testing::almanacImage(),
                                                    quillmate::testing::ns1030aApplicationImage(),
                                                    quillmate::testing::ns1030ApplicationImage()};
    // Summed over all iterations, since SetBytesProcessed takes the run's total: 10 iterations of
    // 781220 bytes give 7812200.
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (auto image : images) {
            // Nothing else reads the checksum, so without this the compiler could drop the work
            // being timed.
            benchmark::DoNotOptimize(crc(image));
            bytes += image.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void BM_JamcrcSlicingBy8AllImages(benchmark::State& state) { allImages(state, quillmate::jamcrc); }
void BM_JamcrcBitwiseAllImages(benchmark::State& state) { allImages(state, quillmate::jamcrcBitwise); }

BENCHMARK(BM_JamcrcSlicingBy8AllImages);
BENCHMARK(BM_JamcrcBitwiseAllImages);

}  // namespace
