"""What the interoperability tests of whole programs share."""
import os
import subprocess


def run_program(tamrel, kvoasm, folder, name, source):
    """Assembles `source` into folder/NAME.KVO and runs it there headless;
    returns the exit status and what it wrote to the console."""
    path = os.path.join(folder, name.lower() + ".kvoasm")
    with open(path, "w", encoding="ascii") as f:
        f.write(source)
    overlay = os.path.join(folder, name.upper() + ".KVO")
    subprocess.run([kvoasm, path, "-o", overlay], check=True)
    proc = subprocess.run([tamrel, "--headless", "--echo", os.path.basename(overlay)],
                          cwd=folder, stdin=subprocess.DEVNULL, capture_output=True)
    return proc.returncode, proc.stdout.decode("utf-8", errors="replace")
