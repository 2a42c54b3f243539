/*
 * Builds the text of an ARB fragment program for the terrain from a set of choices, and counts
 * what that text needs. Texture units follow one fixed layout shared by the builder and
 * TerrainProgramUnits: colour map on 0, lightmap on 1, masks on 2 (and 3 with eight details), then
 * the details. The program reads its textures, mixes the detail layers by mask channels, combines
 * the result with the colour map and the lightmap, and scales it by the vertex colour.
 * CountTextureIndirections scans such text for texture reads that depend on values computed since
 * the last such dependency.
 */
#include "texturing/terrain_program_text.h"

#include <cstdio>
#include <set>
#include <sstream>
#include <vector>

namespace {

// All eight detail temporaries are declared even when four are used; texcoord0 reads the masks,
// colour map and lightmap, while texcoord1 is scaled per detail layer.
constexpr const char* kDeclarations =
    "TEMP detail1,detail2,detail3,detail4,detail5,detail6,detail7,detail8,baseColor,mask,mask2,color,lightColor;\n"
    "ATTRIB texcoord0 = fragment.texcoord[0];\n"
    "ATTRIB texcoord1 = fragment.texcoord[1];\n"
    "ATTRIB vertColor = fragment.color.primary;\n"
    "OUTPUT out = result.color;\n";

// Any count other than 8 falls back to 4, so 6 gives 4.
int DetailCount(const TerrainProgramChoices& choices)
{
    return choices.detailCount == 8 ? 8 : 4;
}

// The unit of detail texture slot (0-based).
int DetailUnit(int detailCount, int slot)
{
    // With eight details the second mask takes unit 3, so slot 3 lands on 4 + 3 = 7; with four,
    // slot 3 lands on 6.
    return (detailCount == 8 ? 4 : 3) + slot;
}

void AppendDetailSamples(std::string& text, int count)
{
    // Mask channels r, g, b and a weight the first four detail layers, and mask2 weights the next
    // four.
    text += "TEX mask, texcoord0, texture[2], 2D;\n";
    if (count == 8) text += "TEX mask2, texcoord0, texture[3], 2D;\n";
    char line[64];
    // All coordinates first: the detail reads then form one indirection.
    for (int slot = 0; slot < count; ++slot) {
        // program.local[slot] scales texcoord1 for each layer.
        std::snprintf(line, sizeof line, "MUL detail%d,\ttexcoord1, program.local[%d];\n", slot + 1, slot);
        text += line;
    }
    for (int slot = 0; slot < count; ++slot) {
        std::snprintf(line, sizeof line, "TEX detail%d,\tdetail%d, texture[%d], 2D;\n", slot + 1, slot + 1,
                      DetailUnit(count, slot));
        text += line;
    }
}

void AppendDetailMix(std::string& text, int count)
{
    static const char* const kChannels[] = {"mask.r",  "mask.g",  "mask.b",  "mask.a",
                                            "mask2.r", "mask2.g", "mask2.b", "mask2.a"};
    // The first layer starts the sum and each later one adds detail times its channel.
    text += "MUL color, detail1, mask.r;\n";
    char line[64];
    for (int slot = 1; slot < count; ++slot) {
        std::snprintf(line, sizeof line, "MAD color, detail%d, %s, color;\n", slot + 1, kChannels[slot]);
        text += line;
    }
}

// The detail term that leaves the colour map unchanged under the mode.
const char* NeutralDetail(const TerrainProgramChoices& choices)
{
    // Each value is the identity of its combine: 0 for the plain add, 0.5 for the add that
    // subtracts 0.5, 1 for the multiply.
    if (!choices.colour) return "MOV color,1.0;\n";
    switch (choices.colourMode) {
    case 0:
        return "MOV color,0.0;\n";
    case 1:
        return "MOV color,0.5;\n";
    default:
        return "MOV color,1.0;\n";
    }
}

void AppendColourCombine(std::string& text, int mode)
{
    switch (mode) {
    case 0:
        text += "ADD color, baseColor, color;\n";
        break;
    case 1:
        // A detail value of 0.5 leaves the base colour unchanged.
        text += "ADD color, baseColor, color;\nADD color, color, -0.5;\n";
        break;
    case 2:
        text += "MUL color, baseColor, color;\n";
        break;
    default:
        break;
    }
}

} // namespace

