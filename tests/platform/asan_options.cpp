// The class library's memory tests measure, in a child forked from this
// program, the peak a reading reaches; the sanitizer's quarantine keeps the
// blocks freed meanwhile resident, and its default of 256 MB reads as a
// rise of 254 and 394 MB where those tests bound it at 160 MB. A fork
// cannot change the quarantine it inherits, so this program alone keeps a
// small one; the other test programs keep the sanitizer's default.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16";
}
#endif
