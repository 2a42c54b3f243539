/*
 * Checks that TextureLayers recomposes its terrain program only when a switch changes the choices
 * the program is built from. A counting program subclass records how often compose ran and keeps
 * the text composed from programChoices, so the test can look for lines in it. A second test
 * checks that programChoices mirrors the layers' fields.
 */
#include "texturing/texture_layers.h"

#include <gtest/gtest.h>

namespace {

// Counts recompositions instead of building a program.
class CountingProgram : public TerrainProgram {
public:
    // Holds a reference to the caller's counter, which stays readable after ownership moves into
    // the layers.
    explicit CountingProgram(int& composed) : m_composed(composed) {}
    void compose(TextureLayers& layers) override
    {
        ++m_composed;
        // Keeps the text composed from the current choices so the test can search it.
        lastText = ComposeTerrainProgramText(layers.programChoices());
    }
    void beginPass(TextureLayers&, int) override {}
    void bindPatch(TextureLayers&, int) override {}
    void endPass(TextureLayers&) override {}
    bool renderComposite(TextureLayers&, uint8_t*, int, bool, bool, bool) override { return false; }
    std::string lastText;

private:
    int& m_composed;
};

} // namespace

TEST(TerrainProgramSwitches, RecomposeOnlyWhenTheProgramChanges)
{
    TextureLayers layers;
    int composed = 0;
    auto program = std::make_unique<CountingProgram>(composed);
    // The raw pointer stays valid while layers owns the program.
    CountingProgram* seen = program.get();
    layers.terrainProgram = std::move(program);

    // Switches equal to the current ones cause no recomposition.
    layers.setLayerSwitches(true, true, true); // as they are
    EXPECT_EQ(composed, 0);
    layers.setColourMode(2);
    EXPECT_EQ(composed, 1);
    EXPECT_NE(seen->lastText.find("MUL color, baseColor, color;"), std::string::npos);

    layers.setLayerSwitches(false, true, true);
    EXPECT_EQ(composed, 2);
    // With the colour map off, mode 0 leaves the choices as they were; the mode is still stored.
    layers.setColourMode(0); // the colour map is off: same program
    EXPECT_EQ(composed, 2);
    EXPECT_EQ(layers.colorMode, 0);

    layers.setFog(true);
    EXPECT_EQ(composed, 3);
    EXPECT_NE(seen->lastText.find("OPTION ARB_fog_linear;"), std::string::npos);
    // Setting fog to its current value recomposes nothing.
    layers.setFog(true);
    EXPECT_EQ(composed, 3);
}

TEST(TerrainProgramSwitches, ChoicesFollowTheLayers)
{
    TextureLayers layers;
    layers.eightDetails = true;
    layers.colouredLightmap = true;
    layers.colorMode = 2;
    TerrainProgramChoices choices = layers.programChoices();
    // eightDetails gives a detail count of 8.
    EXPECT_EQ(choices.detailCount, 8);
    EXPECT_TRUE(choices.colouredLightmap);
    EXPECT_EQ(choices.colourMode, 2);
    EXPECT_FALSE(choices.fog);
}
