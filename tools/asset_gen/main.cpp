// Writes the program's Data/ folder. Every picture and model is generated
// here, procedurally, with the program's own code; nothing is copied.
#include <cstdio>
#include <filesystem>
#include <string>

#include "assets.h"
#include "detail_textures.h"

// Creates the Textures, EditorUI and Models folders under the one folder argument, then writes the
// default detail textures and each generated asset into them. A failed write is reported on stderr
// and counted without stopping the rest. The exit code is 0 when everything succeeds, 1 after any
// failure, and 2 on a wrong argument count.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: glebora_assets DATA_FOLDER\n");
        return 2;
    }
    std::filesystem::path data(argv[1]);
    // The folders must exist first, because writers such as the grid texture's open their files
    // with fopen, which does not create missing folders.
    for (const char* sub : {"Textures", "EditorUI", "Models"}) std::filesystem::create_directories(data / sub);

    struct Asset {
        const char* path;
        bool (*write)(const std::string&);
    };
    const Asset assets[] = {
        {"EditorUI/splash.png", WriteSplash},
        {"Textures/keyControls.png", WriteKeyControls},
        {"Models/arrow.msh", WriteArrowMesh},
        {"Textures/grid.dds", WriteGridTexture},
    };
    int failures = 0;
    if (!WriteDefaultDetailTextures(data / "Textures")) {
        std::fprintf(stderr, "glebora_assets: could not write the default detail textures\n");
        ++failures;
    }
    for (const Asset& asset : assets) {
        std::string path = (data / asset.path).string();
        if (!asset.write(path)) {
            std::fprintf(stderr, "glebora_assets: could not write %s\n", path.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
