// The stand-in services' answers, chosen from the request line, the
// credentials and the account table.
#include "tools/standin/update_services.h"

#include <cstring>

namespace standin {
namespace {

// Plays a dynamic DNS service from tables kept in memory. Parse turns the request text into a
// Request, and UpdateServices::Answer chooses by path, then login, then host. An accepted update
// is stored in registered_, which decides whether the next one counts as a change, and verdicts
// are logged in given_. Answer holds lock_ from the lookup to the reply, so Finish and ReturnCode,
// which it calls, must not take it again.
struct Request {
    std::string Path;
    std::map<std::string, std::string> Query;
    std::string User, Password;
    bool HasCredentials = false;
};

// Looks only behind a line break, so the request line itself never matches. The name is compared
// with its case, and a missing header gives the same empty string as an empty one.
std::string Header(const std::string& request, const std::string& name) {
    size_t at = 0;
    while ((at = request.find("\r\n", at)) != std::string::npos) {
        at += 2;
        // The second compare runs only after the name matched, which keeps its position inside the
        // text.
        if (request.compare(at, name.size(), name) == 0 && request.compare(at + name.size(), 1, ":") == 0) {
            size_t v = request.find_first_not_of(' ', at + name.size() + 1);
            size_t e = request.find("\r\n", at);
            if (v == std::string::npos || v > e) return std::string();
            return request.substr(v, e - v);
        }
    }
    return std::string();
}

// A request line without two spaces gives an empty Request, whose path matches nothing and so ends
// in a 404.
Request Parse(const std::string& text) {
    Request r;
    size_t sp1 = text.find(' ');
    size_t sp2 = sp1 == std::string::npos ? std::string::npos : text.find(' ', sp1 + 1);
    if (sp2 == std::string::npos) return r;
    std::string target = text.substr(sp1 + 1, sp2 - sp1 - 1);
    if (target.compare(0, 7, "http://") == 0) {
        size_t slash = target.find('/', 7);
        target = slash == std::string::npos ? "/" : target.substr(slash);
    }
    size_t q = target.find('?');
    r.Path = target.substr(0, q);
    if (q != std::string::npos) {
        std::string query = target.substr(q + 1);
        size_t at = 0;
        // The bound includes the size itself, so a trailing "&" yields one empty pair, which is
        // dropped for having no "=". Values are kept as sent, with no percent decoding, and a
        // repeated name keeps its last value.
        while (at <= query.size()) {
            size_t amp = query.find('&', at);
            std::string pair = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
            size_t eq = pair.find('=');
            if (eq != std::string::npos) r.Query[pair.substr(0, eq)] = pair.substr(eq + 1);
            if (amp == std::string::npos) break;
            at = amp + 1;
        }
    }
    std::string auth = Header(text, "Authorization");
    if (auth.compare(0, 6, "Basic ") == 0) {
        std::string plain = DecodeBase64(auth.substr(6));
        // Only the first colon separates, so a password may contain more of them.
        size_t colon = plain.find(':');
        if (colon != std::string::npos) {
            r.User = plain.substr(0, colon);
            r.Password = plain.substr(colon + 1);
            r.HasCredentials = true;
        }
    }
    return r;
}

Reply Page(const std::string& body) { return HttpReply(200, "OK", body, "Content-Type: text/html\r\n"); }
}  // namespace

std::string DecodeBase64(const std::string& text) {
    std::string out;
    unsigned bits = 0;
    int count = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else break;
        // Six bits come in per character and a byte leaves once eight are there. In "TWFu", T is
        // 19 and W is 22, giving 1238 with 12 bits; shifted right by 4 that is 77, "M", and 4 bits
        // wait for the next character. Older bits run off the top of the unsigned value and are
        // masked out.
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return out;
}

void UpdateServices::AddAccount(const ServiceAccount& account) {
    std::lock_guard<std::mutex> l(lock_);
    accounts_.push_back(account);
}

// Replaces an earlier line for the same host. It applies to update and offline requests with a
// valid login, not to the page under /nic, and leaves the registered address alone.
void UpdateServices::SetAnswer(const std::string& host, const std::string& line) {
    std::lock_guard<std::mutex> l(lock_);
    answers_[host] = line;
}

void UpdateServices::ClearAnswers() {
    std::lock_guard<std::mutex> l(lock_);
    answers_.clear();
}

void UpdateServices::SetChunked(bool chunked) {
    std::lock_guard<std::mutex> l(lock_);
    chunked_ = chunked;
}

void UpdateServices::SetKeepAlive(bool keepAlive) {
    std::lock_guard<std::mutex> l(lock_);
    keepAlive_ = keepAlive;
}

void UpdateServices::SetCheckAddress(const std::string& address) {
    std::lock_guard<std::mutex> l(lock_);
    checkAddress_ = address;
}

void UpdateServices::SetVersionPage(const std::string& version, const std::string& remark) {
    std::lock_guard<std::mutex> l(lock_);
    version_ = version;
    remark_ = remark;
}

std::string UpdateServices::RegisteredAddress(const std::string& host) const {
    std::lock_guard<std::mutex> l(lock_);
    auto it = registered_.find(host);
    return it == registered_.end() ? std::string() : it->second;
}

// Returns a copy, so the caller can read it while further requests are answered.
std::vector<std::string> UpdateServices::Answers() const {
    std::lock_guard<std::mutex> l(lock_);
    return given_;
}

Reply UpdateServices::Finish(Reply reply) const {
    if (keepAlive_) reply.End = Ending::KeepOpen;
    return reply;
}

Reply UpdateServices::ReturnCode(const std::string& line) const {
    if (chunked_) return Finish(ChunkedReply(200, {line + "\r\n"}));
    return Finish(HttpReply(200, "OK", line + "\r\n"));
}

Reply UpdateServices::Answer(const std::string& text) {
    Request r = Parse(text);
    std::lock_guard<std::mutex> l(lock_);
    if (r.Path == "/ip.net") {
        std::string address = checkAddress_.empty() ? "127.0.0.1" : checkAddress_;
        return Finish(Page("<html><head><title>Current IP Check</title></head><body>Current IP Address: " + address +
                           "</body></html>\r\n"));
    }
    if (r.Path == "/skyvane/client/Version.html") {
        std::string body = "<html><body><!-- VERSION:" + version_ + " ";
        // The remark sits inside the same HTML comment as the version: "<!-- VERSION:2.6.0
        // REMARK:text-->", or "<!-- VERSION:2.6.0 -->" without one.
        if (!remark_.empty()) body += "REMARK:" + remark_ + "-->";
        else body += "-->";
        body += "</body></html>\r\n";
        return Finish(Page(body));
    }
    bool isUpdate = r.Path == "/nic/update.net";
    bool isOffline = r.Path == "/nic/offline.net";
    bool isPage = r.Path == "/nic";
    if (!isUpdate && !isOffline && !isPage) return Finish(HttpReply(404, "Not Found", "not found\r\n"));

    // Points into accounts_, which cannot grow and move its records while the lock is held. It
    // stays null without credentials or a match.
    const ServiceAccount* account = nullptr;
    for (const ServiceAccount& a : accounts_)
        if (r.HasCredentials && a.User == r.User && a.Password == r.Password) account = &a;
    // A missing parameter reads as an empty string, because operator[] adds it to the request's
    // own map.
    std::string host = r.Query[isPage ? "host_id" : "hostname"];

    // The page reports a refusal in its text under status 200, unlike the update paths, which send
    // a real 401.
    if (isPage) {
        std::string verdict;
        if (!account) verdict = "401 Authorization Required";
        else if (account->Host != host) verdict = "Invalid Hostname";
        else {
            verdict = "NOERROR";
            registered_[host] = r.Query["myip"];
        }
        given_.push_back(verdict);
        return Finish(Page("<html><body><p>" + verdict + "</p></body></html>\r\n"));
    }
    if (!account) {
        given_.push_back("401");
        return Finish(HttpReply(401, "Authorization Required", "badauth\r\n",
                                "WWW-Authenticate: Basic realm=\"DynDNS API Access\"\r\n"));
    }
    std::string line;
    auto forced = answers_.find(host);
    if (forced != answers_.end()) {
        line = forced->second;
    } else if (host.find('.') == std::string::npos) {
        line = "notfqdn";
    } else {
        // The order of the tests sets the answer: a host in no account is "nohost" whoever asks,
        // one in another account is "!yours", and only the owner gets as far as the donator check.
        bool known = false, mine = false;
        for (const ServiceAccount& a : accounts_) {
            if (a.Host == host) {
                known = true;
                if (&a == account) mine = true;
            }
        }
        if (!known) line = "nohost";
        else if (!mine) line = "!yours";
        else if (isOffline) {
            if (!account->Donator) line = "!donator";
            else {
                // Stored like any address, so the next update with a real one is answered "good".
                registered_[host] = "0.0.0.0";
                line = "good 0.0.0.0";
            }
        } else {
            std::string ip = r.Query["myip"];
            line = (registered_[host] == ip ? "nochg " : "good ") + ip;
            registered_[host] = ip;
        }
    }
    given_.push_back(line);
    return ReturnCode(line);
}

ScriptedServer::Responder UpdateServices::Responder() {
    // The returned function keeps a pointer to this object, which must outlive the server using
    // it.
    return [this](const std::string& request) { return Answer(request); };
}

}  // namespace standin
