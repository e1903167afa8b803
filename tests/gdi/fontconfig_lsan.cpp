// Fontconfig loses a few hundred bytes once while it parses the system configuration; the leak
// checker of sanitized test runs is told to ignore that library's own allocations.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
