// tables.cpp: builds scale_table.
#include "tables.h"

#include "m_mem.h"
#include "q_num.h"

int8_t *scale_table = nullptr;

void Init_Tabs() {
    if (scale_table) return;
    scale_table = (int8_t *)m_alloc(65536);
    for (int i = 0; i < 256; i++) {
        float f = (float)i * 0.00390625f;
        for (int j = 0; j < 256; j++)
            scale_table[i * 256 + j] = (int8_t)q_trunc((float)(j - 128) * f);
    }
}
