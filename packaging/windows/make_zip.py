#!/usr/bin/env python3
"""Writes a zip file of the given files inside one folder, the same bytes on
every run: entries in the order given, each dated SOURCE_DATE_EPOCH (or
1980-01-01 without it), with fixed permissions and no owner.

    make_zip.py OUTPUT.zip FOLDER FILE...
"""
import os
import sys
import time
import zipfile

# The earliest date a zip entry can hold.
ZIP_EPOCH = 315532800


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: make_zip.py OUTPUT.zip FOLDER FILE...")
    output, folder, files = sys.argv[1], sys.argv[2], sys.argv[3:]
    seconds = max(int(os.environ.get("SOURCE_DATE_EPOCH", ZIP_EPOCH)), ZIP_EPOCH)
    date = time.gmtime(seconds)[:6]
    with zipfile.ZipFile(output, "w") as archive:
        for path in files:
            entry = zipfile.ZipInfo(f"{folder}/{os.path.basename(path)}", date)
            entry.compress_type = zipfile.ZIP_DEFLATED
            entry.create_system = 3  # Unix, so that the permissions below hold
            executable = path.endswith(".exe")
            entry.external_attr = (0o100755 if executable else 0o100644) << 16
            with open(path, "rb") as source:
                archive.writestr(entry, source.read(), compresslevel=9)


if __name__ == "__main__":
    main()
