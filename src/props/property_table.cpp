/*
 * Reads and writes settings files made of "key value..." lines against a table of registered
 * variables. Each entry binds a key to the address of one variable of a PropertyKind, and parsing
 * writes straight through that pointer. Reading splits a line into a key and up to kMaxLineTokens
 * tokens, finds the entry through hashed chains and parses the tokens into the variable. Comments,
 * blank lines, key-only lines and unknown keys are skipped. Writing prints every entry, in
 * registration order, in a form the reader parses back.
 */
#include "props/property_table.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "props/material.h"

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}
// '\r' ends a line too, so a CRLF file's lines, read up to '\n', lose their trailing carriage
// return.
bool endsLine(char c)
{
    return c == '\n' || c == '\r' || c == '\0';
}

// The number parsers behave like scanf's %d, %u and %f on the token (a
// number prefix is enough, "12px" reads 12) but never overflow: values
// beyond the type's range are clamped. They return false when the token
// holds no number, so the variable keeps its value.
bool parseInt(const std::string& token, int32_t& out)
{
    const char* text = token.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(text, &end, 10);
    // No leading number at all ("px" or an empty token): out keeps its previous value.
    if (end == text) return false;
    // Clamped, not wrapped: "3000000000" stores 2147483647.
    if (value > INT32_MAX) value = INT32_MAX;
    if (value < INT32_MIN) value = INT32_MIN;
    out = static_cast<int32_t>(value);
    return true;
}

bool parseUnsigned(const std::string& token, uint32_t& out)
{
    const char* text = token.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoull accepts a sign like %u does; "-1" wraps to the largest value.
    unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text) return false;
    // strtoull negates a signed value, so the sign is looked for in the consumed text; a negative
    // number is not clamped and keeps its wrap, "-5" storing 4294967291.
    bool negative = false;
    for (const char* p = text; p < end; ++p)
        if (*p == '-') negative = true;
    // ERANGE means the value is beyond even unsigned long long; that, or a positive value above 32
    // bits, stores 4294967295.
    if (errno == ERANGE || (!negative && value > UINT32_MAX)) value = UINT32_MAX;
    out = static_cast<uint32_t>(value);
    return true;
}

bool parseFloat(const std::string& token, float& out)
{
    const char* text = token.c_str();
    char* end = nullptr;
    // Out-of-range text comes back from strtof as infinity rather than failing, and "inf" or "nan"
    // are accepted as numbers.
    float value = std::strtof(text, &end);
    if (end == text) return false;
    out = value;
    return true;
}

std::string withoutQuotes(const std::string& token)
{
    // Every quote is dropped, not only an outer pair: a"b becomes ab.
    std::string result;
    result.reserve(token.size());
    for (char c : token)
        if (c != '"') result += c;
    return result;
}

// A key code is a number from 1 to 255. Older files name the key by one
// character ("E"); a lower-case letter means its key, whose code is the
// upper-case letter (the lower-case codes belong to number-pad keys).
void parseKeyCode(const std::string& token, uint8_t& code)
{
    // One character: "e" and "E" both store 69, and a lone digit "5" stores its character code 53,
    // not 5.
    if (token.size() == 1) {
        unsigned char c = static_cast<unsigned char>(token[0]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 'a' + 'A');
        if (c != 0) code = c;
        return;
    }
    int32_t value;
    // Numbers outside 1..255 and text with no number leave code as it was.
    if (parseInt(token, value) && value >= 1 && value <= 255) code = static_cast<uint8_t>(value);
}

uint32_t channelByte(float channel)
{
    // Clamped first: 1.2 would otherwise carry into the next channel, and
    // NaN or negative values have no byte at all.
    if (!(channel > 0.0f)) return 0;
    if (channel >= 1.0f) return 255;
    return static_cast<uint32_t>(channel * 255.0f);
}

void parseInts(const LineRecord& record, int32_t* values, int count)
{
    // Fewer tokens than count leave the later variables unchanged; tokens beyond count are
    // ignored.
    for (int i = 0; i < count && i < record.tokenCount; ++i)
        parseInt(record.tokens[i], values[i]);
}

