// Picks how windows are drawn from the OpenGL the machine really has, before any web view exists.
#pragma once

#include <QString>

namespace fw {

// True for the renderer strings of OpenGL drivers that rasterise on the CPU (Mesa's llvmpipe,
// softpipe and swrast, and the like).
bool is_software_rasteriser(const QString& gl_renderer);

// Reads GL_RENDERER from a context made for the purpose. On a software rasteriser, or with no
// OpenGL at all, the scene graph is drawn in software: the engine then composites on the CPU
// without a GPU process and the GL buffers of every window, which on such a machine would be drawn
// on the CPU anyway. A real GPU keeps the hardware path. A scene graph backend chosen through the
// environment is left as it is. Call after the QApplication exists and before the first web view.
void choose_render_path();

}  // namespace fw
