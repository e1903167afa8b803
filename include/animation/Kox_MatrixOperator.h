// A matrix value computed from its linked children, the device's transforms or its own previous
// value by one of a table of numbered operations; computed at most once per tree count.
// Virtual operations are declared in their fixed slot order (13 on after the matrix base).
#pragma once

#include <PluginKit.h>
#include <values/Kox_MatrixChannel.h>

#include <d3dx8math.h>

class Kox_DX8_DirectGraphicsChannel;
class Kox_FrameGateChannel;

// 7C0A1E01-5A00-4C00-8000-000000000110
inline constexpr GUID KOX_MATRIXOPERATOR_GUID = {
    0x7C0A1E01, 0x5A00, 0x4C00, {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x10}};

class KOX_PLUGIN_API Kox_MatrixOperator : public Kox_MatrixChannel {
public:
    // Operation numbers outside [0, operationCount) yield the identity.
    static constexpr int operationCount = 29;

    Kox_MatrixOperator();
    ~Kox_MatrixOperator() override;

    void CallChannel() override;                                                 // 1
    bool SaveChannel(ZorFileSaver& saver) override;                              // 5
    bool LoadChannel(ZorChunkReader& reader, Zor_ChannelGroup* group) override;  // 6
    void DoDependencyInit(Zor_List* list) override;                              // 11

    D3DXMATRIX GetMatrix() override;                                             // 13
    void SetMatrix(D3DXMATRIX matrix) override;                                  // 14
    virtual D3DXMATRIX CalculateMatrix();                                        // 15
    virtual void SetOperationType(int type);                                     // 16
    virtual int GetOperationType();                                              // 17
    virtual D3DXMATRIX GetMatrixMultiply();                                      // 18
    virtual D3DXMATRIX GetMatrixInverse();                                       // 19
    virtual D3DXMATRIX GetMatrixMovement();                                      // 20
    virtual D3DXMATRIX GetMatrixRotation(D3DXMATRIX m);                          // 21
    virtual D3DXMATRIX GetMatrixRotation();                                      // 22
    virtual D3DXMATRIX GetCameraMatrix();                                        // 23
    virtual D3DXMATRIX GetOrthoLHWithZoom();                                     // 24
    virtual bool Valid3DDevice();                                                // 25
    virtual D3DXMATRIX BlendMatrix(D3DXMATRIX target, float rate);               // 26
    virtual D3DXMATRIX InterpolateMatrix(D3DXMATRIX a, D3DXMATRIX b, float t);   // 27
    virtual D3DXVECTOR3 GetMatrixSize(D3DXMATRIX m);                             // 28

protected:
    // Scale, rotation and position of `from` moved toward those of `to` by t (not clamped).
    D3DXMATRIX Decompose(const D3DXMATRIX& from, const D3DXMATRIX& to, float t);
    bool InputMatrix(int k, D3DXMATRIX* out);
    bool InputVector(int k, D3DXVECTOR3* out);
    bool InputValue(int k, float* out);
    D3DXMATRIX DeviceTransform(int state);
    D3DXMATRIX GatedBlend();
    D3DXMATRIX TiledPerspective();

    int32_t operationType;
    Kox_DX8_DirectGraphicsChannel* directGraphics;  // the unique device channel; not owned
    D3DXMATRIX cachedOutput;
    Zor_Channel* timeStep;  // owned
    bool firstEvaluation;
    Kox_FrameGateChannel* frameGate;  // unique; not owned
};
KOX_CHANNEL_TYPE(Kox_MatrixOperator, KOX_MATRIXOPERATOR_GUID);
