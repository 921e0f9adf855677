/* Prints what libdbscribe reads of each table named: its facts, its
 * fields, and each record's values, one a line, tab-separated, each
 * shown by its kind; an error as its code and message. */
#include <dbscribe.h>

#include <inttypes.h>
#include <stdio.h>

static void print_text(const unsigned char *bytes, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] == '\t')
            fputs("\\t", stdout);
        else if (bytes[i] == '\n')
            fputs("\\n", stdout);
        else if (bytes[i] == '\\')
            fputs("\\\\", stdout);
        else
            putchar(bytes[i]);
    }
}

static void print_value(dbscribe_table *t, int i)
{
    int64_t year, ms;
    int month, day;
    switch (dbscribe_column_type(t, i)) {
    case DBSCRIBE_NULL: fputs("null", stdout); break;
    case DBSCRIBE_INTEGER: printf("%" PRId64, dbscribe_column_int64(t, i)); break;
    case DBSCRIBE_DOUBLE: printf("%.17g", dbscribe_column_double(t, i)); break;
    case DBSCRIBE_DECIMAL: printf("decimal %s", dbscribe_column_text(t, i)); break;
    case DBSCRIBE_DATE:
        dbscribe_column_date(t, i, &year, &month, &day);
        printf("%" PRId64 "-%02d-%02d", year, month, day);
        break;
    case DBSCRIBE_TIME: printf("time %" PRId64, dbscribe_column_time(t, i)); break;
    case DBSCRIBE_TIMESTAMP:
        dbscribe_column_timestamp(t, i, &year, &month, &day, &ms);
        printf("%" PRId64 "-%02d-%02d %" PRId64, year, month, day, ms);
        break;
    case DBSCRIBE_BOOLEAN: fputs(dbscribe_column_int64(t, i) ? "true" : "false", stdout); break;
    case DBSCRIBE_TEXT:
        print_text((const unsigned char *)dbscribe_column_text(t, i), dbscribe_column_bytes(t, i));
        break;
    case DBSCRIBE_BYTES: {
        const unsigned char *bytes = dbscribe_column_blob(t, i);
        fputs("bytes ", stdout);
        for (size_t b = 0; b < dbscribe_column_bytes(t, i); ++b)
            printf("%02x", bytes[b]);
        break;
    }
    }
}

static int dump(const char *path)
{
    dbscribe_table *t;
    int rc = dbscribe_open(path, &t);
    if (rc == DBSCRIBE_OK) {
        printf("%s: Paradox %s, %" PRId64 " records, code page %u, %s, %d key fields\n", path, dbscribe_version(t),
               dbscribe_record_count(t), dbscribe_code_page(t), dbscribe_is_protected(t) ? "protected" : "plain",
               dbscribe_key_fields(t));
        for (int i = 0; i < dbscribe_field_count(t); ++i)
            printf("%s %s %d %d\n", dbscribe_field_name(t, i), dbscribe_field_type_name(t, i), dbscribe_field_size(t, i),
                   dbscribe_field_places(t, i));
        while ((rc = dbscribe_step(t)) == DBSCRIBE_ROW || rc == DBSCRIBE_MEMO) {
            if (rc == DBSCRIBE_MEMO) {
                printf("error %d: %s\n", rc, dbscribe_errmsg(t));
                continue;
            }
            for (int i = 0; i < dbscribe_field_count(t); ++i) {
                if (i > 0)
                    putchar('\t');
                print_value(t, i);
            }
            putchar('\n');
        }
        if (rc == DBSCRIBE_DONE)
            rc = DBSCRIBE_OK;
    }
    if (rc != DBSCRIBE_OK)
        printf("error %d (%s): %s\n", rc, dbscribe_errstr(rc), dbscribe_errmsg(t));
    dbscribe_close(t);
    return rc;
}

int main(int argc, char **argv)
{
    int status = 0;
    for (int i = 1; i < argc; ++i)
        if (dump(argv[i]) != DBSCRIBE_OK)
            status = 1;
    return status;
}
