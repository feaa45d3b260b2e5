# Reads the master password setting of a cwconfiguration.ini and checks it
# against a password: prints "clear" when the password itself is stored,
# "hash ok" when the stored text is a PBKDF2-HMAC-SHA-256 hash of it (checked
# with hashlib), "hash wrong" or "other <text>" otherwise, "none" without one.
import hashlib, re, sys

text = open(sys.argv[1], 'rb').read().decode('utf-8', 'replace')
password = sys.argv[2]
m = re.search(r'^MASTER_PASSWORD=(?:str:)?(.*?)\r?$', text, re.M)
value = m.group(1) if m else ''
if not value:
    print('none')
elif password in value:
    print('clear')
else:
    parts = value.split('$')
    if len(parts) == 4 and parts[0] == 'pbkdf2-sha256':
        key = hashlib.pbkdf2_hmac('sha256', password.encode(), bytes.fromhex(parts[2]), int(parts[1]),
                                  len(parts[3]) // 2)
        print('hash ok' if key.hex() == parts[3].lower() else 'hash wrong')
    else:
        print('other', value)
