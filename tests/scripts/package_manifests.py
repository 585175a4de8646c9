#!/usr/bin/env python3
"""package_manifests.py FOLDER HOME

Reads the winget and Scoop manifests that scripts/manifests wrote into
FOLDER, beside veldrano-dice-VERSION-win32.zip, as winget and Scoop read
them, and holds them against the zip and HOME (the GitHub repository whose
Releases page holds it).  Prints each fault; exits 1 on any.  Where each
rule comes from:

  [schema]  winget-cli's JSON schemas of manifest 1.12.0 (version,
            installer, defaultLocale, locale): required fields, patterns
  [pkgs]    winget-pkgs' authoring docs: the header line, one file per
            type named Identifier[.installer|.locale.LOCALE].yaml, the
            three files' agreement, DefaultLocale's file present
  [cli]     winget-cli's docs: values are read as strings (so a version
            must not be a YAML number); zip + portable needs
            NestedInstallerFiles with a RelativeFilePath inside the zip
  [scoop]   Scoop's App Manifests wiki: its fields, license as SPDX, hash
            as SHA-256 hex, shortcuts as [file, name], autoupdate's $version
  [ours]    the release: the tag's download address, the zip's SHA-256
"""
import glob
import hashlib
import json
import os
import re
import sys
import zipfile

import yaml

folder, home = sys.argv[1], sys.argv[2]
problems = []


def check(condition, fault):
    if not condition:
        problems.append(fault)


zips = glob.glob(os.path.join(folder, "veldrano-dice-*-win32.zip"))
if len(zips) != 1:
    sys.exit(f"FAIL: {len(zips)} program zips in {folder}")
zip_path = zips[0]
version = re.fullmatch(r"veldrano-dice-(.+)-win32\.zip", os.path.basename(zip_path)).group(1)
with open(zip_path, "rb") as zip_file:
    sha256 = hashlib.sha256(zip_file.read()).hexdigest()
with zipfile.ZipFile(zip_path) as archive:
    in_zip = set(archive.namelist())
url = f"{home}/releases/download/v{version}/veldrano-dice-{version}-win32.zip"  # [ours]


class NoDuplicates(yaml.SafeLoader):
    """YAML 1.1 as PyYAML reads it, refusing a key given twice [pkgs]."""


def mapping(loader, node, deep=False):
    keys = [loader.construct_object(key, deep=deep) for key, _ in node.value]
    twice = {key for key in keys if keys.count(key) > 1}
    if twice:
        raise yaml.constructor.ConstructorError(None, None, f"keys given twice: {sorted(twice)}", node.start_mark)
    return loader.construct_mapping(node, deep)


NoDuplicates.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG, mapping)

# [schema] required fields; ManifestType of each kind of file.
required = {
    "version": {"PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"},
    "installer": {"PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"},
    "defaultLocale": {"PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"},
    "locale": {"PackageIdentifier", "PackageVersion", "PackageLocale", "ManifestType", "ManifestVersion"},
}
identifier_pattern = r'[^.\s\\/:*?"<>|\x01-\x1f]{1,32}(\.[^.\s\\/:*?"<>|\x01-\x1f]{1,32}){1,7}'  # [schema]
version_pattern = r'[^\\/:*?"<>|\x01-\x1f]+'  # [schema]
locale_pattern = r"([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*"  # [schema]
url_pattern = r"[Hh][Tt][Tt][Pp][Ss]?://.+"  # [schema]


def strings(value, where):
    """Every scalar must read as text [cli]: a number or a date here is a
    value that winget and YAML-based tools read differently."""
    if isinstance(value, dict):
        for key, item in value.items():
            strings(item, f"{where}.{key}")
    elif isinstance(value, list):
        for index, item in enumerate(value):
            strings(item, f"{where}[{index}]")
    else:
        check(isinstance(value, str), f"{where} reads as {type(value).__name__} {value!r}, not as text")


