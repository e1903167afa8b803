/*
 * Runs C runtime style helpers and MulDiv against tables of expected results. The random generator
 * keeps state between calls, so its test seeds it before each run of draws; the other tests depend
 * on their arguments alone. Conversions write into a caller's buffer, and the returned pointer is
 * what gets compared.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(CrtRand, SeedOneGivesTheClassicSequence) {
    crt_srand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int value : expected) EXPECT_EQ(crt_rand(), value);
    crt_srand(1);
    EXPECT_EQ(crt_rand(), 41);  // reseeding restarts it
    crt_srand(12345);
    for (int i = 0; i < 1000; ++i) {
        int v = crt_rand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, CRT_RAND_MAX);
    }
}

// The exponent is judged after rounding: 99999.5 at 5 digits becomes 1.0000e5, and exponent 5 no
// longer fits 5 digits, so the exponential form appears. At the small end 0.25 stays fixed while
// 0.05 does not.
TEST(CrtGcvt, FixedAndExponentForms) {
    struct Case {
        double value;
        int digits;
        const char* text;
    } cases[] = {
        {2.0, 6, "2."},         {0.5, 6, "0.5"},       {-2.0, 5, "-2."},      {100.0, 6, "100."},
        {123.456, 5, "123.46"}, {0.0, 5, "0."},        {1.5, 10, "1.5"},      {99999.5, 5, "1.e+005"},
        {1e20, 6, "1.e+020"},   {0.05, 5, "5.e-002"},  {0.25, 3, "0.25"},     {-0.0025, 2, "-2.5e-003"},
        {12345.0, 5, "12345."}, {123456.0, 5, "1.2346e+005"},
        {3.14159265358979, 50, "3.1415926535897900073734945181058719754219055175781"},
    };
    for (const Case& c : cases) {
        char buffer[128];
        EXPECT_EQ(std::string(_gcvt(c.value, c.digits, buffer)), c.text) << c.value << " / " << c.digits;
    }
}

// Radix 10 prints a sign; the other radixes show the 32-bit pattern, so -1 in radix 16 is
// ffffffff. Radix 1 and 37 lie outside 2 to 36 and give an empty string.
TEST(CrtItoa, RadixAndSign) {
    struct Case {
        int value;
        int radix;
        const char* text;
    } cases[] = {
        {0, 10, "0"},      {-42, 10, "-42"},  {255, 16, "ff"},          {-1, 16, "ffffffff"},
        {5, 2, "101"},     {35, 36, "z"},     {INT_MIN, 10, "-2147483648"}, {-2, 2, "11111111111111111111111111111110"},
        {12, 1, ""},       {12, 37, ""},
    };
    for (const Case& c : cases) {
        char buffer[40];
        EXPECT_EQ(std::string(_itoa(c.value, buffer, c.radix)), c.text) << c.value << " radix " << c.radix;
    }
    char buffer[70];
    EXPECT_STREQ(_ltoa(-1L, buffer, 16), "ffffffff");  // same as the 32-bit original
    EXPECT_STREQ(_ltoa(-7L, buffer, 10), "-7");
    // Nine hex digits come back, so values beyond 32 bits must not be cut, although -1 above
    // prints as eight.
    EXPECT_STREQ(_ltoa(0x100000000L, buffer, 16), "100000000");
}

// Halves round away from zero: 10*3/4 is 7.5 and gives 8, -5*1/2 gives -3. A zero divisor or a
// result beyond int gives -1, yet the product alone may exceed int.
TEST(CrtMulDiv, RoundsAndRefusesOverflow) {
    struct Case {
        int a, b, c, result;
    } cases[] = {
        {10, 3, 4, 8},   {5, 1, 2, 3},     {-5, 1, 2, -3},       {5, -1, 2, -3},   {7, 1, 0, -1},
        {INT_MAX, 2, 1, -1}, {INT_MAX, INT_MAX, INT_MAX, INT_MAX}, {INT_MIN, 1, 1, INT_MIN}, {1, 1, 3, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(CrtCompare, IgnoresCase) {
    EXPECT_EQ(_stricmp("Hello", "hELLO"), 0);
    EXPECT_LT(_stricmp("abc", "ABD"), 0);
    EXPECT_GT(_stricmp("abcd", "ABC"), 0);
    EXPECT_EQ(_strnicmp("TessarkX", "tessarkY", 7), 0);
    EXPECT_NE(_strnicmp("TessarkX", "tessarkY", 8), 0);
}
