// The values of each type as the delimited and mixed styles write them.
#pragma once

#include <cstdint>
#include <cstdio>

#include "output/writers.h"

// The value bare, without prefix and suffix: a function a type, so that a
// field's writer is chosen once.
char* bare_logical(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out);
char* bare_time(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out);
char* bare_timestamp(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out);
char* bare_bytes(char* p, const PlannedField& field, const uint8_t* stored, RecordText& out);

// A type's value bare, and between the style's prefix and suffix.
struct ValueTexts {
    FieldText bare;
    FieldText delimited;
};

ValueTexts value_texts_for(int16_t type, uint16_t position);
