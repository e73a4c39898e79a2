#!/usr/bin/env python3
"""Signed seals, visit codes and chains of visits through the real ledra-cli.

    signed_seal_test.py --cli CLI --case NAME...

Each case makes an auditor's key in a folder of its own, seals a log of sessions, and checks what
verify, verify --chain, prove and verify-line say and exit with. One case reads a seal as the
README describes its bytes, without ledra-cli, so that the format does not rest on our code alone.
"""

import argparse
import base64
import hashlib
import json
import os
import re
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_cases  # noqa: E402
import case_driver  # noqa: E402

HEADER = 512
SIGNATURE_BLOCK = 512
NOT_TRUSTED = 4
NOT_THAT_SEAL = 5
CHANGED = 3
CODE = re.compile(r"^[A-Z2-7]{4}(-[A-Z2-7]{4}){4}$")


class Failure(Exception):
    pass


def check(condition, what):
    if not condition:
        raise Failure(what)


class Visit:
    """A folder with a log of sessions and an auditor's key."""

    def __init__(self, cli, folder, sessions=30):
        self.cli = cli
        self.folder = folder
        self.log = self.path("shop.log")
        self.sessions = sessions
        with open(self.log, "wb") as f:
            f.write(b"".join(make_cases.session(i) for i in range(1, sessions + 1)))

    def path(self, name):
        return os.path.join(self.folder, name)

    def run(self, *args):
        return subprocess.run([self.cli] + list(args), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)

    def key(self, name="auditor", comment="Auditor Sato"):
        result = self.run("key", "new", "-o", self.path(name + ".key"), "--comment", comment)
        check(result.returncode == 0, "key new: %r" % (result.stderr,))
        return self.path(name + ".key"), self.path(name + ".key.pub")

    def seal(self, name, *extra, rc=0):
        result = self.run("seal", self.log, "-o", self.path(name), *extra)
        check(result.returncode == rc, "seal %s %r: exit %d, %r" % (name, extra, result.returncode,
                                                                   result.stderr))
        if rc != 0:
            return result
        code = result.stdout.decode().strip()
        check(CODE.match(code), "seal printed %r, not a code" % code)
        return code

    def append(self, count):
        with open(self.log, "ab") as f:
            f.write(b"".join(make_cases.session(i) for i in
                             range(self.sessions + 1, self.sessions + count + 1)))
        self.sessions += count

    def edit(self, number):
        """Line `number` with another amount, its checksum made anew: the line check passes."""
        with open(self.log, "rb") as f:
            lines = f.read().splitlines(keepends=True)
        lines[number - 1] = make_cases.session(number, f31="150.00")
        with open(self.log, "wb") as f:
            f.write(b"".join(lines))

    def verify(self, *args):
        return self.run("verify", *args)


def expect(result, rc, *texts, stream="stdout"):
    out = (result.stdout if stream == "stdout" else result.stderr).decode()
    check(result.returncode == rc, "exit %d, not %d: stdout %r stderr %r" % (
        result.returncode, rc, result.stdout, result.stderr))
    for text in texts:
        check(text in out, "%r not in %s %r" % (text, stream, out))
    return out


def key_id(public_path):
    key = base64.b64decode(open(public_path).read().split()[1])
    return hashlib.sha256(key).hexdigest()[:16]


def flip(path, offset, bit=0):
    with open(path, "r+b") as f:
        f.seek(offset)
        byte = f.read(1)[0]
        f.seek(offset)
        f.write(bytes([byte ^ (1 << bit)]))


def rechecksum(path):
    """The seal's checksum made anew, as whoever edits a seal does."""
    data = bytearray(open(path, "rb").read())
    lines = int(re.search(rb"\nlines (\d+)\n", data).group(1))
    body = HEADER + 8 * lines
    data[body:body + 32] = hashlib.sha256(bytes(data[:body])).digest()
    open(path, "wb").write(bytes(data))


