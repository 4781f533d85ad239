#!/usr/bin/python3
"""Checks the program's resources as they will be built: the compiled Windows resources, the
icon files and the splash poster.

Run from the repository root: python3 scripts/assets/check_resources.py
Exit code 0 when everything matches, 1 on any mismatch. Uses only the standard library and
x86_64-w64-mingw32-windres (Debian binutils-mingw-w64-x86-64).

The resource script is compiled into a .res file, the 32-bit resource format that the linker
consumes, and that file is read back record by record: what is checked is what the executable
would carry, not the text of the script.
"""

import re
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
ICONS = REPO / "icons"
SPLASH = REPO / "splash"

LANG_EN_US = 1033
RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
ICON_GROUP_ID = 32512
ICON_SIZES = [16, 24, 32, 48, 64, 256]
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

EXPECTED_STRINGS = {
    "CompanyName": "sorv",
    "FileDescription": "SORV Office",
    "FileVersion": "2.5.2",
    "ProductName": "SORV Office",
    "ProductVersion": "2.5.2",
}
LEGAL_NOTICE_KEY = "LegalCopyright"

MANIFEST_NS = "{urn:schemas-microsoft-com:asm.v1}"
COMMON_CONTROLS = {
    "type": "win32",
    "name": "Microsoft.Windows.Common-Controls",
    "version": "6.0.0.0",
    "processorArchitecture": "*",
    "publicKeyToken": "6595b64144ccf1df",
    "language": "*",
}


class Report:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, condition, what):
        if condition:
            self.passed += 1
            print(f"ok    {what}")
        else:
            self.failed += 1
            print(f"FAIL  {what}")
        return condition

    def equal(self, actual, expected, what):
        ok = actual == expected
        return self.check(ok, what if ok else f"{what}: got {actual!r}, expected {expected!r}")


class Malformed(Exception):
    pass


def need(condition, text):
    if not condition:
        raise Malformed(text)


# ------------------------------------------------------------------ PNG

def png_header(data):
    """(width, height, bit depth, colour type) from a PNG's IHDR chunk."""
    need(data[:8] == PNG_SIGNATURE, "no PNG signature")
    need(len(data) >= 33 and data[12:16] == b"IHDR", "no IHDR chunk first")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def check_png(report, data, size, what):
    try:
        width, height, depth, colour = png_header(data)
    except Malformed as err:
        report.check(False, f"{what}: {err}")
        return
    report.equal((width, height), (size, size), f"{what}: size")
    report.equal((depth, colour), (8, 6), f"{what}: 8-bit RGBA (bit depth, colour type)")


# ------------------------------------------------------------------ .res records

def read_id(data, pos):
    """A resource type or name: 0xFFFF followed by a number, or a NUL-terminated UTF-16 text."""
    if data[pos:pos + 2] == b"\xff\xff":
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while data[end:end + 2] != b"\0\0":
        end += 2
        need(end < len(data), "unterminated resource name")
    return data[pos:end].decode("utf-16-le"), end + 2


def parse_res(data):
    """The records of a 32-bit .res file as (type, name, language, bytes), without the empty lead record."""
    records = []
    pos = 0
    while pos < len(data):
        need(pos + 8 <= len(data), "truncated resource header")
        data_size, header_size = struct.unpack_from("<II", data, pos)
        need(header_size >= 24 and pos + header_size + data_size <= len(data), "resource header out of bounds")
        rtype, p = read_id(data, pos + 8)
        name, p = read_id(data, p)
        p = (p + 3) & ~3
        _data_version, _flags, language = struct.unpack_from("<IHH", data, p)
        body = data[pos + header_size:pos + header_size + data_size]
        if not (rtype == 0 and name == 0 and data_size == 0):
            records.append((rtype, name, language, body))
        pos = (pos + header_size + data_size + 3) & ~3
    return records


