// The scene graph backend chosen by the OpenGL renderer read at start.
#include "framework/render_path.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace fw {

bool is_software_rasteriser(const QString& gl_renderer) {
    static const char* const kSoftware[] = {"llvmpipe", "softpipe", "swrast", "software rasterizer",
                                            "swiftshader"};
    const QString r = gl_renderer.toLower();
    for (const char* name : kSoftware) {
        if (r.contains(QLatin1String(name))) return true;
    }
    return false;
}

namespace {

// Empty when no context could be made current. The shared context that the engine needs exists
// already and answers at no cost; a context of its own is made only without one.
QString gl_renderer() {
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext own;
    QOpenGLContext* context = QOpenGLContext::globalShareContext();
    if (!context) {
        if (!own.create()) return {};
        context = &own;
    }
    if (!context->makeCurrent(&surface)) return {};
    const auto* text = context->functions()->glGetString(GL_RENDERER);
    QString out = text ? QString::fromLatin1(reinterpret_cast<const char*>(text)) : QString();
    context->doneCurrent();
    return out;
}

}  // namespace

void choose_render_path() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") ||
        qEnvironmentVariableIsSet("QSG_RHI_BACKEND"))
        return;
    const QString renderer = gl_renderer();
    if (renderer.isEmpty() || is_software_rasteriser(renderer))
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

}  // namespace fw