manifests = {}
for path in sorted(glob.glob(os.path.join(folder, "*.yaml"))):
    name = os.path.basename(path)
    with open(path, encoding="utf-8") as manifest_file:
        text = manifest_file.read()
    try:
        manifest = yaml.load(text, Loader=NoDuplicates)
    except yaml.YAMLError as error:
        problems.append(f"{name}: {error}")
        continue
    if not isinstance(manifest, dict):
        problems.append(f"{name}: not a mapping")
        continue
    kind = manifest.get("ManifestType")
    check(kind in required, f"{name}: ManifestType {kind!r}")
    missing = required.get(kind, set()) - set(manifest)
    check(not missing, f"{name}: lacks {sorted(missing)}")
    header = f"# yaml-language-server: $schema=https://aka.ms/winget-manifest.{kind}.1.12.0.schema.json"
    check(text.splitlines()[0] == header, f"{name}: the first line is not {header}")  # [pkgs]
    strings(manifest, name)
    identifier = str(manifest.get("PackageIdentifier"))
    expected = {"version": f"{identifier}.yaml", "installer": f"{identifier}.installer.yaml"}.get(
        kind, f"{identifier}.locale.{manifest.get('PackageLocale')}.yaml")
    check(name == expected, f"{name}: a {kind} manifest of {identifier} is named {expected}")  # [pkgs]
    manifests[name] = manifest

kinds = [manifest.get("ManifestType") for manifest in manifests.values()]
check(sorted(kinds) == ["defaultLocale", "installer", "locale", "version"],
      f"the winget files are of the kinds {sorted(map(str, kinds))}")
for field in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):  # [pkgs]
    values = {str(manifest.get(field)) for manifest in manifests.values()}
    check(len(values) == 1, f"the files disagree on {field}: {sorted(values)}")
for manifest in manifests.values():
    check(re.fullmatch(identifier_pattern, str(manifest.get("PackageIdentifier"))),
          f"PackageIdentifier {manifest.get('PackageIdentifier')!r}")
    check(re.fullmatch(version_pattern, str(manifest.get("PackageVersion"))), f"PackageVersion {manifest.get('PackageVersion')!r}")
    check(manifest.get("PackageVersion") == version, f"PackageVersion {manifest.get('PackageVersion')!r}, not {version}")
    check(manifest.get("ManifestVersion") == "1.12.0", f"ManifestVersion {manifest.get('ManifestVersion')!r}")
    if "PackageLocale" in manifest:
        check(re.fullmatch(locale_pattern, str(manifest["PackageLocale"])), f"PackageLocale {manifest['PackageLocale']!r}")
    for field in ("PackageUrl", "PublisherUrl", "LicenseUrl"):
        if field in manifest:
            check(re.fullmatch(url_pattern, str(manifest[field])), f"{field} {manifest[field]!r}")
by_kind = {manifest.get("ManifestType"): manifest for manifest in manifests.values()}
default_locale = by_kind.get("version", {}).get("DefaultLocale")
check(by_kind.get("defaultLocale", {}).get("PackageLocale") == default_locale,
      f"DefaultLocale {default_locale!r} has no defaultLocale file")
check("ja-JP" in {manifest.get("PackageLocale") for manifest in manifests.values()}, "no ja-JP locale")
check(by_kind.get("defaultLocale", {}).get("License") == "MIT", "the licence is not MIT")
check(by_kind.get("defaultLocale", {}).get("PackageUrl") == home, f"PackageUrl is not {home}")
check(by_kind.get("defaultLocale", {}).get("LicenseUrl") == f"{home}/blob/v{version}/LICENSE",
      "LicenseUrl is not the tag's LICENSE")

installer = by_kind.get("installer", {})
entries = installer.get("Installers") or [{}]
# [cli] A zip with a portable program inside: the program file inside the
# zip, by a path that stays in it.
nested = installer.get("NestedInstallerFiles") or entries[0].get("NestedInstallerFiles") or []
check(installer.get("InstallerType", entries[0].get("InstallerType")) == "zip", "InstallerType is not zip")
check(installer.get("NestedInstallerType", entries[0].get("NestedInstallerType")) == "portable",
      "NestedInstallerType is not portable")
