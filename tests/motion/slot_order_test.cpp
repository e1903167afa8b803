// Importers and other plug-ins reach these operations by slot number.
#include <animation/Kox_DX8_MatrixMotion.h>
#include <animation/Kox_DX8_MotionChannel.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset of its entry, and the
// destructor takes two entries where the slot numbering counts one.
template <class F>
int Slot(F member) {
    uintptr_t value;
    static_assert(sizeof(member) >= sizeof(value));
    std::memcpy(&value, &member, sizeof value);
    if ((value & 1) == 0) return -1;  // not virtual
    return (int)((value - 1) / sizeof(void*)) - 1;
}

TEST(MotionSlotOrder, OperationsSitAtTheirSlots) {
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::SaveChannel), 5);
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::LoadChannel), 6);
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::DoDependencyInit), 11);
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::GetMatrix), 13);
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::GetMotMatrix), 15);
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::SetMatrixFrames), 16);
    EXPECT_EQ(Slot(&Kox_DX8_MatrixMotion::CalculateMatrixNr), 17);

    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::OneTimeInitialize), 2);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::DoDependencyInit), 11);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::GetMatrix), 13);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::GetPosition), 15);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::GetRotation), 16);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::GetScale), 17);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::GetParent), 18);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::GetLookAt), 19);
    EXPECT_EQ(Slot(&Kox_DX8_MotionChannel::SetBeginMatrix), 20);
}

}  // namespace
