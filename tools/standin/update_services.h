// The outside services as the client meets them: the maker's update server
// (update and offline requests with Basic authentication against a small
// account table), the DSL Reports page, the address-check page and the
// version page. Used as the responder of a ScriptedServer.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/standin/scripted_server.h"

namespace standin {

struct ServiceAccount {
    std::string User;
    std::string Password;
    std::string Host;      // full host name
    bool Donator = false;  // may use the offline request
};

class UpdateServices {
public:
    void AddAccount(const ServiceAccount& account);
    // A fixed return-code line for a host instead of the normal answer
    // (every return code, "w30m" wait answers, "!donator"...).
    void SetAnswer(const std::string& host, const std::string& line);
    void ClearAnswers();
    // Return codes in a chunked body.
    void SetChunked(bool chunked);
    // Keep every connection open after the answer, as an HTTP/1.1 server may.
    void SetKeepAlive(bool keepAlive);
    // The address the address-check page reports; empty: the peer's, 127.0.0.1.
    void SetCheckAddress(const std::string& address);
    void SetVersionPage(const std::string& version, const std::string& remark);

    // Registered address of a host ("" when none).
    std::string RegisteredAddress(const std::string& host) const;
    // Return-code lines and page verdicts given so far.
    std::vector<std::string> Answers() const;

    Reply Answer(const std::string& request);
    ScriptedServer::Responder Responder();

private:
    Reply Finish(Reply reply) const;
    Reply ReturnCode(const std::string& line) const;

    mutable std::mutex lock_;
    std::vector<ServiceAccount> accounts_;
    std::map<std::string, std::string> answers_;
    std::map<std::string, std::string> registered_;
    std::vector<std::string> given_;
    bool chunked_ = false;
    bool keepAlive_ = false;
    std::string checkAddress_;
    std::string version_ = "2.6.0";
    std::string remark_;
};

// Standard base64 decoding; invalid input gives what decoded before it.
std::string DecodeBase64(const std::string& text);

}  // namespace standin