std::string ComposeTerrainProgramText(const TerrainProgramChoices& choices)
{
    const int count = DetailCount(choices);
    std::string text;
    text.reserve(1600);
    text += "!!ARBfp1.0\n";
    if (choices.fog) text += "OPTION ARB_fog_linear;\n";
    text += kDeclarations;
    // The detail reads use computed coordinates, so with detail the text counts two indirections,
    // otherwise one.
    if (choices.detail) AppendDetailSamples(text, count);
    if (choices.colour) text += "TEX baseColor,\ttexcoord0, texture[0],2D;\n";
    if (choices.lightmap) text += "TEX lightColor, texcoord0, texture[1],2D;\n";
    if (choices.detail)
        AppendDetailMix(text, count);
    else
        text += NeutralDetail(choices);
    if (choices.colour) AppendColourCombine(text, choices.colourMode);
    if (choices.lightmap)
        text += choices.colouredLightmap ? "MUL color, color, lightColor;\n" : "MUL color, color, lightColor.a;\n";
    text += "MUL out, vertColor, color;\nEND\n";
    return text;
}

int TerrainProgramUnits(const TerrainProgramChoices& choices)
{
    // One past the last detail unit: 4 + 7 + 1 = 12 with eight details, 3 + 3 + 1 = 7 with four;
    // the lightmap alone still needs unit 1, hence 2.
    if (choices.detail) return DetailUnit(DetailCount(choices), DetailCount(choices) - 1) + 1;
    if (choices.lightmap) return 2;
    return choices.colour ? 1 : 0;
}

namespace {

// The register an operand names, without sign, swizzle or write mask.
std::string RegisterName(std::string operand)
{
    // " -mask.r;" gives "mask": leading spaces, tabs and minus signs go, and the name ends at a
    // space, tab, dot or semicolon.
    const size_t start = operand.find_first_not_of(" \t-");
    if (start == std::string::npos) return "";
    operand = operand.substr(start);
    const size_t end = operand.find_first_of(" \t.;");
    return end == std::string::npos ? operand : operand.substr(0, end);
}

std::vector<std::string> Operands(const std::string& rest)
{
    std::vector<std::string> operands;
    std::stringstream stream(rest);
    std::string operand;
    while (std::getline(stream, operand, ','))
        operands.push_back(RegisterName(operand));
    return operands;
}

} // namespace

int CountTextureIndirections(const std::string& text)
{
    std::set<std::string> temporaries;
    std::set<std::string> writtenInPhase;
    // The first phase counts as one indirection.
    int indirections = 1;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line, '\n')) {
        const size_t opcodeEnd = line.find_first_of(" \t");
        // Lines without a space or tab, such as the header and END, hold no instruction to check.
        if (opcodeEnd == std::string::npos) continue;
        const std::string opcode = line.substr(0, opcodeEnd);
        const std::vector<std::string> operands = Operands(line.substr(opcodeEnd));
        if (opcode == "TEMP") {
            temporaries.insert(operands.begin(), operands.end());
            continue;
        }
        if (operands.empty() || opcode == "ATTRIB" || opcode == "OUTPUT" || opcode == "OPTION" || opcode == "PARAM")
            continue;
        const bool textureRead = opcode == "TEX" || opcode == "TXP" || opcode == "TXB";
        // A read whose coordinate was written in the current phase starts a new phase, so only
        // writes after it count toward the next.
        if (textureRead && operands.size() > 1 && writtenInPhase.count(operands[1])) {
            ++indirections;
            writtenInPhase.clear();
        }
        // Only writes to declared temporaries make later coordinates dependent; attributes and
        // outputs never do.
        if (temporaries.count(operands[0])) writtenInPhase.insert(operands[0]);
    }
    return indirections;
}
