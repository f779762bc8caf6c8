// TLS on Windows: the system's own security package (SChannel) over the
// connected socket. SChannel is told not to judge the server's certificate
// itself; the chain is built from the system's store and checked with the
// SSL policy for the host name here, before the caller may send a byte.
#define SECURITY_WIN32
// The chain's parameters with the time bound of fetching a missing issuer.
#define CERT_CHAIN_PARA_HAS_EXTRA_FIELDS
#include "os/tls.h"

#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <schannel.h>
#include <security.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "os/clock.h"

// Newer than the headers' XP-era target.
#ifndef SP_PROT_TLS1_2_CLIENT
#define SP_PROT_TLS1_2_CLIENT 0x00000800
#endif
#ifndef SCH_CRED_MANUAL_CRED_VALIDATION
#define SCH_CRED_MANUAL_CRED_VALIDATION 0x00000008
#endif
#ifndef SCH_CRED_NO_DEFAULT_CREDS
#define SCH_CRED_NO_DEFAULT_CREDS 0x00000010
#endif
// The SSL policy's check to leave out (wininet's value).
#ifndef SECURITY_FLAG_IGNORE_CERT_CN_INVALID
#define SECURITY_FLAG_IGNORE_CERT_CN_INVALID 0x00001000
#endif

namespace {
// One record: header, at most 16 KB of data, and the trailer (MAC, padding).
constexpr int RecordRoom = 5 + 16384 + 2048;
// Room for two records as they arrive; a handshake message longer than one
// record is taken record by record.
constexpr int InputRoom = 2 * RecordRoom;

constexpr DWORD ContextFlags = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT | ISC_REQ_CONFIDENTIALITY |
                               ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM | ISC_REQ_MANUAL_CRED_VALIDATION;

int32_t Remaining(int64_t deadline) {
    int64_t left = deadline - OsMonotonicMs();
    if (left <= 0) return 0;
    return left > INT32_MAX ? INT32_MAX : static_cast<int32_t>(left);
}

bool SendAll(OsSocketHandle socket, const char* data, int length, int64_t deadline, int& error) {
    int sent = 0;
    while (sent < length) {
        int32_t left = Remaining(deadline);
        if (left == 0) {
            error = OsTimedOutError();
            return false;
        }
        int n = OsSocketSend(socket, data + sent, length - sent, left, error);
        if (n < 0) return false;
        sent += n;
    }
    return true;
}
}  // namespace

struct OsTlsSession {
    OsSocketHandle Socket;
    CredHandle Credentials;
    CtxtHandle Context;
    bool HaveContext;
    bool PeerClosed;
    SecPkgContext_StreamSizes Sizes;
    // Bytes from the wire: Input[0, InputLength). After a decryption the
    // plain bytes not yet handed out are Input[PlainStart, PlainStart +
    // PlainLength) and the next record begins at Input[ExtraStart].
    int InputLength;
    int PlainStart;
    int PlainLength;
    int ExtraStart;
    char Input[InputRoom];
    char Output[RecordRoom];
};

namespace {
void FreeSession(OsTlsSession* s) {
    if (s->HaveContext) ::DeleteSecurityContext(&s->Context);
    std::free(s);
}

std::mutex g_credentialsLock;
bool g_haveCredentials = false;
CredHandle g_credentials;

// One handle for the whole process: SChannel keeps the sessions of a handle,
// so the next exchange with a server resumes its session instead of a full
// handshake. Kept until the process ends; a failure is tried again next time.
SECURITY_STATUS SharedCredentials(CredHandle& credentials) {
    std::lock_guard<std::mutex> lock(g_credentialsLock);
    if (!g_haveCredentials) {
        SCHANNEL_CRED cred;
        std::memset(&cred, 0, sizeof cred);
        cred.dwVersion = SCHANNEL_CRED_VERSION;
        cred.grbitEnabledProtocols = SP_PROT_TLS1_2_CLIENT;
        cred.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        TimeStamp expiry;
        SECURITY_STATUS status =
            ::AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A), SECPKG_CRED_OUTBOUND, nullptr,
                                        &cred, nullptr, nullptr, &g_credentials, &expiry);
        if (status != SEC_E_OK) return status;
        g_haveCredentials = true;
    }
    credentials = g_credentials;
    return SEC_E_OK;
}

