#!/usr/bin/env python3
"""release_workflow.py WORKFLOW

Checks the road from a tag to the release page in the Windows workflow:
it runs on every branch push and pull request and on v* tags; it reads
only, but for the publishing job; the Debian job makes the release
through scripts/ci-release, which checks a tag against the version; for a
tag a second build is compared with the first; and publishing, for tags
alone, needs every other job, attests the first build's zips and
publishes them with scripts/publish.  Prints each fault; exits 1 on any."""
import sys

import yaml

with open(sys.argv[1], encoding="utf-8") as workflow_file:
    workflow = yaml.safe_load(workflow_file)
problems = []


def check(condition, fault):
    if not condition:
        problems.append(fault)


def runs(job):
    return " ".join(step.get("run", "") for step in job.get("steps", []))


def uses(job):
    return [step.get("uses", "").split("@")[0] for step in job.get("steps", [])]


events = workflow.get("on", workflow.get(True)) or {}  # YAML 1.1 reads a bare on as true
push = events.get("push") or {}
check(push.get("branches") and "v*" in (push.get("tags") or []), f"push: {push}: every branch and v* tags")
check("pull_request" in events, "no pull_request event")
check(workflow.get("permissions") == {"contents": "read"}, f"the workflow's permissions: {workflow.get('permissions')}")
check("github.repository" in str((workflow.get("env") or {}).get("DICE_HOME_URL")), "DICE_HOME_URL is not the repository")
jobs = workflow.get("jobs", {})
for name, job in jobs.items():
    check(job.get("timeout-minutes"), f"{name} has no time limit")
    check(name == "publish" or "permissions" not in job, f"{name} asks for permissions of its own")
check("scripts/ci-release build/release" in runs(jobs.get("debian-cross-build", {})), "the Debian job does not use ci-release")
rebuild = jobs.get("debian-rebuild", {})
check("tag" in str(rebuild.get("if")) and "scripts/compare-builds" in runs(rebuild), "no second build compared for a tag")
publish = jobs.get("publish", {})
check("tag" in str(publish.get("if")), "publishing is not for tags alone")
check(set(publish.get("needs", [])) == set(jobs) - {"publish"}, f"publish needs {publish.get('needs')}")
check(publish.get("permissions") == {"contents": "write", "id-token": "write", "attestations": "write"},
      f"publish's permissions: {publish.get('permissions')}")
check("actions/attest-build-provenance" in uses(publish), "no attestation")
check("scripts/publish release" in runs(publish), "publishing is not scripts/publish")
downloaded = [step.get("with", {}).get("name") for step in publish.get("steps", [])
              if step.get("uses", "").startswith("actions/download-artifact")]
check(downloaded == ["release"], f"publish takes the artifacts {downloaded}, not the first build's")
for problem in problems:
    print("FAIL: " + problem)
print(f"release workflow: {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
