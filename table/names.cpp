/*
 * Turns the version byte and the field type codes of a table into fixed texts; callers get string
 * literals, which must not be freed or changed.
 */
#include "table/header.h"

const char* paradox_version(uint8_t file_version)
{
    if (file_version <= 3)
        return "3.0";
    if (file_version == 4)
        return "3.5";
    // Bytes 5 to 9 give "4", 10 and 11 give "5", and 12 upwards "7".
    return file_version >= 12 ? "7" : file_version >= 10 ? "5" : "4";
}

const char* field_type_name(int16_t type)
{
    switch (type) {
    case ALPHA: return "ALPHA";
    case DATE: return "DATE";
    case SHORT: return "SHORT";
    case LONG: return "LONG";
    case DOLLAR: return "DOLLAR";
    case NUMERIC: return "NUMERIC";
    case LOGICAL: return "LOGICAL";
    case MEMO: return "MEMO";
    case BLOB: return "BLOB";
    case FMTMEMO: return "FMTMEMO";
    case OLE: return "OLE";
    case GRAPHIC: return "GRAPHIC";
    case TIME: return "TIME";
    case TIMESTAMP: return "TIMESTAMP";
    case AUTOINC: return "AUTOINC";
    case BCD: return "BCD";
    case BYTES: return "BYTES";
    default: return "unknown";
    }
}
