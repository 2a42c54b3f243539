// The terrain program against Mesa's ARB_fragment_program: every
// combination loads, stays within four texture indirections and the
// driver's units, and the fallbacks say so once.
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstring>
#include <string>

#include "gl_context_fixture.h"
#include "render/gl/arb_program.h"
#include "render/gl/gl_entry_points.h"
#include "render/terrain/gl_terrain_program.h"
#include "shared/status_text.h"
#include "texturing/terrain_program_text.h"
#include "texturing/texture_layers.h"

namespace {

// Reads one property of the fragment program bound at the moment of the call. The value starts at
// -1, so a query that writes nothing fails the comparisons that follow rather than passing them.
int ProgramValue(GLenum name)
{
    GLint value = -1;
    glext::glGetProgramivARB(GL_FRAGMENT_PROGRAM_ARB, name, &value);
    return value;
}

// The minimum every ARB_fragment_program driver must accept.
constexpr int kGuaranteedIndirections = 4;

// Restores the capability record a test narrowed.
class NarrowedCaps {
public:
    // Copies the whole capability record on construction and writes it back on destruction. A test
    // can then lower maxTextureUnits, and later tests still see the driver's real values. Declare
    // it before any narrowing.
    NarrowedCaps() : m_saved(Caps()) {}
    ~NarrowedCaps() { Caps() = m_saved; }

private:
    GlCaps m_saved;
};

} // namespace

// Runs 2 × 2 × 3 × 3 × 4 = 144 combinations. A detail value of 0 turns detail off while
// detailCount stays 4. A light value of 1 is a plain lightmap and 3 is a coloured one. The
// indirection count is checked against both the guaranteed 4 and the driver's own maximum, so the
// text should load on any conforming driver.
TEST_F(GlContextTest, EveryProgramCombinationLoadsWithinTheGuaranteedLimits)
{
    ASSERT_TRUE(Caps().programs);
    const int maxIndirections = ProgramValue(GL_MAX_PROGRAM_NATIVE_TEX_INDIRECTIONS_ARB);
    ASSERT_GE(maxIndirections, kGuaranteedIndirections);
    for (int fog = 0; fog < 2; ++fog)
        for (int colour = 0; colour < 2; ++colour)
            for (int detail : {0, 4, 8})
                for (int light : {0, 1, 3})
                    for (int mode = 0; mode < 4; ++mode) {
                        TerrainProgramChoices choices;
                        choices.fog = fog != 0;
                        choices.colour = colour != 0;
                        choices.detail = detail != 0;
                        choices.detailCount = detail == 8 ? 8 : 4;
                        choices.lightmap = light != 0;
                        choices.colouredLightmap = light == 3;
                        choices.colourMode = mode;
                        SCOPED_TRACE(::testing::Message() << "fog " << fog << " colour " << colour << " detail "
                                                          << detail << " light " << light << " mode " << mode);
                        const std::string text = ComposeTerrainProgramText(choices);
                        ArbProgram program;
                        ASSERT_TRUE(program.LoadFragment(text.c_str())) << program.errorText();
                        // The native-limit and usage queries below read the bound program, so this
                        // bind must come before them.
                        glext::glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, program.name());
                        // Mesa reports no indirection count of its own: count them.
                        EXPECT_LE(CountTextureIndirections(text), kGuaranteedIndirections);
                        EXPECT_LE(CountTextureIndirections(text), maxIndirections);
                        EXPECT_EQ(ProgramValue(GL_PROGRAM_UNDER_NATIVE_LIMITS_ARB), 1);
                        EXPECT_TRUE(FitsLimits(NativeFragmentUsage(), NativeFragmentLimits()));
                        EXPECT_LE(TerrainProgramUnits(choices), Caps().maxTextureUnits);
                        // Unbinds so the next combination starts with no program bound. The
                        // glGetError call also clears any error flag before the next iteration.
                        glext::glBindProgramARB(GL_FRAGMENT_PROGRAM_ARB, 0);
                        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
                    }
}

