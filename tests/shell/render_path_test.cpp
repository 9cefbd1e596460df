// Which OpenGL renderer strings count as a software rasteriser.
#include "framework/render_path.h"

#include <gtest/gtest.h>

namespace {

struct RendererCase {
    const char* renderer;
    bool software;
};

TEST(RenderPath, SoftwareRasterisersAreToldFromGpus) {
    const RendererCase cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"LLVMPIPE (LLVM 19.1.7, 256 bits)", true},
        {"softpipe", true},
        {"Mesa X11 (swrast)", true},
        {"Software Rasterizer", true},
        {"Google SwiftShader", true},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        {"virgl (Mesa 22.3)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fw::is_software_rasteriser(QString::fromUtf8(c.renderer)), c.software)
            << c.renderer;
}

}  // namespace
