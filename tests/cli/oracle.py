#!/usr/bin/env python3
"""A second, deliberately plain reader of usage logs, written apart from the data layer.

It reads a log the slow and obvious way (one fgets-sized read after another, C-string semantics,
the C library's number conversions) and prints what `ledra-cli dump` and `ledra-cli check` print,
so that the two can be compared byte for byte.

    oracle.py dump [--format csv|tsv|jsonl] [--encoding NAME] FILE
    oracle.py check FILE
"""

import bisect
import calendar
import codecs
import datetime
import decimal
import math
import re
import struct
import sys

READ_CHARS = 2047  # fgets into a 2048-byte buffer
MIN_RECORD_FIELDS = 37
C_SPACE = b" \t\n\v\f\r"

TITLES = [
    "Index", "Start", "End", "Client", "IP Address", "Acc.", "Duration", "Amount", "Service",
    "Member ID.", "Member Name", "Gender", "Foreign", "Age", "Type", "Unl.", "Timer", "Card ID.",
    "Address", "Zip Code", "Province", "Country", "MAC Address", "Monthly ID.", "Shift ID.",
    "Emp. ID.", "Emp. User", "Emp. Name",
]


# --- the C library's conversions --------------------------------------------------------------

def strtol(text):
    """strtol(text, NULL, 10) of glibc with a 64-bit long: saturates at the long range."""
    i, n = 0, len(text)
    while i < n and text[i] in C_SPACE:
        i += 1
    negative = False
    if i < n and text[i] in b"+-":
        negative = text[i] == ord("-")
        i += 1
    j = i
    while j < n and 0x30 <= text[j] <= 0x39:
        j += 1
    if j == i:
        return 0
    value = int(text[i:j])
    if negative:
        value = -value
    return max(-(1 << 63), min((1 << 63) - 1, value))


def atol_u32(text):
    """atol kept in an unsigned 32-bit member: the low 32 bits."""
    return strtol(text) & 0xFFFFFFFF


def atoi(text):
    """atoi: (int) strtol, the low 32 bits as a signed number."""
    low = strtol(text) & 0xFFFFFFFF
    return low - (1 << 32) if low & 0x80000000 else low


HEX_FLOAT = re.compile(
    rb"0[xX](?:[0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)(?:[pP][+-]?[0-9]+)?")
DEC_FLOAT = re.compile(rb"(?:[0-9]+\.?[0-9]*|\.[0-9]+)(?:[eE][+-]?[0-9]+)?")
INFINITY = re.compile(rb"inf(?:inity)?", re.IGNORECASE)
NOT_A_NUMBER = re.compile(rb"nan(?:\([0-9A-Za-z_]*\))?", re.IGNORECASE)


def strtod(text):
    """strtod of glibc in the "C" locale: decimal, hexadecimal, inf, infinity, nan, nan(...)."""
    i, n = 0, len(text)
    while i < n and text[i] in C_SPACE:
        i += 1
    sign = 1.0
    if i < n and text[i] in b"+-":
        sign = -1.0 if text[i] == ord("-") else 1.0
        i += 1
    rest = text[i:]
    match = HEX_FLOAT.match(rest)
    if match:
        try:
            return sign * float.fromhex(match.group(0).decode())
        except OverflowError:
            return sign * math.inf
    if INFINITY.match(rest):
        return sign * math.inf
    if NOT_A_NUMBER.match(rest):
        return math.copysign(math.nan, sign)
    match = DEC_FLOAT.match(rest)
    if match:
        return math.copysign(float(match.group(0).decode()), sign)
    return 0.0


def to_float32(value):
    """The C cast from double to float (round to nearest even; too large gives infinity)."""
    try:
        return struct.unpack("<f", struct.pack("<f", value))[0]
    except OverflowError:
        return math.copysign(math.inf, value)


def printf_fixed2(value):
    """printf("%.2f") of glibc."""
    if math.isnan(value):
        return "-nan" if math.copysign(1.0, value) < 0 else "nan"
    if math.isinf(value):
        return "-inf" if value < 0 else "inf"
    return "%.2f" % value


