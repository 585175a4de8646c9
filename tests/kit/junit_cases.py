#!/usr/bin/env python3
"""junit_cases.py FOLDER

Reads the kit's JUnit files in FOLDER case by case, as a JUnit reader does
(a case with <failure> or <error> failed, one with <skipped> was skipped,
any other passed), and holds them against test-report.txt beside them:
each program's own lines for its tests, and the report's 'failed:' lines;
a failure's text must read back as the lines its test printed before it
failed.
Prints one line per program and every disagreement; exits 1 on any."""
import glob
import os
import re
import sys
import xml.etree.ElementTree as ElementTree

folder = sys.argv[1]
with open(os.path.join(folder, "test-report.txt"), encoding="utf-8-sig") as report_file:
    report = report_file.read().splitlines()

problems = []
# What the report says of each program's tests: its own lines, and the
# runner's 'failed:' lines ('PROGRAM CASE', or 'PROGRAM did not ...', which
# the XML keeps as the case 'run').
said, named, printed = {}, {}, {}
program = running = None
for line in report:
    heading = re.match(r"==== (\S+\.exe) \(", line)
    if heading:
        program, running = heading.group(1), None
        said[program], named[program], printed[program] = {}, set(), {}
    elif line.startswith("failed: "):
        running = None
        name, _, case = line[len("failed: "):].partition(" ")
        named.setdefault(name, set()).add("run" if case.startswith("did not ") else case)
    elif program:
        ran = re.match(r"\[ RUN      \] (\S+)$", line)
        ended = re.match(r"\[( {7}OK|  FAILED|  SKIPPED) \] (\S+) \(", line)
        if ran:
            running, lines = ran.group(1), ""
            said[program][running] = "failed"  # until it ends
        elif ended and ended.group(2) == running:
            said[program][running] = {"OK": "passed", "FAILED": "failed"}.get(ended.group(1).strip(), "skipped")
            printed[program][running], running = lines, None
        elif running:
            lines += line + "\n"

files = sorted(glob.glob(os.path.join(folder, "test-report-*.xml")))
if not files:
    problems.append("no JUnit files")
for path in files:
    try:
        suites = ElementTree.parse(path).getroot()
    except ElementTree.ParseError as error:
        problems.append(f"{os.path.basename(path)} is not well-formed XML: {error}")
        continue
    program = suites.get("name")
    read = {}
    for case in suites.iter("testcase"):
        name = case.get("name") if case.get("classname") == program else case.get("classname") + "." + case.get("name")
        failure = case.find("failure")
        read[name] = ("failed" if failure is not None or case.find("error") is not None
                      else "skipped" if case.find("skipped") is not None else "passed")
        if failure is not None and name in printed.get(program, {}) and (failure.text or "") != printed[program][name]:
            problems.append(f"{program} {name}: the XML's failure reads {failure.text!r}, "
                            f"the program printed {printed[program][name]!r}")
    counts = {status: sum(1 for s in read.values() if s == status) for status in ("passed", "failed", "skipped")}
    print(f"{os.path.basename(path)}: {counts['passed']} passed, {counts['failed']} failed, "
          f"{counts['skipped']} skipped")
    own = dict(said.get(program, {}))
    if "run" in named.get(program, set()):
        own["run"] = "failed"
    for name in sorted(set(read) | set(own)):
        if read.get(name) != own.get(name):
            problems.append(f"{program} {name}: the XML says {read.get(name, 'nothing')}, "
                            f"the program's output {own.get(name, 'nothing')}")
    failed = {name for name, status in read.items() if status == "failed"}
    if failed != named.get(program, set()):
        problems.append(f"{program}: failed in the XML {sorted(failed)}, "
                        f"in the report's failed: lines {sorted(named.get(program, set()))}")
for problem in problems:
    print("FAIL: " + problem)
sys.exit(1 if problems else 0)
