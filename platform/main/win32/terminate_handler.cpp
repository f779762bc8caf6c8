// The end of a program that hits a fatal C++ error: at once, without the
// library's verbose handler, which names the error on a console this
// windowed program does not have and links in a whole demangler for it.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
