// tables.h: the shared scaling table.
//
// scale_table[i * 256 + j] = trunc((j - 128) * i / 256): a blend of a signed
// difference by the fraction i/256 with one lookup instead of a multiply.
// Init_Tabs builds it once; later calls change nothing.
#pragma once
#include <cstdint>

extern int8_t *scale_table;
void Init_Tabs();
