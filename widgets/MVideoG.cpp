/*
 * Draws the current frame as one textured rectangle and lets the GPU convert it to RGB.
 * initializeGL builds the shader program and three textures for a context; paintGL uploads the
 * planes of the frame that MVideo::Paint stored, then draws. Release frees program and textures,
 * and runs before a rebuild, before the context goes and on destruction. With no frame, only the
 * clear colour shows.
 */
#include "MVideoG.h"

#include "base/Configs.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

const char* const MVideoG::VertexShader
    = "attribute vec4 vIn;attribute vec2 tIn;varying vec2 tOut;void main(void) {gl_Position = "
      "vIn;tOut = tIn;}";

static const char* const FragmentTemplate
    = "%1varying vec2 tOut;uniform sampler2D tY;uniform sampler2D tU;uniform sampler2D tV;void "
      "main(void) {vec3 yuv; vec3 rgb;yuv.x = texture2D(tY, tOut).r - 0.07;yuv.y = texture2D(tU, "
      "tOut).r - 0.5;yuv.z = texture2D(tV, tOut).r - 0.5;rgb = mat3(1.2,\t\t\t1.2,\t\t\t1.2,0,"
      "\t\t\t\t-0.40,\t\t2.00,1.6,\t\t\t-0.80,\t\t0) * yuv;gl_FragColor = vec4(rgb, 1);}";

// A strip of two triangles over the whole viewport; the frame's first row at the top.
static const GLfloat vertexVertices[] = {-1, -1, 1, -1, -1, 1, 1, 1};
static const GLfloat textureVertices[] = {0, 1, 1, 1, 0, 0, 1, 0};

MVideoG::MVideoG(QWidget* parent)
    : QOpenGLWidget(parent)
    , MVideo(*this, Redraw::Later)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MVideoG::~MVideoG()
{
    // Deleting GL objects needs their context current, and the base class destroys it after this
    // body.
    makeCurrent();
    Release();
    doneCurrent();
}

QString MVideoG::FragmentShader(bool es, int quality)
{
    QString header;
    if (es)
        header = QStringLiteral("precision %1 float;")
                     .arg(quality == 3       ? "lowp"
                              : quality == 2 ? "mediump"
                                             : "highp");
    return QString::fromLatin1(FragmentTemplate).arg(header);
}

void MVideoG::Release()
{
    // The program pointer also tells whether the textures exist, so a repeated call does nothing.
    if (!program)
        return;
    glDeleteTextures(3, textures);
    textures[0] = textures[1] = textures[2] = 0;
    delete program;
    program = nullptr;
}

void MVideoG::initializeGL()
{
    initializeOpenGLFunctions();
    // The context may be recreated (full-screen switch): free our resources with it.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        makeCurrent();
        Release();
        doneCurrent();
    });
    Release();
    glEnable(GL_DEPTH_TEST);
    const QOpenGLContext* gl = context();
    rowLength = !gl->isOpenGLES() || gl->format().majorVersion() >= 3
        || gl->hasExtension(QByteArrayLiteral("GL_EXT_unpack_subimage"));

    program = new QOpenGLShaderProgram;
    program->addShaderFromSourceCode(QOpenGLShader::Vertex, VertexShader);
    // The quality is read only here: a changed setting shows once a context is initialised again.
    // Without CONFS, 1 selects highp.
    program->addShaderFromSourceCode(
        QOpenGLShader::Fragment,
        FragmentShader(context()->isOpenGLES(), CONFS ? CONFS->vquality.load() : 1));
    // Locations take effect at link time, so they are bound before it.
    program->bindAttributeLocation("vIn", 0);
    program->bindAttributeLocation("tIn", 1);
    program->link();
    program->bind();

    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertexVertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, textureVertices);
    glEnableVertexAttribArray(1);

    static const char* const samplers[3] = {"tY", "tU", "tV"};
    glGenTextures(3, textures);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        program->setUniformValue(samplers[i], i);
    }
    glClearColor(0, 0, 0, 0);
}

void MVideoG::resizeGL(int width, int height)
{
    glViewport(0, 0, width, height ? height : 1);
}

void MVideoG::paintGL()
{
    // The strip has the same depth in every frame; with the depth test on, a depth buffer left
    // uncleared would reject the next one.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!frame || !program)
        return;
    program->bind();
    // Attribute state belongs to the context; QOpenGLWidget may have drawn in between.
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, vertexVertices);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 0, textureVertices);
    glEnableVertexAttribArray(1);
    // Chroma planes are half size each way: 1920x1080 luma goes with 960x540 for U and V.
    const int widths[3] = {frame->width, frame->width / 2, frame->width / 2};
    const int heights[3] = {frame->height, frame->height / 2, frame->height / 2};
    // The default alignment of 4 would read packed rows 426 bytes wide as 428 apart and slant the
    // picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int i = 0; i < 3; ++i) {
        glActiveTexture(GL_TEXTURE0 + i);
        glBindTexture(GL_TEXTURE_2D, textures[i]);
        const uint8_t* plane = frame->data[i];
        if (rowLength) {
            // The row length is the line size, so padded rows are uploaded without repacking.
            glPixelStorei(GL_UNPACK_ROW_LENGTH, frame->linesize[i]);
        } else if (frame->linesize[i] != widths[i]) {
            // OpenGL ES 2 reads rows of exactly the width: leave the padding out.
            packed.resize(widths[i] * heights[i]);
            for (int y = 0; y < heights[i]; ++y)
                memcpy(packed.data() + y * widths[i], plane + y * frame->linesize[i],
                       size_t(widths[i]));
            plane = reinterpret_cast<const uint8_t*>(packed.constData());
        }
        // Storage is specified anew for each frame, so a change of video size needs no other step.
        // Luminance puts the byte in the red channel the shader samples.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, widths[i], heights[i], 0, GL_LUMINANCE,
                     GL_UNSIGNED_BYTE, plane);
    }
    // Pixel store state stays with the context, so later uploads by other code would inherit this
    // row length.
    if (rowLength)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}
