// Sealing of secrets kept on disk, so that a stored password is never in the
// clear: the system's data-protection service where there is one.
#pragma once
#include <string>

// false when sealing is not possible (the stored form must then not be written).
bool OsSeal(const std::string& plain, std::string& sealed);
// false for data that was not sealed here or was changed since.
bool OsUnseal(const std::string& sealed, std::string& plain);
