// Importers and other plug-ins reach these operations by slot number.
#include <animation/Kox_DX8_MatrixMotion.h>
#include <animation/Kox_DX8_MotionChannel.h>

#include <gtest/gtest.h>

#include "channel_test_helpers.h"

#include <cstdint>
#include <cstring>

namespace {

using tessark::test::VirtualSlot;

// Adding, removing or reordering a virtual method ahead of one of these, in the class itself or in
// a base, moves its number and fails the test, although code compiled again against the new header
// would still call the right method.
TEST(MotionSlotOrder, OperationsSitAtTheirSlots) {
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::SaveChannel), 5);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::LoadChannel), 6);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::DoDependencyInit), 11);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::GetMatrix), 13);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::GetMotMatrix), 15);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::SetMatrixFrames), 16);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MatrixMotion::CalculateMatrixNr), 17);

    // A slot number means something only together with its class: slots 11 and 13 hold the same
    // operations in both, but slot 15 is GetMotMatrix above and GetPosition here.
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::OneTimeInitialize), 2);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::DoDependencyInit), 11);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::GetMatrix), 13);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::GetPosition), 15);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::GetRotation), 16);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::GetScale), 17);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::GetParent), 18);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::GetLookAt), 19);
    EXPECT_EQ(VirtualSlot(&Kox_DX8_MotionChannel::SetBeginMatrix), 20);
}

}  // namespace