def case_sign_and_verify(cli, folder):
    v = Visit(cli, folder)
    secret, public = v.key()
    check(stat.S_IMODE(os.stat(secret).st_mode) == 0o600, "secret key mode")
    line = open(public).read()
    check(re.match(r"^ledra-ed25519 [A-Za-z0-9+/]{43}= Auditor Sato\n$", line), repr(line))
    code = v.seal("visit.seal", "--sign", secret, "--comment", "visit 1")
    signer = "signed by Auditor Sato, key %s, at " % key_id(public)
    expect(v.verify("--seal", v.path("visit.seal"), "--key", public, v.log), 0,
           "sealed part unchanged", "seal %s: %s" % (code, signer), "comment: visit 1")
    # The key as its line, among others.
    _, other = v.key("other", "Someone Else")
    expect(v.verify("--seal", v.path("visit.seal"), "--key", open(other).read().strip(),
                    "--key", line.strip(), v.log), 0, signer)
    expect(v.verify("--seal", v.path("visit.seal"), v.log), 0,
           "signed by key %s" % key_id(public), "not checked against a trusted key")
    expect(v.verify("--seal", v.path("visit.seal"), "--expect", code.lower().replace("-", ""),
                    v.log), 0)


def case_secret_key_never_shown(cli, folder):
    v = Visit(cli, folder)
    result = v.run("key", "new", "-o", v.path("k"), "--comment", "x")
    seed = open(v.path("k")).read().split()[1]
    check(seed.encode() not in result.stdout + result.stderr, "the secret key was printed")
    code = v.seal("s.seal", "--sign", v.path("k"))
    out = v.verify("--seal", v.path("s.seal"), "--format", "jsonl", v.log)
    check(seed.encode() not in open(v.path("s.seal"), "rb").read() + out.stdout,
          "the secret key is in the seal or the report")
    check(code, "sealed")
    # A second key new never replaces a key.
    before = open(v.path("k"), "rb").read()
    expect(v.run("key", "new", "-o", v.path("k")), 1, "File exists", stream="stderr")
    check(open(v.path("k"), "rb").read() == before, "key replaced")


def case_signed_by_another_key(cli, folder):
    v = Visit(cli, folder)
    secret, _ = v.key()
    _, other = v.key("other", "Someone Else")
    v.seal("s.seal", "--sign", secret)
    expect(v.verify("--seal", v.path("s.seal"), "--key", other, v.log), NOT_TRUSTED,
           "not signed by a key given with --key", stream="stderr")


def case_unsigned_seal_with_a_key(cli, folder):
    v = Visit(cli, folder)
    _, public = v.key()
    code = v.seal("s.seal")
    expect(v.verify("--seal", v.path("s.seal"), v.log), 0, "seal %s: not signed" % code)
    expect(v.verify("--seal", v.path("s.seal"), "--key", public, v.log), NOT_TRUSTED,
           "not signed", stream="stderr")


def signed_part_offset(data, field):
    return data.index(b"\n" + field + b" ", len(data) - SIGNATURE_BLOCK) + len(field) + 3


# name: (offset of the changed byte from the seal's bytes, checksum made anew, exit, stderr)
PARTS = {
    "header": (lambda d: d.index(b"\nsize ") + 6, True, NOT_TRUSTED, "signature does not hold"),
    "header_not_rechecked": (lambda d: d.index(b"\nsize ") + 6, False, 1, "damaged seal"),
    "fingerprints": (lambda d: HEADER + 3, True, NOT_TRUSTED, "signature does not hold"),
    "signature": (lambda d: signed_part_offset(d, b"signature"), False, NOT_TRUSTED,
                  "signature does not hold"),
    "comment": (lambda d: signed_part_offset(d, b"comment"), False, NOT_TRUSTED,
                "signature does not hold"),
    "signer": (lambda d: signed_part_offset(d, b"signer"), False, NOT_TRUSTED,
               "signature does not hold"),
}