# --- the line format -------------------------------------------------------------------------

def reads(data):
    """The reads of the fgets loop: (physical line number, bytes of the read)."""
    pos, line_number, size = 0, 1, len(data)
    while pos < size:
        newline = data.find(b"\n", pos, pos + READ_CHARS)
        stop = newline + 1 if newline >= 0 else min(pos + READ_CHARS, size)
        yield line_number, data[pos:stop]
        if newline >= 0:
            line_number += 1
        pos = stop


def line_checksum(data):
    return (-sum(data)) & 0xFF


def check_line(line):
    """0 good, 1 length field does not match, 2 checksum does not match, -1 no record line."""
    if line[:1] != b"#":
        return -1
    n = atoi(line[1:7])
    if len(line) != n + 4:
        return 1
    digits = atoi(line[n:n + 3])
    return 0 if (digits & 0xFF) == line_checksum(line[:n]) else 2


def split_fields(text):
    """The quote state machine: a list of field values (bytes)."""
    buf = text + b"\0"
    fields = []
    quotes = 0
    start = opening = closing = 0
    p = 0
    while True:
        ch = buf[p]
        if ch in (0x22, 0x27):
            if quotes == 0:
                quotes, opening = 1, p
                p += 1
                continue
            quotes += 1
            closing = p
        if quotes == 1:
            if ch == 0:
                break  # an unclosed quote: the open field is not counted
            p += 1
            continue
        if ch == 0x7C or ch == 0:
            if quotes == 0:
                fields.append(buf[start:p])
            else:
                fields.append(buf[opening + 1:closing])
                quotes = 0
            if ch == 0:
                break
            start = p + 1
        p += 1
    return fields


def prepare_line(read):
    """The line procedure: (status, fields) for a record line, else None."""
    line = read.split(b"\0", 1)[0]  # a C string ends at its first NUL
    bar = line.rfind(b"|")
    if bar < 0:
        return None
    line = line[:bar + 1]
    if line[:1] != b"#":
        return None
    status = check_line(line)
    if status < 0:
        return None
    fields = split_fields(line[1:])
    if len(fields) < MIN_RECORD_FIELDS:
        return None
    return status, fields


# --- records -----------------------------------------------------------------------------------

def read_numbers(text, max_count):
    numbers = []
    for token in re.split(rb"[ /\-:]+", text):
        if not token:
            continue
        if len(numbers) == max_count:
            break
        numbers.append(atoi(token))
    return numbers


def parse_stamp(text):
    numbers = read_numbers(text, 6) + [0] * 6
    return (numbers[0] & 0xFFFF,) + tuple(v & 0xFF for v in numbers[1:6])


def format_stamp(stamp):
    year, month, day, hour, minute, second = stamp
    if year == 0 or month == 0 or day == 0:
        year, month, day = 2000, 1, 1
    return "%04u/%02u/%02u-%02u:%02u:%02u" % (year, month, day, hour, minute, second)


def whole(text, size):
    """A text copied into a member of `size` bytes: at most size - 1 characters."""
    return text[:size - 1]


