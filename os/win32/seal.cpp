// Sealed secrets on Windows: the data-protection service in local-machine
// scope, so that the desktop program and the service unseal alike.
#include "os/seal.h"

#include <windows.h>
#include <wincrypt.h>

bool OsSeal(const std::string& plain, std::string& sealed) {
    sealed.clear();
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(plain.size());
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()));
    DATA_BLOB out = {0, nullptr};
    if (!CryptProtectData(&in, L"", nullptr, nullptr, nullptr,
                          CRYPTPROTECT_LOCAL_MACHINE | CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    sealed.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    return true;
}

bool OsUnseal(const std::string& sealed, std::string& plain) {
    plain.clear();
    if (sealed.empty()) return false;
    DATA_BLOB in;
    in.cbData = static_cast<DWORD>(sealed.size());
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()));
    DATA_BLOB out = {0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        return false;
    plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

// The data-protection key belongs to the machine and does not change under
// the program.
int64_t OsSealKeyGeneration() { return 0; }
