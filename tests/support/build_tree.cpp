// Programs of the build tree for the tests that start them.
#include "support/build_tree.h"

#include <filesystem>

#include "os/paths.h"

std::string BuiltProgram(const std::string& relative) {
    std::filesystem::path self = OsModulePath();
    return (self.parent_path().parent_path() / relative).string();
}