check(len(nested) == 1, f"NestedInstallerFiles: {nested}")
for item in nested:
    relative = str(item.get("RelativeFilePath"))
    check(relative.lower().endswith(".exe") and relative in in_zip, f"RelativeFilePath {relative!r} is no .exe in the zip")
    check(not re.match(r"[\\/]|[A-Za-z]:", relative) and ".." not in re.split(r"[\\/]", relative),
          f"RelativeFilePath {relative!r} leaves the zip")
    check(re.fullmatch(r"[^\\/:*?\"<>|\x01-\x1f]{1,40}", str(item.get("PortableCommandAlias"))),
          f"PortableCommandAlias {item.get('PortableCommandAlias')!r}")
check(re.fullmatch(r"\d{4}-\d{2}-\d{2}", str(installer.get("ReleaseDate"))), f"ReleaseDate {installer.get('ReleaseDate')!r}")
check(len(entries) == 1, f"{len(entries)} installers")
for entry in entries:
    check(entry.get("Architecture") == "x86", f"Architecture {entry.get('Architecture')!r}")
    check(entry.get("InstallerUrl") == url, f"InstallerUrl {entry.get('InstallerUrl')!r}, not {url}")
    check(re.fullmatch(r"[A-Fa-f0-9]{64}", str(entry.get("InstallerSha256"))) and
          str(entry.get("InstallerSha256")).lower() == sha256, f"InstallerSha256 {entry.get('InstallerSha256')!r}, not the zip's")

# Scoop [scoop].
scoop_fields = {"version", "description", "homepage", "license", "url", "hash", "bin", "shortcuts", "checkver",
                "autoupdate"}
def unique(pairs):
    keys = [key for key, _ in pairs]
    if len(set(keys)) != len(keys):
        raise ValueError(f"keys given twice: {sorted({key for key in keys if keys.count(key) > 1})}")
    return dict(pairs)


try:
    with open(os.path.join(folder, "veldrano-dice.json"), encoding="utf-8") as scoop_file:
        scoop = json.load(scoop_file, object_pairs_hook=unique)
except (OSError, ValueError) as error:
    scoop = {}
    problems.append(f"veldrano-dice.json: {error}")
check(set(scoop) <= scoop_fields and {"version", "description", "homepage", "license", "url", "hash"} <= set(scoop),
      f"Scoop's fields: {sorted(scoop)}")
check(scoop.get("version") == version, f"Scoop's version {scoop.get('version')!r}")
check(scoop.get("license") == "MIT", f"Scoop's license {scoop.get('license')!r}")
check(scoop.get("homepage") == home, f"Scoop's homepage {scoop.get('homepage')!r}")
check(scoop.get("url") == url, f"Scoop's url {scoop.get('url')!r}, not {url}")
check(str(scoop.get("hash")).lower().removeprefix("sha256:") == sha256, f"Scoop's hash {scoop.get('hash')!r}, not the zip's")
check(scoop.get("bin") in in_zip, f"Scoop's bin {scoop.get('bin')!r} is not in the zip")
shortcuts = scoop.get("shortcuts") or []
check(len(shortcuts) == 1 and len(shortcuts[0]) == 2 and shortcuts[0][0] in in_zip, f"Scoop's shortcuts {shortcuts}")
check((scoop.get("checkver") or {}).get("github") == home, f"Scoop's checkver {scoop.get('checkver')}")
update = scoop.get("autoupdate") or {}
check(str(update.get("url")).replace("$version", version) == url, f"Scoop's autoupdate url {update.get('url')!r}")

for problem in problems:
    print("FAIL: " + problem)
print(f"manifests of {os.path.basename(zip_path)}: {len(manifests)} winget files and Scoop's, {len(problems)} problem(s)")
sys.exit(1 if problems else 0)
