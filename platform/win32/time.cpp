// Clocks and the date and time picture formats (US English names, the only locale served).
#include "internal.h"

#include <platform_hooks.h>

#include <atomic>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {
std::mutex g_timeMutex;
// The tick source and its user as one record, read without a lock: every channel constructor
// asks for the tick count. Records once published are kept, so a reader never sees one freed.
struct TickBinding {
    tessark::platform::TickSource source;
    void* user;
};
std::atomic<const TickBinding*> g_tick{nullptr};
std::vector<std::unique_ptr<TickBinding>> g_tickBindings;  // under g_timeMutex
tessark::platform::LocalTimeSource g_localSource = nullptr;
void* g_localUser = nullptr;

const char* const kDayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                 "Thursday", "Friday", "Saturday"};
const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// 0 = Sunday, from the date itself (the stored day of week is not trusted).
int DayOfWeek(int year, int month, int day) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3) year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

std::string Number(int value, int width) {
    std::string digits = std::to_string(value);
    while ((int)digits.size() < width) digits.insert(digits.begin(), '0');
    return digits;
}

enum class Picture { Date, Time };

// Expands a Windows picture string. Letters of the other kind (and everything unquoted that is
// not a picture letter) are copied as they are; '...' quotes literal text, '' is one quote.
std::string Expand(const char* format, const SYSTEMTIME& t, Picture kind, bool force24,
                   bool noSeconds = false) {
    std::string out;
    for (const char* p = format; *p != 0;) {
        char c = *p;
        if (c == '\'') {
            ++p;
            if (*p == '\'') {  // '' outside a quote is a quote
                out += '\'';
                ++p;
                continue;
            }
            while (*p != 0) {
                if (*p == '\'') {
                    if (p[1] == '\'') {
                        out += '\'';
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                out += *p++;
            }
            continue;
        }
        int run = 1;
        while (p[run] == c) ++run;
        bool used = true;
        if (kind == Picture::Date) {
            switch (c) {
            case 'd':
                if (run == 1) out += Number(t.wDay, 1);
                else if (run == 2) out += Number(t.wDay, 2);
                else if (run == 3) out += std::string(kDayNames[DayOfWeek(t.wYear, t.wMonth, t.wDay)], 3);
                else out += kDayNames[DayOfWeek(t.wYear, t.wMonth, t.wDay)];
                break;
            case 'M':
                if (run == 1) out += Number(t.wMonth, 1);
                else if (run == 2) out += Number(t.wMonth, 2);
                else if (run == 3) out += std::string(kMonthNames[t.wMonth - 1], 3);
                else out += kMonthNames[t.wMonth - 1];
                break;
            case 'y':
                if (run == 1) out += Number(t.wYear % 100, 1);
                else if (run == 2) out += Number(t.wYear % 100, 2);
                else out += Number(t.wYear, 4);
                break;
            case 'g': out += "A.D."; break;
            default: used = false;
            }
        } else {
            int hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
            switch (c) {
            case 'h':
                if (force24) out += Number(t.wHour, run >= 2 ? 2 : 1);
                else out += Number(hour12, run >= 2 ? 2 : 1);
                break;
            case 'H': out += Number(t.wHour, run >= 2 ? 2 : 1); break;
            case 'm': out += Number(t.wMinute, run >= 2 ? 2 : 1); break;
            case 's':
                if (!noSeconds) {
                    out += Number(t.wSecond, run >= 2 ? 2 : 1);
                } else {
                    // The seconds go with the separator that leads to them.
                    while (!out.empty() && (out.back() == ':' || out.back() == '.' || out.back() == ' '))
                        out.pop_back();
                }
                break;
            case 't':
                if (!force24) out += run >= 2 ? (t.wHour < 12 ? "AM" : "PM") : (t.wHour < 12 ? "A" : "P");
                break;
            default: used = false;
            }
        }
        if (!used) {
            out.append(p, run);
        }
        p += run;
    }
    return out;
}

// Windows size rule: size 0 asks for the length with terminator; too small a buffer fails.
int CopyOut(const std::string& text, LPSTR buffer, int size) {
    int needed = (int)text.size() + 1;
    if (size < 0 || (size > 0 && buffer == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (size == 0) return needed;
    if (size < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    text.copy(buffer, text.size());
    buffer[text.size()] = 0;
    return needed;
}
}  // namespace

namespace tessark::platform {
void SetTickSource(TickSource source, void* user) {
    std::lock_guard<std::mutex> lock(g_timeMutex);
    const TickBinding* binding = nullptr;
    if (source != nullptr) {
        g_tickBindings.push_back(std::make_unique<TickBinding>(TickBinding{source, user}));
        binding = g_tickBindings.back().get();
    }
    g_tick.store(binding, std::memory_order_release);
}
void SetLocalTimeSource(LocalTimeSource source, void* user) {
    std::lock_guard<std::mutex> lock(g_timeMutex);
    g_localSource = source;
    g_localUser = user;
}
}  // namespace tessark::platform

DWORD GetTickCount() {
    if (const TickBinding* binding = g_tick.load(std::memory_order_acquire)) return binding->source(binding->user);
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t ms = (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
    return (DWORD)ms;  // wraps after 49.7 days like the original
}

void GetLocalTime(LPSYSTEMTIME out) {
    if (out == nullptr) return;
    tessark::platform::LocalTimeSource source;
    void* user;
    {
        std::lock_guard<std::mutex> lock(g_timeMutex);
        source = g_localSource;
        user = g_localUser;
    }
    if (source != nullptr) {
        source(user, out);
        return;
    }
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    time_t seconds = ts.tv_sec;
    tm local;
    localtime_r(&seconds, &local);
    out->wYear = (WORD)(local.tm_year + 1900);
    out->wMonth = (WORD)(local.tm_mon + 1);
    out->wDayOfWeek = (WORD)local.tm_wday;
    out->wDay = (WORD)local.tm_mday;
    out->wHour = (WORD)local.tm_hour;
    out->wMinute = (WORD)local.tm_min;
    out->wSecond = (WORD)(local.tm_sec > 59 ? 59 : local.tm_sec);
    out->wMilliseconds = (WORD)(ts.tv_nsec / 1000000);
}

int GetDateFormatA(LCID, DWORD flags, const SYSTEMTIME* date, LPCSTR format, LPSTR buffer, int size) {
    SYSTEMTIME t;
    if (date != nullptr) t = *date;
    else GetLocalTime(&t);
    if (format != nullptr && (flags & (DATE_SHORTDATE | DATE_LONGDATE)) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (t.wMonth < 1 || t.wMonth > 12 || t.wDay < 1 || t.wDay > DaysInMonth(t.wYear, t.wMonth)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* picture = format;
    if (picture == nullptr) picture = (flags & DATE_LONGDATE) ? "dddd, MMMM d, yyyy" : "M/d/yyyy";
    return CopyOut(Expand(picture, t, Picture::Date, false), buffer, size);
}

int GetTimeFormatA(LCID, DWORD flags, const SYSTEMTIME* time, LPCSTR format, LPSTR buffer, int size) {
    SYSTEMTIME t;
    if (time != nullptr) t = *time;
    else GetLocalTime(&t);
    if (t.wHour > 23 || t.wMinute > 59 || t.wSecond > 59 || t.wMilliseconds > 999) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const char* picture = format;
    if (picture == nullptr) picture = "h:mm:ss tt";
    bool force24 = (flags & TIME_FORCE24HOURFORMAT) != 0;
    std::string text = Expand(picture, t, Picture::Time, force24, (flags & TIME_NOSECONDS) != 0);
    if (force24) {
        // The marker is dropped with the 12-hour clock; drop the blank before it too.
        while (!text.empty() && text.back() == ' ') text.pop_back();
    }
    return CopyOut(text, buffer, size);
}
