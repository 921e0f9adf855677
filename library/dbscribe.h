/* libdbscribe: Paradox tables (.DB, with their .MB memo files) of every
 * version, read record by record, each value as what it is.
 *
 *     dbscribe_table *t;
 *     if (dbscribe_open("CUST.DB", &t) != DBSCRIBE_OK) { ... dbscribe_errmsg(t) ...; dbscribe_close(t); }
 *     while ((rc = dbscribe_step(t)) == DBSCRIBE_ROW)
 *         for (int i = 0; i < dbscribe_field_count(t); ++i) ... dbscribe_column_type(t, i) ...
 *     if (rc != DBSCRIBE_DONE) ... dbscribe_errmsg(t) ...
 *     dbscribe_close(t);
 *
 * A table handle is used by one thread at a time; handles of their own
 * may be used by threads of their own. Texts are UTF-8 and stay valid
 * until the next dbscribe_step or dbscribe_close. */
#ifndef DBSCRIBE_H
#define DBSCRIBE_H

#include <stddef.h>
#include <stdint.h>

#if defined(DBSCRIBE_BUILDING) && defined(__GNUC__)
#define DBSCRIBE_API __attribute__((visibility("default")))
#else
#define DBSCRIBE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct dbscribe_table dbscribe_table;

/* Result codes. */
#define DBSCRIBE_OK 0
#define DBSCRIBE_CANTOPEN 1   /* the table is not there, or not a regular file */
#define DBSCRIBE_NOTATABLE 2  /* its header describes no table this library reads */
#define DBSCRIBE_FIELDTYPE 3  /* a field of a type this library does not know */
#define DBSCRIBE_CODEPAGE 4   /* the texts' code page is not known here */
#define DBSCRIBE_DAMAGED 5    /* the block chain is damaged, or the file ends early */
#define DBSCRIBE_MEMO 6       /* a memo value's memo file is missing or damaged */
#define DBSCRIBE_IOERR 7      /* reading failed */
#define DBSCRIBE_MISUSE 8     /* no such field, no record, or no table */
#define DBSCRIBE_NOMEM 9
#define DBSCRIBE_CHANGED 10   /* the table was written to while it was read: its records may be a mix */
#define DBSCRIBE_ROW 100      /* dbscribe_step: a record is at hand */
#define DBSCRIBE_DONE 101     /* dbscribe_step: every record was read */

/* What a value is. */
#define DBSCRIBE_NULL 0       /* blank */
#define DBSCRIBE_INTEGER 1    /* SHORT, LONG, AUTOINC: dbscribe_column_int64 */
#define DBSCRIBE_DOUBLE 2     /* NUMERIC, DOLLAR, and a TIMESTAMP without a calendar day */
#define DBSCRIBE_DECIMAL 3    /* BCD: its exact decimal text, dbscribe_column_text */
#define DBSCRIBE_DATE 4       /* dbscribe_column_date */
#define DBSCRIBE_TIME 5       /* dbscribe_column_time: milliseconds after midnight */
#define DBSCRIBE_TIMESTAMP 6  /* dbscribe_column_timestamp */
#define DBSCRIBE_BOOLEAN 7    /* LOGICAL: dbscribe_column_int64 gives 0 or 1 */
#define DBSCRIBE_TEXT 8       /* ALPHA, MEMO, a BCD of digits above 9: dbscribe_column_text, _bytes */
#define DBSCRIBE_BYTES 9      /* BYTES, BLOB, FMTMEMO, OLE, GRAPHIC: dbscribe_column_blob */

/* Opens the table at path, and its memo file beside it (T.MB, found
 * without regard to case, as the table is). *table is set even where the
 * result is not DBSCRIBE_OK, for its message; close it either way. */
DBSCRIBE_API int dbscribe_open(const char *path, dbscribe_table **table);

/* The same, the memo file at memo_path (NULL: beside the table), the texts
 * of a table whose header names no code page in code_page (0: 437), and
 * with force_code_page, every table's texts in code_page. */
DBSCRIBE_API int dbscribe_open_v2(const char *path, const char *memo_path, unsigned code_page, int force_code_page,
                     dbscribe_table **table);

