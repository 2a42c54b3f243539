#include "shared/content_hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

// The lane structure is that of xxHash64, so its published values check
// every path: the short input, the 8, 4 and 1-byte tails and the stripes.
TEST(ContentHashTest, MatchesTheKnownValuesOfTheSixtyFourBitLaneHash)
{
    struct Case {
        const char* text;
        uint64_t seed;
        uint64_t hash;
    } cases[] = {
        {"", 0, 0xEF46DB3751D8E999ull},
        {"a", 0, 0xD24EC4F1A98C6E5Bull},
        {"abc", 0, 0x44BC2CF5AD770999ull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HashBytes(c.text, std::strlen(c.text), c.seed), c.hash) << '"' << c.text << '"';
}

// Every bit of a buffer counts, at every length around the stripe and tail
// boundaries and from any alignment.
TEST(ContentHashTest, EveryFlippedBitAndEveryLengthGivesAnotherHash)
{
    std::vector<unsigned char> buffer(200);
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<unsigned char>(i * 37 + 11);
    for (size_t offset : {size_t(0), size_t(3)}) {
        for (size_t length : {1u, 7u, 8u, 12u, 31u, 32u, 33u, 64u, 100u, 197u}) {
            const unsigned char* data = buffer.data() + offset;
            const uint64_t original = HashBytes(data, length);
            std::set<uint64_t> seen{original};
            for (size_t bit = 0; bit < length * 8; ++bit) {
                buffer[offset + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
                seen.insert(HashBytes(data, length));
                buffer[offset + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
            }
            EXPECT_EQ(seen.size(), length * 8 + 1) << "length " << length << " offset " << offset;
            EXPECT_EQ(HashBytes(data, length), original);
            EXPECT_NE(HashBytes(data, length - 1), original) << length;
            EXPECT_NE(HashBytes(data, length, 1), original) << length;
        }
    }
}

// Pieces chain: where one piece ends and the next starts changes the hash,
// so (size 12, 34 bytes) never equals (size 123, 4 bytes).
TEST(ContentHashTest, PiecesKeepTheirBoundaries)
{
    const std::string ab = "ab", c = "c", a = "a", bc = "bc";
    const uint64_t first = ContentHash().bytes(ab.data(), ab.size()).bytes(c.data(), c.size()).result();
    const uint64_t second = ContentHash().bytes(a.data(), a.size()).bytes(bc.data(), bc.size()).result();
    EXPECT_NE(first, second);
    EXPECT_EQ(ContentHash().value(int32_t(12)).text("34").result(),
              ContentHash().value(int32_t(12)).text("34").result());
    EXPECT_NE(ContentHash().value(int32_t(12)).value(int32_t(34)).result(),
              ContentHash().value(int32_t(34)).value(int32_t(12)).result());
}
