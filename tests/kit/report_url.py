#!/usr/bin/env python3
"""report_url.py FORM [URL HOME REPORT]

With FORM alone: checks the issue form against GitHub's issue-form syntax
(top-level name, description and body; each field of a known type, with a
unique id of letters, digits, '-' and '_', a unique label, and only the
attributes its type takes), that every field the kit fills is an input or
a textarea (GitHub pre-fills nothing else), and that the field for the
whole report renders nothing, so that it takes a dropped file.

With URL, HOME and REPORT too: checks the address that run-tests.exe
--report-url printed against the form and the report it wrote: under
2,000 characters, HOME/issues/new?, template=test-report.yml, every other
parameter but the title a field's id, and the fields the report's own
lines (the benchmark's performance line and the processor's among them),
or cut short as the runner cuts them where the address has no room.  Prints the address's length and its decoded fields; exits 1 on
any fault, each printed."""
import re
import sys
import urllib.parse

import yaml

problems = []
with open(sys.argv[1], encoding="utf-8") as form_file:
    form = yaml.safe_load(form_file)
attributes = {"markdown": {"value"}, "input": {"label", "description", "placeholder", "value"},
              "textarea": {"label", "description", "placeholder", "value", "render"},
              "dropdown": {"label", "description", "options", "multiple", "default"},
              "checkboxes": {"label", "description", "options"}}
for key in ("name", "description", "body"):
    if not form.get(key):
        problems.append(f"the form has no {key}")
extra = set(form) - {"name", "description", "title", "body", "assignees", "labels", "projects", "type"}
if extra:
    problems.append(f"the form has keys GitHub does not know: {sorted(extra)}")
ids, labels = [], []
for field in form.get("body") or []:
    kind, given = field.get("type"), field.get("attributes") or {}
    if kind not in attributes:
        problems.append(f"a field of type {kind}")
        continue
    if set(given) - attributes[kind] or set(field) - {"type", "id", "attributes", "validations"}:
        problems.append(f"field {field.get('id')}: keys its type does not take")
    if kind == "markdown":
        if not given.get("value"):
            problems.append("a markdown field without a value")
        continue
    if kind not in ("input", "textarea"):
        problems.append(f"field {field.get('id')} is a {kind}, which GitHub does not pre-fill")
    if not re.fullmatch(r"[A-Za-z0-9_-]+", str(field.get("id", ""))) or not given.get("label"):
        problems.append(f"a field without a proper id and label: {field}")
    ids.append(field.get("id"))
    labels.append(given.get("label"))
if len(set(ids)) != len(ids) or len(set(labels)) != len(labels):
    problems.append("ids or labels repeat")
report_field = [f for f in form.get("body") or [] if f.get("id") == "report"]
if not report_field or report_field[0]["type"] != "textarea" or "render" in report_field[0]["attributes"]:
    problems.append("no plain textarea 'report' for test-report.txt")

if len(sys.argv) > 2:
    url, home, report_path = sys.argv[2:5]
    with open(report_path, encoding="utf-8-sig") as report_file:
        report = report_file.read().splitlines()
    header = dict(line.split(": ", 1) for line in report[:report.index("")])
    failed_lines = [line[len("failed: "):] for line in report if line.startswith("failed: ")]
    print(f"address: {len(url)} characters")
    if len(url) >= 2000:
        problems.append(f"the address has {len(url)} characters")
    if not url.startswith(home + "/issues/new?"):
        problems.append(f"the address does not start with {home}/issues/new?")
    query = urllib.parse.parse_qsl(urllib.parse.urlsplit(url).query, keep_blank_values=True)
    fields = dict(query)
    for name, value in query:
        print(f"{name}: {value}")
        if name not in ("title", "template") and name not in ids:
            problems.append(f"the parameter {name} names no field of the form")
    if fields.get("template") != "test-report.yml":
        problems.append(f"template={fields.get('template')}")
    # Once no failed test is left to leave out, the runner cuts the longest
    # field by 16 characters at a time, ending it in "...", until the
    # address is under 2,000: a cut field is the line's start, and undoing
    # the last cut takes the address to 2,000 again.
    undone = []
    for name, line in (("windows", "windows"), ("code_page", "code page"), ("account", "account"),
                       ("cpu", "cpu"), ("performance", "performance")):
        got, whole = fields.get(name), header.get(line)
        if got == whole:
            continue
        if got and whole and len(got) > 3 and got.endswith("...") and whole.startswith(got[:-3]):
            kept = len(got) - 3
            before = whole if kept + 16 >= len(whole) else whole[:kept + 13] + "..."
            undone.append(len(urllib.parse.quote(before, safe="")) - len(urllib.parse.quote(got, safe="")))
        else:
            problems.append(f"field {name} is '{got}', the report says '{whole}'")
    if undone and len(url) + max(undone) < 2000:
        problems.append(f"fields cut where the address had room: {len(url)} characters, "
                        f"{len(url) + max(undone)} with the last cut undone")
    if fields.get("result") != report[-1]:
        problems.append(f"field result is '{fields.get('result')}', the report closes with '{report[-1]}'")
    listed = [line for line in fields.get("failed", "").splitlines() if line]
    more = listed and listed[-1].startswith("(")
    if more:
        listed.pop()
    if listed != failed_lines[:len(listed)] or (not more and len(listed) != len(failed_lines)):
        problems.append(f"field failed lists {listed}, the report {failed_lines}")
for problem in problems:
    print("FAIL: " + problem)
sys.exit(1 if problems else 0)
