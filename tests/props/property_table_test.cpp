/*
 * Tests PropertyTable, which binds text keys to variables of fixed kinds and reads or writes them
 * as lines of "key value..." through a FILE*. tokenizeLine splits a line into a key and up to six
 * tokens. readAll applies each matching line to its registered variable, writeAll prints every
 * entry in registration order, and readUntil stops at a given key. Packed colours, material
 * texture loading through the services table, numeric clamping and malformed or binary input are
 * covered, with values the input cannot parse checked to stay as they were.
 */
#include "props/property_table.h"

#include "props/material.h"
#include "shared/services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// A file in memory, so reading and writing go through the same FILE* paths
// the program uses.
struct MemoryFile {
    explicit MemoryFile(const std::string& text = "")
    {
        // std::tmpfile gives a real stream that is removed on close. The text is written and the
        // position rewound so that readers start at its first byte.
        file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
    }
    ~MemoryFile() { std::fclose(file); }
    std::string contents()
    {
        // Flushes before rewinding so that bytes still buffered by writeAll are seen. Afterwards
        // the position sits at the end, so one object serves one read or one write pass.
        std::fflush(file);
        std::rewind(file);
        std::string text;
        int c;
        while ((c = std::fgetc(file)) != EOF)
            text += static_cast<char>(c);
        return text;
    }
    FILE* file;
};

// The defaults matter: tests that feed bad input check that these exact values, such as number 7
// and rect 0 0 640 480, survive.
struct AllKinds {
    bool flag = false;
    int number = 7;
    float real = 1.5f;
    float triple[3] = {1, 2, 3};
    String text = "start";
    int pair[2] = {1, 2};
    int rect[4] = {0, 0, 640, 480};
    float quad[4] = {0.1f, 0.2f, 0.3f, 0.4f};
    Material material;
    float colour[4] = {1, 1, 1, 1};
    char key = 'E';

    void registerAll(PropertyTable& table)
    {
        // Registration order is the order writeAll prints in. Array kinds are passed the array
        // itself, and the others the address of the variable.
        table.registerEntry("flag", PropertyKind::Bool, &flag);
        table.registerEntry("number", PropertyKind::Int, &number);
        table.registerEntry("real", PropertyKind::Float, &real);
        table.registerEntry("triple", PropertyKind::Float3, triple);
        table.registerEntry("text", PropertyKind::Text, &text);
        table.registerEntry("pair", PropertyKind::Int2, pair);
        table.registerEntry("rect", PropertyKind::Int4, rect);
        table.registerEntry("quad", PropertyKind::Float4, quad);
        table.registerEntry("material", PropertyKind::MaterialKind, &material);
        table.registerEntry("colour", PropertyKind::Colour, colour);
        table.registerEntry("key", PropertyKind::Char, &key);
    }
};

std::string writeTable(const PropertyTable& table)
{
    MemoryFile out;
    table.writeAll(out.file);
    return out.contents();
}

void readText(const PropertyTable& table, const std::string& text)
{
    // readAll is called on a const table, yet it changes the registered variables through their
    // pointers.
    MemoryFile in(text);
    table.readAll(in.file);
}

} // namespace

TEST(Tokenizer, Lines)
{
    // carries is what tokenizeLine returns. It is false for blank lines, comment lines and a key
    // with no value, and those cases get no further checks.
    struct Case {
        const char* line;
        bool carries;
        const char* key;
        std::vector<std::string> tokens;
    } cases[] = {
        {"", false, "", {}},
        {"   \t  ", false, "", {}},
        {"// fogNear 75", false, "", {}},
        {"   // comment after blanks", false, "", {}},
        {"fogNear", false, "fogNear", {}},
        {"fogNear     ", false, "fogNear", {}},
        {"fogNear      75", true, "fogNear", {"75"}},
        {"\tkey\t1\t2", true, "key", {"1", "2"}},
        {"path \"a b c\" next", true, "path", {"\"a b c\"", "next"}},
        {"path \"unterminated value", true, "path", {"\"unterminated value"}},
        {"many 1 2 3 4 5 6 7 8", true, "many", {"1", "2", "3", "4", "5", "6"}},
        {"crlf 5\r", true, "crlf", {"5"}},
        {"a//b 1", true, "a//b", {"1"}},
    };
    // From the cases: "//" starts a comment only at the start of a line or after leading blanks,
    // so "a//b" is a key. A quoted value stays one token with its quotes, even when unterminated.
    // Tokens past the sixth are dropped, and a trailing carriage return is stripped.
    for (const Case& c : cases) {
        LineRecord record;
        EXPECT_EQ(tokenizeLine(std::string(c.line), record), c.carries) << c.line;
        if (!c.carries) continue;
        EXPECT_EQ(record.key, c.key) << c.line;
        ASSERT_EQ(record.tokenCount, static_cast<int>(c.tokens.size())) << c.line;
        for (size_t i = 0; i < c.tokens.size(); ++i)
            EXPECT_EQ(record.tokens[i], c.tokens[i]) << c.line;
    }
}