// With the driver's full units, composition should load the program and need only one pass. The
// pass covers the four patches of the 65-sized grid.
TEST_F(GlContextTest, TerrainProgramDrawsInOnePassWhenItLoads)
{
    TextureLayers layers;
    layers.setGrid(65, 1);
    layers.lightmap.ResetFlat(64, 1);
    auto owned = std::make_unique<GlTerrainProgram>();
    GlTerrainProgram* program = owned.get();
    layers.terrainProgram = std::move(owned);
    // A stale error left by earlier drawing must not read as a failed load.
    glBindTexture(GL_TEXTURE_2D, 0);
    glEnable(static_cast<GLenum>(0x7fff));
    layers.composeProgram();
    EXPECT_TRUE(program->programLoaded());
    EXPECT_EQ(layers.passCount, 1);
    EXPECT_EQ(program->text(), ComposeTerrainProgramText(layers.programChoices()));
    // A pass leaves no error and no unit enabled behind.
    layers.beginPass(0);
    for (int patch = 0; patch < 4; ++patch)
        layers.bindPatch(patch);
    layers.endPass();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // Unit 0 is left out of this loop, and the loop leaves the last unit active. The active unit
    // is switched back to 0 before the fragment-program check and before later tests run.
    for (int unit = 1; unit < Caps().maxFixedTextureUnits; ++unit) {
        glext::glActiveTextureARB(static_cast<GLenum>(GL_TEXTURE0_ARB + unit));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << unit;
    }
    glext::glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_FRAGMENT_PROGRAM_ARB));
}

TEST_F(GlContextTest, TerrainProgramFallsBackToTwoPassesWithOneNotice)
{
    // Resetting the notices first keeps a notice shown by an earlier test from hiding this one.
    NarrowedCaps restore;
    ResetTerrainProgramNotices();
    TextureLayers layers;
    layers.setGrid(65, 0);
    layers.lightmap.ResetFlat(64, 1);
    auto owned = std::make_unique<GlTerrainProgram>();
    GlTerrainProgram* program = owned.get();
    layers.terrainProgram = std::move(owned);

    // A driver whose units cannot hold the detail textures.
    Caps().maxTextureUnits = 4;
    SystemSetStatusText("");
    layers.composeProgram();
    EXPECT_FALSE(program->programLoaded());
    EXPECT_EQ(layers.passCount, 2);
    EXPECT_NE(std::strstr(GetStatusText(), "two passes"), nullptr);
    SystemSetStatusText("");
    // The status text is cleared just before this call, so any text left afterwards would be a
    // second notice. An empty string shows the fallback was announced only once.
    layers.setColourMode(2);
    EXPECT_STREQ(GetStatusText(), "");
    // Both passes run without a GL error and leave blending as the scene expects.
    for (int pass = 0; pass < layers.passCount; ++pass) {
        layers.beginPass(pass);
        layers.bindPatch(0);
        layers.endPass();
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Without a lightmap only the colour pass is left.
    layers.setLayerSwitches(true, true, false);
    // The third switch turns the lightmap off, so only the colour pass remains.
    EXPECT_EQ(layers.passCount, 1);
}

TEST_F(GlContextTest, EightDetailsNeedTwelveImageUnits)
{
    NarrowedCaps restore;
    ResetTerrainProgramNotices();
    TextureLayers layers;
    layers.setGrid(65, 0);
    layers.eightDetails = true;
    auto owned = std::make_unique<GlTerrainProgram>();
    GlTerrainProgram* program = owned.get();
    layers.terrainProgram = std::move(owned);

    layers.composeProgram();
    // This first composition uses the real capabilities. Eight details are expected only when at
    // least 12 units exist, otherwise 4.
    EXPECT_EQ(program->activeDetails(), Caps().maxTextureUnits >= 12 ? 8 : 4);

    // With 8 units the program still loads, but it drops to 4 details and posts the hardware
    // notice.
    Caps().maxTextureUnits = 8;
    SystemSetStatusText("");
    layers.composeProgram();
    EXPECT_EQ(program->activeDetails(), 4);
    EXPECT_TRUE(program->programLoaded());
    EXPECT_NE(std::strstr(GetStatusText(), "Hardware may not support 8 detail textures"), nullptr);
    EXPECT_EQ(program->text().find("mask2"), program->text().find("mask2,")); // declared, never read
}
