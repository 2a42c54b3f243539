// The program exports every host function and the Image class to plug-ins:
// a plug-in that binds all of them by name loads and runs.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

TEST(HostExports, APluginBindingEveryExportLoadsAndRuns)
{
    void* plugin = dlopen(GLEBORA_PLUGIN_PROBE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(plugin, nullptr) << dlerror();

    auto version = reinterpret_cast<float (*)()>(dlsym(plugin, "ProbeVersion"));
    auto progress = reinterpret_cast<void (*)()>(dlsym(plugin, "ProbeProgressAndStatus"));
    auto image = reinterpret_cast<int (*)()>(dlsym(plugin, "ProbeImage"));
    ASSERT_TRUE(version && progress && image);
    EXPECT_FLOAT_EQ(version(), 1.05f);
    progress();
    EXPECT_EQ(image(), 3);
    dlclose(plugin);
}

} // namespace
