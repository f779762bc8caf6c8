// The test CA: a short shell script of openssl calls in the given directory.
#include "tools/standin/test_ca.h"

#include <cstdlib>
#include <fstream>

namespace {
// Makes a short-lived set of TLS test certificates by writing files and running openssl over them.
// The text here becomes ca.cnf, Leaf supplies the extension files for the two host names, and
// MakeTestCertificates puts these and a shell script in one directory and runs it. The results are
// the files alone.
const char kConfig[] =
    "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\nCN = Skyvane Test CA\n"
    "[ca_ext]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
    "subjectKeyIdentifier = hash\n"
    "[ca]\ndefault_ca = test_ca\n[test_ca]\ndatabase = index.txt\nnew_certs_dir = .\nserial = serial\n"
    "default_md = sha256\npolicy = any\nunique_subject = no\n[any]\ncommonName = supplied\n";

// The host name stands only in subjectAltName; the subject is just the file's name, such as
// CN=good.
std::string Leaf(const char* name) {
    return std::string("basicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                       "extendedKeyUsage = serverAuth\nsubjectAltName = DNS:") + name + "\n";
}

bool Write(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}
}  // namespace

// The directory must exist already, as nothing here creates it.
bool MakeTestCertificates(const std::string& dir) {
    if (!Write(dir + "/ca.cnf", kConfig) || !Write(dir + "/localhost.ext", Leaf("localhost")) ||
        !Write(dir + "/other.ext", Leaf("other.example")))
        return false;
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes";
    // A failed step ends the && chain; the loop needs its own exit 1, since its status is that of
    // its last round. The forger root keeps the CN from ca.cnf, so it shares the test root's name
    // under another key, while -subj renames the rogue one. The expired certificate goes through
    // "openssl ca", which takes explicit dates and needs index.txt and serial.
    std::string script = "cd \"$(dirname \"$0\")\" && exec 2>openssl.log && "
        "openssl req -x509 -config ca.cnf -extensions ca_ext" + key + " -keyout ca.key -out ca.crt -days 3 && "
        "openssl req -x509 -config ca.cnf -extensions ca_ext" + key +
        " -keyout rogue.key -out rogue.crt -days 3 -subj '/CN=Rogue Test CA' && "
        "openssl req -x509 -config ca.cnf -extensions ca_ext" + key +
        " -keyout forger.key -out forger.crt -days 3 && "
        "for n in good other expired unknown forged; do openssl req -new" + key +
        " -keyout $n.key -out $n.csr -subj /CN=$n || exit 1; done && "
        "openssl x509 -req -in good.csr -CA ca.crt -CAkey ca.key -set_serial 1 -days 3 -extfile localhost.ext"
        " -out good.crt && "
        "openssl x509 -req -in other.csr -CA ca.crt -CAkey ca.key -set_serial 2 -days 3 -extfile other.ext"
        " -out other.crt && "
        "openssl x509 -req -in unknown.csr -CA rogue.crt -CAkey rogue.key -set_serial 3 -days 3"
        " -extfile localhost.ext -out unknown.crt && "
        "openssl x509 -req -in forged.csr -CA forger.crt -CAkey forger.key -set_serial 5 -days 3"
        " -extfile localhost.ext -out forged.crt && "
        "touch index.txt && echo 04 > serial && "
        "openssl ca -config ca.cnf -batch -notext -cert ca.crt -keyfile ca.key -startdate 20200101000000Z"
        " -enddate 20200201000000Z -extfile localhost.ext -in expired.csr -out expired.crt";
    // The shell's status is 0 only when the whole chain succeeded.
    return Write(dir + "/make.sh", script + "\n") &&
           std::system(("sh '" + dir + "/make.sh' >/dev/null").c_str()) == 0;
}