void parseFloats(const LineRecord& record, float* values, int count)
{
    for (int i = 0; i < count && i < record.tokenCount; ++i)
        parseFloat(record.tokens[i], values[i]);
}

} // namespace

uint32_t PackColour(const float rgba[4])
{
    // Alpha in the top byte, then red, green, blue: {1, 0.5, 0, 1} packs to 0xFFFF7F00, written in
    // decimal as 4294934272.
    return channelByte(rgba[3]) << 24 | channelByte(rgba[0]) << 16 | channelByte(rgba[1]) << 8 | channelByte(rgba[2]);
}

void UnpackColour(uint32_t packed, float rgba[4])
{
    // Each byte is divided by 255, so colours come back in steps of 1/255: the packed 0.5 (byte
    // 127) reads as about 0.498.
    rgba[0] = static_cast<float>((packed >> 16) & 0xFF) / 255.0f;
    rgba[1] = static_cast<float>((packed >> 8) & 0xFF) / 255.0f;
    rgba[2] = static_cast<float>(packed & 0xFF) / 255.0f;
    rgba[3] = static_cast<float>((packed >> 24) & 0xFF) / 255.0f;
}

bool tokenizeLine(const char* line, size_t length, LineRecord& record)
{
    // Reset first so a rejected line never leaves an earlier line's tokens counted.
    record.key.clear();
    record.tokenCount = 0;
    // An embedded NUL ends the text, as it would for any C string reader.
    const char* nul = static_cast<const char*>(std::memchr(line, '\0', length));
    const char* end = nul ? nul : line + length;
    const char* p = line;
    auto atEnd = [&] { return p >= end || endsLine(*p); };

    while (p < end && isBlank(*p))
        ++p;
    if (atEnd()) return false;
    // Only a line whose first non-blank characters are // is a comment; a // later on the line is
    // part of a token.
    if (end - p >= 2 && p[0] == '/' && p[1] == '/') return false;

    const char* keyStart = p;
    while (!atEnd() && !isBlank(*p))
        ++p;
    record.key.assign(keyStart, static_cast<size_t>(p - keyStart));
    // A key with no value is rejected, so a key alone never resets its variable.
    if (atEnd()) return false;

    while (record.tokenCount < kMaxLineTokens) {
        while (p < end && isBlank(*p))
            ++p;
        if (atEnd()) break;
        const char* tokenStart = p;
        // A quoted token keeps its quotes and any blanks inside; a missing closing quote runs it
        // to the end of the line. Example: name "a b" 3 gives key name and the tokens "a b" and 3.
        if (*p == '"') {
            ++p;
            while (!atEnd() && *p != '"')
                ++p;
            if (p < end && *p == '"') ++p;
        } else {
            while (!atEnd() && !isBlank(*p))
                ++p;
        }
        if (p == tokenStart) break;
        record.tokens[record.tokenCount++].assign(tokenStart, static_cast<size_t>(p - tokenStart));
    }
    return record.tokenCount > 0;
}

bool readWholeLine(FILE* file, std::string& line)
{
    // Lines are read whole up to a length no key needs; a longer one (a
    // device or a damaged file) is skipped whole instead of filling memory.
    constexpr size_t kMaxLineLength = 1 << 20;
    line.clear();
    int c;
    bool any = false;
    bool tooLong = false;
    // Any character counts, so an empty line still returns true with an empty string; false only
    // at end of file with nothing read.
    while ((c = std::fgetc(file)) != EOF) {
        any = true;
        if (c == '\n') break;
        if (line.size() < kMaxLineLength) {
            line += static_cast<char>(c);
        } else {
            tooLong = true;
        }
    }
    // The rest of the over-long line has already been consumed, so the next call starts on the
    // following line, and the empty string is then skipped by tokenizeLine.
    if (tooLong) line.clear();
    return any;
}

// A chain count of zero or less becomes one, so chainOf never takes a remainder by zero.
PropertyTable::PropertyTable(int chainCount) : m_chains(static_cast<size_t>(chainCount > 0 ? chainCount : 1)) {}

