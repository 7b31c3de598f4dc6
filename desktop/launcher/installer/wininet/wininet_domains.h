// Host names of this build that the installer's downloads may reach, for
// the downloader's allow-lists.

#ifndef DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_DOMAINS_H_
#define DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_DOMAINS_H_

namespace brivo {
namespace installer {

// The maker's own domain and its subdomains.
constexpr wchar_t kMakerDomainSuffix[] = L".brivo.com";
// The maker's internal development domain.
constexpr wchar_t kMakerInternalDomainSuffix[] = L".brivo.corp";
// The local machine, by name and by IPv4 address.
constexpr wchar_t kLoopbackHost[] = L"localhost";
constexpr wchar_t kLoopbackAddress[] = L"127.0.0.1";

}  // namespace installer
}  // namespace brivo

#endif  // DESKTOP_LAUNCHER_INSTALLER_WININET_WININET_DOMAINS_H_
