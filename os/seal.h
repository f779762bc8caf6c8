// Sealing of secrets kept on disk, so that a stored password is never in the
// clear: the system's data-protection service where there is one.
#pragma once
#include <cstdint>
#include <string>

// false when sealing is not possible (the stored form must then not be written).
bool OsSeal(const std::string& plain, std::string& sealed);
// false for data that was not sealed here or was changed since.
bool OsUnseal(const std::string& sealed, std::string& plain);
// A number that changes whenever the key the seals depend on may have
// changed (a machine key file replaced or deleted), so that a caller can tell
// whether bytes known to open still do without opening them again; constant
// where the key cannot change under the program.
int64_t OsSealKeyGeneration();
