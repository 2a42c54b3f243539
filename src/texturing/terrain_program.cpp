/*
 * Asks the active services' factory for a new terrain program, or gives nullptr without one.
 */
#include "texturing/terrain_program.h"

#include "shared/services.h"

std::unique_ptr<TerrainProgram> MakeTerrainProgram()
{
    TerrainProgramFactory* factory = ActiveServices().terrainPrograms;
    return factory ? factory->makeTerrainProgram() : nullptr;
}