TEST(PropertyTable, WritesEveryKindInRegistrationOrder)
{
    AllKinds v;
    v.flag = true;
    v.material.colour[0] = v.material.colour[1] = v.material.colour[2] = 0.3f;
    v.material.textureName = "[HOME]Data/Textures/rock.tga";
    PropertyTable table;
    v.registerAll(table);
    // Shows the formats: a bool as 0 or 1, floats with six decimals, text in quotes, colours as
    // one unsigned number, and a material as its packed colour followed by its quoted texture
    // name. Red, green and blue of 0.3 with alpha 1 pack to 0xFF4C4C4C, printed as 4283190348.
    EXPECT_EQ(writeTable(table), "flag 1\n"
                                 "number 7\n"
                                 "real 1.500000\n"
                                 "triple 1.000000 2.000000 3.000000\n"
                                 "text \"start\"\n"
                                 "pair 1 2\n"
                                 "rect 0 0 640 480\n"
                                 "quad 0.100000 0.200000 0.300000 0.400000\n"
                                 "material 4283190348 \"[HOME]Data/Textures/rock.tga\"\n"
                                 "colour 4294967295\n"
                                 "key E\n");
}

TEST(PropertyTable, ReadsEveryKind)
{
    AllKinds v;
    PropertyTable table;
    v.registerAll(table);
    // "key Wx" keeps only the first character. colour 2147483648 is 0x80000000, so alpha becomes
    // 128/255 and red 0. The material line has no name but still sets its colour, reading 0x4C as
    // 76/255.
    readText(table, "flag 2\nnumber -12\nreal 0.25\ntriple 4 5 6\ntext \"two words\"\npair 3 4\n"
                    "rect 10 20 30 40\nquad 1 2 3 4\nmaterial 4283190348\ncolour 2147483648\nkey Wx\n");
    EXPECT_TRUE(v.flag);
    EXPECT_EQ(v.number, -12);
    EXPECT_FLOAT_EQ(v.real, 0.25f);
    EXPECT_FLOAT_EQ(v.triple[2], 6.0f);
    EXPECT_EQ(v.text, "two words");
    EXPECT_EQ(v.pair[1], 4);
    EXPECT_EQ(v.rect[3], 40);
    EXPECT_FLOAT_EQ(v.quad[3], 4.0f);
    EXPECT_FLOAT_EQ(v.material.colour[0], 76.0f / 255.0f);
    EXPECT_FLOAT_EQ(v.material.colour[3], 1.0f);
    EXPECT_FLOAT_EQ(v.colour[3], 128.0f / 255.0f);
    EXPECT_FLOAT_EQ(v.colour[0], 0.0f);
    EXPECT_EQ(v.key, 'W');
    // A bool read as 2 is written back as 1.
    EXPECT_NE(writeTable(table).find("flag 1\n"), std::string::npos);
}

TEST(PropertyTable, RoundTripKeepsEveryValue)
{
    AllKinds a;
    a.flag = true;
    // Written as -2147483647 - 1 because 2147483648 alone does not fit in int; the round trip must
    // keep this extreme.
    a.number = -2147483647 - 1;
    a.real = 123.456f;
    a.text = "Maps/long name.map";
    a.rect[0] = -5;
    a.material.colour[1] = 0.5f;
    a.material.textureName = "tex.png";
    a.colour[2] = 0.25f;
    a.key = 'Z';
    PropertyTable tableA;
    a.registerAll(tableA);
    std::string written = writeTable(tableA);

    AllKinds b;
    PropertyTable tableB;
    b.registerAll(tableB);
    readText(tableB, written);
    // Writing b again must give byte-identical text, so no value changes on its way through the
    // text format, including the quoted name that contains a space.
    EXPECT_EQ(writeTable(tableB), written);
    EXPECT_EQ(b.number, a.number);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.material.textureName, "tex.png");
}

