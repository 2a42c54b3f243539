// A plug-in that binds every function the program exports to plug-ins, and
// the Image class, by name, the way the standard plug-ins do. The host test
// loads it with RTLD_NOW, so one missing export makes the load fail.
#include "image/image.h"
#include "shared/progress_bar.h"
#include "shared/status_text.h"

#include <cstring>

extern "C" float GetHostVersionNumber();

namespace {

// A plug-in's own picture type: binds the vtable slots and type info.
class ProbePicture : public Image {
public:
    using Image::Image;
    void Set(unsigned char* pixels, int width, int height, int bytesPerPixel, const char* fileName) override
    {
        Image::Set(pixels, width, height, bytesPerPixel, fileName);
    }
    void Unload() override { Image::Unload(); }
    bool Load(const char* fileName) override { return Image::Load(fileName); }
};

} // namespace

extern "C" float ProbeVersion() { return GetHostVersionNumber(); }

extern "C" void ProbeProgressAndStatus()
{
    ProgressBar_Create();
    ProgressBar_Set(10.0f);
    ProgressBar_Add(5.0f);
    ProgressBar_Destroy();
    SystemSetStatusText("probe");
}

// Builds a 2 x 2 grey picture, copies, flips and queries it; returns the
// top-left grey value after the flip (the old bottom-left), or -1.
extern "C" int ProbeImage()
{
    auto* pixels = new unsigned char[4]{1, 2, 3, 4};
    ProbePicture picture(pixels, 2, 2, 1, "probe.png");
    Image copy(picture);
    Image assigned;
    assigned = copy;
    assigned.FlipVertical();
    assigned.Force8BitDepth(true);
    assigned.AddProgress(0.0f);
    Image::m_progressAmount = 0.0f;
    if (assigned.GetBitDepthPerChannel() != 8 || assigned.GetDataSize() != 4) return -1;
    if (Image::CompressedDataSize(4, 4, Image::kFormatDxt1, 1) != 8) return -1;
    if (*assigned.GetPixelf(0.9f, 0.0f, 1.0f) != 4 || *assigned.GetPixel(0, 1, 1.0f) != 1) return -1;
    // Bound, never run: they would touch files.
    volatile bool never = false;
    if (never) {
        (void)assigned.Save();
        (void)assigned.LoadFromMemory(pixels, 4, "x.bmp");
        picture.Set(nullptr, 0, 0, 0, nullptr);
        (void)picture.Load("x.png");
    }
    return *assigned.GetPixel(0, 0, 1.0f);
}
