// C runtime quirks the system's code relies on.
#include <windows.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
std::atomic<unsigned int> g_randState{1};
}

// Advances the shared state and returns bits 16 to 30 of it, giving 0 to 32767. From the initial
// state 1 the new state is 2745024, and shifting right by 16 gives 41.
int crt_rand() {
    // The classic 15-bit linear congruential generator (same sequence for the same seed).
    unsigned int s = g_randState.load(std::memory_order_relaxed) * 214013u + 2531011u;
    g_randState.store(s, std::memory_order_relaxed);
    return (int)((s >> 16) & 0x7fff);
}

void crt_srand(unsigned int seed) { g_randState.store(seed, std::memory_order_relaxed); }

// Compares lower-cased bytes and returns their difference at the first mismatch: "abc" against
// "ABD" gives 'c' - 'd' = -1. The unsigned char casts keep bytes above 127 within the range
// tolower accepts.
int _stricmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = std::tolower((unsigned char)*a), cb = std::tolower((unsigned char)*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// Stops after count characters or at a shared terminator, whichever comes first; a count of 0
// compares as equal without reading either string.
int _strnicmp(const char* a, const char* b, size_t count) {
    for (; count > 0; --count, ++a, ++b) {
        int ca = std::tolower((unsigned char)*a), cb = std::tolower((unsigned char)*b);
        if (ca != cb || ca == 0) return ca - cb;
    }
    return 0;
}

// ---------------------------------------------------------------- number conversions

char* _gcvt(double value, int digits, char* buffer) {
    if (buffer == nullptr) return nullptr;
    if (digits < 1) digits = 1;
    // Keeps the %e text within scratch: 348 decimals plus sign, leading digit, point and exponent
    // stay below 400 characters.
    if (digits > 349) digits = 349;
    if (std::isnan(value)) {
        std::strcpy(buffer, std::signbit(value) ? "-1.#IND" : "1.#QNAN");
        return buffer;
    }
    if (std::isinf(value)) {
        std::strcpy(buffer, value < 0 ? "-1.#INF" : "1.#INF");
        return buffer;
    }
    // Rounded mantissa digits and decimal exponent, from the C library's exact conversion.
    char scratch[400];
    // %e prints one digit before the point, hence digits - 1. For 123.456 and 4 digits the text is
    // "1.235e+02", which is split into mantissa "1235" and exponent 2.
    std::snprintf(scratch, sizeof(scratch), "%.*e", digits - 1, value);
    const char* p = scratch;
    bool negative = *p == '-';
    if (negative) ++p;
    std::string mantissa;
    for (; *p != 0 && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') mantissa += *p;
    int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (mantissa.size() > 1 && mantissa.back() == '0') mantissa.pop_back();
    if (value == 0.0) exponent = 0;

    std::string out = negative ? "-" : "";
    // Exponent form is used below 0.1 and when the whole part needs more than `digits` digits. So
    // 0.05 becomes "5.e-002", and 100 with 2 digits becomes "1.e+002"; the point stays even with
    // nothing after it.
    if (exponent < -1 || exponent >= digits) {
        out += mantissa[0];
        out += '.';
        out.append(mantissa, 1, std::string::npos);
        char tail[16];
        std::snprintf(tail, sizeof(tail), "e%c%03d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
        out += tail;
    } else if (exponent == -1) {
        out += "0.";
        out += mantissa;
    } else {
        size_t whole = (size_t)exponent + 1;
        // Restores zeros that were trimmed from the whole part: 100 has mantissa "1" and whole 3,
        // so it is padded to "100" and printed as "100.".
        if (mantissa.size() < whole) mantissa.append(whole - mantissa.size(), '0');
        out.append(mantissa, 0, whole);
        out += '.';
        out.append(mantissa, whole, std::string::npos);
    }
    // Copies the terminator too. No size is passed in, so the caller must provide room for the
    // full text.
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return buffer;
}

namespace {
char* FormatUnsigned(unsigned long long value, bool minus, char* buffer, int radix) {
    char digits[72];
    int n = 0;
    // Digits come out lowest first and are reversed below. The loop body runs once even for 0,
    // which yields "0"; 72 places are enough for 64 binary digits.
    do {
        int d = (int)(value % (unsigned)radix);
        digits[n++] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        value /= (unsigned)radix;
    } while (value != 0);
    char* out = buffer;
    if (minus) *out++ = '-';
    while (n > 0) *out++ = digits[--n];
    *out = 0;
    return buffer;
}

char* FormatSigned(long long value, char* buffer, int radix, bool fits32) {
    if (buffer == nullptr) return nullptr;
    if (radix < 2 || radix > 36) {
        buffer[0] = 0;
        return buffer;
    }
    // A minus sign appears in base 10 only; other bases show the bit pattern. Negating in unsigned
    // arithmetic also works for the smallest long long.
    if (radix == 10 && value < 0)
        return FormatUnsigned(0ull - (unsigned long long)value, true, buffer, radix);
    // Chooses the width of that pattern: -1 in base 16 is "ffffffff" when fits32 is set and
    // sixteen f's otherwise.
    unsigned long long bits = fits32 ? (unsigned long long)(uint32_t)value : (unsigned long long)value;
    return FormatUnsigned(bits, false, buffer, radix);
}
}  // namespace

char* _itoa(int value, char* buffer, int radix) { return FormatSigned(value, buffer, radix, true); }

char* _ltoa(long value, char* buffer, int radix) {
    return FormatSigned(value, buffer, radix, value >= INT32_MIN && value <= INT32_MAX);
}

int MulDiv(int number, int numerator, int denominator) {
    if (denominator == 0) return -1;
    // The 64-bit product of two ints cannot overflow, so only the final quotient needs a range
    // check.
    long long product = (long long)number * (long long)numerator;
    bool negative = (product < 0) != (denominator < 0);
    unsigned long long a = product < 0 ? 0ull - (unsigned long long)product : (unsigned long long)product;
    unsigned long long b = denominator < 0 ? 0ull - (unsigned long long)(long long)denominator
                                           : (unsigned long long)denominator;
    // Works on magnitudes, so 7 * 1 / 2 gives (7 + 1) / 2 = 4 and -7 * 1 / 2 gives -4.
    unsigned long long q = (a + b / 2) / b;  // halves round away from zero
    if (!negative && q > 2147483647ull) return -1;
    // The negative limit is one larger because INT_MIN is a valid result.
    if (negative && q > 2147483648ull) return -1;
    return negative ? (int)(0ll - (long long)q) : (int)q;
}
