"""pip installs the package into a fresh virtual environment, from Debian's build backend and
without the network, and it works imported from outside the source tree."""

import os
import shutil
import subprocess
import sys

SOURCE = os.path.join(os.path.dirname(__file__), os.pardir, os.pardir, "python")
LIMIT_S = 300


def run(*command, **options):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=LIMIT_S, check=False, **options)
    assert done.returncode == 0, done.stdout.decode()
    return done.stdout.decode()


def test_pip_installs_into_a_fresh_virtual_environment(tmp_path):
    # pip builds in the folder it is given: a copy keeps the checkout clean (and may be read-only).
    source = tmp_path / "source"
    shutil.copytree(SOURCE, source, ignore=shutil.ignore_patterns("build", "*.egg-info",
                                                                  "__pycache__"))
    venv = tmp_path / "venv"
    # The system's site packages give pip setuptools and wheel, as Debian packages them.
    run(sys.executable, "-m", "venv", "--system-site-packages", str(venv))
    python = str(venv / "bin" / "python")
    run(python, "-m", "pip", "install", "--no-build-isolation", "--no-index", "--no-deps",
        "--disable-pip-version-check", str(source))
    environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    printed = run(python, "-c",
                  "import orvelprint, os; r = orvelprint.Receipt(); r.text('installed'); "
                  "print(os.path.dirname(orvelprint.__file__)); print(bytes(r)[:9])",
                  cwd=elsewhere, env=environment).splitlines()
    assert printed[0].startswith(str(venv)) and printed[0].endswith("orvelprint")
    assert printed[1] == repr(b"installed")
    assert os.path.isfile(os.path.join(printed[0], "py.typed"))