PropertyTable::~PropertyTable() = default;

size_t PropertyTable::chainOf(const char* key) const
{
    // Hashes the key bytes (xor, then multiply) and keeps the remainder by the chain count; with
    // one chain every key lands in chain 0 and lookup still finds it by comparing keys.
    uint32_t hash = 2166136261u;
    for (const char* p = key; *p; ++p)
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    return hash % m_chains.size();
}

bool PropertyTable::registerEntry(const char* key, PropertyKind kind, void* address)
{
    // A null key or address and a key already present are refused, so a findable key names at most
    // one variable.
    if (!key || !address || lookup(key)) return false;
    // m_entries owns the entry and keeps registration order for writeAll; the chain holds a second
    // pointer to it for lookup.
    auto entry = std::make_unique<PropertyEntry>(PropertyEntry{key, kind, address});
    m_chains[chainOf(key)].push_back(entry.get());
    m_entries.push_back(std::move(entry));
    return true;
}

const PropertyEntry* PropertyTable::lookup(const char* key) const
{
    // Keys longer than kMaxKeyLength are never found, so their lines are ignored when reading.
    if (!key || std::strlen(key) > kMaxKeyLength) return nullptr;
    for (const PropertyEntry* entry : m_chains[chainOf(key)])
        if (entry->key == key) return entry;
    return nullptr;
}

void PropertyTable::parseValue(const PropertyEntry& entry, const LineRecord& record)
{
    if (record.tokenCount < 1) return;
    const std::string& first = record.tokens[0];
    switch (entry.kind) {
    case PropertyKind::Bool: {
        int32_t value;
        // Any nonzero number is true; text with no number leaves the flag unchanged.
        if (parseInt(first, value)) *static_cast<bool*>(entry.address) = value != 0;
        break;
    }
    case PropertyKind::Int:
        parseInts(record, static_cast<int32_t*>(entry.address), 1);
        break;
    case PropertyKind::Float:
        parseFloats(record, static_cast<float*>(entry.address), 1);
        break;
    case PropertyKind::Float3:
        parseFloats(record, static_cast<float*>(entry.address), 3);
        break;
    case PropertyKind::Text:
        *static_cast<String*>(entry.address) = withoutQuotes(first).c_str();
        break;
    case PropertyKind::Int2:
        parseInts(record, static_cast<int32_t*>(entry.address), 2);
        break;
    case PropertyKind::Int4:
        parseInts(record, static_cast<int32_t*>(entry.address), 4);
        break;
    case PropertyKind::Float4:
        parseFloats(record, static_cast<float*>(entry.address), 4);
        break;
    case PropertyKind::MaterialKind: {
        auto* material = static_cast<Material*>(entry.address);
        uint32_t packed;
        // Colour and texture are set independently: a bad colour token keeps the old colour, and
        // without a quoted second token the old texture name and texture stay.
        if (parseUnsigned(first, packed)) UnpackColour(packed, material->colour);
        if (record.tokenCount >= 2 && record.tokens[1][0] == '"') {
            material->textureName = withoutQuotes(record.tokens[1]).c_str();
            // The texture may come back null (no source, or it did not load); the name is kept
            // either way, so writeEntry writes it back out.
            material->texture = LoadMaterialTexture(material->textureName.c_str());
        }
        break;
    }
    case PropertyKind::Colour: {
        uint32_t packed;
        if (parseUnsigned(first, packed)) UnpackColour(packed, static_cast<float*>(entry.address));
        break;
    }
    case PropertyKind::Char:
        *static_cast<char*>(entry.address) = first[0];
        break;
    case PropertyKind::KeyCode:
        // Quotes are stripped first so a quoted single character ("E") reads in the letter form.
        parseKeyCode(withoutQuotes(first), *static_cast<uint8_t*>(entry.address));
        break;
    }
}

