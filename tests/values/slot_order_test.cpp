// Other plug-ins reach these channels by slot number: each operation must sit at its slot in
// declaration order (slot 0 the destructor, 1-11 the channel base's).
#include <values/Kox_BufferChannel.h>
#include <values/Kox_DX8_IndexedMatrixChannel.h>
#include <values/Kox_DX8_InputChannel.h>
#include <values/Kox_DX8_LightManagerChannel.h>
#include <values/Kox_DX8_MaterialChannel.h>
#include <values/Kox_DX8_SkinnedMeshChannel.h>
#include <values/Kox_FloatChannel.h>
#include <values/Kox_FrameGateChannel.h>
#include <values/Kox_LightInstanceInterface.h>
#include <values/Kox_MatrixChannel.h>
#include <values/Kox_ProjectionParameterChannel.h>
#include <values/Kox_TextChannel.h>
#include <values/Kox_TimeStepChannel.h>
#include <values/Kox_TimersChannel.h>
#include <values/Kox_VectorChannel.h>
#include <values/Kox_Win32FontChannel.h>

#include <gtest/gtest.h>

#include "channel_test_helpers.h"

#include <cstdint>
#include <cstring>

namespace {

using tessark::test::VirtualSlot;

// Pins the binary layout that callers using slot numbers depend on. VirtualSlot turns a pointer to
// a virtual method into its position, and each expectation compares that with a fixed number.
// Adding, removing or reordering virtual methods shifts the ones after them, so even a class with
// few checks reveals a change ahead of a checked slot. Such a change compiles without complaint,
// but it would send callers that rely on the numbers to the wrong method.
TEST(SlotOrder, OperationsSitAtTheirSlots) {
    // Checks both ends of the base's range. A further virtual method there would move the first
    // slot of the derived channels away from 12.
    EXPECT_EQ(VirtualSlot(&Zor_Channel::CallChannel), 1);
    EXPECT_EQ(VirtualSlot(&Zor_Channel::DoDependencyInit), 11);

    EXPECT_EQ(VirtualSlot(&Kox_MatrixChannel::GetOldMatrix), 12);
    EXPECT_EQ(VirtualSlot(&Kox_MatrixChannel::GetMatrix), 13);
    EXPECT_EQ(VirtualSlot(&Kox_MatrixChannel::SetMatrix), 14);
    // Numbering continues after the matrix's slot 14, so a method added to the matrix channel
    // would move these too.
    EXPECT_EQ(VirtualSlot(&Kox_ProjectionParameterChannel::GetNearPlane), 15);
    EXPECT_EQ(VirtualSlot(&Kox_ProjectionParameterChannel::GetFarPlane), 16);
    EXPECT_EQ(VirtualSlot(&Kox_ProjectionParameterChannel::GetZoomFactor), 17);

    // Here the current value comes before the old one, the reverse of the matrix channel, where
    // slot 12 is the old matrix.
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::GetFloat), 12);
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::GetOldFloat), 13);
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::SetFloat), 14);
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::GetDefaultFloat), 15);
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::SetDefaultFloat), 16);
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::GetDefaultFloatSetting), 17);
    EXPECT_EQ(VirtualSlot(&Kox_FloatChannel::SetDefaultFloatSetting), 18);

    EXPECT_EQ(VirtualSlot(&Kox_VectorChannel::GetVector), 12);
    EXPECT_EQ(VirtualSlot(&Kox_VectorChannel::SetVector), 13);
    EXPECT_EQ(VirtualSlot(&Kox_TextChannel::GetText), 12);
    EXPECT_EQ(VirtualSlot(&Kox_BufferChannel::GetBuffer), 12);
    EXPECT_EQ(VirtualSlot(&Kox_BufferChannel::GetBufferSize), 13);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MaterialChannel::ApplyMaterial), 12);
    // Slots 13 to 15 are not checked by name, but a method added or removed among them would move
    // this one from 16.
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MaterialChannel::GetMaterialValue), 16);

    EXPECT_EQ(VirtualSlot(&Kox_DX8_LightManagerChannel::EnableLight), 12);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_LightManagerChannel::DisableLight), 13);
    // The eight methods LightSlot12 to LightSlot19 come first: 12 + 8 = 20.
    EXPECT_EQ(VirtualSlot(&Kox_LightInstanceInterface::SetLightID), 20);
    EXPECT_EQ(VirtualSlot(&Kox_LightInstanceInterface::GetLightID), 21);
    EXPECT_EQ(VirtualSlot(&Kox_LightInstanceInterface::GetLightInfo), 22);

    EXPECT_EQ(VirtualSlot(&Kox_TimeStepChannel::GetTimeStep), 12);
    EXPECT_EQ(VirtualSlot(&Kox_TimeStepChannel::GetElapsedCount), 22);
    EXPECT_EQ(VirtualSlot(&Kox_TimersChannel::GetTimer), 12);
    // Everything declared between slots 12 and 58 has to keep its place for this to stay at 59.
    EXPECT_EQ(VirtualSlot(&Kox_FrameGateChannel::GetIfFrameUpdate), 59);

    // Declared here for the plug-ins that implement and use them.
    EXPECT_EQ(VirtualSlot(&Kox_Win32FontChannel::GetFont), 13);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_InputChannel::GetDirectInput), 15);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_InputChannel::GetJoystickState), 17);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_InputChannel::GetInputMode), 19);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::StreamVertexData), 17);
    // The skinned mesh channel below has methods of the same names at other slots, for example 72
    // for this one and 77 against 85 for GetBoneMatrix. A slot number is therefore valid for one
    // class only and must not be carried over to the other.
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::GetSkinVertex), 73);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::GetInfluenceCount), 79);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::GetBoneCount), 84);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_IndexedMatrixChannel::GetBoneMatrix), 85);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::GetIfDrawsItself), 68);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::GetSkinVertex), 72);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::GetInfluenceCount), 75);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::GetBoneCount), 76);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_SkinnedMeshChannel::GetBoneMatrix), 77);
}

}  // namespace