DBSCRIBE_API int dbscribe_close(dbscribe_table *table);

/* The last error's code and message ("" after none). */
DBSCRIBE_API int dbscribe_errcode(const dbscribe_table *table);
DBSCRIBE_API const char *dbscribe_errmsg(const dbscribe_table *table);
/* The words of a result code. */
DBSCRIBE_API const char *dbscribe_errstr(int code);

/* The table's facts; none (0, "") where the open failed. */
DBSCRIBE_API const char *dbscribe_version(const dbscribe_table *table); /* "3.0", "3.5", "4", "5" or "7" */
DBSCRIBE_API int64_t dbscribe_record_count(const dbscribe_table *table); /* as the header states it */
DBSCRIBE_API unsigned dbscribe_code_page(const dbscribe_table *table);   /* of its texts, as they are read */
DBSCRIBE_API int dbscribe_is_protected(const dbscribe_table *table);
DBSCRIBE_API int dbscribe_key_fields(const dbscribe_table *table);       /* its key: the first N fields */

/* Its fields, from 0. */
DBSCRIBE_API int dbscribe_field_count(const dbscribe_table *table);
DBSCRIBE_API const char *dbscribe_field_name(const dbscribe_table *table, int field);
DBSCRIBE_API int dbscribe_field_type(const dbscribe_table *table, int field);           /* Paradox's code: 1 ALPHA, ... */
DBSCRIBE_API const char *dbscribe_field_type_name(const dbscribe_table *table, int field); /* "ALPHA", ... */
DBSCRIBE_API int dbscribe_field_size(const dbscribe_table *table, int field);           /* its stored bytes */
DBSCRIBE_API int dbscribe_field_places(const dbscribe_table *table, int field);         /* a BCD's decimal places */

/* Reads the next record: DBSCRIBE_ROW, DBSCRIBE_DONE, or an error code
 * (DBSCRIBE_DAMAGED ends the records, and every later step returns it
 * again; after DBSCRIBE_MEMO the next step goes on with the record after
 * it). Where the header's record, block and change counts at the end of
 * the records are not those the open read, the table was written to
 * meanwhile, and the last step gives DBSCRIBE_CHANGED in place of
 * DBSCRIBE_DONE or DBSCRIBE_DAMAGED. */
DBSCRIBE_API int dbscribe_step(dbscribe_table *table);

/* Before the first step: a damaged table is read as dbscribe-export
 * --salvage reads it, through the blocks that can still be placed in its
 * chain, and a memo value that cannot be found is blank. */
DBSCRIBE_API int dbscribe_salvage(dbscribe_table *table);

/* The fields whose values will be asked for (by default every field): a
 * step reads the memo values of those alone, and tells their memo
 * failures. Another field's memo value is read when it is asked for; one
 * that cannot be read is then blank, with the error set. */
DBSCRIBE_API int dbscribe_want_fields(dbscribe_table *table, const int *fields, int count);

/* The values of the record at hand. */
DBSCRIBE_API int dbscribe_column_type(dbscribe_table *table, int field);
DBSCRIBE_API int64_t dbscribe_column_int64(dbscribe_table *table, int field);
DBSCRIBE_API double dbscribe_column_double(dbscribe_table *table, int field);
/* The same, a DOLLAR amount rounded to 15 significant digits as the export
 * writes it (and --sqlite stores it). */
DBSCRIBE_API double dbscribe_column_amount(dbscribe_table *table, int field);
/* Every value but a blank or bytes as text, NUL-ended, as dbscribe-export's
 * csv writes it: an integer's digits, a double's shortest text (a DOLLAR
 * amount rounded to 15 digits), ISO dates and times, "true" and "false";
 * NULL for a blank and for bytes. */