def fill_record(fields, status):
    def field(k):
        return fields[k] if k < len(fields) else b""

    r = {"status": status}
    r["index"] = atol_u32(field(1))
    r["client"] = atoi(field(3)) & 0xFF
    r["serviceNo"] = atoi(field(5)) & 0xFF
    r["start"] = parse_stamp(field(6))
    r["end"] = parse_stamp(field(7))
    duration = read_numbers(field(8), 3) + [0] * 3
    r["duration"] = tuple(v & 0xFF for v in duration[:3])
    mac = field(9)
    shift = 0
    if r["client"] == 0 and not mac.startswith(b"-"):
        shift = 3
        mac = field(12)
    r["macAddress"] = whole(mac, 24)

    def at(k):
        return field(k + shift)

    r["ipAddress"] = whole(at(10), 24)
    r["memberId"] = at(12)[:16]
    r["type"] = atoi(at(14)) & 0xFF
    r["unl"] = atoi(at(15)) & 0xFF
    r["timer"] = atoi(at(16)) & 0xFF
    r["foreign"] = 0
    r["cardId"] = whole(at(18), 32)
    r["gender"] = 1 if at(19)[:1] == b"F" else 0
    name = at(20)
    blank = name.find(b" ")
    if blank < 0:
        r["memberName1"], r["memberName2"] = whole(name, 32), b""
    else:
        r["memberName1"], r["memberName2"] = whole(name[:blank], 32), whole(name[blank + 1:], 32)
    r["acc"] = atol_u32(at(21))
    r["monthlyId"] = atol_u32(at(22))
    r["shiftId"] = atol_u32(at(23))
    r["empId"] = atol_u32(at(24))
    r["empUser"] = at(25)[:16]
    r["empName"] = whole(at(26), 40)
    r["amount"] = to_float32(strtod(at(31)))
    r["amountText"] = at(31)
    r["serviceName"] = at(37)[:30]
    block = atoi(at(38)) == 257
    r["age"] = atoi(at(42)) & 0xFF if block else 0
    r["address1"] = whole(at(43), 48) if block else b""
    r["address2"] = whole(at(44), 48) if block else b""
    r["zipCode"] = whole(at(45), 16) if block else b""
    r["province"] = whole(at(46), 32) if block else b""
    r["country"] = whole(at(47), 32) if block else b""
    return r


def joined(first, second):
    return first + b" " + second if second else first


def column_texts(r):
    def num(value):
        return str(value).encode()

    def flag(value):
        return b"Y" if value else b"-"

    hours, minutes, seconds = r["duration"]
    return [
        num(r["index"]),
        format_stamp(r["start"]).encode(),
        format_stamp(r["end"]).encode(),
        num(r["client"]),
        r["ipAddress"],
        num(r["acc"]),
        b"%u:%02u:%02u" % (hours, minutes, seconds),
        printf_fixed2(r["amount"]).encode(),
        r["serviceName"] + b" (" + num(r["serviceNo"]) + b")",
        r["memberId"],
        joined(r["memberName1"], r["memberName2"]),
        b"Female" if r["gender"] else b"Male",
        flag(r["foreign"]),
        num(r["age"]),
        num(r["type"]),
        flag(r["unl"]),
        flag(r["timer"]),
        r["cardId"],
        joined(r["address1"], r["address2"]),
        r["zipCode"],
        r["province"],
        r["country"],
        r["macAddress"],
        num(r["monthlyId"]),
        num(r["shiftId"]),
        num(r["empId"]),
        r["empUser"],
        r["empName"],
    ]


def load(data, notes=None):
    """The records of a log in file order: (physical line number, record). Reads that give no
    record but hold a "|" or are not blank are appended to `notes` as (line number, kind)."""
    records = []
    previous_line = 0
    for line_number, read in reads(data):
        prepared = prepare_line(read)
        if prepared:
            records.append((line_number, fill_record(prepared[1], prepared[0])))
        elif notes is not None:
            continuation = line_number == previous_line
            if b"|" in read:
                kind = ("over-long" if continuation
                        else "too-few-fields" if read[:1] == b"#" else "no-hash")
                notes.append((line_number, kind))
            elif read.strip(b" \t\r\n"):
                notes.append((line_number, "text-line"))
        previous_line = line_number
    return records


# --- output ------------------------------------------------------------------------------------

def csv_field(text):
    if any(c in text for c in b',"\r\n'):
        return b'"' + text.replace(b'"', b'""') + b'"'
    return text


def tsv_field(text):
    return (text.replace(b"\\", b"\\\\").replace(b"\t", b"\\t").replace(b"\r", b"\\r")
            .replace(b"\n", b"\\n"))


def json_string(text):
    out = ['"']
    short = {'"': '\\"', "\\": "\\\\", "\b": "\\b", "\f": "\\f", "\n": "\\n", "\r": "\\r",
             "\t": "\\t"}
    for ch in text:
        if ch in short:
            out.append(short[ch])
        elif ord(ch) < 0x20:
            out.append("\\u%04x" % ord(ch))
        else:
            out.append(ch)
    out.append('"')
    return "".join(out)


