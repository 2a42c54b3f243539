// Stand-in seen only by the headless core (see CMakeLists.txt).
#error "The headless core must not include imgui.h: drawing and windows belong above it, under src/render, src/platform and src/ui."
