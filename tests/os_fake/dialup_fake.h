// Test programs that link the OS fakes load no remote-access library: the
// test says whether it exists and how many connections are up, and reads
// back what the dial-up check handed over.
#pragma once
#include <cstdint>

struct FakeDialUpScript {
    bool Present = false;         // "RASAPI32.DLL" loads
    bool HasStatusFunction = true;  // RasGetConnectStatusA is found in it
    uint32_t Connections = 0;     // more than the buffer holds fail as the system's call does
};

struct FakeDialUpCalls {
    int Enumerations = 0;
    int Unloads = 0;
    // What the last enumeration was handed: the buffer's first word (the
    // entry size), the byte count and the connection count.
    uint32_t FirstWord = 0;
    uint32_t Bytes = 0;
    uint32_t CountIn = 0;
};

// Also clears the calls recorded so far.
void ScriptFakeDialUp(const FakeDialUpScript& script);
void SetFakeDialUpConnections(uint32_t connections);
FakeDialUpCalls FakeDialUpCallsMade();
// No library again, nothing recorded.
void ResetFakeDialUp();
