// The compiled-in server host names and domain names. All lie in the reserved
// .example namespace, so no third party ever receives a user's credentials;
// deployments move the hosts through the Servers settings. The domain names
// are compared with stored accounts and must never change.
#pragma once

namespace endpoints {
inline constexpr const char MakerUpdateHost[] = "update.quillon.example";
inline constexpr const char MakerWebHost[] = "www.quillon.example";
inline constexpr const char DslReportsHost[] = "members.dslreports.example";
inline constexpr const char IpCheckHost[] = "checkip.example";

inline constexpr const char Domain1[] = "dyn-home.example";
inline constexpr const char Domain2[] = "dyn-office.example";
inline constexpr const char Domain3[] = "dyn-net.example";
inline constexpr const char Domain4[] = "dyn-web.example";
inline constexpr const char Domain5[] = "dyn-server.example";
}  // namespace endpoints
