/*
 * Draws the benchmark scenes with OpenGL ES into an off-screen frame buffer, as a yardstick for
 * the device. Open sets the environment, then Impl::Init makes the EGL display and context, checks
 * that the driver really is llvmpipe and uploads texture, meshes, shaders and uniforms once. The
 * frame methods afterwards only set state and draw from those objects, and wait for the result.
 * The context stays current on the thread that called Open, so the other methods must be called
 * from that thread. Destroying the renderer ends the display, which has to happen before one with
 * another thread count is opened.
 */
#include "llvmpipe_reference.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "scenes.h"

namespace llvmpipe {

namespace {

// Positions arrive in clip space already, with w = 1 and a constant depth, so no matrix is needed.
const char* kFillVs = R"(#version 300 es
in vec2 pos;
in vec2 uv;
out vec2 tc;
void main() { tc = uv; gl_Position = vec4(pos, 0.5, 1.0); }
)";

// For the mesh: the texel times the light colour computed per vertex, as in the device's modulate
// stage.
const char* kTexturedFs = R"(#version 300 es
precision mediump float;
in vec2 tc;
in vec4 color;
uniform sampler2D tex;
out vec4 frag;
void main() { frag = texture(tex, tc) * color; }
)";

// No vertex colour here, since the device draws these layers with opaque white.
const char* kFillFs = R"(#version 300 es
precision mediump float;
in vec2 tc;
uniform sampler2D tex;
out vec4 frag;
void main() { frag = texture(tex, tc); }
)";

// Fixed-function lighting as the device does it: one directional light plus ambient, the
// normal through the inverse transpose (identity world and view), not normalised.
const char* kMeshVs = R"(#version 300 es
in vec3 pos;
in vec3 normal;
in vec2 uv;
uniform vec4 proj;      // x, y, z scale and z offset
uniform vec3 toLight;   // unit vector towards the light
uniform vec3 lightColor;
uniform vec3 ambient;
out vec2 tc;
out vec4 color;
void main() {
    float d = max(dot(normal, toLight), 0.0);
    color = vec4(clamp(ambient + lightColor * d, 0.0, 1.0), 1.0);
    tc = uv;
    float w = pos.z;
    float z = proj.z * pos.z + proj.w;
    gl_Position = vec4(proj.x * pos.x, proj.y * pos.y, 2.0 * z - w, w);
}
)";

// The info log of a shader or program whose compile or link failed, as *why.
template <class Get, class Log>
bool Check(GLuint object, GLenum status, Get get, Log log, const char* what, std::string* why) {
    // The query and log functions are passed in, so the same code serves shaders and programs. The
    // log is cut to fit the buffer, and *why is written on failure only.
    GLint ok = 0;
    get(object, status, &ok);
    if (ok) return true;
    char text[512] = {};
    log(object, GLsizei(sizeof text), nullptr, text);
    *why = std::string(what) + ": " + text;
    return false;
}

// Returns the shader object even when compiling failed. A program with such a shader does not
// link, so the failure shows up as 0 from Link.
GLuint Compile(GLenum kind, const char* text, std::string* why) {
    GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    Check(s, GL_COMPILE_STATUS, glGetShaderiv, glGetShaderInfoLog, "shader", why);
    return s;
}

// Returns 0 when the program does not link, which Init tests for.
GLuint Link(const char* vs, const char* fs, std::string* why) {
    GLuint p = glCreateProgram();
    glAttachShader(p, Compile(GL_VERTEX_SHADER, vs, why));
    glAttachShader(p, Compile(GL_FRAGMENT_SHADER, fs, why));
    glLinkProgram(p);
    return Check(p, GL_LINK_STATUS, glGetProgramiv, glGetProgramInfoLog, "program", why) ? p : 0;
}

}  // namespace