def case_flipped_bit_in_each_part(cli, folder):
    failures = []
    for name, (offset, recheck, rc, text) in PARTS.items():
        os.mkdir(os.path.join(folder, name))
        v = Visit(cli, os.path.join(folder, name))
        secret, public = v.key()
        v.seal("s.seal", "--sign", secret, "--comment", "visit 1")
        data = open(v.path("s.seal"), "rb").read()
        flip(v.path("s.seal"), offset(data), 1)
        if recheck:
            rechecksum(v.path("s.seal"))
        result = v.verify("--seal", v.path("s.seal"), "--key", public, v.log)
        if result.returncode != rc or text not in result.stderr.decode():
            failures.append("%s: exit %d, %r" % (name, result.returncode, result.stderr))
    return failures


def case_expect_right_and_wrong(cli, folder):
    v = Visit(cli, folder)
    first = v.seal("first.seal")
    v.append(1)
    second = v.seal("second.seal")
    check(first != second, "two seals of two logs have one code")
    expect(v.verify("--seal", v.path("first.seal"), "--expect", first, v.log), 0)
    expect(v.verify("--seal", v.path("second.seal"), "--expect", first, v.log), NOT_THAT_SEAL,
           "this is not the seal of visit %s: its code is %s" % (first, second), stream="stderr")


def case_version_1_seal_still_verified(cli, folder):
    """A seal of format 1 made as README tells it, byte by byte."""
    v = Visit(cli, folder)
    log = open(v.log, "rb").read()
    lines = log.split(b"\n")[:-1]
    header = (b"LEDRA-SEAL 1\nsealed-at 2026-12-10T14:02:33Z\nledra-version 1.0.0.1\n"
              b"size %d\nsha256 %s\nlines %d\nfingerprint-bytes 8\n"
              % (len(log), hashlib.sha256(log).hexdigest().encode(), len(lines)))
    body = header.ljust(HEADER, b"\0") + b"".join(hashlib.sha256(l).digest()[:8] for l in lines)
    seal = body + hashlib.sha256(body).digest()
    open(v.path("old.seal"), "wb").write(seal)
    code = base64.b32encode(hashlib.sha256(seal).digest())[:20].decode()
    code = "-".join(code[i:i + 4] for i in range(0, 20, 4))
    expect(v.verify("--seal", v.path("old.seal"), "--expect", code, v.log), 0,
           "sealed part unchanged; 0 lines appended since 2026-12-10 14:02 UTC",
           "seal %s: not signed" % code)


def case_signed_seal_read_as_readme_tells(cli, folder):
    """The signature, the tree head and the code of a signed seal, checked without ledra-cli."""
    try:
        from cryptography.hazmat.primitives.asymmetric.ed25519 import Ed25519PublicKey
        from cryptography.exceptions import InvalidSignature
    except ImportError:
        return case_driver.SKIPPED
    v = Visit(cli, folder, sessions=13)
    secret, public = v.key()
    code = v.seal("s.seal", "--sign", secret, "--comment", "visit 1")
    data = open(v.path("s.seal"), "rb").read()
    header = data[:HEADER].rstrip(b"\0").decode()
    fields = dict(l.split(" ", 1) for l in header.splitlines()[1:])
    check(header.startswith("LEDRA-SEAL 2\n") and fields["signed"] == "ed25519", header)
    lines = int(fields["lines"])
    body_end = HEADER + 8 * lines + 32
    check(len(data) == body_end + SIGNATURE_BLOCK, "size")
    check(hashlib.sha256(data[:body_end - 32]).digest() == data[body_end - 32:body_end], "sum")
    leaves = [hashlib.sha256(b"\0" + data[HEADER + 8 * i:HEADER + 8 * i + 8]).digest()
              for i in range(lines)]

    def head(hashes):
        if len(hashes) == 1:
            return hashes[0]
        k = 1
        while k * 2 < len(hashes):
            k *= 2
        return hashlib.sha256(b"\1" + head(hashes[:k]) + head(hashes[k:])).digest()

    check(head(leaves).hex() == fields["merkle-root"], "merkle-root")
    block = data[body_end:].rstrip(b"\0").decode()
    check(block.startswith("LEDRA-SIGNATURE 1\n"), block)
    signed = dict(l.split(" ", 1) for l in block.splitlines()[1:])
    message = ("LEDRA-SEAL-SIGNATURE 1\nseal-sha256 %s\nkey %s\nsigner %s\ncomment %s\n" % (
        hashlib.sha256(data[:body_end]).hexdigest(), signed["key"], signed["signer"],
        signed["comment"])).encode()
    check(signed["key"] == open(public).read().split()[1], "key")
    key = Ed25519PublicKey.from_public_bytes(base64.b64decode(signed["key"]))
    key.verify(base64.b64decode(signed["signature"]), message)
    try:
        key.verify(base64.b64decode(signed["signature"]), message.replace(b"visit 1", b"visit 2"))
        raise Failure("another comment verifies")
    except InvalidSignature:
        pass
    ours = base64.b32encode(hashlib.sha256(data).digest())[:20].decode()
    check("-".join(ours[i:i + 4] for i in range(0, 20, 4)) == code, "code")


