/*
 * Checks the text of a terrain ARB fragment program against hand-written pieces. The pieces are a
 * header, an optional fog option, fixed declarations, texture reads, a detail mix or a constant, a
 * colour-map combine, a lightmap multiply and a final multiply by the vertex colour.
 * ComposeTerrainProgramText builds that text from a TerrainProgramChoices value.
 * TerrainProgramUnits reports how many texture units the text reads, and CountTextureIndirections
 * counts the dependent-read phases it needs. The exhaustive test rebuilds each expected text by
 * joining the constants below in the one order the composer is held to.
 */
#include "texturing/terrain_program_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The pieces of the program as written out by hand, detail coordinates
// before the detail reads.
const std::string kHeader = "!!ARBfp1.0\n";
const std::string kFog = "OPTION ARB_fog_linear;\n";
const std::string kDeclarations =
    "TEMP detail1,detail2,detail3,detail4,detail5,detail6,detail7,detail8,baseColor,mask,mask2,color,lightColor;\n"
    "ATTRIB texcoord0 = fragment.texcoord[0];\nATTRIB texcoord1 = fragment.texcoord[1];\n"
    "ATTRIB vertColor = fragment.color.primary;\nOUTPUT out = result.color;\n";
// Units 0 and 1 hold the colour map and the lightmap, so the mask comes from unit 2 and the four
// details from units 3 to 6. Each detail coordinate is texcoord1 scaled by the program.local of
// its slot, and all four coordinates are computed before the first detail read.
const std::string kFourSamples = "TEX mask, texcoord0, texture[2], 2D;\n"
                                 "MUL detail1,\ttexcoord1, program.local[0];\n"
                                 "MUL detail2,\ttexcoord1, program.local[1];\n"
                                 "MUL detail3,\ttexcoord1, program.local[2];\n"
                                 "MUL detail4,\ttexcoord1, program.local[3];\n"
                                 "TEX detail1,\tdetail1, texture[3], 2D;\n"
                                 "TEX detail2,\tdetail2, texture[4], 2D;\n"
                                 "TEX detail3,\tdetail3, texture[5], 2D;\n"
                                 "TEX detail4,\tdetail4, texture[6], 2D;\n";
// The second mask takes unit 3, which moves the eight details to units 4 to 11 while their scales
// stay at program.local[0] to [7].
const std::string kEightSamples = "TEX mask, texcoord0, texture[2], 2D;\n"
                                  "TEX mask2, texcoord0, texture[3], 2D;\n"
                                  "MUL detail1,\ttexcoord1, program.local[0];\n"
                                  "MUL detail2,\ttexcoord1, program.local[1];\n"
                                  "MUL detail3,\ttexcoord1, program.local[2];\n"
                                  "MUL detail4,\ttexcoord1, program.local[3];\n"
                                  "MUL detail5,\ttexcoord1, program.local[4];\n"
                                  "MUL detail6,\ttexcoord1, program.local[5];\n"
                                  "MUL detail7,\ttexcoord1, program.local[6];\n"
                                  "MUL detail8,\ttexcoord1, program.local[7];\n"
                                  "TEX detail1,\tdetail1, texture[4], 2D;\n"
                                  "TEX detail2,\tdetail2, texture[5], 2D;\n"
                                  "TEX detail3,\tdetail3, texture[6], 2D;\n"
                                  "TEX detail4,\tdetail4, texture[7], 2D;\n"
                                  "TEX detail5,\tdetail5, texture[8], 2D;\n"
                                  "TEX detail6,\tdetail6, texture[9], 2D;\n"
                                  "TEX detail7,\tdetail7, texture[10], 2D;\n"
                                  "TEX detail8,\tdetail8, texture[11], 2D;\n";
const std::string kBase = "TEX baseColor,\ttexcoord0, texture[0],2D;\n";
const std::string kLight = "TEX lightColor, texcoord0, texture[1],2D;\n";
// Weights detail1 to detail4 by the red, green, blue and alpha channels of the mask, starting the
// sum with MUL and accumulating it with MAD.
const std::string kFourMix = "MUL color, detail1, mask.r;\nMAD color, detail2, mask.g, color;\n"
                             "MAD color, detail3, mask.b, color;\nMAD color, detail4, mask.a, color;\n";
// Continues the four-detail sum with details 5 to 8, weighted by the four channels of the second
// mask.
const std::string kEightMix = kFourMix + "MAD color, detail5, mask2.r, color;\nMAD color, detail6, mask2.g, color;\n"
                                         "MAD color, detail7, mask2.b, color;\nMAD color, detail8, mask2.a, color;\n";