TEST(PropertyTable, UnparsableOrMissingTokensKeepValues)
{
    AllKinds v;
    PropertyTable table;
    v.registerAll(table);
    // Each token is applied on its own: "rect 1 2" changes only the first two numbers and "triple
    // 9" only the first. A token that does not parse, a key with no value and an unknown key
    // change nothing.
    readText(table, "number abc\nreal x\nrect 1 2\ntriple 9\nflag\nunknown 5\ncolour -\n");
    EXPECT_EQ(v.number, 7);
    EXPECT_FLOAT_EQ(v.real, 1.5f);
    EXPECT_EQ(v.rect[0], 1);
    EXPECT_EQ(v.rect[1], 2);
    EXPECT_EQ(v.rect[2], 640);
    EXPECT_EQ(v.rect[3], 480);
    EXPECT_FLOAT_EQ(v.triple[0], 9.0f);
    EXPECT_FLOAT_EQ(v.triple[1], 2.0f);
    EXPECT_FALSE(v.flag);
    EXPECT_FLOAT_EQ(v.colour[0], 1.0f);
}

TEST(PropertyTable, NumbersBeyondTheirTypeAreClamped)
{
    AllKinds v;
    PropertyTable table;
    v.registerAll(table);
    // An int past its range saturates at INT_MAX or INT_MIN. A packed colour past 32 bits is
    // clamped as well, so the material's red reads 1.0.
    readText(table, "number 99999999999999999999\nmaterial 99999999999\n");
    EXPECT_EQ(v.number, 2147483647);
    EXPECT_FLOAT_EQ(v.material.colour[0], 1.0f);
    readText(table, "number -99999999999999999999\n");
    EXPECT_EQ(v.number, -2147483647 - 1);
}

TEST(PropertyTable, FirstRegistrationWinsAndLastLineWins)
{
    int first = 1;
    int second = 2;
    PropertyTable table;
    EXPECT_TRUE(table.registerEntry("LOD", PropertyKind::Int, &first));
    // registerEntry returns false for a key already present, and the second variable is never
    // bound, so writeAll prints only "LOD 1".
    EXPECT_FALSE(table.registerEntry("LOD", PropertyKind::Int, &second));
    EXPECT_EQ(writeTable(table), "LOD 1\n");
    // Keys match with case, so "lod" is ignored; of the two LOD lines, the later one, 9, is the
    // value that stays.
    readText(table, "LOD 5\nlod 6\nLOD 9\n");
    EXPECT_EQ(first, 9);
    EXPECT_EQ(second, 2);
}

TEST(PropertyTable, LongLinesAreReadWholeAndLongKeysMatchNothing)
{
    String path;
    int value = 3;
    std::string longKey(32, 'k');
    PropertyTable table;
    table.registerEntry("detailtexture0", PropertyKind::Text, &path);
    table.registerEntry(longKey.c_str(), PropertyKind::Int, &value);
    // With the quotes removed, the value is 311 characters: the slash, 300 letters and
    // "/grass.tga". A line this long must not be cut.
    std::string longPath = "\"/" + std::string(300, 'p') + "/grass.tga\"";
    readText(table, "detailtexture0 " + longPath + "\n" + longKey + " 8\n");
    EXPECT_EQ(path.length(), 300u + 11u);
    // A 32-character key never matches even when registered, while the 31-character key below
    // does.
    EXPECT_EQ(value, 3);
    std::string key31(31, 'q');
    table.registerEntry(key31.c_str(), PropertyKind::Int, &value);
    readText(table, key31 + " 8\n");
    EXPECT_EQ(value, 8);
}

TEST(PropertyTable, MaterialWithoutQuotedNameKeepsTexture)
{
    Material material;
    material.textureName = "grass.tga";
    PropertyTable table;
    table.registerEntry("palleteItem0", PropertyKind::MaterialKind, &material);
    // 4278190080 is 0xFF000000, black with full alpha. The unquoted second token is not taken as a
    // name, so the old texture name stays.
    readText(table, "palleteItem0 4278190080 unquoted\n");
    EXPECT_EQ(material.textureName, "grass.tga");
    EXPECT_FLOAT_EQ(material.colour[0], 0.0f);
    EXPECT_FLOAT_EQ(material.colour[3], 1.0f);
}