def case_secret_key_readable_by_others_refused(cli, folder):
    v = Visit(cli, folder)
    secret, _ = v.key()
    os.chmod(secret, 0o644)
    result = v.seal("s.seal", "--sign", secret, rc=1)
    expect(result, 1, "permissions 0644 are too open", stream="stderr")
    check(not os.path.exists(v.path("s.seal")), "a seal was written")


def three_visits(cli, folder):
    v = Visit(cli, folder)
    secret, public = v.key()
    codes = [v.seal("v1.seal", "--sign", secret, "--comment", "visit 1")]
    v.append(5)
    codes.append(v.seal("v2.seal", "--sign", secret, "--after", v.path("v1.seal")))
    v.append(3)
    codes.append(v.seal("v3.seal", "--sign", secret, "--after", v.path("v2.seal")))
    return v, secret, public, codes


def chain(v, public, *expects):
    args = ["--chain", "--key", public]
    for code in expects:
        args += ["--expect", code]
    return v.verify(*args, v.path("v1.seal"), v.path("v2.seal"), v.path("v3.seal"), v.log)


def case_chain_of_three_visits_holds(cli, folder):
    v, _, public, codes = three_visits(cli, folder)
    v.append(2)
    out = expect(chain(v, public, *codes), 0, "chain holds: 3 visits", "2 lines appended")
    check(out.count(": holds") == 4, out)


def case_edit_between_the_first_and_second_visit(cli, folder):
    v = Visit(cli, folder)
    secret, public = v.key()
    v.seal("v1.seal", "--sign", secret)
    v.append(4)
    v.edit(7)
    # The next visit's seal sees it and seals nothing.
    expect(v.seal("v2.seal", "--sign", secret, "--after", v.path("v1.seal"), rc=CHANGED), CHANGED,
           "line 7: sealed line 7: line-edited", stream="stderr")
    check(not os.path.exists(v.path("v2.seal")), "sealed")
    # Sealed without --after all the same: the chain's second link fails and names the line.
    v.seal("v2.seal", "--sign", secret)
    out = expect(v.verify("--chain", "--key", public, v.path("v1.seal"), v.path("v2.seal"),
                          v.log), CHANGED, "link 1: ", "link 3: ")
    check(re.search(r"link 1: .*: holds", out), out)
    check(re.search(r"link 2: .*: fails: line 7 of .*v1.seal changed", out), out)
    check("chain broken: the first link that fails is link 2" in out, out)


def case_replaced_middle_seal(cli, folder):
    v, secret, public, codes = three_visits(cli, folder)
    # A new seal in place of the second, even signed by the auditor's key after the first.
    os.unlink(v.path("v2.seal"))
    v.seal("v2.seal", "--sign", secret, "--after", v.path("v1.seal"))
    out = expect(chain(v, public), NOT_THAT_SEAL, "chain broken: the first link that fails is link 3")
    check(re.search(r"link 3: .*: fails: was sealed after another seal than .*v2.seal", out), out)
    # With the codes noted at the visits, the replaced seal itself is named.
    out = expect(chain(v, public, *codes), NOT_THAT_SEAL,
                 "the first link that fails is link 2", "this is not the seal of visit " + codes[1])