def compile_resources(tmp):
    windres = shutil.which("x86_64-w64-mingw32-windres")
    if windres is None:
        return None, "x86_64-w64-mingw32-windres not found (Debian package binutils-mingw-w64-x86-64)"
    out = Path(tmp) / "sorv-office.res"
    args = [windres]
    # Without the MinGW compiler installed, windres has no preprocessor of its own; the script
    # includes no header, so the host's C preprocessor does the job.
    if shutil.which("x86_64-w64-mingw32-gcc") is None and shutil.which("cpp") is not None:
        args.append("--preprocessor=cpp")
    args += ["--input-format=rc", "--output-format=res", "-i", "sorv-office.rc", "-o", str(out)]
    result = subprocess.run(args, cwd=ICONS, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if result.returncode != 0:
        return None, "windres failed: " + result.stdout.strip()
    return out.read_bytes(), None


def find(records, rtype, name):
    return [r for r in records if r[0] == rtype and r[1] == name]


def check_icon_group(report, records):
    group = find(records, RT_GROUP_ICON, ICON_GROUP_ID)
    if not report.equal(len(group), 1, f"icon group {ICON_GROUP_ID} present once"):
        return
    _, _, language, body = group[0]
    report.equal(language, LANG_EN_US, f"icon group {ICON_GROUP_ID}: language")
    reserved, kind, count = struct.unpack_from("<HHH", body, 0)
    report.equal((reserved, kind), (0, 1), "icon group: header says icons")
    if not report.equal(count, len(ICON_SIZES), "icon group: number of images"):
        return
    report.equal(len(body), 6 + 14 * count, "icon group: length of the directory")
    for i, size in enumerate(ICON_SIZES):
        w, h, colours, _res, planes, bits, length, icon_id = struct.unpack_from("<BBBBHHIH", body, 6 + 14 * i)
        what = f"icon group entry {i + 1}"
        report.equal((w or 256, h or 256), (size, size), f"{what}: size")
        report.equal((colours, planes, bits), (0, 1, 32), f"{what}: 32 bits per pixel")
        report.equal(icon_id, i + 1, f"{what}: image id")
        image = find(records, RT_ICON, icon_id)
        if not report.equal(len(image), 1, f"{what}: icon image {icon_id} present once"):
            continue
        report.equal(image[0][2], LANG_EN_US, f"icon image {icon_id}: language")
        report.equal(len(image[0][3]), length, f"icon image {icon_id}: length matches the directory")
        report.check(image[0][3][:8] == PNG_SIGNATURE, f"icon image {icon_id}: stored as PNG")
        check_png(report, image[0][3], size, f"icon image {icon_id}")


def parse_version_node(data, pos):
    """One node of the version tree: (key, value bytes or text, children) and the end position."""
    length, value_length, kind = struct.unpack_from("<HHH", data, pos)
    need(length >= 6 and pos + length <= len(data), "version node out of bounds")
    end = pos + length
    key_start = pos + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
        need(key_end < end, "unterminated version key")
    key = data[key_start:key_end].decode("utf-16-le")
    p = (key_end + 2 + 3) & ~3
    if kind == 1:     # text, length counted in UTF-16 units
        raw = data[p:p + value_length * 2]
        value = raw.decode("utf-16-le").rstrip("\0")
        p += value_length * 2
    else:
        value = data[p:p + value_length]
        p += value_length
    p = (p + 3) & ~3
    children = []
    while p < end:
        child, p = parse_version_node(data, p)
        children.append(child)
        p = (p + 3) & ~3
    return (key, value, children), end


def check_version(report, records):
    block = find(records, RT_VERSION, 1)
    if not report.equal(len(block), 1, "version resource 1 present once"):
        return
    _, _, language, body = block[0]
    report.equal(language, LANG_EN_US, "version resource: language")
    try:
        (key, fixed, children), _ = parse_version_node(body, 0)
    except (Malformed, struct.error, UnicodeDecodeError) as err:
        report.check(False, f"version resource: readable ({err})")
        return
    report.equal(key, "VS_VERSION_INFO", "version resource: root key")
    if report.equal(len(fixed), 52, "version resource: fixed file info length"):
        fields = struct.unpack("<13I", fixed)
        names = ["signature", "structure version", "file version (high)", "file version (low)",
                 "product version (high)", "product version (low)", "file flags mask", "file flags",
                 "file OS", "file type", "file subtype", "file date (high)", "file date (low)"]
        wanted = [0xFEEF04BD, 0x00010000, 0x00020005, 0x00020000, 0x00020005, 0x00020000,
                  0x3F, 0, 0x40004, 1, 0, 0, 0]
        for name, got, want in zip(names, fields, wanted):
            report.equal(hex(got), hex(want), f"fixed file info: {name}")
    by_key = {c[0]: c for c in children}
    report.equal(sorted(by_key), ["StringFileInfo", "VarFileInfo"], "version resource: top-level blocks")
    tables = by_key.get("StringFileInfo", ("", b"", []))[2]
    report.equal([t[0] for t in tables], ["000004b0"], "string file info: one table, language 0000, code page 04b0")
    strings = {s[0]: s[1] for s in tables[0][2]} if tables else {}
    report.equal(sorted(strings), sorted(list(EXPECTED_STRINGS) + [LEGAL_NOTICE_KEY]), "string table: keys")
    for name, want in EXPECTED_STRINGS.items():
        report.equal(strings.get(name), want, f"string table: {name}")
    report.check(bool(strings.get(LEGAL_NOTICE_KEY, "").strip()), f"string table: {LEGAL_NOTICE_KEY} is not empty")
    var = by_key.get("VarFileInfo", ("", b"", []))[2]
    translation = [v for v in var if v[0] == "Translation"]
    if report.equal(len(translation), 1, "var file info: one Translation value"):
        value = translation[0][1]
        report.equal(struct.unpack("<HH", value) if len(value) == 4 else value, (0x0000, 0x04B0),
                     "var file info: Translation is language 0x0000, code page 0x04B0")


def check_manifest(report, records):
    block = find(records, RT_MANIFEST, 1)
    if not report.equal(len(block), 1, "manifest resource (type 24, id 1) present once"):
        return
    _, _, language, body = block[0]
    report.equal(language, LANG_EN_US, "manifest resource: language")
    try:
        root = ET.fromstring(body)
    except ET.ParseError as err:
        report.check(False, f"manifest: well-formed XML ({err})")
        return
    report.equal(root.tag, MANIFEST_NS + "assembly", "manifest: root element")
    report.equal(root.get("manifestVersion"), "1.0", "manifest: version 1.0")
    tags = sorted(el.tag.replace(MANIFEST_NS, "") for el in root.iter())
    report.equal(tags, ["assembly", "assemblyIdentity", "dependency", "dependentAssembly"],
                 "manifest: nothing but one assembly dependency (no DPI, execution level or OS list)")
    identity = root.find(f"{MANIFEST_NS}dependency/{MANIFEST_NS}dependentAssembly/{MANIFEST_NS}assemblyIdentity")
    if report.check(identity is not None, "manifest: dependency names an assembly"):
        report.equal(dict(identity.attrib), COMMON_CONTROLS, "manifest: Common-Controls 6.0.0.0 identity")


def check_resources(report):
    with tempfile.TemporaryDirectory() as tmp:
        res, error = compile_resources(tmp)
    if not report.check(res is not None, "icons/sorv-office.rc compiles" + (f" ({error})" if error else "")):
        return
    try:
        records = parse_res(res)
    except (Malformed, struct.error, UnicodeDecodeError) as err:
        report.check(False, f"compiled resources readable ({err})")
        return
    kinds = sorted((r[0], r[1]) for r in records)
    report.equal(kinds, sorted([(RT_ICON, i) for i in range(1, 7)] +
                               [(RT_GROUP_ICON, ICON_GROUP_ID), (RT_VERSION, 1), (RT_MANIFEST, 1)]),
                 "compiled resources: exactly the icons, the icon group, the version and the manifest")
    check_icon_group(report, records)
    check_version(report, records)
    check_manifest(report, records)


# ------------------------------------------------------------------ icon files

def check_icon_files(report):
    pngs = [(f"icon-{s}.png", s) for s in ICON_SIZES] + [("32x32.png", 32), ("128x128.png", 128),
                                                          ("128x128@2x.png", 256)]
    for name, size in pngs:
        path = ICONS / name
        if report.check(path.is_file(), f"icons/{name} exists"):
            check_png(report, path.read_bytes(), size, f"icons/{name}")
    for name in ("app.ico", "icon.ico"):
        path = ICONS / name
        if not report.check(path.is_file(), f"icons/{name} exists"):
            continue
        data = path.read_bytes()
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        report.equal((reserved, kind), (0, 1), f"icons/{name}: an icon file")
        if not report.equal(count, len(ICON_SIZES), f"icons/{name}: number of images"):
            continue
        for i, size in enumerate(ICON_SIZES):
            w, h, _c, _r, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
            what = f"icons/{name} image {i + 1}"
            report.equal((w or 256, h or 256, planes, bits), (size, size, 1, 32), f"{what}: size and depth")
            check_png(report, data[offset:offset + length], size, what)
    path = ICONS / "icon.icns"
    if report.check(path.is_file(), "icons/icon.icns exists"):
        data = path.read_bytes()
        report.check(data[:4] == b"icns" and struct.unpack(">I", data[4:8])[0] == len(data),
                     "icons/icon.icns: header and length")
        sizes = {"icp4": 16, "icp5": 32, "icp6": 64, "ic07": 128, "ic08": 256, "ic09": 512, "ic10": 1024,
                 "ic11": 32, "ic12": 64, "ic13": 256, "ic14": 512}
        pos = 8
        while pos + 8 <= len(data):
            kind = data[pos:pos + 4].decode("latin-1")
            length = struct.unpack(">I", data[pos + 4:pos + 8])[0]
            if not report.check(length >= 8 and pos + length <= len(data), f"icons/icon.icns: entry {kind} in bounds"):
                break
            if kind in sizes:
                check_png(report, data[pos + 8:pos + length], sizes[kind], f"icons/icon.icns entry {kind}")
            pos += length


# ------------------------------------------------------------------ poster

def jpeg_segments(data):
    """The marker segments before the scan, the scan's bytes, and whether the file ends with EOI."""
    need(data[:2] == b"\xff\xd8", "no start-of-image marker")
    pos, segments = 2, []
    while True:
        need(pos + 4 <= len(data) and data[pos] == 0xFF, f"no marker at byte {pos}")
        marker = data[pos + 1]
        length = struct.unpack(">H", data[pos + 2:pos + 4])[0]
        need(length >= 2 and pos + 2 + length <= len(data), f"segment {marker:#x} out of bounds")
        segments.append((marker, data[pos + 4:pos + 2 + length]))
        pos += 2 + length
        if marker == 0xDA:
            break
    end = data.rfind(b"\xff\xd9")
    return segments, data[pos:end if end > 0 else len(data)], data.endswith(b"\xff\xd9")


def valid_tiff(tiff):
    order = {b"MM": ">", b"II": "<"}.get(tiff[:2])
    if order is None or struct.unpack(order + "H", tiff[2:4])[0] != 42:
        return False
    ifd = struct.unpack(order + "I", tiff[4:8])[0]
    if ifd + 2 > len(tiff):
        return False
    count = struct.unpack(order + "H", tiff[ifd:ifd + 2])[0]
    return count > 0 and ifd + 2 + 12 * count + 4 <= len(tiff)


def image_resources(payload):
    """The ids of the 8BIM blocks after the "Photoshop 3.0" signature, or None when malformed."""
    pos, ids = 0, []
    while pos < len(payload):
        if payload[pos:pos + 4] != b"8BIM" or pos + 8 > len(payload):
            return None
        rid = struct.unpack(">H", payload[pos + 4:pos + 6])[0]
        name_len = payload[pos + 6]
        p = pos + 6 + ((1 + name_len + 1) & ~1)
        if p + 4 > len(payload):
            return None
        size = struct.unpack(">I", payload[p:p + 4])[0]
        p += 4 + size + (size & 1)
        if p > len(payload):
            return None
        ids.append(rid)
        pos = p
    return ids


def check_poster(report):
    path = SPLASH / "poster.jpg"
    if not report.check(path.is_file(), "splash/poster.jpg exists"):
        return
    data = path.read_bytes()
    print(f"      splash/poster.jpg is {len(data)} bytes")
    try:
        segments, scan, ends = jpeg_segments(data)
    except (Malformed, struct.error) as err:
        report.check(False, f"poster: marker structure readable ({err})")
        return
    report.check(ends, "poster: ends with the end-of-image marker")
    markers = [m for m, _ in segments]
    app0 = [p for m, p in segments if m == 0xE0]
    if report.check(markers[0] == 0xE0 and app0 and app0[0][:5] == b"JFIF\0", "poster: JFIF segment first"):
        version, units, xd, yd = app0[0][5:7], app0[0][7], *struct.unpack(">HH", app0[0][8:12])
        report.equal(tuple(version), (1, 1), "poster: JFIF version 1.01")
        report.equal((units, xd, yd), (1, 72, 72), "poster: density 72 x 72 dots per inch")
    exif = [p for m, p in segments if m == 0xE1 and p.startswith(b"Exif\0\0")]
    report.check(len(exif) == 1 and valid_tiff(exif[0][6:]), "poster: one Exif segment with a valid TIFF structure")
    ps = [p for m, p in segments if m == 0xED and p.startswith(b"Photoshop 3.0\0")]
    ids = image_resources(ps[0][14:]) if len(ps) == 1 else None
    report.check(bool(ids), f"poster: one image-resource segment with valid 8BIM blocks {ids or ''}")
    frames = [(m, p) for m, p in segments if 0xC0 <= m <= 0xCF and m not in (0xC4, 0xC8, 0xCC)]
    if report.equal([m for m, _ in frames], [0xC0], "poster: one baseline frame (SOF0)"):
        frame = frames[0][1]
        precision, height, width, count = struct.unpack(">BHHB", frame[:6])
        report.equal((width, height), (1672, 941), "poster: 1672 x 941 pixels")
        report.equal((precision, count), (8, 3), "poster: 8 bits, 3 components")
        sampling = [frame[6 + 3 * i + 1] for i in range(count)]
        report.equal([f"{s >> 4}x{s & 15}" for s in sampling], ["2x2", "1x1", "1x1"], "poster: sampling 4:2:0")
    dri = [p for m, p in segments if m == 0xDD]
    if report.check(len(dri) == 1 and struct.unpack(">H", dri[0][:2])[0] > 0, "poster: restart interval defined"):
        restarts = sum(scan.count(bytes([0xFF, 0xD0 + k])) for k in range(8))
        report.check(restarts > 0, f"poster: restart markers in the scan ({restarts})")


def check_splash_page(report):
    path = SPLASH / "index.html"
    if not report.check(path.is_file(), "splash/index.html exists"):
        return
    try:
        text = path.read_bytes().decode("utf-8")
    except UnicodeDecodeError:
        report.check(False, "splash/index.html: UTF-8")
        return
    report.check('<div id="status">Starting the office\u2026</div>' in text, "splash page: status line")
    report.check("<script" not in text.lower() and not re.search(r"<[^>]*\son[a-z]+\s*=", text, re.I),
                 "splash page: no script and no event handler")
    report.check("url(poster.jpg)" in text, "splash page: refers to poster.jpg")


def main():
    report = Report()
    check_resources(report)
    check_icon_files(report)
    check_poster(report)
    check_splash_page(report)
    print(f"resources: {report.passed} passed, {report.failed} failed")
    return 1 if report.failed else 0


if __name__ == "__main__":
    sys.exit(main())
