/* Sorting: recursive quicksort of signed words, insertion sort of halfwords
 * and a shell sort of bytes, each checked and summarised. */
#include "sh3prog.h"

#define COUNT 600
static int32_t words[COUNT];
static int16_t halves[200];
static uint8_t bytes[300];

/* Sorts a[lo..hi], both ends included; a range of one element or none returns at once. */
static void quicksort(int32_t *a, int lo, int hi) {
    while (lo < hi) {
        /* The pivot is copied by value because the swaps below may move the element it came from. */
        int32_t pivot = a[lo + (hi - lo) / 2];
        int i = lo, j = hi;
        while (i <= j) {
            /* The strict comparisons stop on values equal to the pivot, which is what keeps both
               scans inside the range without index checks. */
            while (a[i] < pivot)
                i++;
            while (a[j] > pivot)
                j--;
            if (i <= j) {
                int32_t t = a[i];
                a[i] = a[j];
                a[j] = t;
                /* Stepping past the swapped pair guarantees progress even when both values equal
                   the pivot. */
                i++;
                j--;
            }
        }
        /* Recursing into the smaller part and looping on the larger keeps the depth logarithmic,
           under 10 levels for 600 words. */
        if (j - lo < hi - i) {
            quicksort(a, lo, j);
            lo = i;
        } else {
            quicksort(a, i, hi);
            hi = j;
        }
    }
}

static void insertion_sort(int16_t *a, int n) {
    for (int i = 1; i < n; i++) {
        int16_t v = a[i];
        int j = i - 1;
        /* j is tested first so that a[-1] is never read; the strict > leaves equal values in their
           original order. */
        while (j >= 0 && a[j] > v) {
            a[j + 1] = a[j];
            j--;
        }
        a[j + 1] = v;
    }
}

static void shell_sort(uint8_t *a, int n) {
    /* For n = 300 the gaps are 150, 75, 37, 18, 9, 4, 2 and 1. The last pass is a plain insertion
       sort, which completes the order. */
    for (int gap = n / 2; gap > 0; gap /= 2)
        for (int i = gap; i < n; i++) {
            uint8_t v = a[i];
            int j = i;
            while (j >= gap && a[j - gap] > v) {
                a[j] = a[j - gap];
                j -= gap;
            }
            a[j] = v;
        }
}

uint32_t prog_main(void) {
    result_reset();
    uint32_t seed = 987654321;
    for (int i = 0; i < COUNT; i++)
        words[i] = (int32_t)lcg_next(&seed);
    for (int i = 0; i < 200; i++)
        halves[i] = (int16_t)(lcg_next(&seed) >> 12);
    for (int i = 0; i < 300; i++)
        bytes[i] = (uint8_t)(lcg_next(&seed) >> 20);
    quicksort(words, 0, COUNT - 1);
    insertion_sort(halves, 200);
    shell_sort(bytes, 300);
    /* Counts neighbouring pairs in order: 599 + 199 + 299 = 1097. */
    uint32_t ordered = 0, mix = 0;
    for (int i = 1; i < COUNT; i++)
        ordered += words[i - 1] <= words[i];
    for (int i = 1; i < 200; i++)
        ordered += halves[i - 1] <= halves[i];
    for (int i = 1; i < 300; i++)
        ordered += bytes[i - 1] <= bytes[i];
    /* The multiplier makes mix depend on position and value, so a lost or duplicated word can show
       up even if the array is in order. */
    for (int i = 0; i < COUNT; i++)
        mix = mix * 31 + (uint32_t)words[i];
    result_put(ordered); /* 1097 when every pair is ordered */
    result_put(mix);
    result_put((uint32_t)words[0]);
    result_put((uint32_t)words[COUNT - 1]);
    result_put((uint32_t)words[COUNT / 2]);
    result_put((uint32_t)(int32_t)halves[0]);
    result_put((uint32_t)(int32_t)halves[199]);
    /* Packs the smallest byte into bits 0-7, the middle one into 8-15 and the largest into 16-23. */
    result_put(bytes[0] | (bytes[150] << 8) | ((uint32_t)bytes[299] << 16));
    return result_checksum();
}
