"""The JSON Lines export read by Python's json module, held strict: the
file's bytes decoded as UTF-8 without error, no NaN or Infinity, no key
twice, the keys in the export's order; every text decoded from its "\\xHH"
texts gives back the bytes of the line, and each row passes the checks of
Timesketch's JSONL reader (message, datetime and timestamp_desc present,
the datetime an ISO 8601 time it can parse).

usage: strict_json_test.py VELDRASK WORK_DIRECTORY"""
import datetime
import json
import re
import subprocess
import sys

KEYS = ["message", "datetime", "timestamp", "timestamp_desc", "data_type",
        "ip_address", "remote_user", "method", "url_path", "protocol",
        "status_code", "bytes_sent", "referrer", "user_agent", "forwarded_for",
        "local_time", "source_file", "line_number", "parsing_timestamp"]

CONTROLS = bytes(range(1, 0x20)).replace(b"\n", b"").replace(b"\r", b"")
HOSTILE = [
    CONTROLS, b"\x7f", b"\xc2\x80\xc2\x9f", b"\xc0\xaf", b"\xe0\x80\xaf",
    b"\xf0\x80\x80\xaf", b"\xe2\x82", b"\xf0\x9f\x98", b"\xed\xa0\x80",
    b"\xed\xbf\xbf", b"\xf0\x9f\x98\x80", b"\xf4\x8f\xbf\xbf", b"\xf4\x90\x80\x80",
    b"\xff\xfe", b"a\\b", b"\xc3\xa4" * 700,
]


def line_of(agent, referrer, body):
    return (b"192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /x HTTP/1.1\" 200 "
            + body + b" \"" + referrer + b"\" \"" + agent + b"\"\n")


def no_constant(name):
    raise ValueError("constant " + name)


def ordered_members(pairs):
    keys = [key for key, _ in pairs]
    if keys != KEYS:
        raise ValueError("keys %r" % keys)
    return dict(pairs)


def bytes_of_text(text):
    raw = text.encode("utf-8")
    return re.sub(rb"\\x([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]), raw)


def timesketch_reader_takes(row):
    for key in ("message", "datetime", "timestamp_desc"):
        if key not in row:
            return "no " + key
    instant = datetime.datetime.fromisoformat(row["datetime"])
    if instant.utcoffset() != datetime.timedelta(0):
        return "datetime not in UTC"
    if row["timestamp"] != int(instant.timestamp()) * 1000000:
        return "timestamp is not the datetime's instant"
    return ""


def main():
    program, work = sys.argv[1], sys.argv[2]
    cases = [(text, text, b"1") for text in HOSTILE]
    cases.append((b"curl", b"-", b"9223372036854775807"))
    log = work + "/hostile.log"
    with open(log, "wb") as out:
        for agent, referrer, body in cases:
            out.write(line_of(agent, referrer, body))
    result = subprocess.run([program, "--export-jsonl", "-", log], capture_output=True,
                            check=False)
    if result.returncode != 0:
        print("veldrask failed:", result.stderr.decode(errors="replace"))
        return 1
    lines = result.stdout.decode("utf-8", errors="strict").split("\n")
    if lines.pop() != "" or len(lines) != len(cases):
        print("expected %d lines ending in a line end" % len(cases))
        return 1
    for number, (text, (agent, referrer, body)) in enumerate(zip(lines, cases), 1):
        row = json.loads(text, parse_constant=no_constant, object_pairs_hook=ordered_members)
        faults = []
        if bytes_of_text(row["user_agent"]) != agent:
            faults.append("user_agent %r" % row["user_agent"])
        if bytes_of_text(row["referrer"]) != referrer:
            faults.append("referrer %r" % row["referrer"])
        if row["bytes_sent"] != int(body) or row["line_number"] != number:
            faults.append("numbers")
        reader = timesketch_reader_takes(row)
        if reader:
            faults.append(reader)
        if faults:
            print("line %d: %s" % (number, ", ".join(faults)))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