// Indexed by colourMode: 0 adds the detail mix to the base colour, 1 adds it and takes 0.5 off, 2
// multiplies, and 3 adds no line. With detail off in mode 1, the neutral value 0.5 turns the two
// lines into base + 0.5 − 0.5, which is the base colour itself.
const std::string kCombine[] = {"ADD color, baseColor, color;\n",
                                "ADD color, baseColor, color;\nADD color, color, -0.5;\n",
                                "MUL color, baseColor, color;\n", ""};
// Detail off: the value each colour mode leaves the colour map unchanged with.
const std::string kNeutral[] = {"MOV color,0.0;\n", "MOV color,0.5;\n", "MOV color,1.0;\n", "MOV color,1.0;\n"};
// A grey lightmap scales the colour by the alpha channel of its read, while a coloured one scales
// it by all channels.
const std::string kGreyLight = "MUL color, color, lightColor.a;\n";
const std::string kColourLight = "MUL color, color, lightColor;\n";
const std::string kEnd = "MUL out, vertColor, color;\nEND\n";

} // namespace

TEST(TerrainProgramText, DefaultStateIsTheDocumentedProgram)
{
    // Read against the pieces, the defaults are: no fog, colour map on, four details, a grey
    // lightmap and colourMode 1, the mode whose combine subtracts 0.5.
    const std::string golden =
        "!!ARBfp1.0\n"
        "TEMP detail1,detail2,detail3,detail4,detail5,detail6,detail7,detail8,baseColor,mask,mask2,color,lightColor;\n"
        "ATTRIB texcoord0 = fragment.texcoord[0];\n"
        "ATTRIB texcoord1 = fragment.texcoord[1];\n"
        "ATTRIB vertColor = fragment.color.primary;\n"
        "OUTPUT out = result.color;\n"
        "TEX mask, texcoord0, texture[2], 2D;\n"
        "MUL detail1,\ttexcoord1, program.local[0];\n"
        "MUL detail2,\ttexcoord1, program.local[1];\n"
        "MUL detail3,\ttexcoord1, program.local[2];\n"
        "MUL detail4,\ttexcoord1, program.local[3];\n"
        "TEX detail1,\tdetail1, texture[3], 2D;\n"
        "TEX detail2,\tdetail2, texture[4], 2D;\n"
        "TEX detail3,\tdetail3, texture[5], 2D;\n"
        "TEX detail4,\tdetail4, texture[6], 2D;\n"
        "TEX baseColor,\ttexcoord0, texture[0],2D;\n"
        "TEX lightColor, texcoord0, texture[1],2D;\n"
        "MUL color, detail1, mask.r;\n"
        "MAD color, detail2, mask.g, color;\n"
        "MAD color, detail3, mask.b, color;\n"
        "MAD color, detail4, mask.a, color;\n"
        "ADD color, baseColor, color;\n"
        "ADD color, color, -0.5;\n"
        "MUL color, color, lightColor.a;\n"
        "MUL out, vertColor, color;\n"
        "END\n";
    EXPECT_EQ(ComposeTerrainProgramText(TerrainProgramChoices{}), golden);
}

TEST(TerrainProgramText, AllLayersOffShowsTheVertexColour)
{
    TerrainProgramChoices off;
    // With colour, detail and lightmap all off, no TEX line is emitted and color is set to 1.0, so
    // the output is the vertex colour alone.
    off.detail = off.colour = off.lightmap = false;
    EXPECT_EQ(ComposeTerrainProgramText(off), kHeader + kDeclarations + "MOV color,1.0;\n" + kEnd);
    // Fog adds only its option line, placed directly after the header and before the declarations.
    off.fog = true;
    EXPECT_EQ(ComposeTerrainProgramText(off), kHeader + kFog + kDeclarations + "MOV color,1.0;\n" + kEnd);
}