void PropertyTable::writeEntry(FILE* file, const PropertyEntry& entry)
{
    const char* key = entry.key.c_str();
    const void* a = entry.address;
    switch (entry.kind) {
    case PropertyKind::Bool:
        std::fprintf(file, "%s %d\n", key, *static_cast<const bool*>(a) ? 1 : 0);
        break;
    case PropertyKind::Int:
        std::fprintf(file, "%s %d\n", key, *static_cast<const int32_t*>(a));
        break;
    case PropertyKind::Float:
        // %f keeps six decimals, so a value below 0.0000005 is written as 0.000000 and reads back
        // as zero.
        std::fprintf(file, "%s %f\n", key, double(*static_cast<const float*>(a)));
        break;
    case PropertyKind::Float3: {
        const float* v = static_cast<const float*>(a);
        std::fprintf(file, "%s %f %f %f\n", key, double(v[0]), double(v[1]), double(v[2]));
        break;
    }
    case PropertyKind::Text:
        // Always quoted, so the reader keeps blanks inside the text as one token.
        std::fprintf(file, "%s \"%s\"\n", key, static_cast<const String*>(a)->c_str());
        break;
    case PropertyKind::Int2: {
        const int32_t* v = static_cast<const int32_t*>(a);
        std::fprintf(file, "%s %d %d\n", key, v[0], v[1]);
        break;
    }
    case PropertyKind::Int4: {
        const int32_t* v = static_cast<const int32_t*>(a);
        std::fprintf(file, "%s %d %d %d %d\n", key, v[0], v[1], v[2], v[3]);
        break;
    }
    case PropertyKind::Float4: {
        const float* v = static_cast<const float*>(a);
        std::fprintf(file, "%s %f %f %f %f\n", key, double(v[0]), double(v[1]), double(v[2]), double(v[3]));
        break;
    }
    case PropertyKind::MaterialKind: {
        const auto* material = static_cast<const Material*>(a);
        if (material->textureName.empty())
            std::fprintf(file, "%s %u\n", key, PackColour(material->colour));
        else
            std::fprintf(file, "%s %u \"%s\"\n", key, PackColour(material->colour), material->textureName.c_str());
        break;
    }
    case PropertyKind::Colour:
        std::fprintf(file, "%s %u\n", key, PackColour(static_cast<const float*>(a)));
        break;
    case PropertyKind::Char:
        std::fprintf(file, "%s %c\n", key, *static_cast<const char*>(a));
        break;
    // Example: code 69 writes 69 and code 5 writes 05, which the reader parses as the number 5
    // rather than the character '5' (53).
    case PropertyKind::KeyCode:
        // At least two digits: a single character is the older letter form.
        std::fprintf(file, "%s %02u\n", key, unsigned{*static_cast<const uint8_t*>(a)});
        break;
    }
}

void PropertyTable::writeAll(FILE* file) const
{
    // Registration order, not chain order, so lines come out in the order the entries were
    // registered.
    for (const auto& entry : m_entries)
        writeEntry(file, *entry);
}

bool PropertyTable::applyLine(const char* line, size_t length) const
{
    LineRecord record;
    // False for blank, comment and key-only lines and for keys not in the table.
    if (!tokenizeLine(line, length, record)) return false;
    const PropertyEntry* entry = lookup(record.key.c_str());
    if (!entry) return false;
    parseValue(*entry, record);
    return true;
}

void PropertyTable::readAll(FILE* file) const
{
    std::string line;
    // applyLine's result is not checked: unknown and malformed lines are skipped without notice.
    while (readWholeLine(file, line))
        applyLine(line.data(), line.size());
}

bool PropertyTable::readUntil(FILE* file, const char* stopKey, LineRecord& stopLine) const
{
    std::string line;
    LineRecord record;
    // Lines are applied until one whose key equals stopKey; that line is copied out but not
    // applied, and the file is left just after it so the caller reads on from there.
    while (readWholeLine(file, line)) {
        if (!tokenizeLine(line, record)) continue;
        if (record.key == stopKey) {
            stopLine = record;
            return true;
        }
        if (const PropertyEntry* entry = lookup(record.key.c_str())) parseValue(*entry, record);
    }
    // End of file reached without a stop line.
    return false;
}
