"""The tables of the tests, made by the tests' own table writer, and the
programs they are compared with; from the build in build/ unless the
environment names others (ctest does)."""

import os
import pathlib
import subprocess
import sys

import pytest

root = pathlib.Path(__file__).resolve().parents[2]
build = pathlib.Path(os.environ.get("DBSCRIBE_BUILD", root / "build"))
os.environ.setdefault("DBSCRIBE_LIBRARY", str(build / "libdbscribe.so.1"))
sys.path.insert(0, str(root / "python"))


@pytest.fixture(scope="session")
def tables(tmp_path_factory):
    folder = tmp_path_factory.mktemp("tables")
    maker = os.environ.get("DBSCRIBE_TABLES_MAKER", str(build / "tests" / "make_library_tables"))
    subprocess.run([maker, str(folder)], check=True)
    return folder


@pytest.fixture(scope="session")
def export():
    return os.environ.get("DBSCRIBE_EXPORT", str(build / "dbscribe-export"))
