// A test certificate authority made with the openssl command line: its root,
// and five server certificates with their keys, each "<name>.crt"/".key".
#pragma once
#include <string>

// good: for "localhost", from the test root; other: for "other.example";
// expired: for "localhost", valid only in January 2020; unknown: for
// "localhost", from a root nobody trusts; forged: for "localhost", from
// another root of the test root's very name. The test root is "ca.crt".
// False when openssl is missing or failed.
bool MakeTestCertificates(const std::string& dir);
