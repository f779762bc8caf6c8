# Sourced by the TLS system tests: a test CA made now with the openssl
# command line, in $1, and the server certificates it signs:
#   ca.pem                the CA to trust
#   good.pem/.key         localhost and 127.0.0.1, valid now
#   othername.pem/.key    elsewhere.example only
#   expired.pem/.key      localhost, valid in 2020 only
#   unknown.pem/.key      localhost, signed by a CA nobody trusts
make_test_ca() {
  local dir=$1
  mkdir -p "$dir" || return 1
  (
    cd "$dir" || exit 1
    set -e
    exec 2>openssl.err
    cat >ca.cnf <<'CNF'
[ca]
default_ca = test
[test]
dir = .
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any
unique_subject = no
[any]
commonName = supplied
[ca_ext]
basicConstraints = critical, CA:true
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
CNF
    server_ext() {
      printf 'basicConstraints = CA:false\nkeyUsage = critical, digitalSignature, keyEncipherment\n'
      printf 'extendedKeyUsage = serverAuth\nsubjectAltName = %s\n' "$1"
    }
    server_ext 'DNS:localhost, IP:127.0.0.1' >local.ext
    server_ext 'DNS:elsewhere.example' >other.ext
    for ca in ca stranger; do
      openssl req -x509 -newkey rsa:2048 -nodes -keyout $ca.key -out $ca.pem -days 2 \
        -subj "/CN=Skyvane test $ca" -config ca.cnf -extensions ca_ext
      : >$ca.index
      echo 01 >$ca.serial
    done
    # sign NAME CA EXT [openssl ca dates...]
    sign() {
      local name=$1 ca=$2 ext=$3
      shift 3
      openssl req -newkey rsa:2048 -nodes -keyout $name.key -out $name.csr -subj "/CN=${name}"
      cp $ca.index index.txt
      cp $ca.serial serial
      openssl ca -batch -notext -config ca.cnf -cert $ca.pem -keyfile $ca.key -in $name.csr -out $name.pem \
        -extfile $ext "$@"
      cp index.txt $ca.index
      cp serial $ca.serial
    }
    sign good ca local.ext -days 2
    sign othername ca other.ext -days 2
    sign expired ca local.ext -startdate 20200101000000Z -enddate 20200201000000Z
    sign unknown stranger local.ext -days 2
  )
}
