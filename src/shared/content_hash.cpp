/*
 * Hashes a byte range with four 64-bit lanes that each take one 8-byte word of every 32-byte
 * stripe, then folds the lanes into one value, adds the length and mixes in the tail in 8-, 4- and
 * 1-byte steps before a final avalanche. Inputs shorter than 32 bytes skip the lanes and start
 * from the seed alone.
 */
#include "shared/content_hash.h"

#include <cstring>

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;
constexpr uint64_t kPrime3 = 0x165667B19E3779F9ull;
constexpr uint64_t kPrime4 = 0x85EBCA77C2B2AE63ull;
constexpr uint64_t kPrime5 = 0x27D4EB2F165667C5ull;

inline uint64_t rotateLeft(uint64_t value, int bits)
{
    return (value << bits) | (value >> (64 - bits));
}

// Unaligned little-endian reads: tiles and sample arrays start anywhere.
inline uint64_t read64(const unsigned char* at)
{
    uint64_t value;
    std::memcpy(&value, at, sizeof value);
    // Swapping on big-endian hosts makes every host read the same words, so a given input hashes
    // the same on either byte order.
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) value = __builtin_bswap64(value);
    return value;
}

inline uint32_t read32(const unsigned char* at)
{
    uint32_t value;
    std::memcpy(&value, at, sizeof value);
    if constexpr (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__) value = __builtin_bswap32(value);
    return value;
}

inline uint64_t round(uint64_t lane, uint64_t input)
{
    lane += input * kPrime2;
    lane = rotateLeft(lane, 31);
    return lane * kPrime1;
}

inline uint64_t mergeRound(uint64_t hash, uint64_t lane)
{
    hash ^= round(0, lane);
    return hash * kPrime1 + kPrime4;
}

} // namespace

uint64_t HashBytes(const void* data, size_t size, uint64_t seed)
{
    const auto* at = static_cast<const unsigned char*>(data);
    const unsigned char* const end = at + size;
    uint64_t hash;
    if (size >= 32) {
        uint64_t lanes[4] = {seed + kPrime1 + kPrime2, seed + kPrime2, seed, seed - kPrime1};
        // Only whole stripes are consumed: for 70 bytes the loop runs at offsets 0 and 32, stops
        // at 64 because that is past 70 - 32 = 38, and leaves 6 bytes for the tail steps.
        const unsigned char* const lastStripe = end - 32;
        do {
            lanes[0] = round(lanes[0], read64(at));
            lanes[1] = round(lanes[1], read64(at + 8));
            lanes[2] = round(lanes[2], read64(at + 16));
            lanes[3] = round(lanes[3], read64(at + 24));
            at += 32;
        } while (at <= lastStripe);
        hash = rotateLeft(lanes[0], 1) + rotateLeft(lanes[1], 7) + rotateLeft(lanes[2], 12) + rotateLeft(lanes[3], 18);
        for (uint64_t lane : lanes)
            hash = mergeRound(hash, lane);
    } else {
        hash = seed + kPrime5;
    }
    // The length enters after the stripes, for short and long inputs alike.
    hash += static_cast<uint64_t>(size);
    for (; at + 8 <= end; at += 8)
        hash = rotateLeft(hash ^ round(0, read64(at)), 27) * kPrime1 + kPrime4;
    // At most one 4-byte step and three single bytes remain here; the 6 bytes of the example take
    // one 4-byte step and then two single-byte steps.
    if (at + 4 <= end) {
        hash = rotateLeft(hash ^ (static_cast<uint64_t>(read32(at)) * kPrime1), 23) * kPrime2 + kPrime3;
        at += 4;
    }
    for (; at < end; ++at)
        hash = rotateLeft(hash ^ (*at * kPrime5), 11) * kPrime1;
    // Every input bit reaches every output bit.
    hash ^= hash >> 33;
    hash *= kPrime2;
    hash ^= hash >> 29;
    hash *= kPrime3;
    hash ^= hash >> 32;
    return hash;
}

ContentHash& ContentHash::text(const char* words)
{
    // A null pointer hashes as zero bytes, the same as an empty string.
    return bytes(words, words ? std::strlen(words) : 0);
}
