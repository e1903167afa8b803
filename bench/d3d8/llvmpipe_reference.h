// The reference renderer of the device benchmarks: the same scenes through OpenGL ES on Mesa's
// llvmpipe, off-screen (EGL surfaceless, one 640x480 frame buffer object).
#pragma once

#include <memory>
#include <string>

namespace llvmpipe {

class Renderer {
public:
    // threads: llvmpipe's rasteriser threads (LP_NUM_THREADS). nullptr and a reason in *why when
    // no llvmpipe context can be made.
    static std::unique_ptr<Renderer> Open(int threads, std::string* why);
    ~Renderer();

    // One whole frame each, finished before the call returns.
    void FillFrame();
    void TriangleFrame(bool cullBackFaces);
    // The pixel at (x, y) of the last frame as 0xAARRGGBB, y counted from the top.
    uint32_t Pixel(int x, int y);
    std::string Description() const;

private:
    struct Impl;
    explicit Renderer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace llvmpipe
