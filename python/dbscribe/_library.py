"""Finds and loads libdbscribe, and declares its functions' types."""

import ctypes
import ctypes.util
import os


def _candidates():
    named = os.environ.get("DBSCRIBE_LIBRARY")
    if named:
        yield named
    try:
        from dbscribe import _installed  # written by the install, naming the library installed with it
        yield _installed.LIBRARY
    except ImportError:
        pass
    found = ctypes.util.find_library("dbscribe")
    if found:
        yield found
    yield "libdbscribe.so.1"


def _declare(lib):
    c = ctypes
    table, i = c.c_void_p, c.c_int
    signatures = {
        "dbscribe_open_v2": (c.c_int, [c.c_char_p, c.c_char_p, c.c_uint, c.c_int, c.POINTER(c.c_void_p)]),
        "dbscribe_close": (c.c_int, [table]),
        "dbscribe_errmsg": (c.c_char_p, [table]),
        "dbscribe_version": (c.c_char_p, [table]),
        "dbscribe_record_count": (c.c_int64, [table]),
        "dbscribe_code_page": (c.c_uint, [table]),
        "dbscribe_is_protected": (c.c_int, [table]),
        "dbscribe_key_fields": (c.c_int, [table]),
        "dbscribe_field_count": (c.c_int, [table]),
        "dbscribe_field_name": (c.c_char_p, [table, i]),
        "dbscribe_field_type_name": (c.c_char_p, [table, i]),
        "dbscribe_field_size": (c.c_int, [table, i]),
        "dbscribe_field_places": (c.c_int, [table, i]),
        "dbscribe_step": (c.c_int, [table]),
        "dbscribe_salvage": (c.c_int, [table]),
        "dbscribe_column_type": (c.c_int, [table, i]),
        "dbscribe_column_int64": (c.c_int64, [table, i]),
        "dbscribe_column_double": (c.c_double, [table, i]),
        "dbscribe_column_text": (c.c_char_p, [table, i]),
        "dbscribe_column_blob": (c.c_void_p, [table, i]),
        "dbscribe_column_bytes": (c.c_size_t, [table, i]),
        "dbscribe_column_date": (c.c_int, [table, i, c.POINTER(c.c_int64), c.POINTER(c.c_int), c.POINTER(c.c_int)]),
        "dbscribe_column_time": (c.c_int64, [table, i]),
        "dbscribe_column_timestamp": (c.c_int, [table, i, c.POINTER(c.c_int64), c.POINTER(c.c_int),
                                                c.POINTER(c.c_int), c.POINTER(c.c_int64)]),
        "dbscribe_libversion": (c.c_char_p, []),
        "dbscribe_index_count": (c.c_int, [table]),
        "dbscribe_index_name": (c.c_char_p, [table, i]),
        "dbscribe_index_field_count": (c.c_int, [table, i]),
        "dbscribe_index_field": (c.c_int, [table, i, i]),
        "dbscribe_index_is_unique": (c.c_int, [table, i]),
        "dbscribe_index_is_case_insensitive": (c.c_int, [table, i]),
        "dbscribe_index_is_descending": (c.c_int, [table, i]),
        "dbscribe_check_count": (c.c_int, [table]),
        "dbscribe_check_field": (c.c_int, [table, i]),
        "dbscribe_check_is_required": (c.c_int, [table, i]),
        "dbscribe_check_minimum": (c.c_char_p, [table, i]),
        "dbscribe_check_maximum": (c.c_char_p, [table, i]),
        "dbscribe_check_default": (c.c_char_p, [table, i]),
        "dbscribe_check_picture": (c.c_char_p, [table, i]),
        "dbscribe_check_lookup": (c.c_char_p, [table, i]),
        "dbscribe_reference_count": (c.c_int, [table]),
        "dbscribe_reference_name": (c.c_char_p, [table, i]),
        "dbscribe_reference_parent": (c.c_char_p, [table, i]),
        "dbscribe_reference_field_count": (c.c_int, [table, i]),
        "dbscribe_reference_field": (c.c_int, [table, i, i]),
        "dbscribe_reference_parent_field": (c.c_int, [table, i, i]),
        "dbscribe_reference_is_cascade": (c.c_int, [table, i]),
        "dbscribe_schema_notice_count": (c.c_int, [table]),
        "dbscribe_schema_notice": (c.c_char_p, [table, i]),
    }
    for name, (result, arguments) in signatures.items():
        function = getattr(lib, name)
        function.restype, function.argtypes = result, arguments
    return lib


def load():
    errors = []
    for candidate in _candidates():
        try:
            return _declare(ctypes.CDLL(candidate))
        except OSError as error:
            errors.append(str(error))
    raise ImportError("libdbscribe is not found (set DBSCRIBE_LIBRARY to its path): " + "; ".join(errors))