// Appends what the socket has to the input within the deadline: false with
// the error, or with error 0 when the peer closed.
bool ReadMore(OsTlsSession* s, int64_t deadline, int& error) {
    if (s->InputLength >= InputRoom) {
        error = WSAEMSGSIZE;
        return false;
    }
    int32_t left = Remaining(deadline);
    if (left == 0) {
        error = OsTimedOutError();
        return false;
    }
    int n = OsSocketReceive(s->Socket, s->Input + s->InputLength, InputRoom - s->InputLength, left, error);
    if (n < 0) return false;
    if (n == 0) {
        error = 0;
        return false;
    }
    s->InputLength += n;
    return true;
}

// Keeps the unused end of the input (what SChannel reports as extra).
void KeepExtra(OsTlsSession* s, const SecBuffer& extra) {
    if (extra.BufferType == SECBUFFER_EXTRA && extra.cbBuffer > 0 &&
        static_cast<int>(extra.cbBuffer) <= s->InputLength) {
        std::memmove(s->Input, s->Input + s->InputLength - extra.cbBuffer, extra.cbBuffer);
        s->InputLength = static_cast<int>(extra.cbBuffer);
    } else {
        s->InputLength = 0;
    }
}

bool SendToken(OsTlsSession* s, SecBuffer& token, int64_t deadline, int& error) {
    bool ok = true;
    if (token.pvBuffer) {
        if (token.cbBuffer > 0)
            ok = SendAll(s->Socket, static_cast<const char*>(token.pvBuffer), static_cast<int>(token.cbBuffer),
                         deadline, error);
        ::FreeContextBuffer(token.pvBuffer);
        token.pvBuffer = nullptr;
    }
    return ok;
}

