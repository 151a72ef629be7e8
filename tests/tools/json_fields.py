#!/usr/bin/env python3
"""Runs a command whose standard output is one JSON object per line, reads
each line with Python's json module, and prints the chosen fields of each
object on a line, so a CLI test compares them with an expected file.

  json_fields.py KEYS FIELDS -- COMMAND [ARGUMENT...]

KEYS is every key an object must have, comma-separated: an object with any
other key or without one of them fails. FIELDS are the fields printed, as
NAME=VALUE in JSON: a dotted path (usb.vendorId), NAME[] for the length of
a list, NAME[].KEY for that key of each item. A line that is not a JSON
object fails (exit 3); otherwise the exit status is the command's.
"""
import json
import subprocess
import sys


def field(value, path):
    if path.endswith("[]"):
        return len(field(value, path[:-2]))
    if "[]." in path:
        head, rest = path.split("[].", 1)
        return [field(item, rest) for item in field(value, head)]
    for part in path.split("."):
        value = None if value is None else value[part]
    return value


def shown(value):
    """JSON, except that a text stands as it is in its quotes, so the CLI
    runner's masks for paths and times see it as the text output has it."""
    if isinstance(value, str):
        return '"%s"' % value
    if isinstance(value, list):
        return "[%s]" % ",".join(shown(item) for item in value)
    if isinstance(value, dict):
        return "{%s}" % ",".join('"%s":%s' % (key, shown(item))
                                 for key, item in value.items())
    return json.dumps(value)


def main():
    if len(sys.argv) < 5 or sys.argv[3] != "--":
        sys.exit("usage: json_fields.py KEYS FIELDS -- COMMAND...")
    keys = set(sys.argv[1].split(","))
    fields = sys.argv[2].split(",")
    run = subprocess.run(sys.argv[4:], stdout=subprocess.PIPE)
    for line in run.stdout.decode("utf-8").splitlines():
        try:
            value = json.loads(line)
        except ValueError as error:
            print("not JSON (%s): %r" % (error, line))
            sys.exit(3)
        if not isinstance(value, dict) or set(value) != keys:
            print("not an object with the keys %s: %r" % (sorted(keys), line))
            sys.exit(3)
        print(" ".join("%s=%s" % (name, shown(field(value, name)))
                       for name in fields))
    sys.exit(run.returncode)


main()
