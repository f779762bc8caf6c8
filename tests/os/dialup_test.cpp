// The system's own remote-access library, as the dial-up check uses it:
// Wine's knows no connections; POSIX has none.
#include "os/dialup.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(SystemDialUp, TheSystemsOwnLibrary) {
    OsLibraryHandle library = OsLoadDialUpLibrary("RASAPI32.DLL");
#ifdef _WIN32
    ASSERT_NE(library, nullptr);
    void* enumerate = OsDialUpFunction(library, "RasEnumConnectionsA");
    ASSERT_NE(enumerate, nullptr);
    EXPECT_NE(OsDialUpFunction(library, "RasGetConnectStatusA"), nullptr);
    // One connection entry, its size in its first word.
    unsigned char buffer[412] = {};
    uint32_t bytes = sizeof buffer;
    std::memcpy(buffer, &bytes, 4);
    uint32_t count = 1;
    EXPECT_EQ(OsEnumDialUpConnections(enumerate, buffer, &bytes, &count), 0u);
    EXPECT_TRUE(OsUnloadDialUpLibrary(library));
#else
    EXPECT_EQ(library, nullptr);
#endif
}