// The rounds of the handshake until SChannel has a context.
bool Handshake(OsTlsSession* s, const char* hostName, int64_t deadline, OsTlsFailure& failure, int& error) {
    DWORD attributes = 0;
    TimeStamp expiry;
    SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
    SECURITY_STATUS status =
        ::InitializeSecurityContextA(&s->Credentials, nullptr, const_cast<char*>(hostName), ContextFlags, 0, 0,
                                     nullptr, 0, &s->Context, &outDesc, &attributes, &expiry);
    if (status != SEC_I_CONTINUE_NEEDED) {
        if (out.pvBuffer) ::FreeContextBuffer(out.pvBuffer);
        failure = OsTlsFailure::Handshake;
        error = static_cast<int>(status);
        return false;
    }
    s->HaveContext = true;
    DWORD flags = ContextFlags;
    bool read = true;
    for (;;) {
        if (!SendToken(s, out, deadline, error)) break;
        if (read || s->InputLength == 0) {
            if (!ReadMore(s, deadline, error)) break;
        }
        SecBuffer in[2] = {{static_cast<unsigned long>(s->InputLength), SECBUFFER_TOKEN, s->Input},
                           {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc inDesc = {SECBUFFER_VERSION, 2, in};
        out = {0, SECBUFFER_TOKEN, nullptr};
        outDesc = {SECBUFFER_VERSION, 1, &out};
        status = ::InitializeSecurityContextA(&s->Credentials, &s->Context, const_cast<char*>(hostName), flags, 0, 0,
                                              &inDesc, 0, nullptr, &outDesc, &attributes, &expiry);
        if (status == SEC_I_INCOMPLETE_CREDENTIALS && !(flags & ISC_REQ_USE_SUPPLIED_CREDS)) {
            // The server asks for a client certificate: go on without one,
            // from the same bytes.
            if (out.pvBuffer) ::FreeContextBuffer(out.pvBuffer);
            out = {0, SECBUFFER_TOKEN, nullptr};
            flags |= ISC_REQ_USE_SUPPLIED_CREDS;
            read = false;
            continue;
        }
        if (status == SEC_E_INCOMPLETE_MESSAGE) {
            // The record is not whole yet: the same bytes again, with more.
            if (out.pvBuffer) ::FreeContextBuffer(out.pvBuffer);
            out = {0, SECBUFFER_TOKEN, nullptr};
            read = true;
            continue;
        }
        KeepExtra(s, in[1]);
        if (status == SEC_E_OK) {
            if (!SendToken(s, out, deadline, error)) break;
            return true;
        }
        if (status == SEC_I_CONTINUE_NEEDED) {
            read = s->InputLength == 0;
            continue;
        }
        if (out.pvBuffer) ::FreeContextBuffer(out.pvBuffer);
        failure = OsTlsFailure::Handshake;
        error = static_cast<int>(status);
        return false;
    }
    if (out.pvBuffer) ::FreeContextBuffer(out.pvBuffer);
    failure = error == OsTimedOutError() ? OsTlsFailure::TimedOut : OsTlsFailure::Handshake;
    return false;
}

OsTlsFailure PolicyFailure(DWORD status) {
    switch (status) {
    case static_cast<DWORD>(CERT_E_UNTRUSTEDROOT):
    case static_cast<DWORD>(CERT_E_CHAINING):
    case static_cast<DWORD>(CERT_E_UNTRUSTEDCA):
    case static_cast<DWORD>(CERT_E_WRONG_USAGE):
    case static_cast<DWORD>(TRUST_E_CERT_SIGNATURE):
        return OsTlsFailure::UntrustedCertificate;
    case static_cast<DWORD>(CERT_E_EXPIRED):
        return OsTlsFailure::ExpiredCertificate;
    case static_cast<DWORD>(CERT_E_CN_NO_MATCH):
        return OsTlsFailure::NameMismatch;
    default:
        return OsTlsFailure::Handshake;
    }
}

// Revocation is not asked for (the lists are fetched from the network,
// which may be where the program is not yet allowed to go), and a validity
// period of a CA that does not nest its issuer's is no fault.
constexpr DWORD TolerableFlaws = CERT_TRUST_IS_NOT_TIME_NESTED | CERT_TRUST_REVOCATION_STATUS_UNKNOWN |
                                 CERT_TRUST_IS_OFFLINE_REVOCATION;

OsTlsFailure ChainFailure(DWORD flaw, int& error) {
    if (flaw & CERT_TRUST_IS_NOT_TIME_VALID) {
        error = static_cast<int>(CERT_E_EXPIRED);
        return OsTlsFailure::ExpiredCertificate;
    }
    if (flaw & CERT_TRUST_IS_PARTIAL_CHAIN)
        error = static_cast<int>(CERT_E_CHAINING);
    else if (flaw & CERT_TRUST_IS_REVOKED)
        error = static_cast<int>(CRYPT_E_REVOKED);
    else if (flaw & CERT_TRUST_IS_NOT_VALID_FOR_USAGE)
        error = static_cast<int>(CERT_E_WRONG_USAGE);
    else
        error = static_cast<int>(CERT_E_UNTRUSTEDROOT);
    return OsTlsFailure::UntrustedCertificate;
}

// Whether the certificate names the host, written as four dotted numbers,
// among its IP addresses (Wine's SSL policy and older Windows compare the
// host with the DNS names only).
bool NamesAddress(PCCERT_CONTEXT cert, const char* hostName) {
    int dots = 0;
    for (const char* p = hostName; *p; ++p) {
        if (*p == '.') ++dots;
        else if (*p < '0' || *p > '9') return false;
    }
    uint32_t address = 0;
    if (dots != 3 || !OsParseDottedAddress(hostName, address)) return false;
    PCERT_EXTENSION extension = ::CertFindExtension(szOID_SUBJECT_ALT_NAME2, cert->pCertInfo->cExtension,
                                                    cert->pCertInfo->rgExtension);
    if (!extension) return false;
    CERT_ALT_NAME_INFO* names = nullptr;
    DWORD size = 0;
    if (!::CryptDecodeObjectEx(X509_ASN_ENCODING, X509_ALTERNATE_NAME, extension->Value.pbData,
                               extension->Value.cbData, CRYPT_DECODE_ALLOC_FLAG, nullptr, &names, &size))
        return false;
    bool found = false;
    for (DWORD i = 0; i < names->cAltEntry && !found; ++i) {
        const CERT_ALT_NAME_ENTRY& entry = names->rgAltEntry[i];
        found = entry.dwAltNameChoice == CERT_ALT_NAME_IP_ADDRESS && entry.IPAddress.cbData == 4 &&
                std::memcmp(entry.IPAddress.pbData, &address, 4) == 0;
    }
    ::LocalFree(names);
    return found;
}

// The server's chain from the system's store, under the SSL policy for the
// host name.
bool CheckCertificate(OsTlsSession* s, const char* hostName, int64_t deadline, OsTlsFailure& failure, int& error) {
    PCCERT_CONTEXT server = nullptr;
    SECURITY_STATUS status = ::QueryContextAttributesA(&s->Context, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &server);
    if (status != SEC_E_OK || !server) {
        failure = OsTlsFailure::Handshake;
        error = static_cast<int>(status);
        return false;
    }
    LPSTR serverAuth[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
    CERT_CHAIN_PARA chainPara;
    std::memset(&chainPara, 0, sizeof chainPara);
    // The size Windows XP knows; a later system reads the fields it covers.
    chainPara.cbSize = offsetof(CERT_CHAIN_PARA, pftCacheResync);
    // An issuer the server left out may be fetched from the address the
    // certificate names, within what is left of the handshake's time.
    int32_t left = Remaining(deadline);
    chainPara.dwUrlRetrievalTimeout = static_cast<DWORD>(left > 0 ? left : 1);
    chainPara.RequestedUsage.dwType = USAGE_MATCH_TYPE_AND;
    chainPara.RequestedUsage.Usage.cUsageIdentifier = 1;
    chainPara.RequestedUsage.Usage.rgpszUsageIdentifier = serverAuth;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    bool ok = false;
    failure = OsTlsFailure::Handshake;
    if (!::CertGetCertificateChain(nullptr, server, nullptr, server->hCertStore, &chainPara, 0, nullptr, &chain)) {
        error = static_cast<int>(::GetLastError());
    } else {
        wchar_t name[256];
        if (::MultiByteToWideChar(CP_ACP, 0, hostName, -1, name, 256) == 0) {
            error = static_cast<int>(::GetLastError());
        } else {
            SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl;
            std::memset(&ssl, 0, sizeof ssl);
            ssl.cbSize = sizeof ssl;
            ssl.dwAuthType = AUTHTYPE_SERVER;
            ssl.pwszServerName = name;
            CERT_CHAIN_POLICY_PARA policy;
            std::memset(&policy, 0, sizeof policy);
            policy.cbSize = sizeof policy;
            policy.pvExtraPolicyPara = &ssl;
            CERT_CHAIN_POLICY_STATUS verdict;
            std::memset(&verdict, 0, sizeof verdict);
            verdict.cbSize = sizeof verdict;
            BOOL checked = ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict);
            if (checked && verdict.dwError == static_cast<DWORD>(CERT_E_CN_NO_MATCH) && NamesAddress(server, hostName)) {
                // The name is right after all: every other check again.
                ssl.fdwChecks = SECURITY_FLAG_IGNORE_CERT_CN_INVALID;
                std::memset(&verdict, 0, sizeof verdict);
                verdict.cbSize = sizeof verdict;
                checked = ::CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &verdict);
            }
            if (!checked) {
                error = static_cast<int>(::GetLastError());
            } else if (verdict.dwError != 0) {
                failure = PolicyFailure(verdict.dwError);
                error = static_cast<int>(verdict.dwError);
            } else if (DWORD flaw = chain->TrustStatus.dwErrorStatus & ~TolerableFlaws) {
                // Wine's SSL policy passes a chain that ends short of any
                // root; Windows' refuses every one of these itself.
                failure = ChainFailure(flaw, error);
            } else {
                ok = true;
            }
        }
        ::CertFreeCertificateChain(chain);
    }
    ::CertFreeCertificateContext(server);
    return ok;
}
// Tells the server why its certificate was refused (a fatal alert), as far
// as the package lets the caller say so.
void SendAlert(OsTlsSession* s, OsTlsFailure failure, int64_t deadline) {
    SCHANNEL_ALERT_TOKEN alert;
    alert.dwTokenType = SCHANNEL_ALERT;
    alert.dwAlertType = TLS1_ALERT_FATAL;
    alert.dwAlertNumber = failure == OsTlsFailure::UntrustedCertificate ? TLS1_ALERT_UNKNOWN_CA
                     : failure == OsTlsFailure::ExpiredCertificate ? TLS1_ALERT_CERTIFICATE_EXPIRED
                                                                   : TLS1_ALERT_BAD_CERTIFICATE;
    SecBuffer control = {sizeof alert, SECBUFFER_TOKEN, &alert};
    SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
    if (::ApplyControlToken(&s->Context, &controlDesc) != SEC_E_OK) return;
    SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
    SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
    DWORD attributes = 0;
    TimeStamp expiry;
    SECURITY_STATUS status = ::InitializeSecurityContextA(&s->Credentials, &s->Context, nullptr, ContextFlags, 0, 0,
                                                          nullptr, 0, nullptr, &outDesc, &attributes, &expiry);
    int error = 0;
    if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
        int64_t soon = OsMonotonicMs() + 1000;
        SendToken(s, out, deadline < soon ? deadline : soon, error);
    } else if (out.pvBuffer) {
        ::FreeContextBuffer(out.pvBuffer);
    }
}
}  // namespace

