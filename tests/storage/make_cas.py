#!/usr/bin/python3
"""Makes COUNT self-signed sha1WithRSA CA certificates ca<N>.der (N from 0)
in OUTDIR, each with its own 1024-bit key, and for each of the CAs named
after --leaf-of a leaf leaf<N>.der signed by it (sha1WithRSA)."""
import argparse
import warnings
import datetime
import os

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import rsa
from cryptography.x509.oid import NameOID


def name(cn, unit):
    return x509.Name([
        x509.NameAttribute(NameOID.COUNTRY_NAME, "KR"),
        x509.NameAttribute(NameOID.ORGANIZATION_NAME, "Corvane Test"),
        x509.NameAttribute(NameOID.ORGANIZATIONAL_UNIT_NAME, unit),
        x509.NameAttribute(NameOID.COMMON_NAME, cn),
    ])


def cert(subject, issuer, key, signer, ca):
    b = (x509.CertificateBuilder().subject_name(subject).issuer_name(issuer).public_key(key.public_key())
         .serial_number(x509.random_serial_number())
         .not_valid_before(datetime.datetime(2001, 1, 1))
         .not_valid_after(datetime.datetime(2049, 12, 31))
         .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    return b.sign(signer, hashes.SHA1()).public_bytes(serialization.Encoding.DER)


def main():
    warnings.filterwarnings("ignore")  # sha1WithRSA is what is wanted here
    p = argparse.ArgumentParser()
    p.add_argument("outdir")
    p.add_argument("count", type=int)
    p.add_argument("--leaf-of", type=int, action="append", default=[])
    a = p.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    for n in range(a.count):
        key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
        subject = name("Test CA %03d" % n, "Roots %d" % (n % 7))
        with open(os.path.join(a.outdir, "ca%d.der" % n), "wb") as f:
            f.write(cert(subject, subject, key, key, True))
        if n in a.leaf_of:
            leaf_key = rsa.generate_private_key(public_exponent=65537, key_size=1024)
            with open(os.path.join(a.outdir, "leaf%d.der" % n), "wb") as f:
                f.write(cert(name("leaf of %03d" % n, "Leaves"), subject, leaf_key, key, False))


if __name__ == "__main__":
    main()