DBSCRIBE_API const char *dbscribe_column_text(dbscribe_table *table, int field);
DBSCRIBE_API const void *dbscribe_column_blob(dbscribe_table *table, int field);
DBSCRIBE_API size_t dbscribe_column_bytes(dbscribe_table *table, int field);   /* of the text or blob */
/* A DATE, or a TIMESTAMP's date; 0, or DBSCRIBE_MISUSE for another value. */
DBSCRIBE_API int dbscribe_column_date(dbscribe_table *table, int field, int64_t *year, int *month, int *day);
DBSCRIBE_API int64_t dbscribe_column_time(dbscribe_table *table, int field); /* TIME, or a TIMESTAMP's time of day */
DBSCRIBE_API int dbscribe_column_timestamp(dbscribe_table *table, int field, int64_t *year, int *month, int *day,
                              int64_t *milliseconds);

/* What Paradox keeps beside the table: its secondary indexes (T.Xnn,
 * T.XGn), the checks of its fields and its references to other tables'
 * keys (T.VAL), found without regard to case and read the first time one
 * is asked for. A companion file that is damaged, of a version not known
 * here, or written for an earlier state of the table is passed over, and
 * dbscribe_schema_notice says why. Fields are numbered from 0; an index,
 * check or reference that is not there gives 0, -1 or NULL. */
DBSCRIBE_API int dbscribe_index_count(dbscribe_table *table);
DBSCRIBE_API const char *dbscribe_index_name(dbscribe_table *table, int index); /* a field's, or the index's own */
DBSCRIBE_API int dbscribe_index_field_count(dbscribe_table *table, int index);
DBSCRIBE_API int dbscribe_index_field(dbscribe_table *table, int index, int n);
DBSCRIBE_API int dbscribe_index_is_unique(dbscribe_table *table, int index);
DBSCRIBE_API int dbscribe_index_is_case_insensitive(dbscribe_table *table, int index);
DBSCRIBE_API int dbscribe_index_is_descending(dbscribe_table *table, int index);

/* One check a field that has any; its values as dbscribe_column_text gives
 * them, NULL where there is none. */
DBSCRIBE_API int dbscribe_check_count(dbscribe_table *table);
DBSCRIBE_API int dbscribe_check_field(dbscribe_table *table, int check);
DBSCRIBE_API int dbscribe_check_is_required(dbscribe_table *table, int check);
DBSCRIBE_API const char *dbscribe_check_minimum(dbscribe_table *table, int check);
DBSCRIBE_API const char *dbscribe_check_maximum(dbscribe_table *table, int check);
DBSCRIBE_API const char *dbscribe_check_default(dbscribe_table *table, int check);
DBSCRIBE_API const char *dbscribe_check_picture(dbscribe_table *table, int check);
DBSCRIBE_API const char *dbscribe_check_lookup(dbscribe_table *table, int check); /* the lookup table's name */

/* References: fields of this table whose values are keys of the parent. */
DBSCRIBE_API int dbscribe_reference_count(dbscribe_table *table);
DBSCRIBE_API const char *dbscribe_reference_name(dbscribe_table *table, int reference);
DBSCRIBE_API const char *dbscribe_reference_parent(dbscribe_table *table, int reference); /* "PARENT.DB", as stored */
DBSCRIBE_API int dbscribe_reference_field_count(dbscribe_table *table, int reference);
DBSCRIBE_API int dbscribe_reference_field(dbscribe_table *table, int reference, int n);
DBSCRIBE_API int dbscribe_reference_parent_field(dbscribe_table *table, int reference, int n);
/* 1: a change of the parent's key goes on into this table; 0: it is refused. */
DBSCRIBE_API int dbscribe_reference_is_cascade(dbscribe_table *table, int reference);

DBSCRIBE_API int dbscribe_schema_notice_count(dbscribe_table *table);
DBSCRIBE_API const char *dbscribe_schema_notice(dbscribe_table *table, int notice);

/* Where the table's block chain is damaged, as dbscribe-export --list says
 * it ("damaged block chain after 28 of 224 records"), from its blocks'
 * headers alone; NULL for a sound table or none. */
DBSCRIBE_API const char *dbscribe_damage(dbscribe_table *table);

/* The library's version, "1.05". */
DBSCRIBE_API const char *dbscribe_libversion(void);

#ifdef __cplusplus
}
#endif

#endif
