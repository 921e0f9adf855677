"""Paradox tables (.DB, with their .MB memo files) of every version, read
record by record through libdbscribe, each value as the Python value it is.

    import dbscribe
    with dbscribe.open("CUST.DB") as table:
        print(table.version, table.record_count, [f.name for f in table.fields])
        print(table.indexes, table.checks, table.references)   # from the companion files
        for record in table:             # tuples; table.dicts() gives dicts
            ...
    frame = dbscribe.read_pandas("CUST.DB")   # where pandas is installed
"""

import collections
import ctypes
import datetime
import decimal
import os
import threading

from dbscribe import _library

__all__ = ["open", "read_pandas", "Table", "Field", "Index", "Check", "Reference", "Error"]

_NULL, _INTEGER, _DOUBLE, _DECIMAL, _DATE, _TIME, _TIMESTAMP, _BOOLEAN, _TEXT, _BYTES = range(10)
_ROW, _DONE, _MEMO = 100, 101, 6

_lib = _library.load()


class Error(Exception):
    """A table that cannot be read, with libdbscribe's code and message."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


class Field:
    """A field of a table: its name, Paradox's type name, stored size and a BCD's places."""

    __slots__ = ("name", "type", "size", "places")

    def __init__(self, name, type_name, size, places):
        self.name, self.type, self.size, self.places = name, type_name, size, places

    def __repr__(self):
        return f"Field({self.name!r}, {self.type!r}, {self.size}, {self.places})"



Index = collections.namedtuple("Index", "name fields unique case_insensitive descending")
Index.__doc__ = "A secondary index (T.Xnn, T.XGn): its name and its fields' names."
Check = collections.namedtuple("Check", "field required minimum maximum default picture lookup")
Check.__doc__ = "A field's validity checks (T.VAL): its values as the field's own, None where there is none."
Reference = collections.namedtuple("Reference", "name fields parent parent_fields on_update")
Reference.__doc__ = ("A reference (T.VAL) from fields of this table to the key of the table named parent "
                     "(\"PARENT.DB\"): parent_fields are that table's fields, numbered from 0; on_update is "
                     "\"cascade\" or \"restrict\".")


def _text(value):
    return None if value is None else value.decode("utf-8", "replace")


def _check_value(field, text):
    """A check's value, given as the export's text, as the field's own Python value."""
    if text is None:
        return None
    kind = field.type
    if kind in ("SHORT", "LONG", "AUTOINC"):
        return int(text)
    if kind in ("NUMERIC", "DOLLAR"):
        return float(text)
    if kind == "BCD":
        return decimal.Decimal(text)
    if kind == "LOGICAL":
        return text == "true"
    try:
        if kind == "DATE":
            return datetime.date.fromisoformat(text)
        if kind == "TIMESTAMP":
            return datetime.datetime.fromisoformat(text)
        if kind == "TIME":
            return datetime.time.fromisoformat(text)
    except ValueError:
        pass
    return text


