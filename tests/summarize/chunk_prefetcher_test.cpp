/*
 * Tests the prefetcher with request functions that sleep, throw or wait for cancellation, so no
 * service takes part. The functions run on other threads, and so they report through atomics,
 * which the tests read to check how many requests ran. Answers are fetched by chunk index through
 * take(), and closing the prefetcher's scope ends it.
 */
#include "summarize/chunk_prefetcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

namespace velloquin {
namespace {

using namespace std::chrono_literals;

// Answers arrive out of order: later chunks answer sooner.
TEST(ChunkPrefetcher, HandsAnswersOutInChunkOrder) {
    for (std::size_t width : {1u, 2u, 4u, 16u}) {
        SCOPED_TRACE(width);
        std::atomic<int> in_flight{0}, most_in_flight{0};
        chunk_prefetcher prefetch(8, width, [&](std::size_t index, const std::atomic<bool>&) {
            const int now = ++in_flight;
            int seen = most_in_flight;
            // A failed exchange reloads seen, so the loop ends once the stored maximum is at least
            // now.
            while (now > seen && !most_in_flight.compare_exchange_weak(seen, now)) {}
            // Chunk 0 sleeps 16 ms and chunk 7 only 2 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(2 * (8 - index)));
            --in_flight;
            return "answer " + std::to_string(index);
        });
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(prefetch.take(i), "answer " + std::to_string(i));
        EXPECT_LE(most_in_flight.load(), static_cast<int>(width));
    }
}

TEST(ChunkPrefetcher, AFailureSurfacesAtItsChunkAndStopsNewRequests) {
    std::atomic<int> sent{0};
    chunk_prefetcher prefetch(10, 2, [&](std::size_t index, const std::atomic<bool>&) -> std::string {
        ++sent;
        if (index == 1) throw std::runtime_error("chunk 2 of 10: HTTP 500");
        return "ok";
    });
    EXPECT_EQ(prefetch.take(0), "ok");
    try {
        prefetch.take(1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "chunk 2 of 10: HTTP 500");
    }
    // At least six of the ten chunks must stay unsent.
    EXPECT_LE(sent.load(), 4);
}

TEST(ChunkPrefetcher, DestroyingItCancelsRequestsInFlight) {
    std::atomic<int> started{0}, cancelled_seen{0};
    {
        chunk_prefetcher prefetch(4, 4, [&](std::size_t, const std::atomic<bool>& cancelled) -> std::string {
            ++started;
            while (!cancelled) std::this_thread::sleep_for(1ms);
            ++cancelled_seen;
            throw std::runtime_error("cancelled");
        });
        while (started < 4) std::this_thread::sleep_for(1ms);
    }
    // Read right after the scope closes, so the destructor must have waited for all four calls.
    EXPECT_EQ(cancelled_seen.load(), 4);
}

}  // namespace
}  // namespace velloquin