// Every combination of the seven inputs against the text put together from
// the pieces above; the longest is 1,487 characters.
TEST(TerrainProgramText, EveryCombinationMatchesItsPieces)
{
    // 2 fog × 2 colour × 3 detail × 3 light × 4 modes gives the 144 combinations counted below.
    // The modes repeat the same text whenever colour is off, because the mode only selects the
    // combine line and the neutral value.
    size_t longest = 0;
    int combinations = 0;
    for (int fog = 0; fog < 2; ++fog)
        for (int colour = 0; colour < 2; ++colour)
            for (int detail : {0, 4, 8})
                for (int light : {0, 1, 3})
                    for (int mode = 0; mode < 4; ++mode) {
                        TerrainProgramChoices choices;
                        choices.fog = fog != 0;
                        choices.colour = colour != 0;
                        choices.detail = detail != 0;
                        // detailCount stays 4 when detail is 0, so the composer is expected to
                        // ignore the count while detail is off.
                        choices.detailCount = detail == 8 ? 8 : 4;
                        choices.lightmap = light != 0;
                        // light 1 means a grey lightmap and light 3 a coloured one; 0 drops both
                        // the lightmap read and its multiply.
                        choices.colouredLightmap = light == 3;
                        choices.colourMode = mode;
                        // The text is assembled in program order: every texture read first, then
                        // the mix or constant, the combine, the light and the end.
                        std::string expected = kHeader + (fog ? kFog : "") + kDeclarations;
                        if (detail) expected += detail == 8 ? kEightSamples : kFourSamples;
                        if (colour) expected += kBase;
                        if (light) expected += kLight;
                        if (detail)
                            expected += detail == 8 ? kEightMix : kFourMix;
                        else
                            expected += colour ? kNeutral[mode] : "MOV color,1.0;\n";
                        if (colour) expected += kCombine[mode];
                        if (light) expected += light == 3 ? kColourLight : kGreyLight;
                        expected += kEnd;
                        const std::string text = ComposeTerrainProgramText(choices);
                        // ASSERT_EQ stops the loops at the first mismatch and names its inputs, so
                        // one fault does not flood the log with related failures.
                        ASSERT_EQ(text, expected) << "fog " << fog << " colour " << colour << " detail " << detail
                                                  << " light " << light << " mode " << mode;
                        longest = std::max(longest, text.size());
                        ++combinations;
                    }
    EXPECT_EQ(combinations, 144);
    // The longest text comes from fog, colour, eight details, a grey lightmap and mode 1. The
    // mode-1 combine has the most lines, and the grey light line is two characters longer than the
    // coloured one.
    EXPECT_EQ(longest, 1487u);
}

TEST(TerrainProgramText, UnitsCountTheHighestTextureRead)
{
    TerrainProgramChoices choices;
    // The unit count is the highest texture index read plus one; the default reads texture[6] for
    // detail4, giving 7.
    EXPECT_EQ(TerrainProgramUnits(choices), 7);
    choices.detailCount = 8;
    // Eight details read up to texture[11], giving 12.
    EXPECT_EQ(TerrainProgramUnits(choices), 12);
    choices.detail = false;
    // With details off the highest read is the lightmap at texture[1], giving 2.
    EXPECT_EQ(TerrainProgramUnits(choices), 2);
    choices.lightmap = false;
    // Only the colour map at texture[0] remains, giving 1.
    EXPECT_EQ(TerrainProgramUnits(choices), 1);
}

// Reading each detail right after its coordinate opens a new indirection
// per detail: 5 with four details and 9 with eight, beyond the four every
// driver runs. The composed programs need two at most.
TEST(TerrainProgramText, DetailReadsShareOneIndirection)
{
    // Builds the four-detail program with each coordinate followed at once by its read. Slot k
    // uses program.local[k-1] and texture[k+2], the same units as kFourSamples, so only the order
    // of the lines differs.
    std::string interleaved = kHeader + kDeclarations + "TEX mask, texcoord0, texture[2], 2D;\n";
    for (int slot = 1; slot <= 4; ++slot)
        interleaved += "MUL detail" + std::to_string(slot) + ",\ttexcoord1, program.local[" + std::to_string(slot - 1) +
                       "];\nTEX detail" + std::to_string(slot) + ",\tdetail" + std::to_string(slot) + ", texture[" +
                       std::to_string(slot + 2) + "], 2D;\n";
    interleaved += kFourMix + kEnd;
    EXPECT_EQ(CountTextureIndirections(interleaved), 5);

    TerrainProgramChoices choices;
    // The composed programs need two phases: the attribute reads form one, and the detail reads,
    // which all depend on MUL results, form the second.
    EXPECT_EQ(CountTextureIndirections(ComposeTerrainProgramText(choices)), 2);
    choices.detailCount = 8;
    choices.fog = true;
    EXPECT_EQ(CountTextureIndirections(ComposeTerrainProgramText(choices)), 2);
    choices.detail = false;
    // With details off, every read takes an attribute directly, so a single phase remains.
    EXPECT_EQ(CountTextureIndirections(ComposeTerrainProgramText(choices)), 1);
}
