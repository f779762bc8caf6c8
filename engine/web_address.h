// The current address: from an address-check web page or the interfaces.
#pragma once
#include <cstdint>

#include <string>

// Connection 2: the address-check page of row index; otherwise the index-th
// usable interface address. 0 when there is none; then a failed check puts
// into failure what went wrong, naming the check server (the interfaces
// leave it empty).
uint32_t GetCurrentAddress(int32_t index, std::string* failure = nullptr);

// While one lives on a thread (an update pass), GetCurrentAddress there asks
// the page or reads the interfaces once and gives every later call that
// address: address-check services block clients that ask once per account.
class PassAddressScope {
public:
    PassAddressScope();
    ~PassAddressScope();
    PassAddressScope(const PassAddressScope&) = delete;
    PassAddressScope& operator=(const PassAddressScope&) = delete;

    bool Known = false;
    int32_t Connection = 0;
    int32_t Index = 0;
    uint32_t Address = 0;
    std::string Failure;

private:
    PassAddressScope* outer_;
};
uint32_t QueryWebAddress(int32_t index, std::string* failure = nullptr);
// Examines the text at cursor (a digit) for a dotted address; moves cursor
// past what it examined and may end the candidate with a NUL in place.
uint32_t ParseDottedAddress(char*& cursor);
// Lower-cases the received page in place and returns the first dotted
// address after "<html>" (or from the start when there is none), or 0.
uint32_t ScanAddressPage(char* page);
