// The AddressSanitizer runtime's settings, linked into every test executable of
// that tree; ASAN_OPTIONS adds to them.
//
// intercept_tls_get_addr=0: GCC 12's runtime takes the bounds of a run-time
// loaded module's thread-local block from the 16 bytes before it when the block
// starts 16 bytes into a page, where glibc 2.19 kept a header. glibc 2.36
// mallocs the block, so those bytes are ASan's chunk header, and the leak check
// at exit scans the wild range they give and dies. Untracked, the blocks are
// still scanned: they are heap chunks the dynamic loader allocated.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}
