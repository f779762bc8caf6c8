// The Windows registry refusing writes: a store whose key grants reading
// only fails its load at the first binding and changes nothing.
#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <cstring>

#include "os/registry.h"
#include "settings/registry_store.h"
#include "support/scratch_registry.h"

namespace {
const char LockedPath[] = "Software\\Skyvane Test\\Locked\\Software\\Skyvane Test\\Store";

// Gives the key back to everyone, so that it can be removed.
void Unlock(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, WRITE_DAC, &key) != ERROR_SUCCESS) return;
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (ConvertStringSecurityDescriptorToSecurityDescriptorA("D:(A;;KA;;;WD)", SDDL_REVISION_1, &sd, nullptr)) {
        RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
        LocalFree(sd);
    }
    RegCloseKey(key);
}

// Creates path below HKCU with a protected DACL that lets everyone read only.
bool CreateReadOnlyKey(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    DWORD four = 4;
    int32_t seven = 7;
    RegSetValueExA(key, "A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), four);
    PSECURITY_DESCRIPTOR sd = nullptr;
    bool ok = ConvertStringSecurityDescriptorToSecurityDescriptorA("D:P(A;;KR;;;WD)", SDDL_REVISION_1, &sd, nullptr);
    ok = ok && RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
    if (sd) LocalFree(sd);
    RegCloseKey(key);
    return ok;
}
}  // namespace

TEST(RegistryAccess, KeyWithoutWriteAccessFailsTheLoad) {
    Unlock(LockedPath);
    ScratchRegistry scratch;
    ASSERT_TRUE(CreateReadOnlyKey(LockedPath));
    OsRegKey base = nullptr;
    ASSERT_EQ(OsRegOk, OsRegOpenKey(OsRegCurrentUser(), "Software\\Skyvane Test\\Locked", OsRegAccess::Read, base));
    OsRegKeyHandle holder(base);
    int32_t a = 11, b = 12;
    char t[8] = "keep";
    RegistryStore store(base, "Skyvane Test", "Store");
    store.BindNumber("A", &a, 1);
    store.BindNumber("Missing", &b, 2);
    store.BindText("T", t, sizeof t, "dflt");
    EXPECT_TRUE(store.KeyExists());
    EXPECT_EQ(-1, store.Load());
    EXPECT_EQ(11, a);
    EXPECT_EQ(12, b);
    EXPECT_STREQ("keep", t);
    Unlock(LockedPath);
}
