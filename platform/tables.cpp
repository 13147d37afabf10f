// tables.cpp: builds scale_table.
#include "tables.h"

#include "m_mem.h"

int8_t *scale_table = nullptr;

void Init_Tabs() {
    if (scale_table) return;
    scale_table = (int8_t *)m_alloc(65536);
    // trunc((j - 128) * (i / 256.0f)): the product is exact in single
    // precision (a 16-bit integer over 256), so integer division, which
    // truncates toward zero too, gives the same entries, and vectorises.
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 256; j++) scale_table[i * 256 + j] = (int8_t)((j - 128) * i / 256);
}
