// The uninstaller must stay small. The standard library's own throw helpers pull in its whole
// exception hierarchy with the strings and formatting behind it, and its default terminate
// handler a symbol demangler: together more than the rest of the program. Here they are
// replaced. In this program every one of them means a fault or exhausted memory, after which
// nothing sensible can be done; the process ends as every run of the uninstaller ends, with
// exit code 0. (The tests link the library's originals and see the real exceptions.)
#include <windows.h>

namespace {
[[noreturn]] void stop() noexcept { ::ExitProcess(0); }
}  // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler() { stop(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { stop(); }
void __throw_bad_array_new_length() { stop(); }
void __throw_bad_function_call() { stop(); }
void __throw_length_error(const char*) { stop(); }
void __throw_logic_error(const char*) { stop(); }
void __throw_out_of_range_fmt(const char*, ...) { stop(); }
}  // namespace std