// Holds the EGL and OpenGL state. The handles start out empty so that the destructor can also
// clean up after an Init that stopped halfway. The buffers, textures and programs are not deleted
// one by one; they go with the context.
struct Renderer::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint fbo = 0, colorRb = 0, depthRb = 0, texture = 0;
    GLuint fillProgram = 0, meshProgram = 0;
    GLuint fillVbo = 0, meshVbo = 0, meshIbo = 0, fillVao = 0, meshVao = 0;
    int threads = 0;
    std::string renderer;

    ~Impl() {
        if (display == EGL_NO_DISPLAY) return;
        // A context that is still current is not really destroyed until it is released, so it is
        // released first.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        // Terminating lets the next display read LP_NUM_THREADS afresh.
        eglTerminate(display);
    }

    // Every failure returns false with the reason in *why; the comma expressions do both in one
    // statement. Whatever was created by then is left for the destructor.
    bool Init(std::string* why) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) return *why = "no eglGetPlatformDisplayEXT", false;
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        // On failure the display is set back to EGL_NO_DISPLAY, which tells the destructor that
        // there is nothing to end.
        if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
            return *why = "no surfaceless EGL display", display = EGL_NO_DISPLAY, false;
        if (!eglBindAPI(EGL_OPENGL_ES_API)) return *why = "no OpenGL ES", false;
        const EGLint attributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
        // No config is chosen because there is no EGL surface for it to describe; drawing goes to
        // the frame buffer object below.
        context = eglCreateContext(display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attributes);
        if (context == EGL_NO_CONTEXT) return *why = "no OpenGL ES 3.0 context", false;
        if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context))
            return *why = "cannot make the context current", false;
        // The environment only asks for llvmpipe, so the name of the renderer actually in use is
        // checked. A null string becomes an empty one and fails the same test.
        const char* r = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        renderer = r ? r : "";
        if (renderer.find("llvmpipe") == std::string::npos) return *why = "renderer is not llvmpipe: " + renderer, false;

        glGenRenderbuffers(1, &colorRb);
        glBindRenderbuffer(GL_RENDERBUFFER, colorRb);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, scenes::kWidth, scenes::kHeight);
        glGenRenderbuffers(1, &depthRb);
        glBindRenderbuffer(GL_RENDERBUFFER, depthRb);
        // 24 bits of depth and 8 of stencil, like the device's D24S8 buffer.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, scenes::kWidth, scenes::kHeight);
        glGenFramebuffers(1, &fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorRb);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthRb);
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
            return *why = "incomplete frame buffer", false;
        glViewport(0, 0, scenes::kWidth, scenes::kHeight);

        // The texture: ARGB words to RGBA bytes.
        std::vector<uint32_t> argb = scenes::Texels();
        std::vector<uint8_t> rgba(argb.size() * 4);
        // Written byte by byte, as GL_RGBA with unsigned bytes expects that order in memory. The
        // word 0x80FF4020 becomes FF, 40, 20, 80.
        for (size_t i = 0; i < argb.size(); ++i) {
            rgba[4 * i] = uint8_t(argb[i] >> 16);
            rgba[4 * i + 1] = uint8_t(argb[i] >> 8);
            rgba[4 * i + 2] = uint8_t(argb[i]);
            rgba[4 * i + 3] = uint8_t(argb[i] >> 24);
        }
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, scenes::kTextureSize, scenes::kTextureSize, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, rgba.data());
        // The default minifying filter wants mipmaps. With one level alone the texture would be
        // incomplete and sample as black, so the filter has to be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

        fillProgram = Link(kFillVs, kFillFs, why);
        meshProgram = Link(kMeshVs, kTexturedFs, why);
        if (!fillProgram || !meshProgram) return false;

        // Fill: the layers one after another, two triangles each (x, y, u, v).
        std::vector<float> quads;
        for (int l = 0; l < scenes::kLayers; ++l) {
            float u0, v0, u1, v1;
            scenes::LayerCoords(l, &u0, &v0, &u1, &v1);
            // v0 goes with y = 1, the top edge, so the picture stands the same way up as the
            // device's.
            const float c[4][4] = {{-1, 1, u0, v0}, {1, 1, u1, v0}, {-1, -1, u0, v1}, {1, -1, u1, v1}};
            // Corners 0, 1, 2 and 1, 3, 2 form the two triangles, so a layer takes six vertices.
            // FillFrame relies on this when it starts layer l at vertex 6 * l.
            for (int k : {0, 1, 2, 1, 3, 2}) quads.insert(quads.end(), c[k], c[k] + 4);
        }
        glGenVertexArrays(1, &fillVao);
        glBindVertexArray(fillVao);
        glGenBuffers(1, &fillVbo);
        glBindBuffer(GL_ARRAY_BUFFER, fillVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(quads.size() * sizeof(float)), quads.data(), GL_STATIC_DRAW);
        GLint pos = glGetAttribLocation(fillProgram, "pos"), uv = glGetAttribLocation(fillProgram, "uv");
        // The vertex array remembers the buffer bound at this moment, so fillVbo must be bound
        // before these calls. A vertex is four floats, 16 bytes, with the texture coordinates
        // after the first 8.
        glVertexAttribPointer(GLuint(pos), 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glVertexAttribPointer(GLuint(uv), 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
        glEnableVertexAttribArray(GLuint(pos));
        glEnableVertexAttribArray(GLuint(uv));

        std::vector<scenes::MeshVertex> verts = scenes::MeshVertices();
        std::vector<uint32_t> idx = scenes::MeshIndices();
        glGenVertexArrays(1, &meshVao);
        glBindVertexArray(meshVao);
        glGenBuffers(1, &meshVbo);
        glBindBuffer(GL_ARRAY_BUFFER, meshVbo);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(verts.size() * sizeof(verts[0])), verts.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &meshIbo);
        // The index buffer binding is stored in the vertex array, so it is made while meshVao is
        // bound. TriangleFrame then has to bind the vertex array alone.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, meshIbo);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(idx.size() * 4), idx.data(), GL_STATIC_DRAW);
        const GLsizei stride = sizeof(scenes::MeshVertex);
        GLint mp = glGetAttribLocation(meshProgram, "pos"), mn = glGetAttribLocation(meshProgram, "normal"),
              mu = glGetAttribLocation(meshProgram, "uv");
        glVertexAttribPointer(GLuint(mp), 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        // The offsets follow MeshVertex: three floats of position take 12 bytes, and three more of
        // normal bring the texture coordinates to 24.
        glVertexAttribPointer(GLuint(mn), 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(12));
        glVertexAttribPointer(GLuint(mu), 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
        for (GLint a : {mp, mn, mu}) glEnableVertexAttribArray(GLuint(a));
        glBindVertexArray(0);

        // glUniform calls act on the program in use, so each program is selected before its
        // uniforms are set.
        glUseProgram(meshProgram);
        // The mesh shader takes w from z and turns Direct3D's depth range of 0 to w into OpenGL's
        // -w to w with 2 * z - w: a z of 0 gives -w, a z of w stays w.
        glUniform4f(glGetUniformLocation(meshProgram, "proj"), scenes::kProjX, scenes::kProjY, scenes::kProjZ,
                    scenes::kProjZ0);
        const float* d = scenes::kLightDir;
        // The constant is the direction in which the light travels. The shader wants a unit vector
        // towards the light, so it is negated and divided by its length: (0, 0, 2) would become
        // (0, 0, -1).
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        glUniform3f(glGetUniformLocation(meshProgram, "toLight"), -d[0] / len, -d[1] / len, -d[2] / len);
        glUniform3fv(glGetUniformLocation(meshProgram, "lightColor"), 1, scenes::kLightColor);
        // The lowest byte stands for all three channels, so the global ambient has to be a grey. A
        // material value of 1 with 0x404040 would give 64 / 255, about 0.25.
        float ambient = scenes::kMaterialAmbient * float(scenes::kGlobalAmbient & 0xFF) / 255.f;
        glUniform3f(glGetUniformLocation(meshProgram, "ambient"), ambient, ambient, ambient);
        glUniform1i(glGetUniformLocation(meshProgram, "tex"), 0);
        glUseProgram(fillProgram);
        glUniform1i(glGetUniformLocation(fillProgram, "tex"), 0);
        // OpenGL keeps an error until it is read, so one check at the end covers the calls above.
        return glGetError() == GL_NO_ERROR || (*why = "OpenGL error during set-up", false);
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defaulted here and not in the header, because unique_ptr can only delete Impl where the type is
// complete.
Renderer::~Renderer() = default;

std::unique_ptr<Renderer> Renderer::Open(int threads, std::string* why) {
    // llvmpipe reads its thread count when the display is initialised.
    setenv("LP_NUM_THREADS", std::to_string(threads).c_str(), 1);
    // The final 0 keeps a value the user has already set. If that selects another driver, Init
    // refuses it by its name.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    auto impl = std::make_unique<Impl>();
    impl->threads = threads;
    // Returning here destroys impl, which takes down whatever Init had set up.
    if (!impl->Init(why)) return nullptr;
    // The constructor is private, so make_unique cannot call it.
    return std::unique_ptr<Renderer>(new Renderer(std::move(impl)));
}

// The state is set anew on every frame because TriangleFrame changes the same switches. With the
// depth test off, each layer blends over the ones before it. The layers are drawn one call at a
// time, as on the device.
void Renderer::FillFrame() {
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glClearColor(0x20 / 255.f, 0x20 / 255.f, 0x20 / 255.f, 1.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(impl_->fillProgram);
    glBindVertexArray(impl_->fillVao);
    for (int l = 0; l < scenes::kLayers; ++l) glDrawArrays(GL_TRIANGLES, 6 * l, 6);
    // Waits until the frame is rasterised. Without it the benchmark would time little more than
    // the queuing of commands.
    glFinish();
}

void Renderer::TriangleFrame(bool cullBackFaces) {
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // The same comparison that Direct3D 8 uses by default.
    glDepthFunc(GL_LEQUAL);
    if (cullBackFaces) {
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
    } else {
        glDisable(GL_CULL_FACE);
    }
    glUseProgram(impl_->meshProgram);
    glBindVertexArray(impl_->meshVao);
    // With an index buffer bound, the last argument is an offset into it, so null means from the
    // start.
    glDrawElements(GL_TRIANGLES, scenes::kTriangles * 3, GL_UNSIGNED_INT, nullptr);
    glFinish();
}

uint32_t Renderer::Pixel(int x, int y) {
    uint8_t p[4] = {};
    glBindFramebuffer(GL_FRAMEBUFFER, impl_->fbo);
    // OpenGL counts rows from the bottom, so y = 0 reads row kHeight - 1. The bytes arrive as R,
    // G, B, A and are put together as ARGB, so an untouched pixel of FillFrame's clear colour
    // gives 0xFF202020.
    glReadPixels(x, scenes::kHeight - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

std::string Renderer::Description() const {
    return impl_->renderer + ", LP_NUM_THREADS=" + std::to_string(impl_->threads);
}

}  // namespace llvmpipe