def _time(milliseconds):
    if 0 <= milliseconds < 86400000:
        seconds, ms = divmod(milliseconds, 1000)
        return datetime.time(seconds // 3600, seconds // 60 % 60, seconds % 60, ms * 1000)
    return datetime.timedelta(milliseconds=milliseconds)


class Table:
    """An open table. Its records are read once, in their order, by iterating over it;
    threads iterating one table share its records, each record whole."""

    def __init__(self, path, memo_path=None, code_page=0, force_code_page=False, salvage=False):
        # Each record is read whole under the lock, so that threads may share a table.
        self._lock = threading.Lock()
        self._handle = None
        handle = ctypes.c_void_p()
        memo = None if memo_path is None else os.fsencode(memo_path)
        code = _lib.dbscribe_open_v2(os.fsencode(path), memo, code_page, int(force_code_page), ctypes.byref(handle))
        self._handle = handle
        if code != 0:
            message = _lib.dbscribe_errmsg(handle).decode("utf-8", "replace")
            self.close()
            raise Error(code, message)
        if salvage:
            _lib.dbscribe_salvage(handle)
        self.path = os.fspath(path)
        self.version = _lib.dbscribe_version(handle).decode()
        self.record_count = _lib.dbscribe_record_count(handle)
        self.code_page = _lib.dbscribe_code_page(handle)
        self.protected = bool(_lib.dbscribe_is_protected(handle))
        self.key_fields = _lib.dbscribe_key_fields(handle)
        self.fields = [
            Field(_lib.dbscribe_field_name(handle, i).decode("utf-8"), _lib.dbscribe_field_type_name(handle, i).decode(),
                  _lib.dbscribe_field_size(handle, i), _lib.dbscribe_field_places(handle, i))
            for i in range(_lib.dbscribe_field_count(handle))
        ]

    def _schema(self):
        """The companion files' indexes, checks, references and notices, read once."""
        with self._lock:
            if getattr(self, "_read_schema", None) is None:
                if not self._handle:
                    raise Error(8, f"{self.path}: the table is closed")
                self._read_schema = self._schema_of(self._handle)
            return self._read_schema

    def _schema_of(self, h):
        names = [field.name for field in self.fields]
        indexes = [
            Index(_text(_lib.dbscribe_index_name(h, i)),
                  [names[_lib.dbscribe_index_field(h, i, n)] for n in range(_lib.dbscribe_index_field_count(h, i))],
                  bool(_lib.dbscribe_index_is_unique(h, i)), bool(_lib.dbscribe_index_is_case_insensitive(h, i)),
                  bool(_lib.dbscribe_index_is_descending(h, i)))
            for i in range(_lib.dbscribe_index_count(h))
        ]
        checks = []
        for i in range(_lib.dbscribe_check_count(h)):
            field = self.fields[_lib.dbscribe_check_field(h, i)]
            values = [_check_value(field, _text(get(h, i))) for get in
                      (_lib.dbscribe_check_minimum, _lib.dbscribe_check_maximum, _lib.dbscribe_check_default)]
            checks.append(Check(field.name, bool(_lib.dbscribe_check_is_required(h, i)), *values,
                                _text(_lib.dbscribe_check_picture(h, i)), _text(_lib.dbscribe_check_lookup(h, i))))
        references = [
            Reference(_text(_lib.dbscribe_reference_name(h, i)),
                      [names[_lib.dbscribe_reference_field(h, i, n)] for n in range(_lib.dbscribe_reference_field_count(h, i))],
                      _text(_lib.dbscribe_reference_parent(h, i)),
                      [_lib.dbscribe_reference_parent_field(h, i, n) for n in range(_lib.dbscribe_reference_field_count(h, i))],
                      "cascade" if _lib.dbscribe_reference_is_cascade(h, i) else "restrict")
            for i in range(_lib.dbscribe_reference_count(h))
        ]
        notices = [_text(_lib.dbscribe_schema_notice(h, i)) for i in range(_lib.dbscribe_schema_notice_count(h))]
        return indexes, checks, references, notices

    @property
    def indexes(self):
        """The secondary indexes of the table's .Xnn and .XGn files."""
        return self._schema()[0]

    @property
    def checks(self):
        """The validity checks of the table's .VAL file, one a field that has any."""
        return self._schema()[1]

    @property
    def references(self):
        """The references of the table's .VAL file to other tables' keys."""
        return self._schema()[2]

    @property
    def schema_notices(self):
        """Why each companion file passed over was: damaged, of an unknown version, or stale."""
        return self._schema()[3]

    def close(self):
        """Closes the table, once a record being read by another thread is whole."""
        lock = getattr(self, "_lock", None)
        if lock is None:
            return
        with lock:
            if self._handle:
                _lib.dbscribe_close(self._handle)
            self._handle = None

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def __del__(self):
        self.close()

    def _value(self, i):
        h = self._handle
        kind = _lib.dbscribe_column_type(h, i)
        if kind == _NULL:
            return None
        if kind == _INTEGER:
            return _lib.dbscribe_column_int64(h, i)
        if kind == _DOUBLE:
            return _lib.dbscribe_column_double(h, i)
        if kind == _DECIMAL:
            return decimal.Decimal(_lib.dbscribe_column_text(h, i).decode())
        if kind == _BOOLEAN:
            return bool(_lib.dbscribe_column_int64(h, i))
        if kind == _TEXT or kind == _BYTES:
            data = ctypes.string_at(_lib.dbscribe_column_blob(h, i), _lib.dbscribe_column_bytes(h, i))
            return data.decode("utf-8", "surrogateescape") if kind == _TEXT else data
        if kind == _TIME:
            return _time(_lib.dbscribe_column_time(h, i))
        year, month, day, ms = ctypes.c_int64(), ctypes.c_int(), ctypes.c_int(), ctypes.c_int64()
        if kind == _DATE:
            _lib.dbscribe_column_date(h, i, ctypes.byref(year), ctypes.byref(month), ctypes.byref(day))
        else:
            _lib.dbscribe_column_timestamp(h, i, ctypes.byref(year), ctypes.byref(month), ctypes.byref(day),
                                           ctypes.byref(ms))
        if not datetime.MINYEAR <= year.value <= datetime.MAXYEAR:
            # Past Python's years: the export's own text, an expanded ISO 8601 year.
            return _lib.dbscribe_column_text(h, i).decode()
        date = datetime.date(year.value, month.value, day.value)
        if kind == _DATE:
            return date
        return datetime.datetime.combine(date, _time(ms.value))

    def _next_record(self):
        """The next record, read whole under the lock; None after the last."""
        with self._lock:
            if not self._handle:
                raise Error(8, f"{self.path}: the table is closed")
            code = _lib.dbscribe_step(self._handle)
            if code == _DONE:
                return None
            if code != _ROW:
                raise Error(code, _lib.dbscribe_errmsg(self._handle).decode("utf-8", "replace"))
            return tuple(self._value(i) for i in range(len(self.fields)))

    def __iter__(self):
        while True:
            record = self._next_record()
            if record is None:
                return
            yield record

    def dicts(self):
        """The records as dicts keyed by the field names."""
        names = [field.name for field in self.fields]
        for record in self:
            yield dict(zip(names, record))


def open(path, memo_path=None, code_page=0, force_code_page=False, salvage=False):  # noqa: A001 - as the built-in's name reads
    """Opens the table at path, its memo file found beside it unless memo_path
    names one; code_page is that of a table whose header names none (437);
    with salvage, a damaged table gives the records that can still be placed."""
    return Table(path, memo_path, code_page, force_code_page, salvage)


_dtypes = {"SHORT": "Int64", "LONG": "Int64", "AUTOINC": "Int64", "LOGICAL": "boolean", "NUMERIC": "float64",
           "DOLLAR": "float64", "ALPHA": "string", "MEMO": "string"}


def _fits_datetime64(pandas, values):
    """Whether every value of a DATE or TIMESTAMP column is a blank or a date within datetime64[ns]'s years."""
    low = pandas.Timestamp.min.to_pydatetime(warn=False)
    high = pandas.Timestamp.max.to_pydatetime(warn=False)
    for value in values:
        if isinstance(value, str):
            return False
        if isinstance(value, datetime.date) and not isinstance(value, datetime.datetime):
            value = datetime.datetime.combine(value, datetime.time())
        if value is not None and not low <= value <= high:
            return False
    return True


def read_pandas(path, **options):
    """The table as a pandas DataFrame: integers as Int64, numbers as
    float64, texts as string, LOGICAL as boolean, BCD as Decimal objects;
    dates and timestamps as datetime64[ns] where every one of the column
    is within its years (1677 to 2262), else as objects: datetime.date and
    datetime.datetime, and the export's text for one past Python's years."""
    import pandas

    with open(path, **options) as table:
        records = list(table)
        fields = table.fields
    columns = {}
    for i, field in enumerate(fields):
        values = [record[i] for record in records]
        dtype = _dtypes.get(field.type)
        if field.type in ("DATE", "TIMESTAMP") and _fits_datetime64(pandas, values):
            columns[field.name] = pandas.to_datetime(pandas.Series(values, dtype="object"))
            continue
        columns[field.name] = pandas.Series(values, dtype=dtype if dtype else "object")
    return pandas.DataFrame(columns)
