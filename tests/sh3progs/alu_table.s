! Self-checking table of the arithmetic, logic, compare, shift and multiply
! instructions (cases in alu_cases.inc: inputs and expected results).
        .include "table_frame.inc"
        table_start
        .include "alu_cases.inc"
        table_end
        .section .note.GNU-stack,"",@progbits
