#!/usr/bin/env python3
"""Writes the golden case logs in cases/ from the readable definitions below.

Each case is one small log that shows one rule of the log format. Lines are built from a base
record whose fields can be overridden; the length field and the checksum are computed, and can be
spoilt on purpose. Run it after changing a definition, then regen-expected.sh, then read the
changed expected files before committing them.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Field k of a record line (field 0, the length field, is computed).
BASE = {
    1: "1",
    2: "x",
    3: "5",  # client
    4: "1",
    5: "3",  # service number
    6: "2010/05/03 14:07:09",
    7: "2010/05/03 15:12:18",
    8: "1:05:09",
    9: "00-1A-2B-3C-4D-5E",  # MAC address
    10: "192.168.1.5",
    11: "777",
    12: "M000123",
    13: "42",
    14: "2",  # type
    15: "1",  # unl
    16: "0",  # timer
    17: "0",
    18: "C-0001234",
    19: "F",
    20: "Ann Lee Smith",
    21: "1234",  # acc
    22: "201005",
    23: "2",
    24: "7",
    25: "anna",
    26: "Anna Berg",
    27: "0", 28: "0", 29: "0", 30: "0",
    31: "15.00",
    32: "0", 33: "0", 34: "0", 35: "0", 36: "0",
    37: "Internet",
    38: "0",  # block selector
}
BLOCK = {
    38: "257",
    39: "0", 40: "0", 41: "0",
    42: "35",
    43: "12 Station Road",
    44: "Flat 3",
    45: "10110",
    46: "Bangkok",
    47: "Thailand",
    48: "a48", 49: "a49", 50: "a50",
}


def as_bytes(value):
    return value if isinstance(value, bytes) else value.encode("latin-1")


def fields_of(index, block=False, shift=0, last=None, **overrides):
    """The fields 1.. of a record: the base, the block if asked, overrides f<k>=value.

    `shift` moves the fields from 10 on by that many places (the counter layout), and `last`
    drops every field after that number.
    """
    fields = dict(BASE)
    if block:
        fields.update(BLOCK)
    if shift:
        fields = {(k + shift if k >= 10 else k): v for k, v in fields.items()}
        for k in range(10, 10 + shift):
            fields[k] = "S%d" % k
    fields[1] = str(index)
    for name, value in overrides.items():
        fields[int(name[1:])] = value
    top = max(fields) if last is None else last
    return [as_bytes(fields.get(k, "")) for k in range(1, top + 1)]


def checksum(data):
    return (-sum(data)) & 0xFF


def line(fields, length_delta=0, checksum_text=None, checksum_delta=0, end=b"\n",
         length_format=b"%06d"):
    """A record line: "#", the length field, the fields, the checksum and the final "|"."""
    body = b"#000000|" + b"|".join(fields) + b"|"
    length = len(body)
    body = b"#" + length_format % (length + length_delta) + body[7:]
    if checksum_text is None:
        checksum_text = b"%03d" % ((checksum(body) + checksum_delta) & 0xFF)
    return body + checksum_text + b"|" + end


def record(index, end=b"\n", length_delta=0, checksum_text=None, checksum_delta=0,
           length_format=b"%06d", **kw):
    return line(fields_of(index, **kw), length_delta, checksum_text, checksum_delta, end,
                length_format)


def with_checksum(index, target, **kw):
    """A good record whose checksum is `target`, reached by choosing the letters of field 2."""
    width = 11  # eleven letters A to Z can add any amount from 0 to 275 to the sum
    base = line(fields_of(index, f2="A" * width, **kw), checksum_text=b"000", end=b"")[:-4]
    extra = (checksum(base) - target) & 0xFF  # raising the sum by 1 lowers the checksum by 1
    letters = []
    for _ in range(width):
        step = min(extra, 25)
        letters.append(chr(ord("A") + step))
        extra -= step
    return fields_of(index, f2="".join(letters), **kw)


def session(index, **kw):
    """A plausible record: ten minutes apart, five minutes long, on stations 1 to 40 in turn."""
    start = 8 * 3600 + 600 * index
    stamp = lambda s: "2010/05/03 %02d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)
    station = 1 + (index - 1) % 40
    fields = dict(f3=str(station), f6=stamp(start), f7=stamp(start + 300), f8="0:05:00",
                  f10="192.168.1.%d" % station)
    fields.update(kw)
    return record(index, **fields)


def cases():
    c = {}

    # Integrity beyond the line check: edits of a clean log of 50 records.
    clean = [session(i) for i in range(1, 51)]
    c["clean_sessions"] = b"".join(clean)
    tampered = list(clean)
    del tampered[19]  # line 20, index 20, deleted
    tampered[9] = b" " + tampered[9]  # line 10 blank-prefixed: skipped, index 10 missing
    c["tampered"] = b"".join(tampered)
    edited = list(clean)
    edited[29], edited[30] = edited[30], edited[29]  # index 31 before 30
    edited.insert(40, edited[39])  # index 40 twice
    edited.insert(0, b"Usage log, station room 1\n")  # a title line: a notice only
    edited[46] = edited[46][:100] + b"\n" + edited[46][100:]  # index 45 cut in two lines
    c["reordered_and_repeated"] = b"".join(edited)
    c["implausible"] = b"".join([
        session(1),
        session(2, f7="2010/05/03 08:00:00"),  # ends before it starts
        session(3, f8="1:05:00"),  # five minutes, says an hour and five
        session(4, f6="2010/02/30 08:40:00"),  # no such day
        session(5, f3="1", f6="2010/05/03 08:09:00", f7="2010/05/03 09:00:00",
                f8="0:51:00"),  # station 1 again, while index 1 still runs there
        session(6, f31="-15.00"),
    ])
    c["not_a_log"] = b"# Internet services\nhttp\t80/tcp\n\nhttps\t443/tcp\n"

    c["line_check"] = b"".join([
        b"#000012|abc|156|\n",  # good, but four fields are too few for a record
        b"#000012|abc|157|\n",
        b"#000013|abc|156|\n",
        record(1),
        record(2, length_delta=1),
        record(3, length_delta=-1),
        record(4, checksum_delta=1),
        record(5, checksum_delta=-1),
        # Only the low 8 bits of the digits count: -38 and 474 both match a checksum of 218.
        line(with_checksum(6, 218), checksum_text=b"-38"),
        line(with_checksum(7, 218), checksum_text=b"474"),
        line(with_checksum(8, 218), checksum_text=b"218"),
        line(with_checksum(9, 218), checksum_text=b"219"),
        # The length field is read with atoi: blanks before the digits are allowed.
        record(10, length_format=b"  %04d"),
        record(11, length_format=b"+%05d"),
        record(12, length_delta=-1000),  # a negative length field never matches

    ])

    c["field_count"] = b"".join([
        # 37 fields (34 + checksum + the empty field after the final bar) make a record.
        record(1, last=34),
        record(2, last=33),
        record(3, last=35),
    ])

    c["layout_shift"] = b"".join([
        record(1, f3="5"),  # client set: no shift
        record(2, f3="0", f9="-"),  # client 0, field 9 "-": no shift, MAC "-"
        record(3, f3="0", f9="POS", shift=3, f12="00-AA-BB-CC-DD-EE"),
        record(4, f3="256", f9="POS", shift=3, f12="00-AA-BB-CC-DD-01"),  # 256 is 0 in 8 bits
        record(5, f3="0", f9="", shift=3, f12="00-AA-BB-CC-DD-02"),  # empty field 9 shifts
        record(6, f3="0", f9="-x"),  # begins with "-": no shift
        record(7, f3="0", f9=" -"),  # a blank first: shift
        record(8, f3="0", f9="00-1A-2B-3C-4D-5E"),  # shift, though the line was not written so
        record(9, f3="0", f9="POS", shift=3, block=True, f12="00-AA-BB-CC-DD-03"),
    ])

    c["quotes"] = b"".join([
        record(1, f26="abc"),
        record(2, f26="'abc'"),
        record(3, f26="'a|b'"),
        record(4, f26="x'abc'y"),
        record(5, f26="'abc\""),
        record(6, f26="'a'b'c"),
        record(7, f26="''"),
        record(8, f26="'say \"hi\", ok'"),
        record(9, f26='"it\'s"'),
        record(10, f37="'Scan | Copy'", f12="\"M|1\""),
        record(11, f20="'Ann | Lee'"),  # the bar stays in the first part of the name
        record(12, f26="a''b"),  # two quotes in a row: an empty value
    ])

    c["unclosed_quote"] = b"".join([
        # Open in field 40: fields 0 to 39 are counted, the block's texts are lost.
        record(1, block=True, f40="'open"),
        # Open in field 20: too few fields are left for a record.
        record(2, f20="'Ann Lee"),
        # Open in the checksum field's neighbour: the checksum and final fields are not counted.
        record(3, block=True, f50="'x"),
        record(4),
    ])

    c["block_selector"] = b"".join(
        [record(i + 1, block=True, f38=text) for i, text in enumerate(
            ["257", "0257", "+257", "257abc", " 257", "4294967553", "256", "", "258", "-257",
             "25 7"])])

    c["gender"] = b"".join(
        [record(i + 1, f19=text) for i, text in enumerate(
            ["M", "F", "Male", "Female", "m", "f", "", "X", " F", "FM"])])

    c["member_names"] = b"".join(
        [record(i + 1, f20=text) for i, text in enumerate(
            ["Ann Lee Smith", "Ann", "Ann ", " Lee", "", "Ann\tLee",
             "Bartholomew-Maximilian-Featherstonehaugh Smith",
             "Ann Bartholomew-Maximilian-Featherstonehaugh", "Ann  Lee"])])

    c["amounts"] = b"".join(
        [record(i + 1, f31=text) for i, text in enumerate(
            ["15.00", "7.5", "5000", "123456789", "1234.565", "-1", "1e3", "0x10", "0x1.8p1",
             "inf", "-inf", "nan", "-nan", "1e39", "-0", "abc", " 12", "3.06", "1,5", "",
             "0.005", "2.675", "16777217", "1e-50", "+.5", "INFINITY", "4.9999999",
             # A sign without a number reads as 0, and a second sign is no part of a number.
             "-", "-x", "--1", "+-1", "-+1"])])

    c["durations"] = b"".join(
        [record(i + 1, f8=text) for i, text in enumerate(
            ["1:05:09", "", "0:00:00", "256:61:3", "1:2:3:4", "1h 5m", "90", "-1:-2:-3",
             "1/2-3", "  :::7"])])

    c["stamps"] = b"".join(
        [record(i + 1, f6=start, f7=end) for i, (start, end) in enumerate([
            ("2010/05/03 14:07:09", "2010-5-3 14:7:9"),
            ("0000/00/00 00:00:00", ""),
            ("70000/5/3 1:2:3", "2010/256/3 14:07:09"),
            ("2010/5/3 7h", "2010/05/03-14:07:09"),
            ("2010/0/3 14:07:09", "2010/05/03"),
            ("2010/05/03 255:07:09", "2010/05/03 14:07:09 99"),
            ("+2010/05/03 14:07:09", "2010/05/00 01:02:03"),
            ("99999999999999999999/1/1", "65535/12/31 23:59:59"),
        ])])

    c["numbers"] = b"".join([
        record(1, f1="-1"),
        record(2, f1="4294967296"),
        record(3, f1="99999999999999999999"),
        record(4, f1="-99999999999999999999"),
        record(5, f1="+7", f21=" 8", f22="9abc", f23="abc", f24="\t10"),
        record(6, f3="255", f14="300", f5="259", f21="4294967295", f15="256", f16="-1"),
        record(7, f3="-1", f14="-1", f22="-2147483648", f23="2147483648"),
        record(8, f3="511", block=True, f42="256"),
        record(9, block=True, f42="-1", f5="0"),
        record(10, f1="9223372036854775807", f21="9223372036854775808",
               f22="-9223372036854775808", f23="18446744073709551615"),
        record(11, f1="0x1F", f21="1e3", f22="007"),
    ])

    c["line_ends"] = b"".join([
        record(1, end=b"\r\n"),
        record(2, end=b"   \n"),
        record(3, end=b" \t \r\n"),
        record(4, end=b"trailing text\n"),
        record(5, end=b"\r\r\n"),
        record(6, end=b"\n"),
    ])

    def sized(index, total, letter):
        """A record line of exactly `total` characters before its line feed."""
        return record(index, f26=letter * (total - (len(record(index, f26="")) - 1)))

    c["long_line"] = b"".join([
        record(1, f26="N" * 1900),  # the first 2047 characters end in field 26: too few fields
        # A physical line holding two record lines, the first exactly 2047 characters long: the
        # second read begins with its "#".
        sized(2, 2047, "L").replace(b"\n", b"") + record(5),
        sized(3, 2047, "Q"),  # the line feed alone is the next read
        sized(4, 2048, "R"),  # the final bar is read on its own
        record(6),
    ])

    c["embedded_nul"] = b"".join([
        record(1, block=True, f47="Thai\0land"),  # the line ends at the NUL
        record(2, f20="Ann\0Lee"),  # too few fields before the NUL
        b"\0" + record(3),  # nothing before the NUL
        record(4),
        record(5, block=True).replace(b"|\n", b"|\0\n"),  # NUL after the final bar: still good
    ])

    c["no_final_newline"] = record(1) + record(2, end=b"")
    c["empty"] = b""
    c["index_not_position"] = record(7) + record(3) + record(9)

    c["not_record_lines"] = b"".join([
        b"Usage log of station 5\n",
        b"\n",
        b" " + record(1),  # a blank before the "#"
        record(2).replace(b"|", b";"),  # no bar at all
        b"# comment | with a bar\n",
        b"##000012|abc|156|\n",
        record(3).replace(b"#", b"*", 1),
        record(4),
    ])

    c["truncation"] = b"".join([
        record(1, block=True, f12="M" + "1234567890" * 2, f25="u" * 20, f37="S" * 35,
               f26="E" * 50, f10="1" * 30, f9="0" * 30, f18="C" * 40, f43="A" * 60,
               f44="B" * 60, f45="9" * 20, f46="P" * 40, f47="K" * 40),
        record(2, f20="F" * 40 + " " + "S" * 40),
        record(3, f12="M" * 16, f25="u" * 16, f37="S" * 30, f26="E" * 39),
    ])

    c["code_pages"] = b"".join([
        record(1, f20=b"Ren\xe9 Dupr\xe9", f37=b"Caf\xe9 \x80 2", f26=b"x\x81y\x8dz"),
        record(2, f20=b"\xca\xc1\xaa\xd2\xc2 \xc3\xd1\xa1\xc9\xd2", f37=b"\xe0\xa1\xc1"),
        record(3, f26=b"tab\there", f37=b"ctl\x01\x1f\x7f", f20=b"back\\slash"),
        record(4, f26=b"line\rfeed"),
    ])

    c["special_characters"] = b"".join([
        record(1, f26="comma, inside", f37="'quote \" inside'"),
        record(2, f26="cr\rinside", f37="tab\tinside"),
        record(3, f26="back\\slash", f20='"Ann, Lee" Smith'),
        record(4, f26='\'say "hi"\''),
    ])
    # One record per filter condition: member, station, employee, shift, service, day, text,
    # line status and a gap (evidence); filter_table.tsv tells which records each filter keeps.
    day = lambda d, h: dict(f6="2010/05/%02d %02d:00:00" % (d, h),
                            f7="2010/05/%02d %02d:05:00" % (d, h))
    c["filters"] = b"".join([
        session(1, f12="M565307", f23="1", f24="7"),
        session(2, f12="M000001", f23="1", f24="8", f5="4"),
        session(3, f12="M565307", f23="2", f24="7", **day(4, 9)),
        session(4, f23="1", checksum_delta=1),
        session(5, f23="1", length_delta=1),
        session(6, f20="Zed Crow", f23="1"),
        session(8, f23="1"),
        session(9, f23="1", **day(5, 10)),
    ])
    return c


def main():
    out_dir = os.path.join(HERE, "cases")
    os.makedirs(out_dir, exist_ok=True)
    for name, data in cases().items():
        with open(os.path.join(out_dir, name + ".log"), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
