// A table's indexes, checks and references (table/companions.h) as the
// formats tell them: in --list's line and its JSON, and their values as
// the cells of a format write them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "formats/cells.h"
#include "formats/codepage.h"
#include "formats/values.h"
#include "table/companions.h"

// A check's value as a cell of form writes the field's value: a JSON value
// in jsonl, a literal of the SQL dialect in sql, the text in csv. Written
// apart from the cells' own writers, which the records' pass keeps to itself.
std::string check_value_cell(const ExportField& field, const CheckValue& value, const TextConversion& text, Format form);


// The fields of a reference's parent in UTF-8, as far as they are known:
// parent_names holds the parent's field names (empty where it was not
// found), and a field without one is "field N".
std::vector<std::string> parent_field_names(const TableReference& reference, const std::vector<std::string>& parent_names);

// The tail of --list's line: "; index City (City, unique); checks: Name required, ...;
// reference FK (FK) to primary.db (ID), on update cascade"; empty for none.
std::string schema_tail(const Companions& schema, const std::vector<ExportField>& fields, const TextConversion& text,
                        const std::vector<std::vector<std::string>>& parents);

// The members "indexes", "checks" and "references" of --list's JSON object, each
// after a comma.
std::string schema_json(const Companions& schema, const std::vector<ExportField>& fields, const TextConversion& text,
                        const std::vector<std::vector<std::string>>& parents);