OsTlsSession* OsTlsConnect(OsSocketHandle socket, const char* hostName, int32_t timeoutMs, OsTlsFailure& failure,
                           int& error) {
    int64_t deadline = OsMonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    failure = OsTlsFailure::None;
    error = 0;
    auto* s = static_cast<OsTlsSession*>(std::calloc(1, sizeof(OsTlsSession)));
    if (!s) {
        failure = OsTlsFailure::Unavailable;
        error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    s->Socket = socket;
    SECURITY_STATUS status = SharedCredentials(s->Credentials);
    if (status != SEC_E_OK) {
        // No TLS 1.2 in this system's package (Windows XP, Vista).
        std::free(s);
        failure = OsTlsFailure::Unavailable;
        error = static_cast<int>(status);
        return nullptr;
    }
    if (!Handshake(s, hostName, deadline, failure, error)) {
        FreeSession(s);
        return nullptr;
    }
    if (!CheckCertificate(s, hostName, deadline, failure, error)) {
        SendAlert(s, failure, deadline);
        FreeSession(s);
        return nullptr;
    }
    status = ::QueryContextAttributesA(&s->Context, SECPKG_ATTR_STREAM_SIZES, &s->Sizes);
    if (status != SEC_E_OK || s->Sizes.cbHeader + s->Sizes.cbMaximumMessage + s->Sizes.cbTrailer > RecordRoom) {
        FreeSession(s);
        failure = OsTlsFailure::Handshake;
        error = static_cast<int>(status);
        return nullptr;
    }
    // Input may already hold the server's first records: OsTlsReceive starts there.
    return s;
}

int OsTlsSend(OsTlsSession* s, const char* data, int length, int32_t timeoutMs, int& error) {
    int64_t deadline = OsMonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    int done = 0;
    while (done < length) {
        int part = length - done;
        if (part > static_cast<int>(s->Sizes.cbMaximumMessage)) part = static_cast<int>(s->Sizes.cbMaximumMessage);
        char* header = s->Output;
        char* body = header + s->Sizes.cbHeader;
        std::memcpy(body, data + done, static_cast<size_t>(part));
        SecBuffer buffers[4] = {{s->Sizes.cbHeader, SECBUFFER_STREAM_HEADER, header},
                                {static_cast<unsigned long>(part), SECBUFFER_DATA, body},
                                {s->Sizes.cbTrailer, SECBUFFER_STREAM_TRAILER, body + part},
                                {0, SECBUFFER_EMPTY, nullptr}};
        SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
        SECURITY_STATUS status = ::EncryptMessage(&s->Context, 0, &desc, 0);
        if (status != SEC_E_OK) {
            error = static_cast<int>(status);
            return -1;
        }
        int total = static_cast<int>(buffers[0].cbBuffer + buffers[1].cbBuffer + buffers[2].cbBuffer);
        if (!SendAll(s->Socket, s->Output, total, deadline, error)) return -1;
        done += part;
    }
    return length;
}

int OsTlsReceive(OsTlsSession* s, char* buffer, int length, int32_t timeoutMs, int& error) {
    int64_t deadline = OsMonotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    if (length <= 0) return 0;
    for (;;) {
        if (s->PlainLength > 0) {
            int n = s->PlainLength < length ? s->PlainLength : length;
            std::memcpy(buffer, s->Input + s->PlainStart, static_cast<size_t>(n));
            s->PlainStart += n;
            s->PlainLength -= n;
            if (s->PlainLength == 0) {
                s->InputLength -= s->ExtraStart;
                std::memmove(s->Input, s->Input + s->ExtraStart, static_cast<size_t>(s->InputLength));
            }
            return n;
        }
        if (s->PeerClosed) return 0;
        if (s->InputLength > 0) {
            SecBuffer buffers[4] = {{static_cast<unsigned long>(s->InputLength), SECBUFFER_DATA, s->Input},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr},
                                    {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc desc = {SECBUFFER_VERSION, 4, buffers};
            // The record's type is in its clear header: 21 is an alert.
            bool alert = s->Input[0] == 21;
            SECURITY_STATUS status = ::DecryptMessage(&s->Context, &desc, 0, nullptr);
            if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED) {
                int plainStart = 0, plainLength = 0, extra = 0;
                for (const SecBuffer& b : buffers) {
                    if (b.BufferType == SECBUFFER_DATA && b.pvBuffer) {
                        plainStart = static_cast<int>(static_cast<char*>(b.pvBuffer) - s->Input);
                        plainLength = static_cast<int>(b.cbBuffer);
                    } else if (b.BufferType == SECBUFFER_EXTRA) {
                        extra = static_cast<int>(b.cbBuffer);
                    }
                }
                if (plainStart < 0 || plainLength < 0 || plainStart + plainLength > s->InputLength ||
                    extra > s->InputLength) {
                    error = WSAECONNABORTED;
                    return -1;
                }
                // SChannel's pointer to the extra bytes is not always set;
                // its count is, and they end the input.
                s->PlainStart = plainStart;
                s->PlainLength = plainLength;
                s->ExtraStart = s->InputLength - extra;
                // Wine's package hands close_notify over as an empty record,
                // where Windows' says the context expired.
                if (status == SEC_I_CONTEXT_EXPIRED || (alert && plainLength == 0)) {
                    s->PeerClosed = true;  // close_notify
                    s->PlainLength = 0;
                    s->InputLength = 0;
                    return 0;
                }
                if (plainLength == 0) {
                    s->InputLength = extra;
                    std::memmove(s->Input, s->Input + s->ExtraStart, static_cast<size_t>(extra));
                }
                continue;
            }
            if (status != SEC_E_INCOMPLETE_MESSAGE) {
                // A renegotiation is not taken up, nor any damaged record.
                error = static_cast<int>(status);
                return -1;
            }
        }
        if (!ReadMore(s, deadline, error)) {
            if (error != 0) return -1;
            // End of stream without close_notify: what was received is all.
            s->PeerClosed = true;
            return 0;
        }
    }
}

void OsTlsClose(OsTlsSession* s) {
    if (!s) return;
    if (s->HaveContext) {
        DWORD kind = SCHANNEL_SHUTDOWN;
        SecBuffer control = {sizeof kind, SECBUFFER_TOKEN, &kind};
        SecBufferDesc controlDesc = {SECBUFFER_VERSION, 1, &control};
        if (::ApplyControlToken(&s->Context, &controlDesc) == SEC_E_OK) {
            SecBuffer out = {0, SECBUFFER_TOKEN, nullptr};
            SecBufferDesc outDesc = {SECBUFFER_VERSION, 1, &out};
            DWORD attributes = 0;
            TimeStamp expiry;
            SECURITY_STATUS status =
                ::InitializeSecurityContextA(&s->Credentials, &s->Context, nullptr, ContextFlags, 0, 0, nullptr, 0,
                                             nullptr, &outDesc, &attributes, &expiry);
            int error = 0;
            // close_notify, without waiting long for a peer that reads no more.
            if (status == SEC_E_OK || status == SEC_I_CONTEXT_EXPIRED)
                SendToken(s, out, OsMonotonicMs() + 1000, error);
            else if (out.pvBuffer)
                ::FreeContextBuffer(out.pvBuffer);
        }
    }
    FreeSession(s);
}
