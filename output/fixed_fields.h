// The values of each type in their columns of the fixed-width style.
#pragma once

#include <cstdint>

#include "output/writers.h"

FieldText fixed_text_for(int16_t type, uint8_t size, uint16_t position);
