// ContentHash: a fast 64-bit hash of what decides a file's bytes (pixels,
// samples, sizes, formats), so a save can tell a picture it wrote before
// from one it would write differently without writing it again.
//
// Four independent multiply-rotate lanes over 32-byte stripes, in the
// manner of xxHash64: well over 5 GB/s on one core, so the 150 MB of a
// large map hash in a few tens of milliseconds. Not for security: equal
// hashes mean equal content only with overwhelming likelihood, which is
// what skipping an unchanged file needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The hash of size bytes at data, started from seed.
uint64_t HashBytes(const void* data, size_t size, uint64_t seed = 0);

// Chains several pieces into one hash: each piece is hashed with the
// hash so far as its seed, so order and boundaries count.
class ContentHash {
public:
    explicit ContentHash(uint64_t seed = 0) : m_state(seed) {}
    ContentHash& bytes(const void* data, size_t size)
    {
        m_state = HashBytes(data, size, m_state);
        return *this;
    }
    // A number or a small plain struct, by its bytes.
    template <class T> ContentHash& value(const T& piece)
    {
        static_assert(std::is_trivially_copyable_v<T> && std::has_unique_object_representations_v<T>,
                      "hash plain values without padding");
        return bytes(&piece, sizeof piece);
    }
    ContentHash& text(const char* words);
    uint64_t result() const { return m_state; }

private:
    uint64_t m_state;
};
