#!/usr/bin/python3
# Made the certificates of this folder once (their pictures depend on their
# bytes), with Debian's python3-cryptography and openssl:
#   eir_8000.der  RSA with SHA-1, v3, serial 8a0bff0102 (DER 00 8a ...), 2049
#   eir_8001.der  the same authority until 2050 (a GeneralizedTime end)
#   eir_8010.der  RSA with MD5, v1, only an O (openssl, below)
#   eir_8020.der  the page's root; server_chain.pem and server_key.pem the
#                 page server's certificate for 127.0.0.1 under it
#   eir_8144.der  DSA with SHA-1 (openssl, below)
# openssl req -new -key md5.key -subj "/C=KR/O=Corvane MD5 Authority" -out md5.csr
# openssl x509 -req -in md5.csr -signkey md5.key -md5 -days 7000 -set_serial 0x010aff -outform DER -out eir_8010.der
# openssl req -x509 -new -key dsa.key -sha1 -days 7000 -set_serial 77 \
#   -subj "/C=KR/O=Corvane DSA Authority/CN=Corvane DSA Root" -outform DER -out eir_8144.der
import datetime, ipaddress, subprocess
from cryptography import x509
from cryptography.x509.oid import NameOID
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa

def name(cn, o):
    parts = []
    if o: parts.append(x509.NameAttribute(NameOID.ORGANIZATION_NAME, o))
    if cn: parts.append(x509.NameAttribute(NameOID.COMMON_NAME, cn))
    return x509.Name([x509.NameAttribute(NameOID.COUNTRY_NAME, "KR")] + parts)

def key(bits=2048):
    return rsa.generate_private_key(public_exponent=65537, key_size=bits)

def cert(subject, issuer, pub, signer, serial, start, end, ca=True, san=None):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(pub)
         .serial_number(serial).not_valid_before(start).not_valid_after(end))
    b = b.add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True)
    if san: b = b.add_extension(x509.SubjectAlternativeName(san), critical=False)
    return b.sign(signer, hashes.SHA1())

def der(c, path):
    open(path, "wb").write(c.public_bytes(serialization.Encoding.DER))

D = datetime.datetime
# A root valid in 2049-2050 whose serial's DER form starts with a 00 byte.
k = key(1024)
n = name("Corvane Test Root 2049", "Corvane Tests")
der(cert(n, n, k.public_key(), k, 0x8a0bff0102, D(2049, 3, 12, 12, 34, 56), D(2049, 12, 31, 23, 59, 59)), "eir_8000.der")
# The same authority until 2050: the end is a GeneralizedTime.
n2 = name("Corvane Test Root 2050", "Corvane Tests")
der(cert(n2, n2, k.public_key(), k, 0x2050, D(2049, 3, 12, 12, 34, 56), D(2050, 6, 30, 23, 59, 59)), "eir_8001.der")
# The page's root and the server certificate it issues (valid now).
rk = key(2048)
rn = name("Corvane Page Root", "Corvane Page Authority")
root = cert(rn, rn, rk.public_key(), rk, 0x1020, D(2020, 1, 1), D(2049, 12, 31, 23, 59, 59))
der(root, "eir_8020.der")
sk = key(2048)
sn = name("127.0.0.1", "Corvane Page Server")
server = cert(sn, rn, sk.public_key(), rk, 0x0130a5, D(2021, 2, 3, 4, 5, 6), D(2048, 7, 8, 9, 10, 11), ca=False,
              san=[x509.IPAddress(ipaddress.ip_address("127.0.0.1"))])
open("server_chain.pem", "wb").write(server.public_bytes(serialization.Encoding.PEM) + root.public_bytes(serialization.Encoding.PEM))
open("server_key.pem", "wb").write(sk.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL, serialization.NoEncryption()))
