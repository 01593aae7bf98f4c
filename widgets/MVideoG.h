// The OpenGL video surface: uploads the three planes of a YUV 4:2:0 frame as textures and
// converts to RGB in a fragment shader; scaling is left to the GPU. Works on desktop OpenGL
// and OpenGL ES contexts.
//
// GL resources are created in initializeGL and freed when the context is about to go, because
// a full-screen switch can recreate the context.
#pragma once

#include "MVideo.h"

#include <QOpenGLFunctions>
#include <QOpenGLWidget>

class QOpenGLShaderProgram;

class MVideoG : public QOpenGLWidget, public MVideo, protected QOpenGLFunctions
{
public:
    explicit MVideoG(QWidget* parent = nullptr);
    ~MVideoG() override;

    // The fragment shader for a context: desktop (no precision line) or OpenGL ES with the
    // precision chosen by the video quality (3 lowp, 2 mediump, otherwise highp).
    static QString FragmentShader(bool es, int quality);

    // The context can upload a padded plane as it is (GL_UNPACK_ROW_LENGTH: desktop OpenGL,
    // OpenGL ES 3, or ES 2 with EXT_unpack_subimage); otherwise each plane's rows are packed
    // side by side first. Set when the context is made; a test may clear it to try packing.
    bool rowLength = true;
    static const char* const VertexShader;

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void Release();

    GLuint textures[3] = {0, 0, 0}; // Y, U, V
    QByteArray packed; // GUI thread: the plane being uploaded, rows side by side
    QOpenGLShaderProgram* program = nullptr;
};