def decoder(name):
    return lambda text: codecs.decode(text, name, errors="replace")


def dump(records, fmt, encoding):
    out = []
    if fmt == "jsonl":
        decode = decoder(encoding or "cp1252")
        for _, r in records:
            texts = column_texts(r)
            members = ['"Status":%d' % r["status"]]
            members += ["%s:%s" % (json_string(t), json_string(decode(v)))
                        for t, v in zip(TITLES, texts)]
            out.append(("{" + ",".join(members) + "}\n").encode("utf-8"))
        return b"".join(out)
    if encoding:
        convert = decoder(encoding)

        def recode(text):
            return convert(text).encode("utf-8")
    else:
        def recode(text):
            return text
    escape, separator = (csv_field, b",") if fmt == "csv" else (tsv_field, b"\t")
    out.append(separator.join([b"Status"] + [t.encode() for t in TITLES]) + b"\n")
    for _, r in records:
        row = [str(r["status"]).encode()] + [escape(recode(t)) for t in column_texts(r)]
        out.append(separator.join(row) + b"\n")
    return b"".join(out)


# --- integrity -----------------------------------------------------------------------------------

EVIDENCE = ["index-gap", "index-duplicate", "index-backwards", "skipped-line", "no-records",
            "amount-unreadable"]
KINDS = EVIDENCE + ["text-line", "end-before-start", "duration-mismatch", "invalid-stamp",
                    "station-overlap", "negative-amount", "amount-implausible",
                    "duration-implausible", "incomplete-last-line"]
MAX_AMOUNT = decimal.Decimal("10000")
MAX_DURATION = 24 * 3600


def exact_amount(text):
    """The written amount as a Decimal, or None when it is no plain decimal with at most six
    decimals and at most 9 * 10^12 either way."""
    if not re.fullmatch(rb"-?[0-9]+(\.[0-9]+)?", text):
        return None
    whole, _, fraction = text.lstrip(b"-").partition(b".")
    if int(whole) > 9 * 10 ** 12 or fraction[6:].strip(b"0"):
        return None
    return decimal.Decimal(text.decode())


def counted_amount(r):
    value = exact_amount(r["amountText"])
    return value if value is not None and abs(value) <= MAX_AMOUNT else decimal.Decimal(0)


def money_text(value):
    text = format(value, "f")
    whole, _, fraction = text.partition(".")
    return whole + "." + fraction.rstrip("0").ljust(2, "0")


def escaped(text):
    return "".join(chr(b) if 0x20 <= b < 0x7F and b not in b'"\\' else "\\x%02x" % b
                   for b in text)
SKIPPED = {
    "no-hash": 'no-hash: holds a "|" but does not begin with "#"',
    "too-few-fields": 'too-few-fields: begins with "#" but has fewer than 37 fields',
    "over-long": "over-long: the rest of a line longer than 2047 characters",
}


def stamp_seconds(stamp):
    """Seconds since 1970, or None for a stamp outside the calendar (years 1 to 9999: year 0 is
    no real date). The calendar repeats every 400 years."""
    year, month, day, hour, minute, second = stamp
    if not 1 <= year <= 9999:
        return None
    cycles, in_cycle = divmod(year, 400)
    try:
        moment = datetime.datetime(400 + in_cycle, month, day, hour, minute, second)
    except ValueError:
        return None
    days = (moment.date() - datetime.date(1970, 1, 1)).days + (cycles - 1) * 146097
    return days * 86400 + hour * 3600 + minute * 60 + second


def stamp_text(stamp):
    return "%04d/%02d/%02d-%02d:%02d:%02d" % stamp


def out_of_range(stamp):
    year, month, day, hour, minute, second = stamp
    if not 1 <= month <= 12:
        return "month %d" % month
    if not 1 <= day <= calendar.monthrange(400 + year % 400, month)[1]:
        return "day %d" % day
    if not 1 <= year <= 9999:
        return "year %d" % year
    if hour > 23:
        return "hour %d" % hour
    if minute > 59:
        return "minute %d" % minute
    return "second %d" % second


