"""import dbscribe: every type and its blank, protected tables and memo
values, compared value for value with dbscribe-export's JSON Lines; the
facts, the errors, and a pandas DataFrame."""

import base64
import datetime
import decimal
import json
import subprocess

import pytest

import dbscribe


def export_records(export, path):
    out = subprocess.run([export, "-q", "-f", "jsonl", str(path)], check=True, capture_output=True).stdout
    return [json.loads(line) for line in out.decode("utf-8").splitlines()]


def as_json(value):
    """A value of the module as the export writes it in JSON Lines."""
    if isinstance(value, datetime.datetime):
        text = value.strftime("%Y-%m-%d %H:%M:%S")
        return text + (f".{value.microsecond // 1000:03d}" if value.microsecond else "")
    if isinstance(value, datetime.date):
        return value.isoformat()
    if isinstance(value, datetime.time):
        text = value.strftime("%H:%M:%S")
        return text + (f".{value.microsecond // 1000:03d}" if value.microsecond else "")
    if isinstance(value, decimal.Decimal):
        return float(value)
    if isinstance(value, bytes):
        return base64.b64encode(value).decode()
    return value


@pytest.mark.parametrize("name", ["EVERY", "SECRET", "MIXED"])
def test_values_as_the_export_reads_them(tables, export, name):
    with dbscribe.open(tables / f"{name}.DB") as table:
        records = list(table.dicts())
    expected = export_records(export, tables / f"{name}.DB")
    assert len(records) == len(expected) > 0
    for got, want in zip(records, expected):
        assert {key: as_json(value) for key, value in got.items()} == want


def test_every_type_as_its_python_value(tables):
    with dbscribe.open(tables / "EVERY.DB") as table:
        oak, blank, pine = list(table)
        names = [field.name for field in table.fields]
        assert (table.version, table.record_count, table.code_page, table.protected) == ("7", 3, 1252, False)
        assert [(f.type, f.size, f.places) for f in table.fields][8] == ("BCD", 17, 2)
    values = dict(zip(names, oak))
    assert values["Name"] == "Oak" and values["Short"] == -5 and values["Long"] == -2147483647
    assert values["Date"] == datetime.date(1992, 3, 15)
    assert values["Flag"] is True
    assert values["Time"] == datetime.time(0, 0)
    assert values["Stamp"] == datetime.datetime(1992, 3, 15, 12, 34, 56, 789000)
    assert values["Money"] == decimal.Decimal("123.45") and isinstance(values["Money"], decimal.Decimal)
    assert values["Dollar"] == -12.5 and values["Raw"] == b"\x00\xab\xff" and values["Data"] == b"\x01\x02"
    assert blank == (None,) * len(names)
    assert dict(zip(names, pine))["Notes"].startswith('He said "hi", then\r\nleft\twith')
    assert dict(zip(names, pine))["Money"] == decimal.Decimal("-0.05")


def test_a_protected_keyed_table(tables):
    with dbscribe.open(tables / "SECRET.DB") as table:
        assert table.protected and table.key_fields == 1
        assert list(table)[2][0] == "Pine"


def test_errors_name_their_table(tables):
    with pytest.raises(dbscribe.Error, match="invalid table header") as caught:
        dbscribe.open(tables / "NOTES.DB")
    assert caught.value.code == 2
    with pytest.raises(dbscribe.Error, match="No such file") as caught:
        dbscribe.open(tables / "GONE.DB")
    assert caught.value.code == 1
    with dbscribe.open(tables / "BROKEN.DB") as table:
        with pytest.raises(dbscribe.Error, match="damaged block chain after 60 of 100 records") as caught:
            list(table)
        assert caught.value.code == 5


def test_a_missing_memo_file(tables, tmp_path):
    (tmp_path / "T.DB").write_bytes((tables / "EVERY.DB").read_bytes())
    with dbscribe.open(tmp_path / "T.DB") as table:
        with pytest.raises(dbscribe.Error, match="memo file missing or damaged at record 3 of 3"):
            list(table)
    with dbscribe.open(tmp_path / "T.DB", memo_path=tables / "EVERY.MB") as table:
        assert len(list(table)) == 3


def test_a_data_frame(tables):
    pandas = pytest.importorskip("pandas")
    frame = dbscribe.read_pandas(tables / "EVERY.DB")
    assert list(frame.columns)[:3] == ["Name", "Short", "Long"]
    assert str(frame["Short"].dtype) == "Int64" and frame["Short"].isna().tolist() == [False, True, False]
    assert str(frame["Number"].dtype) == "float64" and str(frame["Flag"].dtype) == "boolean"
    assert str(frame["Date"].dtype).startswith("datetime64")
    assert frame["Stamp"][0] == pandas.Timestamp("1992-03-15 12:34:56.789")
    assert frame["Money"][0] == decimal.Decimal("123.45")
    mixed = dbscribe.read_pandas(tables / "MIXED.DB")
    assert len(mixed) == 250 and mixed["Count"].sum() == sum(range(250))
