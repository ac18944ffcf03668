#!/usr/bin/env python3
"""check-translations LUPDATE SOURCE_DIR TS_FILE...: every translatable text
of the sources has a finished translation in each .ts, and no .ts keeps a
text the sources no longer have. lupdate refreshes a copy of each file, so
the committed ones are left as they are. Exits 77 (skipped) without lupdate."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PLACEHOLDER = re.compile(r"%(?:\d+|n)")


def problems_of(ts_path):
    found = []
    for context in ET.parse(ts_path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            source = message.findtext("source") or ""
            translation = message.find("translation")
            kind = translation.get("type", "")
            forms = [f.text or "" for f in translation.iter("numerusform")] or [translation.text or ""]
            where = f"{name}: {source!r}"
            if kind in ("vanished", "obsolete"):
                found.append(f"no longer in the sources: {where}")
            elif kind == "unfinished" or not all(form.strip() for form in forms):
                found.append(f"not translated: {where}")
            elif any(sorted(PLACEHOLDER.findall(form)) != sorted(PLACEHOLDER.findall(source))
                     for form in forms):
                found.append(f"placeholders differ: {where} -> {forms!r}")
    return found


def main():
    lupdate, sources, ts_files = sys.argv[1], sys.argv[2], sys.argv[3:]
    if not os.access(lupdate, os.X_OK):
        print(f"skipped: lupdate is not at {lupdate}")
        return 77
    failed = False
    with tempfile.TemporaryDirectory() as scratch:
        for ts in ts_files:
            copy = os.path.join(scratch, os.path.basename(ts))
            shutil.copyfile(ts, copy)
            run = subprocess.run([lupdate, "-silent", "-locations", "none", sources, "-ts", copy],
                                 capture_output=True, text=True)
            if run.returncode != 0:
                print(run.stdout + run.stderr)
                return 1
            for problem in problems_of(copy):
                print(f"{os.path.basename(ts)}: {problem}")
                failed = True
    if failed:
        print("Refresh with the update_translations target, then translate what it adds.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
