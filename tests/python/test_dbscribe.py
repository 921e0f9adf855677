"""import dbscribe: every type and its blank, protected tables and memo
values, compared value for value with dbscribe-export's JSON Lines; the
facts, the errors, and a pandas DataFrame."""

import base64
import datetime
import decimal
import json
import shutil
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


def test_salvage_keeps_what_can_be_placed(tables, tmp_path):
    with dbscribe.open(tables / "BROKEN.DB", salvage=True) as table:
        assert [record[1] for record in table] == list(range(60))
    (tmp_path / "T.DB").write_bytes((tables / "EVERY.DB").read_bytes())
    with dbscribe.open(tmp_path / "T.DB", salvage=True) as table:
        records = list(table)
    assert records[0][0] == "Oak" and records[0][12] == "shrt"
    assert records[2][0] == "Pine" and records[2][12] is None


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


def test_dates_python_cannot_hold(tables, export):
    with dbscribe.open(tables / "DATES.DB") as table:
        records = list(table)
    expected = export_records(export, tables / "DATES.DB")
    assert records[0] == (datetime.date(9999, 12, 31), datetime.datetime(9999, 12, 31, 23, 59, 59, 999000))
    assert records[1][0] == datetime.date(1500, 1, 1)
    # Past Python's years, the export's own text.
    assert records[2] == ("+0000-12-30", "+0000-12-30 23:59:59.999") == tuple(expected[2].values())
    assert records[3][0] == "+10000-01-01" == expected[3]["Day"]
    assert records[4] == (None, None)


def test_no_real_date_is_nat(tables):
    pandas = pytest.importorskip("pandas")
    frame = dbscribe.read_pandas(tables / "DATES.DB")
    assert frame["Day"].tolist() == [datetime.date(9999, 12, 31), datetime.date(1500, 1, 1), "+0000-12-30",
                                     "+10000-01-01", None]
    assert frame["Stamp"][0] == datetime.datetime(9999, 12, 31, 23, 59, 59, 999000)
    assert frame["Stamp"].isna().tolist() == [False, False, False, False, True]
    # Dates that Python holds and datetime64[ns] does not.
    edges = dbscribe.read_pandas(tables / "EDGES.DB")
    assert edges["Day"].tolist() == [datetime.date(9999, 12, 31), datetime.date(1500, 1, 1)]
    assert edges["Stamp"].tolist() == [datetime.datetime(9999, 12, 31, 23, 59, 59, 999000),
                                       datetime.datetime(1500, 1, 1, 0, 0, 0, 1000)]
    early = dbscribe.read_pandas(tables / "EARLY.DB")
    assert early["Day"].tolist() == ["+0000-12-30", datetime.date(1500, 1, 1), datetime.date(9999, 12, 31),
                                     "+10000-01-01", None]
    within = dbscribe.read_pandas(tables / "EVERY.DB")
    assert str(within["Date"].dtype) == "datetime64[ns]"


def test_threads_share_one_table(tables):
    import threading

    with dbscribe.open(tables / "MIXED.DB") as table:
        alone = list(table)
    table = dbscribe.open(tables / "MIXED.DB")
    taken = [[] for _ in range(4)]
    failures = []

    def take(mine):
        try:
            for record in table:
                mine.append(record)
        except dbscribe.Error as error:  # pragma: no cover - what the test looks for
            failures.append(error)

    threads = [threading.Thread(target=take, args=(mine,)) for mine in taken]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert failures == []
    assert sorted(record for mine in taken for record in mine) == sorted(alone)
    table.close()
    with pytest.raises(dbscribe.Error, match="the table is closed"):
        list(table)


def test_close_waits_for_a_record_being_read(tables):
    import threading

    table = dbscribe.open(tables / "MIXED.DB")
    records = iter(table)
    first = next(records)
    closer = threading.Thread(target=table.close)
    with table._lock:
        closer.start()
        closer.join(0.2)
        assert closer.is_alive()  # it waits for the record being read
    closer.join()
    assert first[0] == "R0"
    with pytest.raises(dbscribe.Error, match="the table is closed"):
        next(records)


def test_a_blank_before_a_value_and_a_bcd_that_is_no_number(tables):
    with dbscribe.open(tables / "PAIR.DB") as table:
        assert list(table) == [(None, 7, "1.A5"), (-5, None, decimal.Decimal("0.15"))]


def test_the_code_page_given(tables):
    with dbscribe.open(tables / "OLD.DB") as table:
        assert table.code_page == 437 and list(table)[0][0] == "\u00a2"
    with dbscribe.open(tables / "OLD.DB", code_page=850) as table:
        assert table.code_page == 850 and list(table)[0][0] == "\u00f8"


def test_the_companion_files_schema(tables):
    with dbscribe.open(tables / "shop" / "data" / "PETS.DB") as table:
        assert table.indexes == [
            dbscribe.Index("Owner", ["Owner"], False, False, False),
            dbscribe.Index("Name", ["Name"], False, False, True),
            dbscribe.Index("NameFlag", ["Name", "Flag"], True, True, False),
            dbscribe.Index("Names", ["Name"], True, True, False),
        ]
        assert table.checks == [
            dbscribe.Check("Owner", False, None, None, None, None, "OWNERS.DB"),
            dbscribe.Check("Name", True, None, None, None, "*!", None),
            dbscribe.Check("Price", False, 0.0, 1000.0, 10.0, None, None),
            dbscribe.Check("Flag", False, None, None, True, None, None),
        ]
        assert table.references == [dbscribe.Reference("OwnerRef", ["Owner"], "OWNERS.DB", [0], "restrict")]
        assert table.schema_notices == []
        assert len(list(table)) == 4


def test_a_companion_file_passed_over_says_why(tables, tmp_path):
    shutil.copytree(tables / "shop" / "data", tmp_path / "data")
    stale = bytearray((tmp_path / "data" / "PETS.VAL").read_bytes())
    stale[0] ^= 1
    (tmp_path / "data" / "PETS.VAL").write_bytes(bytes(stale))
    with dbscribe.open(tmp_path / "data" / "PETS.DB") as table:
        assert table.checks == [] and table.references == []
        assert len(table.indexes) == 4
        assert table.schema_notices == [
            str(tmp_path / "data" / "PETS.VAL") + ": written for an earlier state of the table; its checks are left out"]
