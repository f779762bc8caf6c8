// Whether a dial-up connection is up, and which addresses the machine's own
// interfaces have (loopback and private addresses never count).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int InterfaceEntrySize = 76;
constexpr int MaxInterfaceEntries = 10;
constexpr int InterfaceAreaSize = InterfaceEntrySize * MaxInterfaceEntries;  // 760
constexpr uint32_t DialUpBufferSize = 412;  // one RAS connection entry
constexpr uint32_t InterfaceLoopbackFlag = 4;

int LoadDialUpLibrary();
void UnloadDialUpLibrary();
// 1 a connection exists, 0 none, -1 no library or the enumeration failed.
int CheckDialUpConnection();

// Fills area with up to 10 entries; returns their number, 0 on any failure.
int ListInterfaces(unsigned char (&area)[InterfaceAreaSize]);
bool IsUsableInterface(const unsigned char* entry);
// The n-th usable address in list order, the last usable one when n is
// beyond them, 0 when none is usable.
uint32_t SelectInterfaceAddress(int32_t index);
// The dotted text of every usable address, in list order (the properties
// window's interface list: a position there is the stored Interface).
std::vector<std::string> UsableInterfaceTexts();

// Builds one interface entry: flags and a network-order IPv4 address.
void MakeInterfaceEntry(unsigned char* entry, uint32_t flags, uint32_t address);
