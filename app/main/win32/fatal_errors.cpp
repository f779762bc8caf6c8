// How the windowed program ends on a fatal C++ error: at once. Its code
// neither throws nor catches, so an error the library would throw (a string
// past its largest size, a thread that cannot start) can only end in
// terminate anyway; these replace the library's throwing helpers and its
// verbose terminate handler, which print on a console this program does not
// have and link in the exception classes, a second string implementation and
// a demangler (over 100 KB of the program file).
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { std::abort(); }
void __throw_bad_array_new_length() { std::abort(); }
void __throw_bad_cast() { std::abort(); }
void __throw_bad_function_call() { std::abort(); }
void __throw_logic_error(const char*) { std::abort(); }
void __throw_invalid_argument(const char*) { std::abort(); }
void __throw_length_error(const char*) { std::abort(); }
void __throw_out_of_range(const char*) { std::abort(); }
void __throw_out_of_range_fmt(const char*, ...) { std::abort(); }
void __throw_runtime_error(const char*) { std::abort(); }
void __throw_system_error(int) { std::abort(); }
}  // namespace std
