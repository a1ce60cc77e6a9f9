"""What the desktop tests share: an empty work folder and the report of
their failures, reading PNG screenshots, the tidy form of console text, the
environment of an offscreen run with a runtime directory of its own, and
whether a Qt platform plugin is installed."""
import glob
import os
import shutil
import struct
import subprocess
import zlib


def fresh_folder(path):
    """Makes path an empty folder, whatever an earlier run left there."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def report(failures, passed=None):
    """Prints each failure, or the line `passed` (when given) if there is
    none; the test's exit status."""
    for f in failures:
        print("FAIL:", f)
    if not failures and passed:
        print(passed)
    return 1 if failures else 0


def read_png(path):
    """(width, height, rows of (r, g, b) tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, width, height, kind = 8, b"", 0, 0, 0
    while at < len(data):
        (n,) = struct.unpack(">I", data[at:at + 4])
        tag, body = data[at + 4:at + 8], data[at + 8:at + 8 + n]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace != 0:
                raise ValueError("unexpected PNG form %d/%d/%d" % (depth, kind, interlace))
        elif tag == b"IDAT":
            idat += body
        at += 12 + n
    bpp = 3 if kind == 2 else 4
    raw = zlib.decompress(idat)
    stride = width * bpp
    rows, prev, pos = [], bytearray(stride), 0
    for _ in range(height):
        filt, line = raw[pos], bytearray(raw[pos + 1:pos + 1 + stride])
        pos += 1 + stride
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if filt == 1:
                line[i] = (line[i] + a) & 255
            elif filt == 2:
                line[i] = (line[i] + b) & 255
            elif filt == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif filt == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(width)])
        prev = line
    return width, height, rows


def tidy(text):
    """The non-blank lines, each run of blanks one blank, none at the ends."""
    return [" ".join(l.split()) for l in text.splitlines() if l.strip()]


def offscreen_env(work):
    """The environment of a run on Qt's offscreen platform whose runtime
    directory (and so its one-instance lock) is its own, under work."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    env["XDG_RUNTIME_DIR"] = os.path.join(work, "run")
    os.makedirs(env["XDG_RUNTIME_DIR"], mode=0o700, exist_ok=True)
    return env


def run_offscreen(tamrel, work, args):
    """tamrel on the offscreen platform in work with args; None when it
    does not end within two minutes."""
    try:
        return subprocess.run([tamrel, "--platform", "offscreen"] + args, cwd=work,
                              env=offscreen_env(work), capture_output=True, text=True,
                              timeout=120)
    except subprocess.TimeoutExpired:
        return None


def plugin_installed(library):
    """Whether Qt's platform plugin of that file name (libqvnc.so, or a glob
    such as libqwayland*.so) is installed."""
    dirs = [d for d in os.environ.get("QT_PLUGIN_PATH", "").split(os.pathsep) if d]
    dirs += glob.glob("/usr/lib/*/qt6/plugins") + glob.glob("/usr/lib/qt6/plugins")
    return any(glob.glob(os.path.join(d, "platforms", library)) for d in dirs)
