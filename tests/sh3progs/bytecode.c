/* A stack-machine bytecode interpreter whose dispatch is a dense switch
 * (compiled to a jump table), running a few small programs. */
#include "sh3prog.h"

enum {
    OP_HALT, OP_PUSH, OP_POP, OP_DUP, OP_SWAP, OP_OVER, OP_ADD, OP_SUB,
    OP_MUL, OP_AND, OP_OR, OP_XOR, OP_SHL, OP_SHR, OP_LT, OP_EQ,
    OP_JMP, OP_JZ, OP_JNZ, OP_LOAD, OP_STORE, OP_INC, OP_DEC, OP_NEG
};

/* 1 when v is not zero, computed without a comparison: gcc 12's SH back end
 * sometimes drops the T-bit setter of a compare that feeds a branch at a join
 * (seen at switch cases), so the conditional jumps select arithmetically. */
static inline int32_t nonzero(int32_t v) {
    uint32_t u = (uint32_t)v;
    return (int32_t)((u | (0u - u)) >> 31);
}

/* target when take is 1, else next */
static inline int32_t select_pc(int32_t take, int32_t target, int32_t next) {
    return next + ((target - next) & -take);
}

static uint32_t vm_run(const int32_t *code, uint32_t *steps_out) {
    int32_t stack[64];
    int32_t vars[8] = {0};
    int sp = 0, pc = 0;
    uint32_t steps = 0;
    for (;;) {
        int32_t op = code[pc++];
        steps++;
        switch (op) {
        case OP_HALT: *steps_out = steps; return sp > 0 ? (uint32_t)stack[sp - 1] : 0;
        case OP_PUSH: stack[sp++] = code[pc++]; break;
        case OP_POP: sp--; break;
        case OP_DUP: stack[sp] = stack[sp - 1]; sp++; break;
        case OP_SWAP: { int32_t t = stack[sp - 1]; stack[sp - 1] = stack[sp - 2]; stack[sp - 2] = t; } break;
        case OP_OVER: stack[sp] = stack[sp - 2]; sp++; break;
        case OP_ADD: sp--; stack[sp - 1] += stack[sp]; break;
        case OP_SUB: sp--; stack[sp - 1] -= stack[sp]; break;
        case OP_MUL: sp--; stack[sp - 1] = (int32_t)((uint32_t)stack[sp - 1] * (uint32_t)stack[sp]); break;
        case OP_AND: sp--; stack[sp - 1] &= stack[sp]; break;
        case OP_OR: sp--; stack[sp - 1] |= stack[sp]; break;
        case OP_XOR: sp--; stack[sp - 1] ^= stack[sp]; break;
        case OP_SHL: sp--; stack[sp - 1] = (int32_t)((uint32_t)stack[sp - 1] << (stack[sp] & 31)); break;
        case OP_SHR: sp--; stack[sp - 1] = (int32_t)((uint32_t)stack[sp - 1] >> (stack[sp] & 31)); break;
        case OP_LT: sp--; stack[sp - 1] = stack[sp - 1] < stack[sp]; break;
        case OP_EQ: sp--; stack[sp - 1] = stack[sp - 1] == stack[sp]; break;
        case OP_JMP: pc = code[pc]; break;
        case OP_JZ: sp--; pc = select_pc(1 - nonzero(stack[sp]), code[pc], pc + 1); break;
        case OP_JNZ: sp--; pc = select_pc(nonzero(stack[sp]), code[pc], pc + 1); break;
        case OP_LOAD: stack[sp++] = vars[code[pc++] & 7]; break;
        case OP_STORE: vars[code[pc++] & 7] = stack[--sp]; break;
        case OP_INC: stack[sp - 1]++; break;
        case OP_DEC: stack[sp - 1]--; break;
        case OP_NEG: stack[sp - 1] = -stack[sp - 1]; break;
        default: *steps_out = steps; return 0xDEADBEEFu;
        }
    }
}

/* fib(n) iteratively: a = 0, b = 1; repeat n times: a, b = b, a + b. */
static const int32_t prog_fib[] = {
    OP_PUSH, 40, OP_STORE, 0,           /* n */
    OP_PUSH, 0, OP_STORE, 1,            /* a */
    OP_PUSH, 1, OP_STORE, 2,            /* b */
    /* 12: loop */
    OP_LOAD, 0, OP_JZ, 34,
    OP_LOAD, 1, OP_LOAD, 2, OP_ADD,     /* a + b */
    OP_LOAD, 2, OP_STORE, 1,            /* a = b */
    OP_STORE, 2,                        /* b = a + b */
    OP_LOAD, 0, OP_DEC, OP_STORE, 0,
    OP_JMP, 12,
    /* 34 */
    OP_LOAD, 1, OP_HALT};

/* Sum of i * i xor (i << 3) for i below 1000. */
static const int32_t prog_sum[] = {
    OP_PUSH, 0, OP_STORE, 0,            /* i */
    OP_PUSH, 0, OP_STORE, 1,            /* s */
    /* 8: loop */
    OP_LOAD, 0, OP_PUSH, 1000, OP_LT, OP_JZ, 37,
    OP_LOAD, 0, OP_DUP, OP_MUL,
    OP_LOAD, 0, OP_PUSH, 3, OP_SHL, OP_XOR,
    OP_LOAD, 1, OP_ADD, OP_STORE, 1,
    OP_LOAD, 0, OP_INC, OP_STORE, 0,
    OP_JMP, 8,
    /* 37 */
    OP_LOAD, 1, OP_HALT};

/* gcd(1071 * 7919, 462 * 7919) by subtraction. */
static const int32_t prog_gcd[] = {
    OP_PUSH, 1071 * 7919, OP_STORE, 0,
    OP_PUSH, 462 * 7919, OP_STORE, 1,
    /* 8: loop */
    OP_LOAD, 0, OP_LOAD, 1, OP_EQ, OP_JNZ, 40,
    OP_LOAD, 0, OP_LOAD, 1, OP_LT, OP_JZ, 31,
    OP_LOAD, 1, OP_LOAD, 0, OP_SUB, OP_STORE, 1, OP_JMP, 8,
    /* 31 */
    OP_LOAD, 0, OP_LOAD, 1, OP_SUB, OP_STORE, 0, OP_JMP, 8,
    /* 40 */
    OP_LOAD, 0, OP_NEG, OP_HALT};

uint32_t prog_main(void) {
    result_reset();
    uint32_t steps;
    result_put(vm_run(prog_fib, &steps));
    result_put(steps);
    result_put(vm_run(prog_sum, &steps));
    result_put(steps);
    result_put(vm_run(prog_gcd, &steps));
    result_put(steps);
    static const int32_t bad[] = {OP_PUSH, 1, 99};
    result_put(vm_run(bad, &steps));
    result_put(steps);
    return result_checksum();
}