def hours(seconds):
    return "%d:%02d:%02d" % (seconds // 3600, seconds // 60 % 60, seconds % 60)


def scan(records, notes):
    """The findings as (line or None, index or None, code, detail), in the order check lists
    them: by line; on one line the records before the reads that gave none."""
    # A run of alike lines with no record among them is one finding that names its last line.
    record_lines = sorted(line for line, _ in records)
    runs = []
    for line, kind in notes:
        if runs:
            first, last, run_kind = runs[-1]
            between = bisect.bisect_left(record_lines, first) < bisect.bisect_right(
                record_lines, line)
            if run_kind == kind and line in (last, last + 1) and not between:
                runs[-1][1] = line
                continue
        runs.append([line, line, kind])

    def note_text(first, last, kind):
        code, detail = (["text-line", 'not blank, holds no "|"'] if kind == "text-line"
                        else ["skipped-line", SKIPPED[kind]])
        if last != first:
            detail += "; so are the lines to line %d" % last
        return [code, detail]

    keyed = [((first, 1, n), (first, None, note_text(first, last, kind)))
             for n, (first, last, kind) in enumerate(runs)]
    seen = {}
    gaps = []
    latest = {}
    top = previous = None
    for n, (line, r) in enumerate(records):
        found = []
        index = r["index"]
        repeated = False
        if index in seen:
            repeated = True
            found.append(["index-duplicate", "same index as line %d" % seen[index]])
        elif top is not None and index < top:
            if index < previous:
                found.append(["index-backwards", "after index %d" % previous])
        elif top is not None and index > top + 1:
            gap = ["index-gap", (top + 1, index - 1)]
            gaps.append(gap)
            found.append(gap)
        if index not in seen:
            seen[index] = line
        top = index if top is None else max(top, index)
        previous = index
        start, end = stamp_seconds(r["start"]), stamp_seconds(r["end"])
        if start is None:
            found.append(["invalid-stamp", "start %s: %s" % (stamp_text(r["start"]),
                                                              out_of_range(r["start"]))])
        if end is None:
            found.append(["invalid-stamp", "end %s: %s" % (stamp_text(r["end"]),
                                                            out_of_range(r["end"]))])
        if start is not None and end is not None:
            if end < start:
                found.append(["end-before-start", "end %s before start %s"
                              % (stamp_text(r["end"]), stamp_text(r["start"]))])
            else:
                h, m, s = r["duration"]
                stated = h * 3600 + m * 60 + s
                if abs(stated - (end - start)) > 60:
                    found.append(["duration-mismatch", "duration %s, end - start %s"
                                  % (hours(stated), hours(end - start))])
                client = r["client"]
                if r["status"] == 0 and client != 0 and not repeated:
                    other = latest.get(client)
                    if other:
                        overlap = min(other[1], end) - max(other[0], start)
                        if overlap > 60:
                            found.append(["station-overlap", "client %d also in use by line %d "
                                          "for %s" % (client, other[2], hours(overlap))])
                    if not other or end > other[1]:
                        latest[client] = (start, end, line)
        exact = exact_amount(r["amountText"])
        if exact is None:
            text = r["amountText"]
            plain = re.fullmatch(rb"-?[0-9]+(\.[0-9]+)?", text)
            found.append(["amount-unreadable", 'amount "%s%s" %s; counted as 0' % (
                escaped(text[:16]), "..." if len(text[:127]) > 16 else "",
                "has more than six decimals or digits" if plain
                else "is no plain decimal number")])
        elif abs(exact) > MAX_AMOUNT:
            found.append(["amount-implausible", "amount %s %s %s; counted as 0" % (
                money_text(exact), "below" if exact < 0 else "above",
                money_text(-MAX_AMOUNT if exact < 0 else MAX_AMOUNT))])
        if r["amount"] < 0:
            found.append(["negative-amount", "amount %s" % printf_fixed2(r["amount"])])
        h, m, s = r["duration"]
        if h * 3600 + m * 60 + s > MAX_DURATION:
            found.append(["duration-implausible", "duration %s above %s"
                          % (hours(h * 3600 + m * 60 + s), hours(MAX_DURATION))])
        for k, entry in enumerate(found):
            keyed.append(((line, 0, n, k), (line, index, entry)))
    # A gap names only the numbers that no record of the log has.
    for gap in gaps:
        first, last = gap[1]
        while first <= last and first in seen:
            first += 1
        while last >= first and last in seen:
            last -= 1
        if first > last:
            gap[1] = None
        else:
            gap[1] = "missing %d" % first if first == last else "missing %d to %d" % (first, last)
    findings = [(line, index, entry[0], entry[1])
                for _, (line, index, entry) in sorted(keyed, key=lambda k: k[0])
                if entry[1] is not None]
    if not records and notes:
        count = len(set(line for line, _ in notes))
        findings.append((None, None, "no-records", "%d %s not blank, no record"
                         % (count, "line that is" if count == 1 else "lines that are")))
    return findings


def cut_line(data):
    """The number of the file's last line when it has no line feed, else None."""
    return data.count(b"\n") + 1 if data and not data.endswith(b"\n") else None


def check(records, notes=(), cut=None):
    counts = [0, 0, 0]
    total = decimal.Decimal(0)
    bad = []
    for line_number, r in records:
        counts[r["status"]] += 1
        if r["status"] == 0:
            total += counted_amount(r)
        else:
            what = ("length field does not match" if r["status"] == 1
                    else "checksum does not match")
            bad.append((line_number, "line %d: index %d: %s\n" % (line_number, r["index"], what)))
    text = ("records: %d\ngood: %d\nlength mismatch: %d\nchecksum mismatch: %d\n"
            "total amount of good records: %s\n"
            % (len(records), counts[0], counts[1], counts[2],
               money_text(total)))
    findings = scan(records, list(notes))
    if cut is not None:
        findings.append((cut, None, "incomplete-last-line",
                         "the file ends without a line feed: the line may not have been "
                         "written whole"))
    codes = [code for _, _, code, _ in findings]
    # Skipped and text lines count one each, also inside a run that is one finding.
    tally = {kind: codes.count(kind) for kind in KINDS}
    tally["skipped-line"] = sum(1 for _, kind in notes if kind != "text-line")
    tally["text-line"] = sum(1 for _, kind in notes if kind == "text-line")
    text += "".join("%s: %d\n" % (kind, tally[kind]) for kind in KINDS if tally[kind])
    # Bad records and findings by line; the bad record first on its own line, the file last.
    lines = [((line_number, 0, n), text_line) for n, (line_number, text_line)
             in enumerate((line_number, t) for line_number, t in bad)]
    for n, (line, index, code, detail) in enumerate(findings):
        lines.append(((line if line is not None else float("inf"), 1, n),
                      "line %s: index %s: %s: %s\n" % (line if line is not None else "-",
                                                        index if index is not None else "-",
                                                        code, detail)))
    text += "".join(t for _, t in sorted(lines, key=lambda k: k[0]))
    failed = counts[0] != len(records) or any(code in EVIDENCE for code in codes)
    return text.encode(), (3 if failed else 0)


def main(argv):
    args = argv[1:]
    if not args or args[0] not in ("dump", "check"):
        sys.stderr.write(__doc__)
        return 2
    command, fmt, encoding, files = args[0], "csv", None, []
    i = 1
    while i < len(args):
        if args[i] in ("--format", "--encoding") and i + 1 < len(args):
            if args[i] == "--format":
                fmt = args[i + 1]
            else:
                encoding = args[i + 1]
            i += 2
        else:
            files.append(args[i])
            i += 1
    if len(files) != 1 or fmt not in ("csv", "tsv", "jsonl"):
        sys.stderr.write(__doc__)
        return 2
    notes = []
    with open(files[0], "rb") as f:
        data = f.read()
    records = load(data, notes)
    if command == "dump":
        sys.stdout.buffer.write(dump(records, fmt, encoding))
        return 0
    text, code = check(records, notes, cut_line(data))
    sys.stdout.buffer.write(text)
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv))