def case_acceptance_replaced_first_seal_and_edited_line(cli, folder):
    """A line of the first visit's part edited and the first seal replaced by an unsigned one."""
    v = Visit(cli, folder)
    secret, public = v.key()
    noted = v.seal("v1.seal", "--sign", secret)
    v.append(6)
    v.seal("v2.seal", "--sign", secret, "--after", v.path("v1.seal"))
    v.edit(4)
    v.seal("v1.seal")
    out = expect(v.verify("--chain", "--key", public, "--expect", noted, v.path("v1.seal"),
                          v.path("v2.seal"), v.log), NOT_TRUSTED)
    check(re.search(r"link 1: .*v1.seal.*: fails: not signed.*; this is not the seal of visit %s"
                    % noted, out), out)
    check(re.search(r"link 2: .*: fails: line 4 of .*v1.seal changed", out), out)
    check(re.search(r"link 3: .*: fails: line 4: sealed line 4: line-edited", out), out)
    check("the first link that fails is link 1" in out, out)


def case_report_and_json_name_the_seal(cli, folder):
    v, _, public, codes = three_visits(cli, folder)
    report = json.loads(expect(v.run("report", "--seal", v.path("v3.seal"), v.log), 0))
    c = report[0]["comparison"]
    check(c["seal_code"] == codes[2] and c["after_code"] == codes[1], repr(c))
    check(c["signer"] == 'signed by key %s (it calls itself "Auditor Sato")' % key_id(public),
          repr(c))
    out = expect(v.verify("--seal", v.path("v3.seal"), "--key", public, "--format", "jsonl",
                          v.log), 0)
    seal = json.loads(out.splitlines()[-1])["summary"]["seal"]
    check(seal == {"code": codes[2], "signed": True, "key": key_id(public),
                   "signer": "Auditor Sato", "comment": "", "signature_holds": True,
                   "trusted": True}, repr(seal))


def case_inclusion_proofs(cli, folder):
    v = Visit(cli, folder, sessions=21)
    lines = open(v.log, "rb").read().split(b"\n")[:-1]
    v.seal("s.seal")
    failures = []
    for number in (1, 11, 21):
        proof = v.run("prove", "--seal", v.path("s.seal"), "--line", str(number))
        if proof.returncode != 0:
            failures.append("prove %d: %r" % (number, proof.stderr))
            continue
        text = proof.stdout.decode()
        if "fingerprint %s\n" % hashlib.sha256(lines[number - 1]).hexdigest()[:16] not in text:
            failures.append("line %d: another fingerprint: %r" % (number, text))
        path = v.path("proof-%d" % number)
        open(path, "w").write(text)
        held = v.run("verify-line", "--seal", v.path("s.seal"), path)
        if held.returncode != 0 or b"line %d of 21 is in the tree head" % number not in held.stdout:
            failures.append("line %d: %r %r" % (number, held.stdout, held.stderr))
        # A step of the path changed, or the line claimed to be another: refused.
        for changed in (re.sub(r"(?m)^(path .{10})(.)", lambda m: m.group(1) +
                               ("0" if m.group(2) != "0" else "1"), text, count=1),
                        text.replace("line %d of" % number, "line %d of" % (number % 21 + 1))):
            open(path, "w").write(changed)
            refused = v.run("verify-line", path)
            if refused.returncode != CHANGED or b"does not hold" not in refused.stderr:
                failures.append("line %d tampered: exit %d" % (number, refused.returncode))
    return failures


def main():
    cases = case_driver.case_functions(globals())
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--case", required=True, nargs="+", choices=sorted(cases))
    args = parser.parse_args()
    return case_driver.run_cases(args.case, lambda name, folder: cases[name](args.cli, folder))


if __name__ == "__main__":
    sys.exit(main())
