// A module loaded at run time with one pointer-sized thread-local, as every
// plug-in has (Asio's call stack): each thread's block of it is allocated on
// the thread's first use.
namespace {
thread_local void* slot = nullptr;
} // namespace

extern "C" __attribute__((visibility("default"))) void** threadLocalSlot() {
    return &slot;
}