TEST(PropertyTable, MaterialTextureGoesThroughTheLoader)
{
    // Records the name it is asked for and returns no texture, standing in for the loader.
    struct Recorder : MaterialTextureSource {
        GlTexture* loadMaterialTexture(const char* name) override
        {
            requested = name;
            return nullptr;
        }
        GlTexture* loadResolvedTexture(const char*) override { return nullptr; }
        std::string requested;
    } source;
    Material material;
    PropertyTable table;
    table.registerEntry("background", PropertyKind::MaterialKind, &material);
    {
        // ServiceOverride puts the recorder in Services::materialTextures within this block, so
        // the read reaches it.
        ServiceOverride textures(&Services::materialTextures, &source);
        readText(table, "background 4294967295 \"[HOME]Data/sky.png\"\n");
    }
    EXPECT_EQ(source.requested, "[HOME]Data/sky.png");
    // The name is passed on as written, [HOME] included, and kept on the material even though the
    // loader returned no texture.
    EXPECT_EQ(material.textureName, "[HOME]Data/sky.png");
    EXPECT_EQ(material.texture, nullptr);
}

TEST(PackedColour, ClampsAndTruncates)
{
    struct Case {
        float rgba[4];
        uint32_t packed;
    } cases[] = {
        {{1, 1, 1, 1}, 4294967295u},     {{0.3f, 0.3f, 0.3f, 1}, 0xFF4C4C4Cu},      {{1.2f, 0, 0, 0}, 0x00FF0000u},
        {{-1, 0.5f, 0, 1}, 0xFF007F00u}, {{0, 0, 0, 128.0f / 255.0f}, 0x80000000u},
    };
    // Each channel is clamped to 0..1 and multiplied by 255 with the fraction dropped, so 0.5
    // gives 127 (0x7F) and 0.3 gives 76 (0x4C). From the cases, alpha sits in the top byte, then
    // red, green and blue.
    for (const Case& c : cases)
        EXPECT_EQ(PackColour(c.rgba), c.packed);
    float rgba[4];
    // Unpacking and then packing returns the same number, which is what lets colours survive a
    // round trip through the file.
    UnpackColour(0xFF4C4C4Cu, rgba);
    EXPECT_EQ(PackColour(rgba), 0xFF4C4C4Cu);
}

TEST(PropertyTable, ReadUntilStopsAtKeyAndHandsItBack)
{
    int size = 0;
    int after = 0;
    PropertyTable table;
    table.registerEntry("mapHeight", PropertyKind::Int, &size);
    table.registerEntry("after", PropertyKind::Int, &after);
    MemoryFile in("mapHeight 300\nobject \"tree.obx\"\nafter 5\n");
    LineRecord stop;
    // Lines before the stop key are applied. The stop line is returned whole in stop and not
    // applied, and the lines after it stay unread in the stream.
    EXPECT_TRUE(table.readUntil(in.file, "object", stop));
    EXPECT_EQ(size, 300);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(stop.key, "object");
    EXPECT_EQ(stop.tokens[0], "\"tree.obx\"");
    std::string rest;
    // The stream sits just after the stop line, so the next read gets the following line without
    // its newline.
    ASSERT_TRUE(readWholeLine(in.file, rest));
    EXPECT_EQ(rest, "after 5");
    MemoryFile none("mapHeight 1\n");
    // Reaching the end of the file without the key returns false.
    EXPECT_FALSE(table.readUntil(none.file, "object", stop));
}

TEST(PropertyTable, BinaryGarbageChangesNothingRegistered)
{
    int value = 4;
    PropertyTable table;
    table.registerEntry("value", PropertyKind::Int, &value);
    std::string garbage;
    // Bytes come from a fixed formula, so every run feeds the same 4096 bytes.
    for (int i = 0; i < 4096; ++i)
        garbage += static_cast<char>((i * 7919) & 0xFF);
    readText(table, garbage);
    // The explicit length keeps the NUL inside the string; a NUL right after the key must not let
    // the line match "value".
    readText(table, std::string("value\0 9\n", 9));
    EXPECT_EQ(value, 4);
}
